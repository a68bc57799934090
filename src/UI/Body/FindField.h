#pragma once

#include "Support/Signal.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quorvelin {

class TextScale;

// The compact find field: a magnifying glass, the find text, and while there is one, the number of
// its matches in the haystack ("none" for no match) and a button that clears it. Esc in the field
// clears it too, and Ctrl+F anywhere in its window moves the focus into it. The find text belongs
// to the embedding view: the field reports each change with textChanged() and shows what
// setText() gives it. UI thread; `scale` must outlive the field.
class FindField : public QWidget {
    Q_OBJECT

public:
    FindField(TextScale& scale, QWidget* parent = nullptr);
    ~FindField() override;

    QString text() const;
    // Shows `text` without reporting it back.
    void setText(const QString& text);

    const QString& haystack() const { return m_haystack; }
    // The text whose matches are counted: what the embedding view shows.
    void setHaystack(const QString& haystack);

    QLineEdit* lineEdit() const { return m_edit; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    // The user changed the find text: typed, cleared with Esc or with the button.
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear();
    void refreshCount();
    void applyFonts();
    void applyColours();

    TextScale& m_scale;
    QString m_haystack;
    QLabel* m_icon;
    QLineEdit* m_edit;
    QLabel* m_count;
    QToolButton* m_clear;
    bool m_hasMatches = false;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
