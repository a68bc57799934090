#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace quorvelin {

class PanelState;

// The strip between a list and the detail pane under it: a hairline across a 9-point strip that
// shows the up-down resize cursor and, when dragged, moves the panel's shared list share
// (PanelState::listFraction) by the drag over the pane's height. UI thread; `state` must outlive it.
class SplitHandle : public QWidget {
    Q_OBJECT

public:
    // `paneHeight` gives the height of the whole pane the handle divides.
    SplitHandle(PanelState& state, std::function<double()> paneHeight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PanelState& m_state;
    std::function<double()> m_paneHeight;
    std::optional<double> m_pressY;
};

} // namespace quorvelin
