/*
 * Turns top-left screen rectangles into a bottom-left layout and picks the main screen from it.
 * fromTopLeft() has to settle referenceHeight before it converts anything, because flipped()
 * subtracts from it.
 */
#include "Platform/Screens.h"

namespace quorvelin {

const ScreenInfo* ScreenLayout::mainOrFirst() const {
    // mainIndex is a public field, so its range is checked again here.
    if (mainIndex && *mainIndex < screens.size()) {
        return &screens[*mainIndex];
    }
    return screens.empty() ? nullptr : &screens.front();
}

ScreenLayout ScreenLayout::fromTopLeft(const std::vector<ScreenInfo>& topLeftScreens,
                                       std::optional<std::size_t> primary) {
    ScreenLayout layout;
    if (primary && *primary < topLeftScreens.size()) {
        layout.mainIndex = primary;
    }
    layout.referenceHeight = 0;
    bool found = false;
    for (const auto& screen : topLeftScreens) {
        if (screen.frame.x == 0 && screen.frame.y == 0) {
            layout.referenceHeight = screen.frame.height;
            found = true;
            break;
        }
    }
    if (!found && layout.mainIndex) {
        layout.referenceHeight = topLeftScreens[*layout.mainIndex].frame.height;
    }
    layout.screens.reserve(topLeftScreens.size());
    for (const auto& screen : topLeftScreens) {
        layout.screens.push_back({layout.flipped(screen.frame), layout.flipped(screen.visibleFrame)});
    }
    return layout;
}

// With a reference height of 1080, a screen 1024 high at y = 0 gets y = 1080 - 0 - 1024 = 56.
Rect ScreenLayout::flipped(const Rect& rect) const {
    return Rect{rect.x, referenceHeight - rect.y - rect.height, rect.width, rect.height};
}

} // namespace quorvelin
