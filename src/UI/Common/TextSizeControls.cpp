/*
 * Builds the strip's buttons and shortcuts and keeps them in step with a shared text scale. A
 * click or key press only asks the scale to change; the scale's signal then runs refresh(), which
 * sets what is enabled, shown and labelled. No step is stored here, so a change made elsewhere
 * shows up the same way. Colours take a separate path: a palette change runs refreshIcons(), which
 * redraws the tinted images.
 */
#include "UI/Common/TextSizeControls.h"

#include "Settings/TextScale.h"
#include "UI/Common/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>

namespace quorvelin {

namespace {

constexpr int kSpacing = 2;
constexpr double kSymbolPoints = 13;
constexpr double kResetTitlePoints = 10;

// The shortcut as the platform writes it, with the minus key shown as a minus sign (U+2212).
QString shortcutText(const QKeySequence& sequence) {
    QString text = sequence.toString(QKeySequence::NativeText);
    // Only the last character is swapped, so "Ctrl+-" becomes "Ctrl+" and a minus sign, while
    // "Ctrl+0" stays as it is.
    if (text.endsWith(QLatin1Char('-'))) {
        text.chop(1);
        text += QChar(0x2212);
    }
    return text;
}

QToolButton* makeButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Keeps the buttons out of the Tab order; the shortcuts serve the keyboard instead.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

TextSizeControls::TextSizeControls(TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale)
    , m_smaller(makeButton(this))
    , m_bigger(makeButton(this))
    , m_reset(makeButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_smaller, 0, Qt::AlignVCenter);
    layout->addWidget(m_bigger, 0, Qt::AlignVCenter);
    layout->addWidget(m_reset, 0, Qt::AlignVCenter);
    m_reset->setToolButtonStyle(Qt::ToolButtonTextOnly);

    const QKeySequence smallerKeys(Qt::CTRL | Qt::Key_Minus);
    const QKeySequence biggerKeys(Qt::CTRL | Qt::Key_Plus);
    const QKeySequence equalKeys(Qt::CTRL | Qt::Key_Equal);
    const QKeySequence resetKeys(Qt::CTRL | Qt::Key_0);
    m_smaller->setToolTip(QStringLiteral("Smaller text (%1)").arg(shortcutText(smallerKeys)));
    m_bigger->setToolTip(QStringLiteral("Bigger text (%1)").arg(shortcutText(biggerKeys)));
    m_reset->setToolTip(QStringLiteral("Reset text size (%1)").arg(shortcutText(resetKeys)));

    // Shortcuts of their own rather than the buttons', so that they act wherever the focus is in the
    // window, and so that Ctrl+= (the unshifted key that carries "+") needs no visible button.
    m_smallerShortcut = new QShortcut(smallerKeys, this, [this] { m_scale.smaller(); });
    m_biggerShortcut = new QShortcut(biggerKeys, this, [this] { m_scale.bigger(); });
    m_equalShortcut = new QShortcut(equalKeys, this, [this] { m_scale.bigger(); });
    m_resetShortcut = new QShortcut(resetKeys, this, [this] { m_scale.reset(); });

    connect(m_smaller, &QToolButton::clicked, this, [this] { m_scale.smaller(); });
    connect(m_bigger, &QToolButton::clicked, this, [this] { m_scale.bigger(); });
    connect(m_reset, &QToolButton::clicked, this, [this] { m_scale.reset(); });

    // Connected only once the buttons and shortcuts exist, because refresh() dereferences them.
    m_scaleConnection = m_scale.changed.connect([this] { refresh(); });
    refreshIcons();
    refresh();
}

TextSizeControls::~TextSizeControls() = default;

void TextSizeControls::changeEvent(QEvent* event) {
    if (Theme::isPaletteChange(event)) {
        // The icons are pixmaps with the tint painted in, so they cannot follow the palette by
        // themselves.
        refreshIcons();
    }
    QWidget::changeEvent(event);
}

void TextSizeControls::refresh() {
    const int index = m_scale.index();
    // At index 0 the smaller button and its key go off; at kLastIndex the bigger button and Ctrl++
    // do.
    m_smaller->setEnabled(index >= 1);
    m_smallerShortcut->setEnabled(index >= 1);
    m_bigger->setEnabled(index <= TextScale::kLastIndex - 1);
    m_biggerShortcut->setEnabled(index <= TextScale::kLastIndex - 1);

    const bool showReset = index != TextScale::kDefaultIndex;
    m_reset->setText(QString::fromStdString(m_scale.label()));
    // The title grows with the text: at a factor of 1.5 it is 15 points.
    m_reset->setFont(Theme::sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont),
                                  kResetTitlePoints * m_scale.factor()));
    m_reset->setVisible(showReset);
    // The shortcut belongs to the strip, not to the button, so hiding the button alone would leave
    // Ctrl+0 working.
    m_resetShortcut->setEnabled(showReset);
}

void TextSizeControls::refreshIcons() {
    const QColor tint = Theme::muted();
    m_smaller->setIcon(Theme::symbol(QStringLiteral("textformat.size.smaller"), kSymbolPoints, tint));
    m_bigger->setIcon(Theme::symbol(QStringLiteral("textformat.size.larger"), kSymbolPoints, tint));
    m_smaller->setIconSize(QSize(int(kSymbolPoints), int(kSymbolPoints)));
    m_bigger->setIconSize(QSize(int(kSymbolPoints), int(kSymbolPoints)));
    // The reset button shows text, so its tint goes into its palette. That palette is the child's,
    // so setting it sends the strip no palette event and changeEvent() does not run again.
    QPalette palette = m_reset->palette();
    palette.setColor(QPalette::ButtonText, tint);
    m_reset->setPalette(palette);
}

} // namespace quorvelin
