/*
 * Checks the menu as plain data, without showing it. Menu::items builds the whole list from an
 * Inputs value, and the tests read labels, kinds, actions and states from the result. Positions
 * matter: a submenu for choosing a window, with its divider, comes in at index 2 when there are at
 * least two windows and pushes later entries down by two.
 */
#include "UI/Common/MenuBarMenu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Menu = MenuBarMenu;

// Dividers become "---", so one comparison checks both the order and the grouping.
std::vector<std::string> labels(const std::vector<Menu::Item>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.kind == Menu::Kind::divider ? "---" : item.label);
    }
    return result;
}

// Finds the submenu by the start of its label, because the rest changes with the text scale. The
// result refers into the given vector, which must outlive it. A missing entry throws, which fails
// the test instead of leaving a dangling reference.
const Menu::Item& textSizeMenu(const std::vector<Menu::Item>& items) {
    for (const auto& item : items) {
        if (item.label.rfind("Text size", 0) == 0) {
            return item;
        }
    }
    throw std::logic_error("no text size submenu");
}

TEST(MenuBarMenu, TheFollowSubmenuAppearsOnlyWithTwoOrMoreSimulatorWindows) {
    const std::vector<std::string> eleven = {
        "Stubbing on",   "---",        "Text size (100%)", "---",   "Follow simulator",
        "---",           "Show panel", "Hide panel",       "About", "---",
        "Quit Quorvelin"};
    Menu::Inputs inputs;
    // No window and a single window must give the same eleven entries, as there is nothing to
    // choose between.
    for (const std::vector<std::uint32_t>& windows : {std::vector<std::uint32_t>{}, {41}}) {
        inputs.windowIDs = windows;
        EXPECT_EQ(labels(Menu::items(inputs)), eleven);
    }

    // Window order is kept, not sorted. The middle id is the largest 32-bit unsigned value and
    // would read as -1 if it were treated as signed.
    inputs.windowIDs = {7, 4294967295u, 12};
    const auto items = Menu::items(inputs);
    // Stops here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[2].kind, Menu::Kind::submenu);
    EXPECT_EQ(items[2].label, "Follow simulator");
    EXPECT_EQ(items[3].kind, Menu::Kind::divider);
    EXPECT_EQ(labels(items[2].children),
              (std::vector<std::string>{"Window 7", "Window 4294967295", "Window 12"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[2].children[i].action, Menu::Action::trackWindow);
        EXPECT_FALSE(items[2].children[i].checked);
    }
    EXPECT_EQ(items[2].children[1].windowID, 4294967295u);
    // The toggle of the same name stays below.
    EXPECT_EQ(items[6].label, "Follow simulator");
    EXPECT_EQ(items[6].kind, Menu::Kind::toggle);
}

TEST(MenuBarMenu, TextSizeItemsAreEnabledByStepAndTheTitleShowsTheLabel) {
    struct Case {
        int index;
        std::string label;
        bool bigger, smaller, reset;
    };
    // Steps run from 0 to 7: the first cannot shrink, the last cannot grow, and 2, at 100%, has
    // nothing to reset. The label is passed in separately and appears in the title as given.
    const std::vector<Case> cases = {
        {0, "75%", true, false, true}, {1, "85%", true, true, true},   {2, "100%", true, true, false},
        {6, "175%", true, true, true}, {7, "200%", false, true, true},
    };
    for (const auto& c : cases) {
        Menu::Inputs inputs;
        inputs.textScaleIndex = c.index;
        inputs.textScaleLabel = c.label;
        const auto items = Menu::items(inputs);
        const Menu::Item& submenu = textSizeMenu(items);
        EXPECT_EQ(submenu.label, "Text size (" + c.label + ")");
        ASSERT_EQ(labels(submenu.children), (std::vector<std::string>{"Bigger", "Smaller", "Reset"}));
        EXPECT_EQ(submenu.children[0].enabled, c.bigger) << c.index;
        EXPECT_EQ(submenu.children[1].enabled, c.smaller) << c.index;
        EXPECT_EQ(submenu.children[2].enabled, c.reset) << c.index;
        EXPECT_EQ(submenu.children[0].shortcut, Menu::Shortcut::plus);
        EXPECT_EQ(submenu.children[1].shortcut, Menu::Shortcut::minus);
        EXPECT_EQ(submenu.children[2].shortcut, Menu::Shortcut::zero);
    }
}

TEST(MenuBarMenu, TogglesShowTheCurrentValues) {
    for (const bool on : {true, false}) {
        Menu::Inputs inputs;
        inputs.stubbingEnabled = on;
        // The two inputs are set to opposite values, so a mix-up between the toggles would show.
        inputs.followsSimulator = !on;
        const auto items = Menu::items(inputs);
        EXPECT_EQ(items.front().action, Menu::Action::stubbing);
        EXPECT_EQ(items.front().checked, on);
        // Index 4 holds because these inputs list no windows; with two or more, this toggle would
        // be at 6.
        EXPECT_EQ(items[4].action, Menu::Action::followSimulator);
        EXPECT_EQ(items[4].checked, !on);
        EXPECT_EQ(items.back().action, Menu::Action::quit);
    }
}

} // namespace
} // namespace quorvelin
