/*
 * Paints a captured request as a list row and answers the view's questions about row height and
 * tooltip. The delegate looks the entry up through m_entryAt at each call and hands it to
 * TrafficRow's static functions, which keep no state and work out fonts and columns anew from the
 * row's width and the text scale. Painting and the tooltip take their columns from the same layout
 * call, so the tooltip's area follows the drawn app column. heights() and paint() measure with the
 * same two fonts, and must go on doing so for the text to fit its row.
 */
#include "UI/MainPanel/TrafficRow.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/MainPanel/TrafficColumns.h"
#include "UI/MainPanel/TrafficRowText.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>
#include <utility>

namespace quorvelin {

namespace {

using Column = TrafficColumns::Column;

// Spans count from the row's left edge, so the row's own offset is added: x 40 in a row that
// starts at 10 gives 50.
QRectF spanRect(const TrafficColumns::Span& span, const QRect& row) {
    return {row.left() + span.x, double(row.top()), span.width, double(row.height())};
}

// One line of text on `baseline`, elided to the column.
void drawText(QPainter& painter, const QFont& font, const QColor& color, const QRectF& column,
              double baseline, const QString& text, Qt::TextElideMode elide, bool trailing) {
    if (column.width() <= 0) {
        return;
    }
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, elide, column.width());
    // Trailing text is placed by the width left after eliding: 30 wide in a column that ends at
    // 400, it starts at 370.
    const double x = trailing ? column.right() - metrics.horizontalAdvance(shown) : column.left();
    painter.setFont(font);
    painter.setPen(color);
    // With a point, Qt takes y as the baseline and clips nothing to the column, which is why the
    // text is elided first.
    painter.drawText(QPointF(x, baseline), shown);
}

} // namespace

// Depends on the fonts alone, not on an entry, so one pair of heights serves all rows at a text
// size. Both are rounded up, 22.3 to 23, so that no fraction of a line is cut off.
TrafficRow::Heights TrafficRow::heights(const TextScale& scale) {
    const double pathLine = QFontMetricsF(Theme::mono(scale)).height();
    const double ruleLine = QFontMetricsF(Theme::monoSmall(scale)).height();
    return {int(std::ceil(TrafficRowHeight::fitting(false, pathLine, ruleLine))),
            int(std::ceil(TrafficRowHeight::fitting(true, pathLine, ruleLine)))};
}

QRect TrafficRow::appRect(const QRect& rect, const TextScale& scale) {
    const auto spans = TrafficColumns::layout(rect.width(), scale.factor());
    // Rounds outwards, so that a pixel the column only partly covers still counts as inside.
    return spanRect(spans[std::size_t(Column::app)], rect).toAlignedRect();
}

void TrafficRow::paint(QPainter& painter, const QRect& rect, const TrafficEntry& entry,
                       const TextScale& scale, bool selected, const QPalette& palette) {
    const TrafficRowText text = TrafficRowText::of(entry);
    const auto spans = TrafficColumns::layout(rect.width(), scale.factor());
    const auto column = [&](Column c) { return spanRect(spans[std::size_t(c)], rect); };
    const QFont mono = Theme::mono(scale);
    const QFont small = Theme::monoSmall(scale);
    const QFontMetricsF monoMetrics(mono);
    const QFontMetricsF smallMetrics(small);

    // The view uses the same painter for its other rows, so the font and pen set below must not
    // leak out.
    painter.save();
    if (selected) {
        painter.fillRect(rect, palette.color(QPalette::Highlight));
    }
    if (text.stubbed) {
        // Painted after the highlight, which would otherwise cover the bar on a selected row.
        painter.fillRect(column(Column::bar), Theme::stub());
    }
    QColor primary = selected ? palette.color(QPalette::HighlightedText) : Theme::text();
    QColor muted = primary;
    // The muted colour is the primary one made more transparent. On a selection it is the
    // highlighted text at 75 percent; elsewhere only the alpha of the theme's muted colour is
    // used, not its hue.
    muted.setAlphaF(selected ? 0.75F : float(Theme::muted().alphaF()));

    // Every column sits on the path's first baseline; the content is centred in the row.
    const double content =
        monoMetrics.height() + (text.ruleLine ? TrafficRowHeight::kLineGap + smallMetrics.height() : 0);
    // In a row 32 high at y 100 with 26 of content, the text starts at 103.
    const double top = rect.top() + (rect.height() - content) / 2;
    const double baseline = top + monoMetrics.ascent();

    drawText(painter, small, muted, column(Column::time), baseline, toQString(text.time), Qt::ElideRight,
             false);
    drawText(painter, small, muted, column(Column::app), baseline, toQString(text.app), Qt::ElideRight,
             false);
    drawText(painter, small, muted, column(Column::method), baseline, toQString(text.method), Qt::ElideRight,
             false);
    // Elided at its head, so that the end of the path stays in view.
    drawText(painter, mono, primary, column(Column::path), baseline, toQString(text.path), Qt::ElideLeft,
             false);
    // The row's height is chosen by entry.ruleName, so this line must be present only when that
    // is, or it would not have its room.
    if (text.ruleLine) {
        const double ruleBaseline =
            top + monoMetrics.height() + TrafficRowHeight::kLineGap + smallMetrics.ascent();
        // The stub colour does not read on the selection's own colour.
        drawText(painter, small, selected ? muted : Theme::stub(), column(Column::path), ruleBaseline,
                 toQString(*text.ruleLine), Qt::ElideRight, false);
    }
    drawText(painter, small, muted, column(Column::duration), baseline, toQString(text.duration),
             Qt::ElideRight, true);
    // Keeps its own colour on a selected row, unlike the other texts.
    drawText(painter, mono, Theme::statusColor(entry), column(Column::status), baseline,
             toQString(text.status), Qt::ElideRight, true);
    painter.restore();
}

// The scale is held by reference and must outlive the delegate; each call reads it afresh, so a
// new text size needs no change here.
TrafficRowDelegate::TrafficRowDelegate(EntryAt entryAt, const TextScale& scale, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_entryAt(std::move(entryAt))
    , m_scale(scale) {}

void TrafficRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // An index without an entry is left blank, in keeping with the zero height sizeHint() gives
    // it.
    if (const TrafficEntry* entry = m_entryAt(index)) {
        TrafficRow::paint(*painter, option.rect, *entry, m_scale,
                          option.state.testFlag(QStyle::State_Selected), option.palette);
    }
}

QSize TrafficRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TrafficEntry* entry = m_entryAt(index);
    return {option.rect.width(), entry != nullptr ? TrafficRow::heights(m_scale).of(*entry) : 0};
}

bool TrafficRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const TrafficEntry* entry = m_entryAt(index);
    const QRect app = TrafficRow::appRect(option.rect, m_scale);
    const std::string tip = entry != nullptr ? TrafficRowText::of(*entry).appTooltip : std::string();
    if (tip.empty() || !app.contains(event->pos())) {
        // A tip from another row may still be up, so it is taken down here. Returning true tells
        // the view that the event is dealt with, even though no tip is shown.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Qt guesses whether a tip is rich text, so the plain text is escaped first and a name with
    // markup in it shows as written. The tip goes away when the pointer leaves `app`, given in the
    // viewport's coordinates.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(toQString(tip)), view->viewport(), app);
    return true;
}

} // namespace quorvelin
