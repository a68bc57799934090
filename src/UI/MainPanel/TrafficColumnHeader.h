#pragma once

#include "Support/Signal.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/TrafficColumns.h"

#include <QAbstractButton>
#include <QWidget>
#include <array>

namespace quorvelin {

class TextScale;

// The title of one column of the traffic list: the active column's title is semibold in the text
// colour with its arrow, the others regular and muted. A click sets the panel's sort.
class TrafficSortButton : public QAbstractButton {
    Q_OBJECT

public:
    TrafficSortButton(TrafficColumns::Title title, const TextScale& scale, QWidget* parent = nullptr);

    const TrafficColumns::Title& title() const { return m_title; }
    void setSort(const TrafficSort& sort);
    bool isActive() const { return m_active; }
    bool ascending() const { return m_ascending; }
    QFont titleFont() const;
    // The arrow's size in points, 7 times the text-size factor.
    double arrowSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrafficColumns::Title m_title;
    const TextScale& m_scale;
    bool m_active = false;
    bool m_ascending = false;
};

// The clickable column titles over the traffic rows, laid out by TrafficColumns so that each stands
// over its column. UI thread; the state and the scale must outlive the header.
class TrafficColumnHeader : public QWidget {
    Q_OBJECT

public:
    TrafficColumnHeader(PanelState& state, TextScale& scale, QWidget* parent = nullptr);

    // The width of the rows below, which may be narrower than the header by a scroll bar.
    void setRowWidth(int width);
    // In the order of TrafficColumns::kAll, without the bar.
    const std::array<TrafficSortButton*, 6>& buttons() const { return m_buttons; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();
    void refresh();

    PanelState& m_state;
    TextScale& m_scale;
    int m_rowWidth = -1;
    std::array<TrafficSortButton*, 6> m_buttons{};
    Signal<PanelState::Property>::Connection m_stateConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
