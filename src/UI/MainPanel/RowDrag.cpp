/*
 * Tells a drag from a click by the platform's drag distance and draws the drop line.
 */
#include "UI/MainPanel/RowDrag.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace quorvelin {

namespace {

constexpr int kInset = 8;

} // namespace

bool RowDrag::started(const QPoint& from, const QPoint& at) {
    // The horizontal and vertical distances are added: 6 right and 5 down count as 11.
    return (at - from).manhattanLength() >= QApplication::startDragDistance();
}

void RowDrag::paintDropLine(QWidget* viewport, int y) {
    QPainter painter(viewport);
    painter.setPen(QPen(viewport->palette().color(QPalette::Highlight), 2));
    painter.drawLine(kInset, y, viewport->width() - kInset, y);
}

} // namespace quorvelin
