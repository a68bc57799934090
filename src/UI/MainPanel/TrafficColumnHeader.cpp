/*
 * Draws the column titles and keeps them in step with the sort and the text size. A click does not
 * change the buttons directly: it writes a new sort to PanelState, whose change signal runs
 * refresh(), which passes the sort to the buttons and places them again. Positions come from
 * TrafficColumns::layout.
 */
#include "UI/MainPanel/TrafficColumnHeader.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <utility>

namespace quorvelin {

namespace {

constexpr double kTitlePoints = 9.5;
constexpr double kArrowPoints = 7;
constexpr double kArrowGap = 2;
constexpr int kBottomPadding = 4;

} // namespace

TrafficSortButton::TrafficSortButton(TrafficColumns::Title title, const TextScale& scale, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_scale(scale) {
    setText(toQString(m_title.text));
    setToolTip(toQString(TrafficColumns::tooltip(m_title)));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TrafficSortButton::setSort(const TrafficSort& sort) {
    m_active = sort.key == m_title.key;
    m_ascending = sort.ascending;
    update();
}

QFont TrafficSortButton::titleFont() const {
    QFont font = Theme::sized(QApplication::font(), kTitlePoints * m_scale.factor());
    font.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
    return font;
}

double TrafficSortButton::arrowSize() const {
    return kArrowPoints * m_scale.factor();
}

QSize TrafficSortButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    // Counts the arrow for inactive titles too, so its room does not depend on which column is
    // sorted. At factor 1 the arrow and its gap add 9 to the text's width.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + kArrowGap + arrowSize())),
            int(std::ceil(metrics.height()))};
}

void TrafficSortButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = m_active ? Theme::text() : Theme::muted();
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const double arrow = m_active ? arrowSize() + kArrowGap : 0;
    // The arrow's room is taken off first, so in a narrow column the title is shortened before the
    // arrow suffers; the floor of 0 keeps the limit from going negative.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - arrow));
    const double textWidth = metrics.horizontalAdvance(shown);
    const double labelWidth = textWidth + arrow;
    // A trailing label ends at the right edge: in a width of 58, a text of 40 with an arrow part
    // of 9 starts at 9.
    double x = m_title.trailing ? width() - labelWidth : 0;
    const double y = (height() - metrics.height()) / 2;
    const auto drawArrow = [&](double at) {
        const QPixmap pixmap =
            Theme::symbol(toQString(TrafficColumns::arrowSymbol(m_ascending)), arrowSize(), color);
        painter.drawPixmap(QPointF(at, y + (metrics.height() - arrowSize()) / 2), pixmap);
    };
    if (m_active && m_title.trailing) {
        drawArrow(x);
        x += arrowSize() + kArrowGap;
    }
    painter.setFont(font);
    painter.setPen(color);
    // The point given to drawText is the baseline, hence the ascent added to the line's top.
    painter.drawText(QPointF(x, y + metrics.ascent()), shown);
    if (m_active && !m_title.trailing) {
        drawArrow(x + textWidth + kArrowGap);
    }
}

TrafficColumnHeader::TrafficColumnHeader(PanelState& state, TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scale(scale) {
    setObjectName(QStringLiteral("trafficColumnHeader"));
    // Buttons are stored in kAll's order with the bar skipped, so button i belongs to column i +
    // 1, which layoutButtons() relies on. The array has room for exactly the six titles.
    std::size_t next = 0;
    for (const auto column : TrafficColumns::kAll) {
        if (const auto title = TrafficColumns::title(column)) {
            auto* button = new TrafficSortButton(*title, m_scale, this);
            // The key is captured by value, as the title ends with this loop pass, while the
            // current sort is read at click time so that a repeated click flips it.
            connect(button, &QAbstractButton::clicked, this, [this, key = title->key] {
                m_state.setSort(TrafficColumns::clicked(m_state.sort(), key));
            });
            m_buttons[next++] = button;
        }
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Brings the buttons to the sort already held by the state, before any signal arrives.
    refresh();
    m_stateConnection = m_state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::sort) {
            refresh();
        }
    });
    m_scaleConnection = m_scale.changed.connect([this] {
        // The titles' fonts follow the factor, so the parent's layout has to ask for the height
        // again.
        updateGeometry();
        refresh();
    });
}

void TrafficColumnHeader::setRowWidth(int width) {
    if (width != m_rowWidth) {
        m_rowWidth = width;
        layoutButtons();
    }
}

QSize TrafficColumnHeader::sizeHint() const {
    int height = 0;
    for (const auto* button : m_buttons) {
        height = std::max(height, button->sizeHint().height());
    }
    return {0, height + kBottomPadding};
}

QSize TrafficColumnHeader::minimumSizeHint() const {
    return sizeHint();
}

void TrafficColumnHeader::resizeEvent(QResizeEvent*) {
    layoutButtons();
}

void TrafficColumnHeader::refresh() {
    for (auto* button : m_buttons) {
        button->setSort(m_state.sort());
    }
    layoutButtons();
}

void TrafficColumnHeader::layoutButtons() {
    // A negative m_rowWidth means that no row width was set, and the header's own is used. A
    // header of 400 over rows of 385 is laid out for 385.
    const int rowWidth = m_rowWidth >= 0 ? std::min(m_rowWidth, width()) : width();
    const auto spans = TrafficColumns::layout(rowWidth, m_scale.factor());
    const int buttonHeight = height() - kBottomPadding;
    // Columns 1 to 6 of the layout; the bar has no title.
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const auto& span = spans[i + 1];
        // Rounds outward to whole pixels, so a fractional span is not cut: 10.5 to 20.2 becomes 10
        // to 21.
        m_buttons[i]->setGeometry(QRectF(span.x, 0, span.width, buttonHeight).toAlignedRect());
    }
}

} // namespace quorvelin
