#pragma once

#include "Model/ComposedRequest.h"
#include "Model/TrafficEntry.h"
#include "Support/Uuid.h"
#include "UI/MainPanel/PanelState.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvelin {

class AppModel;
class Pasteboard;
class WindowOpener;

// One item of the menu that adds requests to a saved group.
struct GroupMenuItem {
    enum class Kind { group, divider, newGroup };
    Kind kind = Kind::group;
    // The group's name as it is (menus escape it), or "New group…"; empty for the divider.
    std::string title;
    // The group to add to; only for `group`.
    std::optional<Uuid> groupID;

    bool operator==(const GroupMenuItem&) const = default;
};

// One item of a traffic row's context menu.
struct RowMenuItem {
    enum class Kind { addToGroup, divider, stubRequest, editAndSend, copyURL };
    Kind kind = Kind::divider;
    std::string title;

    bool operator==(const RowMenuItem&) const = default;
};

// What the panel does with captured requests from the rows' menus, the double-click, the selection
// bar and the detail panes: every window is opened after its document is handed to the model and
// the application is brought forward. UI thread; everything given must outlive the actions.
class TrafficRowActions {
public:
    // Opens the group-name prompt for `prompt`, starting with `name` in its field.
    using OpenGroupPrompt = std::function<void(PanelState::GroupPrompt prompt, std::string name)>;

    TrafficRowActions(AppModel& model, WindowOpener& windows, Pasteboard& pasteboard,
                      OpenGroupPrompt openGroupPrompt);

    // The rule editor on a draft rule made from the entry.
    void stubRequest(const TrafficEntry& entry);
    // The composer on a copy of the entry's request.
    void editAndSend(const TrafficEntry& entry);
    // The full URL on the clipboard as plain text; no window, no model change.
    void copyURL(const TrafficEntry& entry);
    // The ids a row's group submenu acts on, from the model's selection.
    std::set<std::string> targets(const TrafficEntry& entry) const;
    // The add-to-group items for the model's groups.
    std::vector<GroupMenuItem> addToGroupItems() const;
    // Runs `item` of addToGroupItems() for `ids`: copies them into the group, or asks for the name
    // of a new group that will hold them. A divider does nothing.
    void choose(const GroupMenuItem& item, const std::set<std::string>& ids);

    // The composer's document for the entry: its method, URL, request headers and body (empty
    // when the log has dropped it), under `id`.
    static ComposedRequest composedRequest(const TrafficEntry& entry, const Uuid& id);
    // The whole selection when it holds `id`, else `id` alone.
    static std::set<std::string> targets(const std::set<std::string>& selection, const std::string& id);
    // One item per group in their order, a divider when there is any, then "New group…".
    static std::vector<GroupMenuItem> addToGroupItems(const std::vector<TrafficGroup>& groups);
    // "Add to group" for fewer than two targets, else "Add 3 to group".
    static std::string addToGroupTitle(std::size_t targetCount);
    // The row menu for a row whose group submenu acts on `targetCount` requests.
    static std::vector<RowMenuItem> rowMenuItems(std::size_t targetCount);

private:
    AppModel& m_model;
    WindowOpener& m_windows;
    Pasteboard& m_pasteboard;
    OpenGroupPrompt m_openGroupPrompt;
};

} // namespace quorvelin
