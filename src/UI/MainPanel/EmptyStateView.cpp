#include "UI/MainPanel/EmptyStateView.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace quorvelin {

namespace {

constexpr double kPoints = 11;
constexpr int kInset = 16;

} // namespace

EmptyStateView::EmptyStateView(const std::string& text, TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale) {
    setObjectName(QStringLiteral("emptyState"));
    m_label = new QLabel(toQString(text), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Theme::setTextColour(m_label, Theme::muted());
    applyTextScale();
    m_scaleConnection = m_scale.changed.connect([this] { applyTextScale(); });
}

void EmptyStateView::setText(const std::string& text) {
    m_label->setText(toQString(text));
    placeLabel();
}

// Placed by hand: a layout works out a wrapped label's height for the column's whole width, and a
// label centred in it then gets a narrower width, needs more lines than it has room for and loses the
// first and the last. Here it is as wide as its longest line where that fits, else as the column, as
// high as its lines at that width, and centred both ways.
void EmptyStateView::placeLabel() {
    const int column = std::max(0, width() - 2 * kInset);
    const QRect unwrapped = QFontMetrics(m_label->font())
                                .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                              Qt::AlignLeft | Qt::AlignTop, m_label->text());
    const int labelWidth = std::min(column, unwrapped.width() + 2 * m_label->margin());
    const int labelHeight = m_label->heightForWidth(labelWidth);
    m_label->setGeometry((width() - labelWidth) / 2, std::max(0, (height() - labelHeight) / 2), labelWidth,
                         labelHeight);
}

void EmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLabel();
}

void EmptyStateView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isPaletteChange(event)) {
        Theme::setTextColour(m_label, Theme::muted());
    }
}

void EmptyStateView::applyTextScale() {
    m_label->setFont(Theme::sized(QApplication::font(), kPoints * m_scale.factor()));
    placeLabel();
}

} // namespace quorvelin
