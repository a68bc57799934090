#pragma once

#include "Platform/Rect.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvelin {

// One screen: its whole frame and its visible frame (without panels and docks), in points.
struct ScreenInfo {
    Rect frame;
    Rect visibleFrame;

    bool operator==(const ScreenInfo&) const = default;
};

// The screens in the platform's order, which of them is the main one, the height that turns the
// window system's top-left coordinates into bottom-left ones (y' = referenceHeight − y − height),
// and how many of the window system's pixels make one point.
struct ScreenLayout {
    std::vector<ScreenInfo> screens;
    std::optional<std::size_t> mainIndex;
    double referenceHeight = 0;
    double pixelRatio = 1;

    // The main screen, else the first one, else absent.
    const ScreenInfo* mainOrFirst() const;

    // Builds a layout from screens given in top-left coordinates (y growing downwards). The
    // reference height is that of the first screen whose frame starts at (0, 0), else of the
    // primary screen, else 0. An out-of-range primary index counts as none.
    static ScreenLayout fromTopLeft(const std::vector<ScreenInfo>& topLeftScreens,
                                    std::optional<std::size_t> primary);

    // Converts a rectangle between top-left and bottom-left coordinates; the turn is its own inverse.
    Rect flipped(const Rect& rect) const;

    bool operator==(const ScreenLayout&) const = default;
};

// Where the screens are now. UI thread.
class Screens {
public:
    virtual ~Screens() = default;
    virtual ScreenLayout layout() const = 0;
};

} // namespace quorvelin
