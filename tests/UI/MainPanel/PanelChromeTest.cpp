/*
 * Calls the panel's static helpers with plain values and compares what they return, with no widget
 * or model behind them. Most inputs are literals or default-built rules and groups, and results
 * are compared as whole values, so a changed word, symbol name or tone fails.
 */
#include "UI/MainPanel/PanelChrome.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using Tab = PanelState::Tab;

TEST(PanelChrome, DeviceLineNamesTheBootedDeviceOrSaysThereIsNone) {
    EXPECT_EQ(PanelChrome::deviceLine(std::nullopt), "no simulator running");
    EXPECT_EQ(PanelChrome::deviceLine("iPhone 15 \u00b7 iOS 17.2"), "iPhone 15 \u00b7 iOS 17.2");
    EXPECT_EQ(PanelChrome::deviceLine(""), "") << "a known but empty name is shown as it is";
}

TEST(PanelChrome, PinLookFollowsThePlacement) {
    EXPECT_EQ(PanelChrome::pinLook(true),
              (PanelChrome::PinLook{"pin.fill", PanelChrome::Tone::text,
                                    "Following the simulator \u2014 click to float freely"}));
    EXPECT_EQ(PanelChrome::pinLook(false),
              (PanelChrome::PinLook{"pin.slash", PanelChrome::Tone::muted,
                                    "Floating freely \u2014 click to follow the simulator again"}));
}

TEST(PanelChrome, FooterRightSidePerTab) {
    Rule on;
    Rule off;
    // This flag is the only difference from the other rule, so the active count can only follow
    // from it.
    off.enabled = false;
    // The entries stay default-built, because the footer text depends on their number alone.
    const auto groupOf = [](std::size_t entries) {
        TrafficGroup group;
        group.entries.resize(entries);
        return group;
    };
    struct Case {
        const char* name;
        Tab tab;
        std::vector<Rule> rules;
        std::vector<TrafficGroup> groups;
        PanelChrome::FooterRight expected;
    };
    // Some rows also carry data that their tab must ignore, such as the rule and group under
    // traffic. In the last row the empty group still counts as a group: 3 groups, and 2 + 3 + 0 =
    // 5 requests.
    const std::vector<Case> cases = {
        {"traffic: the Clear button", Tab::traffic, {on}, {groupOf(1)}, {true, ""}},
        {"no rules", Tab::rules, {}, {}, {false, "0 active"}},
        {"two of three enabled", Tab::rules, {on, off, on}, {}, {false, "2 active"}},
        {"one stays plural", Tab::rules, {on}, {}, {false, "1 active"}},
        {"no groups", Tab::groups, {}, {}, {false, "0 groups \u00b7 0 requests"}},
        {"one of each stays plural", Tab::groups, {}, {groupOf(1)}, {false, "1 groups \u00b7 1 requests"}},
        {"entries summed",
         Tab::groups,
         {on},
         {groupOf(2), groupOf(3), groupOf(0)},
         {false, "3 groups \u00b7 5 requests"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanelChrome::footerRight(c.tab, c.rules, c.groups), c.expected) << c.name;
    }
    EXPECT_FALSE(PanelChrome::showsNewGroup(Tab::traffic));
    EXPECT_FALSE(PanelChrome::showsNewGroup(Tab::rules));
    EXPECT_TRUE(PanelChrome::showsNewGroup(Tab::groups));
}

TEST(PanelChrome, NewDocumentsStartEmptyWithAFreshIdEachTime) {
    const Rule rule = PanelChrome::newRule();
    Rule expected;
    // The id is new on each call, so it is taken over before the comparison, which then holds the
    // rest to a default Rule.
    expected.id = rule.id;
    EXPECT_EQ(rule, expected);
    EXPECT_NE(PanelChrome::newRule().id, rule.id);

    const ComposedRequest request = PanelChrome::newRequest();
    EXPECT_EQ(request, (ComposedRequest{request.id, "GET", "", {}, ""}));
    EXPECT_NE(PanelChrome::newRequest().id, request.id);
}

} // namespace
} // namespace quorvelin
