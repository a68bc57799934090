#include "UI/MainPanel/EmptyStateView.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvelin {

namespace {

constexpr double kPoints = 11;

} // namespace

EmptyStateView::EmptyStateView(const std::string& text, TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->addStretch(1);
    m_label = new QLabel(toQString(text));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyColour();
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    applyTextScale();
    m_scaleConnection = m_scale.changed.connect([this] { applyTextScale(); });
}

void EmptyStateView::setText(const std::string& text) {
    m_label->setText(toQString(text));
}

void EmptyStateView::applyColour() {
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Theme::muted());
    m_label->setPalette(palette);
}

void EmptyStateView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        m_label != nullptr) {
        applyColour();
    }
}

void EmptyStateView::applyTextScale() {
    m_label->setFont(Theme::sized(QApplication::font(), kPoints * m_scale.factor()));
}

} // namespace quorvelin
