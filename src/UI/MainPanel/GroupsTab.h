#pragma once

#include "Model/AppModel.h"
#include "Model/TrafficEntry.h"
#include "Support/Uuid.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvelin {

// The Groups tab's decisions. Its rows are copies identified by their position in the group: a group
// may hold one request twice, and the model's selection (a group id and an entry id) then names both;
// the row the user picked stays the one shown.
class GroupsTab {
public:
    GroupsTab() = delete;

    static constexpr const char* kPlaceholder = "Empty \u2014 add requests from Traffic.";

    struct Position {
        std::size_t group = 0;
        std::size_t entry = 0;
        bool operator==(const Position&) const = default;
    };

    // The row that shows the model's selection: `picked` while it still holds a copy that `ref`
    // names, else the first such copy in the first group with that id; none without one.
    static std::optional<Position> selectedRow(const std::vector<TrafficGroup>& groups,
                                               const std::optional<AppModel::GroupEntryRef>& ref,
                                               const std::optional<Position>& picked);
    // The reference a row stands for.
    static AppModel::GroupEntryRef ref(const std::vector<TrafficGroup>& groups, Position row);

    static bool isExpanded(const std::set<Uuid>& collapsed, const Uuid& group);
    // The collapsed set after expanding or collapsing `group`.
    static std::set<Uuid> expanding(std::set<Uuid> collapsed, const Uuid& group, bool expand);

    // The header's count: every copy, also when there are none.
    static std::string countText(const TrafficGroup& group);

    enum class Action { rename, deleteGroup, stub, editAndSend, copyURL, remove };
    struct MenuItem {
        std::string title;
        Action action;
        // Destructive items come last, after a divider.
        bool destructive = false;
        bool operator==(const MenuItem&) const = default;
    };
    static std::vector<MenuItem> headerMenu();
    static std::vector<MenuItem> entryMenu();
};

} // namespace quorvelin
