/*
 * Carries out the commands on captured requests and builds the menu items that offer them. The
 * static functions work from their arguments alone, while the members feed them the model's
 * selection and groups. For a group menu, targets() settles the ids, addToGroupItems() lists the
 * choices and choose() applies the picked one to those ids.
 */
#include "UI/MainPanel/TrafficRowActions.h"

#include "Model/AppModel.h"
#include "Platform/Pasteboard.h"
#include "UI/Common/WindowOpener.h"

#include <utility>

namespace quorvelin {

TrafficRowActions::TrafficRowActions(AppModel& model, WindowOpener& windows, Pasteboard& pasteboard,
                                     OpenGroupPrompt openGroupPrompt)
    : m_model(model)
    , m_windows(windows)
    , m_pasteboard(pasteboard)
    , m_openGroupPrompt(std::move(openGroupPrompt)) {}

void TrafficRowActions::stubRequest(const TrafficEntry& entry) {
    // open() is given only a window id, so the draft reaches the editor through the model and has
    // to be there first.
    m_model.setEditingRule(AppModel::draftRule(entry));
    m_windows.activate();
    m_windows.open(WindowId::ruleEditor);
}

void TrafficRowActions::editAndSend(const TrafficEntry& entry) {
    // A new id each time, so composing the same entry twice gives two separate documents.
    m_model.setComposing(composedRequest(entry, Uuid::random()));
    m_windows.activate();
    m_windows.open(WindowId::composer);
}

void TrafficRowActions::copyURL(const TrafficEntry& entry) {
    m_pasteboard.setString(entry.url);
}

std::set<std::string> TrafficRowActions::targets(const TrafficEntry& entry) const {
    return targets(m_model.selectedTrafficIDs(), entry.id);
}

std::vector<GroupMenuItem> TrafficRowActions::addToGroupItems() const {
    return addToGroupItems(m_model.groups());
}

void TrafficRowActions::choose(const GroupMenuItem& item, const std::set<std::string>& ids) {
    switch (item.kind) {
    case GroupMenuItem::Kind::group:
        if (item.groupID) {
            m_model.add(ids, *item.groupID);
        }
        break;
    case GroupMenuItem::Kind::newGroup:
        // Calling an empty std::function would throw. The ids travel inside the prompt because the
        // group does not exist until a name has been given.
        if (m_openGroupPrompt) {
            m_openGroupPrompt(PanelState::CreateGroup{ids}, {});
        }
        break;
    case GroupMenuItem::Kind::divider:
        break;
    }
}

ComposedRequest TrafficRowActions::composedRequest(const TrafficEntry& entry, const Uuid& id) {
    return ComposedRequest{id, entry.method, entry.url, entry.requestHeaders, entry.requestBody.value_or("")};
}

std::set<std::string> TrafficRowActions::targets(const std::set<std::string>& selection,
                                                 const std::string& id) {
    // With a and b selected, a click on b yields both, while a click on c yields c alone and
    // leaves the selection as it is.
    if (selection.contains(id)) {
        return selection;
    }
    return {id};
}

std::vector<GroupMenuItem> TrafficRowActions::addToGroupItems(const std::vector<TrafficGroup>& groups) {
    std::vector<GroupMenuItem> items;
    for (const TrafficGroup& group : groups) {
        items.push_back({GroupMenuItem::Kind::group, group.name, group.id});
    }
    // Two groups give four items; with no groups, "New group…" stands alone, without a divider
    // above it.
    if (!groups.empty()) {
        items.push_back({GroupMenuItem::Kind::divider, {}, std::nullopt});
    }
    items.push_back({GroupMenuItem::Kind::newGroup, "New group\u2026", std::nullopt});
    return items;
}

std::string TrafficRowActions::addToGroupTitle(std::size_t targetCount) {
    if (targetCount < 2) {
        return "Add to group";
    }
    return "Add " + std::to_string(targetCount) + " to group";
}

// Pass the size of targets() for the row, so that the title's number matches what choose() will
// add.
std::vector<RowMenuItem> TrafficRowActions::rowMenuItems(std::size_t targetCount) {
    using Kind = RowMenuItem::Kind;
    return {
        {Kind::addToGroup, addToGroupTitle(targetCount)},
        {Kind::divider, {}},
        {Kind::stubRequest, "Stub this request"},
        {Kind::editAndSend, "Edit & Send\u2026"},
        {Kind::copyURL, "Copy URL"},
    };
}

} // namespace quorvelin
