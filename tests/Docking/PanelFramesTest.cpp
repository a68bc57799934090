/*
 * Checks the panel's frame arithmetic on plain numbers, with no window or display. Tables of cases
 * go through the three functions of PanelFrames: the frame beside the Simulator, the parked frame
 * when there is none to dock to, and the test of whether a freely placed frame can be used.
 * Coordinates have their origin at the bottom left, so a top edge is y + height. The expected
 * numbers depend on the panel width of 1024 and a gap of 12 points; changing either means working
 * the tables out again.
 */
#include "Docking/PanelFrames.h"

#include "Platform/Screens.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

using testing::singleScreen;

// A 2560 × 1440 screen whose visible frame starts at x 0 and loses 25 points at the top.
const ScreenLayout kWide = singleScreen(2560, 1440, {0, 0, 2560, 1415});

// In the first case x is 1500 - 12 - 1024 = 464. The top is 200 + 990 = 1190 and the height is cut
// to 780, so y is 410. Without room on the left, x is 600 + 456 + 12 = 1068.
TEST(PanelFrames, DocksLeftOfTheSimulatorElseRightTopsLevelHeightClamped) {
    struct Case {
        const char* name;
        Rect simulator;
        ScreenLayout layout;
        Rect frame;
    };
    ScreenLayout dockOnLeft = kWide;
    // The visible frame now begins at 70. A Simulator at 1100 would put the panel at 64, so it
    // goes right, to 1100 + 456 + 12 = 1568.
    dockOnLeft.screens[0].visibleFrame = {70, 0, 2490, 1415};
    ScreenLayout twoScreens = kWide;
    // Put in front of the other screen because the order decides. The Simulator from -300 to 156
    // touches both; this one has room for a panel at -1336, while the other would have sent it to
    // the right.
    twoScreens.screens.insert(twoScreens.screens.begin(),
                              ScreenInfo{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1080}});
    const std::vector<Case> cases = {
        {"room on the left", {1500, 200, 456, 990}, kWide, {464, 410, 1024, 780}},
        {"no room on the left", {600, 200, 456, 990}, kWide, {1068, 410, 1024, 780}},
        {"exactly at the visible edge stays left", {1036, 200, 456, 990}, kWide, {0, 410, 1024, 780}},
        {"a Dock on the left narrows the room", {1100, 200, 456, 990}, dockOnLeft, {1568, 410, 1024, 780}},
        {"a short Simulator gives the minimum height", {1500, 200, 456, 300}, kWide, {464, 120, 1024, 380}},
        {"a tall one the maximum", {1500, 200, 456, 1000}, kWide, {464, 420, 1024, 780}},
        {"heights between are kept", {1500, 100, 456, 500}, kWide, {464, 100, 1024, 500}},
        {"off every screen: stays left", {5000, 200, 456, 990}, kWide, {3964, 410, 1024, 780}},
        {"the first screen it touches decides", {-300, 200, 456, 990}, twoScreens, {-1336, 410, 1024, 780}},
        {"no screen at all: stays left", {600, 200, 456, 990}, ScreenLayout{}, {-436, 410, 1024, 780}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty last frame is far from each expected one, so the rule about small moves does
        // not hold back a result.
        EXPECT_EQ(PanelFrames::dockedFrame(c.simulator, c.layout, Rect{}), c.frame);
    }
}

TEST(PanelFrames, DoesNotMoveForOnePointOrLess) {
    // The dock of a Simulator at (1500, 200, 456 × 990), the first case below. Moving it to (1501,
    // 199) gives (465, 409), one point off each way, and no result. At 1501.5 the panel would be
    // 1.5 points off, and a height of 778 is two less than 780; both give a new frame.
    const Rect last{464, 410, 1024, 780};
    struct Case {
        Rect simulator;
        bool moves;
    };
    const std::vector<Case> cases = {
        {{1500, 200, 456, 990}, false},  {{1501, 199, 456, 990}, false},  {{1499, 201, 456, 990}, false},
        {{1500, 410, 456, 779}, false}, // one point lower: y and the top stay level
        {{1501.5, 200, 456, 990}, true}, {{1500, 198.5, 456, 990}, true}, {{1500, 410, 456, 778}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rectText(c.simulator));
        EXPECT_EQ(PanelFrames::dockedFrame(c.simulator, kWide, last).has_value(), c.moves);
    }
}

// The panel keeps 12 points from the right and top edges: 2560 - 12 - 1024 = 1524 and 1415 - 12 -
// 620 = 783. In a visible height of 475 the panel shrinks to 475 - 24 = 451. At 150 the minimum of
// 240 wins and the bottom edge falls to 150 - 12 - 240 = -102.
TEST(PanelFrames, ParksAtTheTopRightOfTheMainScreenAndStaysOnIt) {
    struct Case {
        const char* name;
        double height;
        ScreenLayout layout;
        Rect frame;
    };
    ScreenLayout secondIsMain = kWide;
    secondIsMain.screens.push_back({{2560, 0, 1920, 1080}, {2560, 0, 1920, 1050}});
    secondIsMain.mainIndex = 1;
    // A copy with both screens but no main index, so the first screen has to be chosen.
    ScreenLayout noMain = secondIsMain;
    noMain.mainIndex = std::nullopt;
    const std::vector<Case> cases = {
        {"the usual case", 620, kWide, {1524, 783, 1024, 620}},
        {"the main screen, not the first", 620, secondIsMain, {3444, 418, 1024, 620}},
        {"without a main screen, the first", 620, noMain, {1524, 783, 1024, 620}},
        {"no screen at all", 620, ScreenLayout{}, {12, 12, 1024, 620}},
        {"a short visible area takes the height down",
         620,
         singleScreen(1440, 500, {0, 0, 1440, 475}),
         {404, 12, 1024, 451}},
        // Kept on screen: a narrow area would put x left of it, a tiny one the height below 240.
        {"a narrow visible area keeps x at its left edge",
         620,
         singleScreen(800, 900, {40, 0, 760, 875}),
         {40, 243, 1024, 620}},
        {"a tiny visible area keeps the minimum height",
         620,
         singleScreen(1440, 200, {0, 0, 1440, 150}),
         {404, -102, 1024, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelFrames::parkedFrame(c.height, c.layout), c.frame);
    }
}

// Both sides must be over 100 points, and one visible frame must hold enough of the rectangle. At
// x -330 a width of 400 leaves 70 points inside, too few; at -319 it leaves 81. At y 1355 there
// are 60 points below the top edge of 1415, too few; at 1354 there are 61.
TEST(PanelFrames, AFreeFrameMustBeLargeAndOverlapAVisibleFrameEnough) {
    ScreenLayout two = kWide;
    // Adjoins the first screen at x 2560. A frame from 2490 to 2630 has 70 points on each, and the
    // two parts are not added together.
    two.screens.push_back({{2560, 0, 1920, 1080}, {2560, 0, 1920, 1080}});
    struct Case {
        const char* name;
        Rect frame;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"well inside", {100, 100, 1024, 620}, true},
        {"90 wide", {100, 100, 90, 500}, false},
        {"exactly 100 high", {100, 100, 500, 100}, false},
        {"101 × 101", {100, 100, 101, 101}, true},
        {"70 points deep into the visible frame", {-330, 100, 400, 300}, false},
        {"81 points deep", {-319, 100, 400, 300}, true},
        {"60 points high of overlap", {100, 1355, 400, 300}, false},
        {"61 points", {100, 1354, 400, 300}, true},
        {"on the second screen only", {3000, 100, 400, 300}, true},
        {"between the screens, too little of each", {2490, 100, 140, 300}, false},
        {"nowhere", {9000, 9000, 400, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelFrames::usableFreeFrame(c.frame, two).has_value(), c.usable);
    }
}

} // namespace
} // namespace quorvelin
