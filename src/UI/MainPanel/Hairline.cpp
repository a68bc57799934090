#include "UI/MainPanel/Hairline.h"

#include "UI/Common/Theme.h"

namespace quorvelin {

Hairline::Hairline(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::hairline());
    setPalette(palette);
}

} // namespace quorvelin
