/*
 * Holds the rules behind the Groups tab as functions without state: which row stands for the
 * selected copy, which sections are open and what the menus offer. A row is a pair of indices that
 * fits one state of the groups, while a ref names the copy by ids and survives a reorder.
 */
#include "UI/MainPanel/GroupsTab.h"

#include <algorithm>

namespace quorvelin {

std::optional<GroupsTab::Position> GroupsTab::selectedRow(const std::vector<TrafficGroup>& groups,
                                                          const std::optional<AppModel::GroupEntryRef>& ref,
                                                          const std::optional<Position>& picked) {
    if (!ref) {
        return std::nullopt;
    }
    // Checks the bounds first, because the picked row may stem from groups that have shrunk since.
    const auto names = [&](Position row) {
        return row.group < groups.size() && groups[row.group].id == ref->groupID &&
               row.entry < groups[row.group].entries.size() &&
               groups[row.group].entries[row.entry].id == ref->entryID;
    };
    // The picked row wins over the search below, which would give the first of two copies with the
    // same id.
    if (picked && names(*picked)) {
        return picked;
    }
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const TrafficGroup& g) { return g.id == ref->groupID; });
    if (group == groups.end()) {
        return std::nullopt;
    }
    const auto entry = std::find_if(group->entries.begin(), group->entries.end(),
                                    [&](const TrafficEntry& e) { return e.id == ref->entryID; });
    if (entry == group->entries.end()) {
        return std::nullopt;
    }
    return Position{std::size_t(group - groups.begin()), std::size_t(entry - group->entries.begin())};
}

AppModel::GroupEntryRef GroupsTab::ref(const std::vector<TrafficGroup>& groups, Position row) {
    // at() throws for a row outside the groups.
    return {groups.at(row.group).id, groups.at(row.group).entries.at(row.entry).id};
}

bool GroupsTab::isExpanded(const std::set<Uuid>& collapsed, const Uuid& group) {
    return !collapsed.contains(group);
}

// Works on its own copy of the set; asking for the state a section already has changes nothing.
std::set<Uuid> GroupsTab::expanding(std::set<Uuid> collapsed, const Uuid& group, bool expand) {
    if (expand) {
        collapsed.erase(group);
    } else {
        collapsed.insert(group);
    }
    return collapsed;
}

std::string GroupsTab::countText(const TrafficGroup& group) {
    return std::to_string(group.entries.size());
}

std::vector<GroupsTab::MenuItem> GroupsTab::headerMenu() {
    return {{"Rename\u2026", Action::rename}, {"Delete group", Action::deleteGroup, true}};
}

std::vector<GroupsTab::MenuItem> GroupsTab::entryMenu() {
    return {{"Stub this request", Action::stub},
            {"Edit & Send\u2026", Action::editAndSend},
            {"Copy URL", Action::copyURL},
            {"Remove from group", Action::remove, true}};
}

} // namespace quorvelin
