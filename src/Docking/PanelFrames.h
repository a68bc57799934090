#pragma once

#include "Platform/Rect.h"

#include <optional>

namespace quorvelin {

struct ScreenLayout;

// Where the panel goes: the frame rules of the docked panel, in screen points with a bottom-left origin.
struct PanelFrames {
    static constexpr double kDockedWidth = 1024;
    static constexpr double kGap = 12;
    static constexpr double kMinimumDockedHeight = 380;
    static constexpr double kMaximumDockedHeight = 780;
    static constexpr double kParkedHeight = 620;
    static constexpr double kParkedMargin = 12;
    static constexpr double kMinimumWidth = 320;
    static constexpr double kMinimumHeight = 240;
    static constexpr double kTolerance = 1;

    // The top-right corner of the main (else first) screen's visible frame, 12 points in from its
    // right and top edges, kept on that screen: x no further left than its left edge and the height
    // at least the panel's minimum. (12, 12, 1024, height) without any screen.
    static Rect parkedFrame(double height, const ScreenLayout& layout);

    // The frame beside `simulator`: on its left, 12 apart, unless that starts left of the visible
    // frame of the first screen that intersects the Simulator window, then on its right; tops level;
    // height clamped to 380...780. Absent when it is within 1 point of `lastFrame` in x, y and height.
    static std::optional<Rect> dockedFrame(const Rect& simulator, const ScreenLayout& layout,
                                           const Rect& lastFrame);

    // `frame` when it is wider and taller than 100 and overlaps some screen's visible frame by more
    // than 80 × 60; else absent.
    static std::optional<Rect> usableFreeFrame(const Rect& frame, const ScreenLayout& layout);
};

} // namespace quorvelin
