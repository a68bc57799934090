/*
 * Turns a vertical drag into a new list share. A left press records where the drag began, moves
 * write the share through PanelState, and a release ends the gesture by clearing both the press
 * and the stored start.
 */
#include "UI/MainPanel/SplitHandle.h"

#include "UI/Common/Theme.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/SplitLayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quorvelin {

namespace {

// The platform's drag gesture starts after this distance.
constexpr double kDragStart = 10;

} // namespace

SplitHandle::SplitHandle(PanelState& state, std::function<double()> paneHeight, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_paneHeight(std::move(paneHeight)) {
    setObjectName(QStringLiteral("splitHandle"));
    setFixedHeight(int(SplitLayout::kHandleHeight));
    setCursor(Qt::SizeVerCursor);
}

void SplitHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() / 2, width(), 1), Theme::hairline());
}

void SplitHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressY = event->globalPosition().y();
    }
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressY) {
        return;
    }
    // Measured in global coordinates, since local ones would shift along with the handle as the
    // split moves.
    const double translation = event->globalPosition().y() - *m_pressY;
    // The threshold counts only until the drag has begun; after that, coming back within 10 points
    // of the press still resizes.
    if (!m_state.dragStartFraction() && std::abs(translation) < kDragStart) {
        return;
    }
    const double start = m_state.dragStartFraction().value_or(m_state.listFraction());
    m_state.setDragStartFraction(start);
    m_state.setListFraction(SplitLayout::draggedFraction(start, translation, m_paneHeight()));
}

void SplitHandle::mouseReleaseEvent(QMouseEvent*) {
    m_pressY.reset();
    m_state.setDragStartFraction(std::nullopt);
}

} // namespace quorvelin
