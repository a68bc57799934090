/*
 * Checks the rules behind the groups list as plain functions on values, without a window or a
 * model: which row a selection stands for, which groups are collapsed, and what the count and the
 * menus say. The functions return new values, so each test passes its input in and compares the
 * result.
 */
#include "UI/MainPanel/GroupsTab.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using Position = GroupsTab::Position;

// The id is left as TrafficGroup sets it, and the selection test relies on two calls giving
// different ones. Ids may repeat within a group.
TrafficGroup group(std::vector<std::string> ids) {
    TrafficGroup g;
    g.name = "G";
    for (auto& id : ids) {
        TrafficEntry e;
        e.id = std::move(id);
        g.entries.push_back(std::move(e));
    }
    return g;
}

// The picked position wins if it lies in the referenced group and still holds the referenced
// request. Otherwise the first match in that group is taken, and without a match there is no row.
TEST(GroupsTab, SelectedRowKeepsThePickedCopyAndElseTakesTheFirst) {
    // The second group holds "a" at 1 and 3, which makes the two copies differ by position alone.
    const std::vector<TrafficGroup> groups = {group({"a", "b"}), group({"x", "a", "y", "a"})};
    const Uuid first = groups[0].id;
    const Uuid second = groups[1].id;
    struct Case {
        const char* name;
        std::optional<AppModel::GroupEntryRef> ref;
        std::optional<Position> picked;
        std::optional<Position> expected;
    };
    // For the pick that moved on, {1, 2} now holds "y", so the search for "a" falls back to {1,
    // 1}. The pick {5, 9} lies outside both lists and must be range-checked before it is used as
    // an index.
    const std::vector<Case> cases = {
        {"no selection", std::nullopt, Position{1, 1}, std::nullopt},
        {"first copy in the named group", AppModel::GroupEntryRef{second, "a"}, std::nullopt, Position{1, 1}},
        {"the same request in another group", AppModel::GroupEntryRef{first, "a"}, std::nullopt,
         Position{0, 0}},
        {"the second of two equal copies stays picked", AppModel::GroupEntryRef{second, "a"}, Position{1, 3},
         Position{1, 3}},
        {"a pick in another group gives way", AppModel::GroupEntryRef{second, "a"}, Position{0, 0},
         Position{1, 1}},
        {"a pick that moved on gives way", AppModel::GroupEntryRef{second, "a"}, Position{1, 2},
         Position{1, 1}},
        {"a pick outside the lists", AppModel::GroupEntryRef{second, "y"}, Position{5, 9}, Position{1, 2}},
        {"an entry that is gone", AppModel::GroupEntryRef{second, "b"}, std::nullopt, std::nullopt},
        {"a group that is gone", AppModel::GroupEntryRef{Uuid::random(), "a"}, Position{1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupsTab::selectedRow(groups, c.ref, c.picked), c.expected) << c.name;
    }
    // The way back loses the copy: {1, 3} and {1, 1} give the same reference, which is why the
    // pick is passed separately.
    EXPECT_EQ(GroupsTab::ref(groups, {1, 3}), (AppModel::GroupEntryRef{second, "a"}));
}

// The set holds the collapsed groups, so a group it does not know counts as expanded and an empty
// set means that everything is open.
TEST(GroupsTab, CollapsingTogglesOneGroupAndNewGroupsStartExpanded) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_TRUE(GroupsTab::isExpanded({}, a));
    const auto collapsed = GroupsTab::expanding({}, a, false);
    EXPECT_EQ(collapsed, (std::set<Uuid>{a}));
    EXPECT_FALSE(GroupsTab::isExpanded(collapsed, a));
    EXPECT_TRUE(GroupsTab::isExpanded(collapsed, b));
    // Repeating a state changes nothing, and neither does expanding a group that was not
    // collapsed, as the last check shows.
    EXPECT_EQ(GroupsTab::expanding(collapsed, a, false), collapsed);
    EXPECT_EQ(GroupsTab::expanding(collapsed, a, true), std::set<Uuid>{});
    EXPECT_EQ(GroupsTab::expanding(collapsed, b, true), collapsed);
}

TEST(GroupsTab, HeaderCountAndMenus) {
    EXPECT_EQ(GroupsTab::countText(group({})), "0");
    // Counts entries, so a request held twice counts twice.
    EXPECT_EQ(GroupsTab::countText(group({"a", "a", "b"})), "3");

    using A = GroupsTab::Action;
    // The flag is set on the entry that deletes or removes, and in the pane's menus the separator
    // stands just before that entry.
    EXPECT_EQ(GroupsTab::headerMenu(),
              (std::vector<GroupsTab::MenuItem>{{"Rename\u2026", A::rename, false},
                                                {"Delete group", A::deleteGroup, true}}));
    // The ampersand is single here. The pane's menu shows it doubled, so the escaping has to
    // happen when the Qt menu is built.
    EXPECT_EQ(GroupsTab::entryMenu(),
              (std::vector<GroupsTab::MenuItem>{{"Stub this request", A::stub, false},
                                                {"Edit & Send\u2026", A::editAndSend, false},
                                                {"Copy URL", A::copyURL, false},
                                                {"Remove from group", A::remove, true}}));
}

} // namespace
} // namespace quorvelin
