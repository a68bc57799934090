#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextEdit>
#include <vector>

namespace quorvelin {

// Read-only plain text that wraps anywhere (a long token too, such as a URL or a cookie), takes
// the height of its text and never scrolls or zooms: the embedder's scroll area takes the wheel.
// Its lines are runs of text with their own font and colour; nothing is ever read as rich text.
// With a line limit, a longer single text is cut in the middle ("…") to fit. UI thread.
class PlainTextBlock : public QTextEdit {
    Q_OBJECT

public:
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        // Space above the line, in points; none above the first.
        int spaceAbove = 0;
        bool operator==(const Line&) const = default;
    };

    explicit PlainTextBlock(bool selectable, QWidget* parent = nullptr);

    void setLines(std::vector<Line> lines);
    void setText(const QString& text, const QFont& font, const QColor& colour);
    // At most `lines` lines of a one-line text (0: no limit); applied at every width.
    void setMaxLines(int lines);

    // The text as shown, after any cut.
    QString shownText() const { return toPlainText(); }
    // The text as given.
    QString fullText() const;

    // `text` cut in the middle with "…" so that it takes at most `lines` lines of `width` in `font`,
    // keeping as much of both ends as fits; `text` itself when it fits. Never splits a surrogate pair.
    static QString elidedInMiddle(const QString& text, const QFont& font, double width, int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fill();
    void fitHeight();

    std::vector<Line> m_lines;
    int m_maxLines = 0;
    int m_filledWidth = -1;
};

} // namespace quorvelin
