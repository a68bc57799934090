#include "UI/MainPanel/Hairline.h"

#include "UI/Common/Theme.h"

#include <QPainter>

namespace quorvelin {

Hairline::Hairline(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent*) {
    // The colour of the palette at hand, read when painted, so it follows a change of appearance.
    QPainter(this).fillRect(rect(), Theme::hairline());
}

} // namespace quorvelin
