#pragma once

#include "Support/Signal.h"
#include "UI/Common/HeaderRows.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quorvelin {

class TextScale;

// A titled list of header lines, each a key field, a value field and a button that removes the line,
// with "Add header" below. It edits the embedding view's rows in place; the line widgets are rebuilt
// only when lines come or go (or rebuild() is called after a load), never on a keystroke, so the focus
// stays in the field being typed into. UI thread; `rows` and `scale` must outlive the editor.
class HeaderRowsEditor : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString title;
        QString keyHint;
        QString valueHint;
    };

    HeaderRowsEditor(std::vector<HeaderRow>& rows, TextScale& scale, Texts texts, QWidget* parent = nullptr);
    ~HeaderRowsEditor() override;

    // Shows the rows as they are now.
    void rebuild();

    QPushButton* addButton() const { return m_add; }
    // The key field, value field and remove button of line `index`.
    QLineEdit* keyField(int index) const;
    QLineEdit* valueField(int index) const;
    QToolButton* removeButton(int index) const;
    int lineCount() const { return int(m_lines.size()); }

Q_SIGNALS:
    // The user changed a key or a value, added or removed a line.
    void rowsEdited();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Line {
        QWidget* widget;
        QLineEdit* key;
        QLineEdit* value;
        QToolButton* remove;
    };

    HeaderRow* row(const Uuid& id);
    void addLine(const HeaderRow& row);
    void removeRow(const Uuid& id);
    void applyFonts();
    void applyColours();

    std::vector<HeaderRow>& m_rows;
    TextScale& m_scale;
    const Texts m_texts;
    QLabel* m_title;
    QVBoxLayout* m_linesLayout;
    QPushButton* m_add;
    std::vector<Line> m_lines;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
