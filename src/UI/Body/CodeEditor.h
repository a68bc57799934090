#pragma once

#include "Support/Signal.h"

#include <QPlainTextEdit>
#include <QString>

namespace quorvelin {

class TextScale;

// The plain-text editor of a body: soft-wrapping, monospaced, no horizontal scrolling, with undo,
// and the matches of the surrounding window's find text painted over it (display only: never an
// edit, never an undo step). Nothing is ever changed automatically and pastes arrive as plain text.
// The text it holds is exactly the text it was given, edited: no-break spaces and U+2028 stay, and
// line ends keep the style of the given text (CRLF stays CRLF, also on the lines typed later).
// Ctrl+F is left to the window's find field. UI thread; `scale` must outlive the editor.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    // Shows `text` (no undo step) in the monospaced font at `fontSize` points times the scale's
    // factor, following every change of the text-size step.
    CodeEditor(TextScale& scale, double fontSize, const QString& text, QWidget* parent = nullptr);
    ~CodeEditor() override;

    const QString& text() const { return m_text; }
    // A change from outside (a load, a Format): the whole text is replaced as one undoable edit and
    // the caret or selection stays where it still fits, on a character boundary. Setting the text
    // it already holds changes nothing, so the caret and the undo history stay.
    void setText(const QString& text);

    const QString& find() const { return m_find; }
    // Repaints the matches of `find`; an empty one clears them.
    void setFind(const QString& find);

    // The size of the text in points: the base size times the current factor.
    double fontPoints() const;

Q_SIGNALS:
    // The user changed the text (typing, paste, cut, undo, redo); carries the whole new text.
    void textEdited(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFont();
    void applyColours();
    void paintMatches();
    void documentChanged(int removed, int added);
    // The line-end style of the text in the document now.
    QString lineEnd() const;
    // The document's characters with its paragraph breaks written in the text's own line-end style.
    QString documentText() const;

    TextScale& m_scale;
    const double m_fontSize;
    QString m_text;
    // The line-end style of each outside text, with the document's undo count just after it went
    // in, so that undo and redo bring back a replaced text with its own line ends; the first entry
    // is the first text's.
    struct LineEnds {
        int undoSteps = 0;
        QString lineEnd;
    };
    QList<LineEnds> m_lineEnds;
    QString m_find;
    // Set while this class changes the document or its look itself, so that only the user's
    // changes count as edits.
    bool m_changing = false;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
