#pragma once

#include "Support/Signal.h"

#include <QWidget>

class QLabel;

namespace quorvelin {

class TextScale;

// The content of the About window: the logo at 128 points wide, the link to the product's site and
// the selectable version line, centred in 300 × 300 points. Only the version line follows the text
// size. UI thread; `scale` must outlive the panel.
class AboutPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 300;
    static constexpr double kLogoWidth = 128;

    explicit AboutPanel(TextScale& scale, QWidget* parent = nullptr);
    ~AboutPanel() override;

    // Absent when there is no logo to show.
    QLabel* logoLabel() const { return m_logo; }
    QLabel* linkLabel() const { return m_link; }
    QLabel* versionLabel() const { return m_version; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    TextScale& m_scale;
    QLabel* m_logo = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_version = nullptr;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
