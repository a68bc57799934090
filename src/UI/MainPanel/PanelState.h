#pragma once

#include "Model/TrafficEntry.h"
#include "Support/Signal.h"
#include "Support/Uuid.h"
#include "UI/MainPanel/TrafficFilter.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace quorvelin {

// The docked panel's view state, shared by its panes; none of it is saved. Announces like the
// application model: a setter given the value already held announces nothing, any other value
// announces `changed` once, after it is stored. UI thread.
class PanelState {
public:
    enum class Tab { traffic, rules, groups };
    static constexpr std::array<Tab, 3> kAllTabs{Tab::traffic, Tab::rules, Tab::groups};
    // "Traffic", "Rules", "Groups".
    static std::string rawValue(Tab tab);
    // Exactly one of the three raw values (case-sensitive), else none.
    static std::optional<Tab> tabFromRawValue(std::string_view raw);

    // What the open group-name prompt is for: a new group with copies of these requests (maybe
    // none), or a new name for this group (only its id is used).
    struct CreateGroup {
        std::set<std::string> ids;
        bool operator==(const CreateGroup&) const = default;
    };
    struct RenameGroup {
        TrafficGroup group;
        bool operator==(const RenameGroup&) const = default;
    };
    using GroupPrompt = std::variant<CreateGroup, RenameGroup>;

    enum class Property {
        tab,
        pointerIsOverTraffic,
        listFraction,
        dragStartFraction,
        groupPrompt,
        groupPromptName,
        collapsedGroups,
        sort,
        query,
    };

    explicit PanelState(Tab tab);
    PanelState(const PanelState&) = delete;
    PanelState& operator=(const PanelState&) = delete;

    // The prompt's texts, pure functions of the prompt and the typed name.
    static std::string promptTitle(const std::optional<GroupPrompt>& prompt);
    static std::string promptConfirmTitle(const std::optional<GroupPrompt>& prompt);
    // False for a name that is blank after trimming white space and line breaks: the model would
    // drop such a name.
    static bool promptConfirmEnabled(std::string_view name);
    static std::optional<std::string> promptMessage(const std::optional<GroupPrompt>& prompt);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    bool pointerIsOverTraffic() const { return m_pointerIsOverTraffic; }
    void setPointerIsOverTraffic(bool over);
    double listFraction() const { return m_listFraction; }
    void setListFraction(double fraction);
    std::optional<double> dragStartFraction() const { return m_dragStartFraction; }
    void setDragStartFraction(std::optional<double> fraction);
    const std::optional<GroupPrompt>& groupPrompt() const { return m_groupPrompt; }
    void setGroupPrompt(std::optional<GroupPrompt> prompt);
    const std::string& groupPromptName() const { return m_groupPromptName; }
    void setGroupPromptName(std::string name);
    const std::set<Uuid>& collapsedGroups() const { return m_collapsedGroups; }
    void setCollapsedGroups(std::set<Uuid> groups);
    const TrafficSort& sort() const { return m_sort; }
    void setSort(const TrafficSort& sort);
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);

    Signal<Property> changed;

private:
    template <typename T> void assign(T& field, T value, Property property);

    Tab m_tab;
    bool m_pointerIsOverTraffic = false;
    double m_listFraction = 0.5;
    std::optional<double> m_dragStartFraction;
    std::optional<GroupPrompt> m_groupPrompt;
    std::string m_groupPromptName;
    std::set<Uuid> m_collapsedGroups;
    TrafficSort m_sort{TrafficSort::Key::time, false};
    std::string m_query;
};

} // namespace quorvelin
