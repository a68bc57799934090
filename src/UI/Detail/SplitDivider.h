#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace quorvelin {

// The 9-point strip between two parts of a pane, with a hairline along its middle. It shows the
// resize cursor as its own (so a divider that goes away under the pointer takes the cursor with
// it), and once a drag has moved 10 points from the press it sets the share it divides: the share
// at the drag's start plus the translation from the press point over the total, within
// 0.15...0.85. The translation is measured in global coordinates, so the divider follows the
// pointer exactly while the layout moves it. UI thread.
class SplitDivider : public QWidget {
    Q_OBJECT

public:
    // The direction in which the divider is dragged.
    enum class Axis { horizontal, vertical };

    // Where the share and the drag's start are kept, and the length the share is a part of.
    struct Binding {
        std::function<double()> fraction;
        std::function<void(double)> setFraction;
        std::function<std::optional<double>()> dragStart;
        std::function<void(std::optional<double>)> setDragStart;
        std::function<double()> total;
    };

    static constexpr int kThickness = 9;

    SplitDivider(Axis axis, Binding binding, QWidget* parent = nullptr);

    Axis axis() const { return m_axis; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void endDrag();

    Axis m_axis;
    Binding m_binding;
    std::optional<QPointF> m_press;
    bool m_recognised = false;
};

} // namespace quorvelin
