/*
 * Fills a QTextEdit with separately styled lines and fixes its height to that of the laid-out
 * text. setLines and setMaxLines store their input and call fill(), which rebuilds the document
 * from m_lines and ends in fitHeight(). With a line limit, a new width runs fill() again, because
 * the cut depends on it; otherwise a resize only fits the height. m_lines keeps the uncut text, so
 * a wider block can show more of it again.
 */
#include "UI/Detail/PlainTextBlock.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quorvelin {

namespace {

// Lays the text out without drawing it, using the widget's own wrap mode so that both break lines
// alike.
int lineCount(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides where this line ends, and so where the next createLine() starts.
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

// `text` keeping `kept` of its code units, half from each end, around an ellipsis.
QString keepEnds(const QString& text, qsizetype kept) {
    // An odd count gives the front the extra unit: 5 kept means 3 and 2. Stepping off half a
    // surrogate pair can leave fewer than `kept`.
    qsizetype head = (kept + 1) / 2;
    qsizetype tail = kept - head;
    if (head > 0 && head < text.size() && text[head - 1].isHighSurrogate()) {
        --head;
    }
    if (tail > 0 && tail < text.size() && text[text.size() - tail].isLowSurrogate()) {
        --tail;
    }
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

} // namespace

PlainTextBlock::PlainTextBlock(bool selectable, QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setFixedHeight(0);
}

void PlainTextBlock::setLines(std::vector<Line> lines) {
    if (lines == m_lines) {
        return;
    }
    m_lines = std::move(lines);
    fill();
}

void PlainTextBlock::setText(const QString& text, const QFont& font, const QColor& colour) {
    setLines({Line{text, font, colour, 0}});
}

void PlainTextBlock::setMaxLines(int lines) {
    m_maxLines = lines;
    fill();
}

QString PlainTextBlock::fullText() const {
    QStringList texts;
    for (const Line& line : m_lines) {
        texts.append(line.text);
    }
    return texts.join(QChar(u'\n'));
}

QString PlainTextBlock::elidedInMiddle(const QString& text, const QFont& font, double width, int lines) {
    if (lines <= 0 || width <= 0 || lineCount(text, font, width) <= lines) {
        return text;
    }
    qsizetype fits = 0;
    qsizetype tooMany = text.size();
    // Binary search: `fits` is the largest count accepted so far, starting from the bare ellipsis,
    // and `tooMany` is known not to fit. With 10 units of which 6 fit, it tries 5, 7 and 6, then
    // stops at 6 and 7.
    while (tooMany - fits > 1) {
        const qsizetype middle = (fits + tooMany) / 2;
        if (lineCount(keepEnds(text, middle), font, width) <= lines) {
            fits = middle;
        } else {
            tooMany = middle;
        }
    }
    return keepEnds(text, fits);
}

void PlainTextBlock::fill() {
    const int width = viewport()->width();
    m_filledWidth = width;
    document()->clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    bool first = true;
    for (const Line& line : m_lines) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : line.spaceAbove);
        QTextCharFormat format;
        format.setFont(line.font);
        format.setForeground(line.colour);
        if (first) {
            // A cleared document still has one empty block; inserting another for the first line
            // would leave a blank one above it.
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(format);
        } else {
            cursor.insertBlock(block, format);
        }
        const bool limited = m_maxLines > 0 && m_lines.size() == 1;
        cursor.insertText(limited ? elidedInMiddle(line.text, line.font, width, m_maxLines) : line.text,
                          format);
        first = false;
    }
    cursor.endEditBlock();
    fitHeight();
}

void PlainTextBlock::fitHeight() {
    document()->setTextWidth(viewport()->width());
    // Rounded up, so 33.2 gives 34 and the last row is not clipped. No lines means 0, as even an
    // empty document is one row high.
    const int height = m_lines.empty() ? 0 : int(std::ceil(document()->size().height()));
    // Leaving an equal height alone ends the cycle in which setFixedHeight causes a resize that
    // calls this again.
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

void PlainTextBlock::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (m_maxLines > 0 && viewport()->width() != m_filledWidth) {
        fill();
    } else {
        fitHeight();
    }
}

void PlainTextBlock::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

} // namespace quorvelin
