/*
 * Checks how the choice between following and floating, and the remembered free frame, are read
 * from and written to the user defaults. Fakes stand in for the defaults and the screens: a test
 * seeds values directly, while writes records what the placement itself stores. The placement must
 * refuse values of the wrong type, leave the store alone when only reading, and announce a change
 * after storing it. Whether a saved frame is offered depends on the screens at the time of asking.
 */
#include "Docking/PanelPlacement.h"

#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using testing::FakeScreens;
using testing::FakeUserDefaults;

TEST(PanelPlacement, FollowsTheSimulatorUnlessABooleanFalseIsStored) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool follows;
    };
    // Only a stored boolean false switches following off. A value of another type counts as
    // nothing stored, even if it looks false.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, true},
        {"true", DefaultsValue(true), true},
        {"false", DefaultsValue(false), false},
        {"the integer 0 is not a boolean", DefaultsValue(std::int64_t{0}), true},
        {"nor is the text false", DefaultsValue(std::string("false")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDefaults defaults;
        FakeScreens screens;
        if (c.stored) {
            defaults.values["panelFollowsSimulator"] = *c.stored;
        }
        const PanelPlacement placement(defaults, screens);
        EXPECT_EQ(placement.followsSimulator(), c.follows);
        // Reading must not write the default back, or an unset preference would become a stored
        // one.
        EXPECT_TRUE(defaults.writes.empty());
    }
}

TEST(PanelPlacement, AChangeIsStoredThenAnnouncedThenReportedAnEqualAssignmentDoesNothing) {
    FakeUserDefaults defaults;
    FakeScreens screens;
    PanelPlacement placement(defaults, screens);
    std::vector<std::string> events;
    // Reads the store at the moment of the callback, so the text in events proves that the new
    // value was already there. A bool goes through to_string as 0 or 1.
    placement.setOnChange([&] {
        events.push_back("onChange, stored " +
                         std::to_string(std::get<bool>(defaults.values.at("panelFollowsSimulator"))));
    });
    auto connection = placement.changed.connect([&] { events.push_back("changed"); });

    // Nothing is stored, so following is already true and the assignment changes nothing.
    placement.setFollowsSimulator(true);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(defaults.writes.empty());

    // Three assignments but two changes: the repeated false must add neither an event nor a write.
    placement.setFollowsSimulator(false);
    placement.setFollowsSimulator(false);
    placement.setFollowsSimulator(true);
    EXPECT_EQ(events,
              (std::vector<std::string>{"changed", "onChange, stored 0", "changed", "onChange, stored 1"}));
    EXPECT_EQ(defaults.writes.size(), 2u);
}

TEST(PanelPlacement, RemembersTheFreeFrameOnlyWhileFloatingAndReadsItBackWhileUsable) {
    FakeUserDefaults defaults;
    FakeScreens screens;
    screens.screens = testing::singleScreen(2560, 1440, {0, 0, 2560, 1415});
    PanelPlacement placement(defaults, screens);

    // Still following, so the frame is dropped; otherwise a docked position would replace the one
    // the user chose.
    placement.rememberFreeFrame({100, 100, 800, 600});
    EXPECT_EQ(defaults.values.count("panelFreeFrame"), 0u);
    EXPECT_EQ(placement.savedFreeFrame(), std::nullopt);

    placement.setFollowsSimulator(false);
    placement.rememberFreeFrame({100.5, 100, 800, 600});
    // Stored as text in the form {{x, y}, {width, height}}. The fraction of 100.5 survives, and
    // whole numbers are written without a decimal point.
    EXPECT_EQ(defaults.values.at("panelFreeFrame"), DefaultsValue(std::string("{{100.5, 100}, {800, 600}}")));
    EXPECT_EQ(placement.savedFreeFrame(), (Rect{100.5, 100, 800, 600}));

    // The screens changed: the frame is kept but no longer offered.
    screens.screens = testing::singleScreen(1280, 800, {0, 0, 1280, 775});
    // Storing does not test the frame against the screens. This one starts at 2000, beyond a
    // screen 1280 wide, so it is written and then not offered.
    placement.rememberFreeFrame({2000, 100, 800, 600});
    EXPECT_EQ(placement.savedFreeFrame(), std::nullopt);
    EXPECT_EQ(defaults.values.at("panelFreeFrame"), DefaultsValue(std::string("{{2000, 100}, {800, 600}}")));
}

TEST(PanelPlacement, AStoredFreeFrameThatIsNotUsableIsIgnoredAndLeftAsItIs) {
    struct Case {
        const char* name;
        DefaultsValue stored;
    };
    // The first is 90 points wide, under the required size; the second has only 70 points on
    // screen, since -330 + 400 = 70. The last two cannot be read as a rectangle.
    const std::vector<Case> cases = {
        {"too narrow", DefaultsValue(std::string("{{0, 0}, {90, 500}}"))},
        {"barely on screen", DefaultsValue(std::string("{{-330, 100}, {400, 300}}"))},
        {"garbage", DefaultsValue(std::string("garbage"))},
        {"not a text", DefaultsValue(std::int64_t{5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDefaults defaults;
        FakeScreens screens;
        screens.screens = testing::singleScreen(2560, 1440, {0, 0, 2560, 1415});
        defaults.values["panelFreeFrame"] = c.stored;
        defaults.values["panelFollowsSimulator"] = false;
        const PanelPlacement placement(defaults, screens);
        EXPECT_EQ(placement.savedFreeFrame(), std::nullopt);
        // An unusable value stays in the store, so a frame refused on the present screens is not
        // lost.
        EXPECT_EQ(defaults.values.at("panelFreeFrame"), c.stored);
        EXPECT_TRUE(defaults.writes.empty());
    }
}

} // namespace
} // namespace quorvelin
