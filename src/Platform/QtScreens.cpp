/*
 * Reads Qt's screens and converts rectangles between Qt's top-left coordinates and the bottom-left
 * ones of a ScreenLayout. Both conversions take the layout as an argument, so a rectangle survives
 * the way there and back only with the same layout.
 */
#include "Platform/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace quorvelin {

namespace {

Rect rectOf(const QRect& rect) {
    return Rect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

} // namespace

ScreenLayout QtScreens::layout() const {
    std::vector<ScreenInfo> topLeft;
    std::optional<std::size_t> primary;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    for (const QScreen* screen : screens) {
        if (screen == primaryScreen) {
            // Taken before the push, the size is the index this screen is about to get.
            primary = topLeft.size();
        }
        topLeft.push_back({rectOf(screen->geometry()), rectOf(screen->availableGeometry())});
    }
    ScreenLayout result = ScreenLayout::fromTopLeft(topLeft, primary);
    if (primaryScreen != nullptr && primaryScreen->devicePixelRatio() > 0) {
        result.pixelRatio = primaryScreen->devicePixelRatio();
    }
    return result;
}

Rect QtScreens::fromQt(const QRect& rect, const ScreenLayout& layout) {
    return layout.flipped(rectOf(rect));
}

// Each value is rounded on its own, halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
QRect QtScreens::toQt(const Rect& rect, const ScreenLayout& layout) {
    const Rect topLeft = layout.flipped(rect);
    return QRect(int(std::lround(topLeft.x)), int(std::lround(topLeft.y)), int(std::lround(topLeft.width)),
                 int(std::lround(topLeft.height)));
}

} // namespace quorvelin
