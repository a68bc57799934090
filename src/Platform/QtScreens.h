#pragma once

#include "Platform/Screens.h"

#include <QRect>

namespace quorvelin {

// The screens as Qt sees them (QGuiApplication::screens() order; the primary screen is the main
// one; availableGeometry() is the visible frame). UI thread, with a QGuiApplication.
class QtScreens : public Screens {
public:
    ScreenLayout layout() const override;

    // Between Qt's top-left device-independent pixels and bottom-left points of `layout`.
    static Rect fromQt(const QRect& rect, const ScreenLayout& layout);
    static QRect toQt(const Rect& rect, const ScreenLayout& layout);
};

} // namespace quorvelin
