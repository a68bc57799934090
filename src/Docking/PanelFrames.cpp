/*
 * Computes panel frames from a rectangle or height and a screen layout, and keeps no state between
 * calls. Y grows upwards, so a top edge is maxY() and a frame hanging from it starts at top minus
 * height. An absent result means that there is nothing to move or no frame worth restoring.
 */
#include "Docking/PanelFrames.h"

#include "Platform/Screens.h"

#include <algorithm>
#include <cmath>

namespace quorvelin {

namespace {

constexpr double kMinimumFreeSide = 100;
constexpr double kMinimumOverlapWidth = 80;
constexpr double kMinimumOverlapHeight = 60;

} // namespace

Rect PanelFrames::parkedFrame(double height, const ScreenLayout& layout) {
    const ScreenInfo* screen = layout.mainOrFirst();
    if (screen == nullptr) {
        return Rect{kParkedMargin, kParkedMargin, kDockedWidth, height};
    }
    const Rect& visible = screen->visibleFrame;
    // Kept on screen: a narrow or short visible area would otherwise push the panel past its left
    // edge or squeeze it below its minimum height.
    const double parkedHeight =
        std::max(std::min(height, visible.height - 2 * kParkedMargin), kMinimumHeight);
    const double x = std::max(visible.maxX() - kDockedWidth - kParkedMargin, visible.minX());
    // With a visible area from y 0 to 600, a height of 620 shrinks to 576 and y becomes 600 - 576
    // - 12 = 12.
    const double y = visible.maxY() - parkedHeight - kParkedMargin;
    return Rect{x, y, kDockedWidth, parkedHeight};
}

std::optional<Rect> PanelFrames::dockedFrame(const Rect& simulator, const ScreenLayout& layout,
                                             const Rect& lastFrame) {
    double x = simulator.minX() - kDockedWidth - kGap;
    const double top = simulator.maxY();
    for (const ScreenInfo& screen : layout.screens) {
        if (intersection(screen.frame, simulator)) {
            // A Simulator at x 1100 gives 1100 - 1024 - 12 = 64, which fits a screen starting at
            // 0; at x 900 the result is -136, so the panel goes right.
            if (x < screen.visibleFrame.minX()) {
                x = simulator.maxX() + kGap;
            }
            break;
        }
    }
    const double height = std::clamp(simulator.height, kMinimumDockedHeight, kMaximumDockedHeight);
    const double y = top - height;
    // Width is left out of the comparison because a docked panel has a fixed one.
    if (std::abs(x - lastFrame.x) <= kTolerance && std::abs(y - lastFrame.y) <= kTolerance &&
        std::abs(height - lastFrame.height) <= kTolerance) {
        return std::nullopt;
    }
    return Rect{x, y, kDockedWidth, height};
}

std::optional<Rect> PanelFrames::usableFreeFrame(const Rect& frame, const ScreenLayout& layout) {
    // Written as a negated "greater than" so that a NaN side is rejected too.
    if (!(frame.width > kMinimumFreeSide && frame.height > kMinimumFreeSide)) {
        return std::nullopt;
    }
    for (const ScreenInfo& screen : layout.screens) {
        const auto overlap = intersection(frame, screen.visibleFrame);
        if (overlap && overlap->width > kMinimumOverlapWidth && overlap->height > kMinimumOverlapHeight) {
            return frame;
        }
    }
    return std::nullopt;
}

} // namespace quorvelin
