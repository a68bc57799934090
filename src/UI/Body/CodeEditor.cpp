#include "UI/Body/CodeEditor.h"

#include "Settings/TextScale.h"
#include "UI/Body/KeptSelection.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Json/FindMatches.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>

namespace quorvelin {

namespace {

constexpr int kDocumentMargin = 4;
// With the document's margin, 4 points left and right of the text and 6 above and below it.
constexpr int kExtraVerticalMargin = 2;

// The line-end style of a text: that of its first line break, LF when it has none.
QString lineEndOf(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            return QStringLiteral("\n");
        }
        if (text[i] == u'\r') {
            return i + 1 < text.size() && text[i + 1] == u'\n' ? QStringLiteral("\r\n")
                                                               : QStringLiteral("\r");
        }
    }
    return QStringLiteral("\n");
}

// The document's characters, one per cursor position, paragraph breaks as U+2029.
QString rawText(const QTextDocument& document) {
    QString raw = document.toRawText();
    // The document's last paragraph has no break after it in our text.
    if (raw.size() >= document.characterCount() && raw.endsWith(QChar::ParagraphSeparator)) {
        raw.chop(1);
    }
    return raw;
}

} // namespace

CodeEditor::CodeEditor(TextScale& scale, double fontSize, const QString& text, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_scale(scale)
    , m_fontSize(fontSize)
    , m_text(text)
    , m_lineEnds{{0, lineEndOf(text)}} {
    setObjectName(QStringLiteral("codeEditor"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, kExtraVerticalMargin, 0, kExtraVerticalMargin);
    {
        const QScopedValueRollback changing(m_changing, true);
        document()->setDocumentMargin(kDocumentMargin);
        // Leaves no undo step: there is nothing before the first text to go back to.
        setPlainText(text);
    }
    applyFont();
    applyColours();
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) { documentChanged(removed, added); });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // A new step drops the undone ones above it, and the line ends of the texts they put in.
        const int undoSteps = document()->availableUndoSteps();
        while (m_lineEnds.size() > 1 && m_lineEnds.last().undoSteps >= undoSteps) {
            m_lineEnds.removeLast();
        }
    });
    m_scaleConnection = m_scale.changed.connect([this] { applyFont(); });
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const TextRange selected{std::size_t(std::min(anchor, position)),
                             std::size_t(std::abs(anchor - position))};

    m_text = text;
    {
        const QScopedValueRollback changing(m_changing, true);
        // One edit block: undo brings back the earlier text whole, and the edits before it stay
        // valid because they apply to that text.
        QTextCursor all(document());
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(text);
        all.endEditBlock();
    }
    m_lineEnds.append({document()->availableUndoSteps(), lineEndOf(text)});
    if (const auto kept = keptSelection(selected, utf16(rawText(*document())))) {
        QTextCursor cursor(document());
        const int start = int(kept->location);
        const int end = int(kept->location + kept->length);
        const bool backwards = anchor > position;
        cursor.setPosition(backwards ? end : start);
        cursor.setPosition(backwards ? start : end, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    paintMatches();
}

void CodeEditor::setFind(const QString& find) {
    if (find == m_find) {
        return;
    }
    m_find = find;
    paintMatches();
}

double CodeEditor::fontPoints() const {
    return m_fontSize * m_scale.factor();
}

void CodeEditor::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // Ctrl+wheel neither zooms nor pages: it scrolls as the wheel alone does.
    QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                      event->buttons(), event->modifiers() & ~Qt::ControlModifier, event->phase(),
                      event->inverted(), event->source());
    QPlainTextEdit::wheelEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void CodeEditor::changeEvent(QEvent* event) {
    if (Theme::isPaletteChange(event) && !m_changing) {
        applyColours();
        paintMatches();
    }
    QPlainTextEdit::changeEvent(event);
}

void CodeEditor::applyFont() {
    const QFont font = Theme::sized(Theme::mono(m_scale), fontPoints());
    if (this->font() == font) {
        return;
    }
    const QScopedValueRollback changing(m_changing, true);
    setFont(font);
}

void CodeEditor::applyColours() {
    const QScopedValueRollback changing(m_changing, true);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Theme::text());
    // The embedding view paints the background.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

void CodeEditor::paintMatches() {
    QList<QTextEdit::ExtraSelection> selections;
    if (!m_find.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(Theme::highlight());
        format.setForeground(Theme::highlightText());
        for (const FindMatch& match : findMatches(utf16(rawText(*document())), utf16(m_find))) {
            QTextCursor cursor(document());
            cursor.setPosition(int(match.start));
            cursor.setPosition(int(match.start + match.length), QTextCursor::KeepAnchor);
            selections.append(QTextEdit::ExtraSelection{cursor, format});
        }
    }
    setExtraSelections(selections);
}

void CodeEditor::documentChanged(int removed, int added) {
    if (m_changing || (removed == 0 && added == 0)) {
        return;
    }
    QString text = documentText();
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    paintMatches();
    Q_EMIT textEdited(m_text);
}

QString CodeEditor::lineEnd() const {
    const int undoSteps = document()->availableUndoSteps();
    for (auto entry = m_lineEnds.crbegin(); entry != m_lineEnds.crend(); ++entry) {
        if (entry->undoSteps <= undoSteps) {
            return entry->lineEnd;
        }
    }
    return m_lineEnds.first().lineEnd;
}

QString CodeEditor::documentText() const {
    QString text = rawText(*document());
    text.replace(QChar::ParagraphSeparator, lineEnd());
    return text;
}

} // namespace quorvelin
