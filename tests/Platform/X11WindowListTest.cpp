/*
 * Checks how raw X11 window records become the list of Simulator windows. Records are first
 * filtered by name, visibility, type and outer size. Those left are widened by their frame, scaled
 * from pixels to points and flipped to bottom-left coordinates, in the order they came in. No X
 * server is needed, as the records and the layout are built by hand.
 */
#include "Platform/X11WindowList.h"

#include "Platform/Screens.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

// The instance name is lower case and does not match, so these windows are recognised by their
// class alone. Type and frame extents keep their defaults.
X11WindowInfo simulator(std::uint32_t id, int x, int y, int width, int height) {
    X11WindowInfo info;
    info.id = id;
    info.viewable = true;
    info.wmInstance = "simulator";
    info.wmClass = "Simulator";
    info.x = x;
    info.y = y;
    info.width = width;
    info.height = height;
    return info;
}

// Sets just the two values the conversion is tested with; the list of screens stays as
// constructed.
ScreenLayout layoutOfHeight(double height, double ratio = 1) {
    ScreenLayout layout;
    layout.referenceHeight = height;
    layout.pixelRatio = ratio;
    return layout;
}

TEST(X11WindowList, KeepsOnlyOrdinaryViewableSimulatorWindowsAboveTheSizeLimits) {
    struct Case {
        const char* name;
        X11WindowInfo window;
        bool kept;
    };
    // Takes the record by value, so each case changes its own copy and base stays intact for the
    // next one.
    auto with = [](X11WindowInfo info, auto change) {
        change(info);
        return info;
    };
    const X11WindowInfo base = simulator(7, 100, 50, 456, 990);
    // Either name may match, but only as the exact text "Simulator": "Simulator Helper" and
    // "simulator" do not count. The size limits are exclusive, so 200 wide or 300 high is still
    // too small.
    const std::vector<Case> cases = {
        {"a Simulator window", base, true},
        {"class only", with(base, [](auto& w) { w.wmInstance = "qemu"; }), true},
        {"instance only",
         with(base,
              [](auto& w) {
                  w.wmInstance = "Simulator";
                  w.wmClass = "Xterm";
              }),
         true},
        {"another program",
         with(base,
              [](auto& w) {
                  w.wmInstance = "simulator";
                  w.wmClass = "Simulator Helper";
              }),
         false},
        {"letter case matters",
         with(base,
              [](auto& w) {
                  w.wmInstance = "simulator";
                  w.wmClass = "simulator";
              }),
         false},
        {"not viewable", with(base, [](auto& w) { w.viewable = false; }), false},
        {"a menu or tooltip", with(base, [](auto& w) { w.overrideRedirect = true; }), false},
        {"a dialog", with(base, [](auto& w) { w.type = X11WindowInfo::Type::dialog; }), true},
        {"a dock", with(base, [](auto& w) { w.type = X11WindowInfo::Type::dock; }), false},
        {"a desktop", with(base, [](auto& w) { w.type = X11WindowInfo::Type::desktop; }), false},
        {"a utility window", with(base, [](auto& w) { w.type = X11WindowInfo::Type::other; }), false},
        {"exactly 200 wide", simulator(7, 0, 0, 200, 990), false},
        {"201 wide", simulator(7, 0, 0, 201, 990), true},
        {"exactly 300 high", simulator(7, 0, 0, 456, 300), false},
        {"301 high", simulator(7, 0, 0, 456, 301), true},
        {"the frame counts towards the limits",
         with(simulator(7, 0, 0, 198, 280),
              [](auto& w) {
                  // The client area alone is too small, but 198 + 2 + 2 = 202 and 280 + 21 = 301
                  // pass both limits.
                  w.frameLeft = w.frameRight = 2;
                  w.frameTop = 21;
              }),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11WindowList::simulatorWindowsFrom({c.window}, layoutOfHeight(1117)).size(),
                  c.kept ? 1u : 0u);
    }
}

TEST(X11WindowList, FramesAreOuterFramesInBottomLeftPointsInTheGivenOrder) {
    X11WindowInfo framed = simulator(9, 701, 70, 320, 480);
    // The position and size above are those of the client area. The frame moves the corner to
    // (700, 50) and enlarges the window to 322 by 505, so its flipped y is 1117 - 50 - 505 = 562.
    framed.frameLeft = 1;
    framed.frameRight = 1;
    framed.frameTop = 20;
    framed.frameBottom = 5;
    const std::vector<X11WindowInfo> frontToBack = {simulator(3, 100, 50, 456, 990), framed};
    // The reference height is in points, so pixels are divided by the ratio before the flip: at
    // ratio 2, y 100 and height 1980 become 50 and 990, and 1117 - 50 - 990 = 77.
    EXPECT_EQ(
        X11WindowList::simulatorWindowsFrom(frontToBack, layoutOfHeight(1117)),
        (std::vector<SimulatorWindow>{{3, {100, 77, 456, 990}}, {9, {700, 1117 - 50 - 505, 322, 505}}}));
    // Two pixels to the point.
    EXPECT_EQ(
        X11WindowList::simulatorWindowsFrom({simulator(3, 200, 100, 912, 1980)}, layoutOfHeight(1117, 2)),
        (std::vector<SimulatorWindow>{{3, {100, 77, 456, 990}}}));
}

} // namespace
} // namespace quorvelin
