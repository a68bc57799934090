#pragma once

#include "Support/Signal.h"

#include <QWidget>

class QShortcut;
class QToolButton;

namespace quorvelin {

class TextScale;

// The strip of text-size buttons for a window's footer: smaller (Ctrl+-), bigger (Ctrl++ and
// Ctrl+=), and, while the step is not the default one, a reset button titled with the current
// label (Ctrl+0). The shortcuts act in the window that holds the strip. UI thread; `scale` must
// outlive the strip.
class TextSizeControls : public QWidget {
    Q_OBJECT

public:
    TextSizeControls(TextScale& scale, QWidget* parent);
    ~TextSizeControls() override;

    QToolButton* smallerButton() const { return m_smaller; }
    QToolButton* biggerButton() const { return m_bigger; }
    QToolButton* resetButton() const { return m_reset; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshIcons();

    TextScale& m_scale;
    QToolButton* m_smaller;
    QToolButton* m_bigger;
    QToolButton* m_reset;
    QShortcut* m_smallerShortcut;
    QShortcut* m_biggerShortcut;
    QShortcut* m_equalShortcut;
    QShortcut* m_resetShortcut;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
