/*
 * Checks how screens given in top-left coordinates become a layout with a bottom-left origin. The
 * layout first picks a reference height from one of the screens, then flips every frame around it,
 * and offers the same flip for window frames.
 */
#include "Platform/Screens.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

TEST(ScreenLayout, ReferenceHeightComesFromTheScreenAtTheOriginThenThePrimaryOne) {
    // Each screen is its full frame, then its visible frame. The three heights differ, so the
    // result shows which screen was picked.
    const ScreenInfo left{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1050}};
    const ScreenInfo origin{{0, 0, 2560, 1440}, {0, 25, 2560, 1415}};
    const ScreenInfo below{{0, 1440, 1280, 800}, {0, 1440, 1280, 800}};
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        std::optional<std::size_t> primary;
        double height;
    };
    const std::vector<Case> cases = {
        {"the screen at (0, 0) wins over the primary one", {left, below, origin}, 0, 1440},
        {"without one, the primary", {left, below}, 1, 800},
        {"without either, 0", {left, below}, std::nullopt, 0},
        {"a primary index out of range counts as none", {left}, 5, 0},
        {"no screen at all", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenLayout::fromTopLeft(c.screens, c.primary).referenceHeight, c.height);
    }
}

TEST(ScreenLayout, TurnsFramesToBottomLeftCoordinatesAroundTheReferenceHeight) {
    const auto layout = ScreenLayout::fromTopLeft(
        {{{0, 0, 1728, 1117}, {0, 37, 1728, 1080}}, {{1728, -200, 1920, 1080}, {1728, -200, 1920, 1080}}}, 0);
    EXPECT_EQ(layout.screens[0].frame, (Rect{0, 0, 1728, 1117}));
    EXPECT_EQ(layout.screens[0].visibleFrame, (Rect{0, 0, 1728, 1080})); // the menu bar is at the top
    // The new y is the reference height minus the old y and the height: 1117 + 200 - 1080 = 237.
    EXPECT_EQ(layout.screens[1].frame, (Rect{1728, 237, 1920, 1080}));
    // The window-server position (100, 50) of a 456 × 990 window.
    EXPECT_EQ(layout.flipped({100, 50, 456, 990}), (Rect{100, 77, 456, 990}));
    // Flipping is its own inverse: y 4 with height 6 becomes 1107, and 1117 - 1107 - 6 is 4 again.
    EXPECT_EQ(layout.flipped(layout.flipped({3, 4, 5, 6})), (Rect{3, 4, 5, 6}));
    EXPECT_EQ(layout.mainOrFirst(), &layout.screens[0]);
}

} // namespace
} // namespace quorvelin
