/*
 * Lays out and paints the visible rows of a JSON body and reports clicks on them, without changing
 * the state it reads. reload() copies the rows and builds one model for each, relayout() stacks
 * them into tops and heights, and painting and hit tests search those positions. The lists of
 * rows, models and positions share one index, so they have to be rebuilt together. Text layouts
 * are not kept: each line is laid out once to measure it and again whenever it is painted, and
 * both passes must give the same height.
 */
#include "UI/Body/JSONTreeView.h"

#include "Settings/TextScale.h"
#include "UI/Body/BodyTextFormats.h"
#include "UI/Common/Theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace quorvelin {

namespace {

constexpr int kRowSpacing = 1;
// Applies to lines that show a value; all other lines wrap without limit.
constexpr int kValueLineLimit = 6;
constexpr double kDisclosureSlot = 8;
// The chevron of a 7-point bold symbol, which the 8-point slot holds at every text size.
constexpr double kChevronPoints = 5;

bool showsValue(const RowLine& line) {
    return std::any_of(line.pieces.begin(), line.pieces.end(),
                       [](const RowPiece& piece) { return piece.value; });
}

// "chevron.right" or "chevron.down", drawn in the disclosure slot left of `textLeft`.
void paintChevron(QPainter& painter, double textLeft, double top, double lineHeight, bool open,
                  double factor) {
    // Grows with the text but stays inside its slot: 5 at factor 1, and 7 instead of 10 at factor
    // 2.
    const double size = std::min(kDisclosureSlot - 1, kChevronPoints * factor);
    const QPointF centre(textLeft - kDisclosureSlot / 2, top + lineHeight / 2);
    QPainterPath path;
    if (open) {
        path.moveTo(centre + QPointF(-size / 2, -size / 4));
        path.lineTo(centre + QPointF(0, size / 4));
        path.lineTo(centre + QPointF(size / 2, -size / 4));
    } else {
        path.moveTo(centre + QPointF(-size / 4, -size / 2));
        path.lineTo(centre + QPointF(size / 4, 0));
        path.lineTo(centre + QPointF(-size / 4, size / 2));
    }
    // Keeps the pen and the antialiasing from carrying over to the text drawn next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::muted(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

} // namespace

JSONTreeView::JSONTreeView(const JSONBodyState& state, const TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scale(scale) {
    setObjectName(QStringLiteral("jsonTree"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

JSONTreeView::~JSONTreeView() = default;

// Must follow every change of the state that affects which rows are shown or what they say; the
// tree does not watch the state itself.
void JSONTreeView::reload(bool narrow) {
    m_narrow = narrow;
    m_rows = m_state.visibleRows();
    m_models.clear();
    m_models.reserve(m_rows.size());
    for (const JSONBodyRow row : m_rows) {
        m_models.push_back(m_state.rowModel(row, narrow));
    }
    const auto limit = JSONBodyState::rowLimitLine(m_rows.size());
    m_rowLimit = limit ? std::optional<QString>(QString::fromStdString(*limit)) : std::nullopt;
    // Forces a new layout. Width and row count may both be unchanged although the contents differ,
    // and relayout() would then return early.
    m_laidOutWidth = -1;
    relayout();
    update();
}

// Enough when only colours or find highlights change: painting builds each line afresh from the
// current theme and find text, while the row heights stay as they are.
void JSONTreeView::repaintRows() {
    update();
}

// Joins the pieces into one text and wraps it to the right of the line's offset. Find is applied
// to each piece alone, so a match never spans two pieces.
std::unique_ptr<QTextLayout> JSONTreeView::layoutLine(const RowLine& line, bool highlight) const {
    const QFont mono = Theme::mono(m_scale);
    const QFont small = Theme::monoSmall(m_scale);
    const QString find = highlight ? toQString(m_state.find()) : QString();
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const RowPiece& piece : line.pieces) {
        const int start = int(text.size());
        const QString pieceText = toQString(piece.text);
        text += pieceText;
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(pieceText.size());
        range.format.setFont(piece.small ? small : mono);
        range.format.setForeground(roleColor(piece.role));
        StyledText styled{pieceText, {range}};
        if (piece.findable && !find.isEmpty()) {
            styled = FindHighlight::apply(find, std::move(styled));
        }
        for (QTextLayout::FormatRange format : styled.formats) {
            // Ranges count from the start of their own piece. In a piece that begins at 5, a match
            // at 2 becomes 7 in the joined text.
            format.start += start;
            formats.push_back(format);
        }
    }
    auto layout = std::make_unique<QTextLayout>(text, mono);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    // Stays positive even when a deep indent leaves no room in a narrow tree.
    const double available = std::max(1.0, double(width()) - line.textOffset);
    const int maxLines = showsValue(line) ? kValueLineLimit : INT_MAX;
    layout->beginLayout();
    double y = 0;
    // Stopping at the limit leaves the rest of the text without lines; paintEvent() recognises
    // this and adds "…".
    for (int count = 0; count < maxLines; ++count) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid()) {
            break;
        }
        textLine.setLineWidth(available);
        textLine.setPosition(QPointF(line.textOffset, y));
        y += textLine.height();
    }
    layout->endLayout();
    return layout;
}

// Measured without highlights, so a highlight format must not alter the size of the text. Rounded
// up to whole pixels, just as paintEvent() does when it steps to the next line.
int JSONTreeView::lineHeight(const RowLine& line) const {
    const auto layout = layoutLine(line, false);
    return int(std::ceil(layout->boundingRect().bottom()));
}

// Rows of height 10 and 20 get the tops 0 and 11, and a total of 31: the gap after the last row is
// dropped, unless the row limit line follows and needs it.
void JSONTreeView::relayout() {
    // Setting the height below can cause a resize event that leads back here; the unchanged width
    // ends it.
    if (m_laidOutWidth == width() && m_placed.size() == m_rows.size()) {
        return;
    }
    m_laidOutWidth = width();
    m_placed.assign(m_rows.size(), Placed{});
    int top = 0;
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        int height = 0;
        for (const RowLine& line : m_models[i].lines) {
            height += lineHeight(line);
        }
        m_placed[i] = Placed{top, height};
        top += height + kRowSpacing;
    }
    if (m_rowLimit) {
        top += int(std::ceil(QFontMetricsF(Theme::monoSmall(m_scale)).height()));
    } else if (!m_placed.empty()) {
        top -= kRowSpacing;
    }
    if (top != m_totalHeight || height() != top) {
        m_totalHeight = top;
        setFixedHeight(m_totalHeight);
        // Sent after the height is set, because the listener reads height() from the widget.
        Q_EMIT heightChanged();
    }
}

QSize JSONTreeView::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), m_totalHeight);
}

// Finds the first row that starts below the point and steps back one. With rows at 0 (height 10)
// and 11 (height 20), y = 11 gives row 1, while y = 10 falls in the gap and gives -1. The
// horizontal position does not count.
int JSONTreeView::rowAt(QPoint point) const {
    const auto it = std::upper_bound(m_placed.begin(), m_placed.end(), point.y(),
                                     [](int y, const Placed& placed) { return y < placed.top; });
    if (it == m_placed.begin()) {
        return -1;
    }
    const auto index = int(std::distance(m_placed.begin(), it) - 1);
    const Placed& placed = m_placed[std::size_t(index)];
    return point.y() < placed.top + placed.height ? index : -1;
}

QRect JSONTreeView::rowRect(int index) const {
    if (index < 0 || std::size_t(index) >= m_placed.size()) {
        return {};
    }
    const Placed& placed = m_placed[std::size_t(index)];
    return QRect(0, placed.top, width(), placed.height);
}

QString JSONTreeView::rowText(int index) const {
    if (index < 0 || std::size_t(index) >= m_models.size()) {
        return {};
    }
    QStringList lines;
    for (const RowLine& line : m_models[std::size_t(index)].lines) {
        QString text;
        for (const RowPiece& piece : line.pieces) {
            text += toQString(piece.text);
        }
        lines.push_back(text);
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives the first value piece of the row from its model, so it includes what painting cuts off
// after the line limit. Empty when the index is out of range or the row has no value.
QString JSONTreeView::valueText(int index) const {
    if (index < 0 || std::size_t(index) >= m_models.size()) {
        return {};
    }
    for (const RowLine& line : m_models[std::size_t(index)].lines) {
        for (const RowPiece& piece : line.pieces) {
            if (piece.value) {
                return toQString(piece.text);
            }
        }
    }
    return {};
}

void JSONTreeView::copyValue(int index) const {
    const QString value = valueText(index);
    // A row without a value leaves the clipboard untouched.
    if (!value.isEmpty()) {
        QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard);
    }
}

void JSONTreeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    m_paintedRows = 0;
    // Skips the rows that end above the exposed area, so that a long tree lays out only the rows
    // it has to paint.
    auto it = std::lower_bound(m_placed.begin(), m_placed.end(), exposed.top(),
                               [](const Placed& placed, int y) { return placed.top + placed.height < y; });
    for (; it != m_placed.end() && it->top <= exposed.bottom(); ++it) {
        const RowModel& model = m_models[std::size_t(std::distance(m_placed.begin(), it))];
        double top = it->top;
        for (const RowLine& line : model.lines) {
            const auto layout = layoutLine(line, true);
            if (line.disclosure != RowLine::Disclosure::none && layout->lineCount() > 0) {
                // Uses the height of the first wrapped line, which keeps the chevron beside the
                // start of a value that runs over several lines.
                paintChevron(painter, line.textOffset, top, layout->lineAt(0).height(),
                             line.disclosure == RowLine::Disclosure::open, m_scale.factor());
            }
            layout->draw(&painter, QPointF(0, top));
            const int lines = layout->lineCount();
            if (lines > 0) {
                const QTextLine last = layout->lineAt(lines - 1);
                // True when the last line ends before the text does, which means the line limit
                // cut it. The "…" goes right after that line on its baseline, but no further right
                // than 8 pixels from the edge.
                if (last.textStart() + last.textLength() < layout->text().size()) {
                    painter.setPen(Theme::muted());
                    painter.setFont(Theme::mono(m_scale));
                    painter.drawText(
                        QPointF(std::min(last.naturalTextWidth() + line.textOffset, double(width() - 8)),
                                top + last.y() + last.ascent()),
                        QString(QChar(0x2026)));
                }
            }
            top += std::ceil(layout->boundingRect().bottom());
        }
        ++m_paintedRows;
    }
    if (m_rowLimit && m_totalHeight - exposed.top() > 0) {
        const QFont small = Theme::monoSmall(m_scale);
        painter.setFont(small);
        painter.setPen(Theme::muted());
        // The same place relayout() reserved: one gap below the last row, or the very top when
        // there are no rows.
        const int top = m_placed.empty() ? 0 : m_placed.back().top + m_placed.back().height + kRowSpacing;
        painter.drawText(QRectF(0, top, width(), m_totalHeight - top), Qt::AlignLeft | Qt::AlignTop,
                         *m_rowLimit);
    }
}

void JSONTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = rowAt(event->position().toPoint());
        if (index >= 0 && m_models[std::size_t(index)].toggles) {
            // The receiver may reload the tree and replace the models during this call, so nothing
            // of the row is read afterwards.
            Q_EMIT rowClicked(index);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void JSONTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const int index = rowAt(event->pos());
    const QString value = valueText(index);
    // Also covers a click between rows: rowAt() gives -1 there, for which valueText() is empty.
    if (value.isEmpty()) {
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy value"));
    connect(copy, &QAction::triggered, this, [this, index] { copyValue(index); });
    menu.exec(event->globalPos());
}

void JSONTreeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Wrapping depends on the width alone; a change of height only returns at once.
    relayout();
}

} // namespace quorvelin
