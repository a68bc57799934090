/*
 * Draws the line between two parts of a pane and turns a left-button drag on it into a new share.
 * A press records the pointer's global position, a move far enough from it writes shares through
 * the binding, and release or hiding ends the drag. The share and its value at the drag's start
 * live behind the binding's functions; the widget itself keeps the press point and whether the
 * drag was recognised.
 */
#include "UI/Detail/SplitDivider.h"

#include "UI/Common/SplitFraction.h"
#include "UI/Common/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quorvelin {

namespace {

// The platform's drag gesture is recognised after this distance.
constexpr double kDragDistance = 10;

} // namespace

SplitDivider::SplitDivider(Axis axis, Binding binding, QWidget* parent)
    : QWidget(parent)
    , m_axis(axis)
    , m_binding(std::move(binding)) {
    if (m_axis == Axis::horizontal) {
        setFixedWidth(kThickness);
        setCursor(Qt::SizeHorCursor);
    } else {
        setFixedHeight(kThickness);
        setCursor(Qt::SizeVerCursor);
    }
}

void SplitDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_axis == Axis::horizontal) {
        painter.fillRect(QRect(width() / 2, 0, 1, height()), Theme::hairline());
    } else {
        painter.fillRect(QRect(0, height() / 2, width(), 1), Theme::hairline());
    }
}

void SplitDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_press = event->globalPosition();
    m_recognised = false;
}

void SplitDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press) {
        return;
    }
    const QPointF moved = event->globalPosition() - *m_press;
    // The distance counts in both directions, so a move of (6, 8) is 10 and starts the drag. Once
    // recognised, coming back closer to the press point keeps dragging.
    if (!m_recognised && std::hypot(moved.x(), moved.y()) < kDragDistance) {
        return;
    }
    m_recognised = true;
    // The first recognised move stores the current share and later ones read it back, so the
    // translation, which is measured from the press, is not added twice.
    const double start = m_binding.dragStart().value_or(m_binding.fraction());
    if (!m_binding.dragStart()) {
        m_binding.setDragStart(start);
    }
    // Over no length at all the share stays as it is.
    if (const double total = m_binding.total(); total > 0) {
        const double translation = m_axis == Axis::horizontal ? moved.x() : moved.y();
        m_binding.setFraction(draggedSplitFraction(start, translation, total));
    }
}

void SplitDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        endDrag();
    }
}

void SplitDivider::hideEvent(QHideEvent* event) {
    // A divider hidden mid-drag gets no release; the next drag must not start from this one's start.
    endDrag();
    QWidget::hideEvent(event);
}

void SplitDivider::endDrag() {
    // A press that never became a drag has stored no start, so there is none to clear.
    if (m_recognised) {
        m_binding.setDragStart(std::nullopt);
    }
    m_press.reset();
    m_recognised = false;
}

} // namespace quorvelin
