#pragma once

#include "Support/Signal.h"

#include <QWidget>
#include <string>

class QLabel;

namespace quorvelin {

class TextScale;

// The centred, muted text a tab shows when it has nothing to list: plain text at 11 points times the
// text-size factor, its lines aligned to the leading edge. Follows text-size changes. UI thread; the
// scale must outlive the view.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const std::string& text, TextScale& scale, QWidget* parent = nullptr);

    void setText(const std::string& text);
    QLabel* label() const { return m_label; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();
    void applyTextScale();

    TextScale& m_scale;
    QLabel* m_label = nullptr;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
