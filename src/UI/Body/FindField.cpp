/*
 * Keeps the match count beside a line edit in step with two inputs, the find text and the
 * haystack. Typing and clear() refresh the count first and then emit textChanged(), while
 * setText() and setHaystack() refresh it silently. refreshCount() does the search and decides
 * whether the count and the clear button are visible. A text scale change enters through
 * applyFonts() and a palette change through changeEvent(); both end in applyColours(), which also
 * redraws the icons.
 */
#include "UI/Body/FindField.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Json/FindMatches.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <cmath>

namespace quorvelin {

namespace {

constexpr int kSpacing = 5;
constexpr int kHorizontalPadding = 6;
constexpr int kVerticalPadding = 3;
constexpr double kCornerRadius = 5;
constexpr double kBackgroundOpacity = 0.6;
// Base sizes in points, multiplied by the scale factor when applied: at a factor of 1.5 the find
// text is set at 16.5 points.
constexpr double kSymbolPoints = 10;
constexpr double kTextPoints = 11;
constexpr double kCountPoints = 9;
// Not scaled with the text: the field keeps its width at every text size.
constexpr int kTextWidth = 140;

} // namespace

FindField::FindField(TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale)
    , m_icon(new QLabel(this))
    , m_edit(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_clear(new QToolButton(this)) {
    setObjectName(QStringLiteral("findField"));
    // A compact field: it keeps its own width wherever it is placed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_edit, 0, Qt::AlignVCenter);
    layout->addWidget(m_count, 0, Qt::AlignVCenter);
    layout->addWidget(m_clear, 0, Qt::AlignVCenter);

    m_edit->setObjectName(QStringLiteral("findText"));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Find"));
    m_edit->setFixedWidth(kTextWidth);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Key events for the edit pass through eventFilter() of this widget before the edit sees them.
    m_edit->installEventFilter(this);

    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_clear->setObjectName(QStringLiteral("findClear"));
    m_clear->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, so the user can go on typing
    // after clearing.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clear->setToolTip(QStringLiteral("Clear (Esc)"));

    // QLineEdit emits textEdited for user edits but not for its setText() or clear(). That is why
    // setText() stays silent and clear() has to emit textChanged() itself.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        refreshCount();
        Q_EMIT textChanged(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { clear(); });
    auto* focus = new QShortcut(QKeySequence::Find, this);
    focus->setContext(Qt::WindowShortcut);
    connect(focus, &QShortcut::activated, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, the next key typed replaces it.
        m_edit->selectAll();
    });
    m_scaleConnection = m_scale.changed.connect([this] { applyFonts(); });

    // refreshCount() recolours only when m_hasMatches flips, and it starts out false, so the first
    // colours and icons have to come from applyFonts().
    applyFonts();
    refreshCount();
}

FindField::~FindField() = default;

QString FindField::text() const {
    return m_edit->text();
}

void FindField::setText(const QString& text) {
    // Setting a QLineEdit's text moves the cursor to the end and drops the undo history. An
    // embedding view that answers textChanged() by passing the same text back therefore does not
    // disturb the typing.
    if (text == m_edit->text()) {
        return;
    }
    m_edit->setText(text);
    refreshCount();
}

void FindField::setHaystack(const QString& haystack) {
    if (haystack == m_haystack) {
        return;
    }
    m_haystack = haystack;
    refreshCount();
}

void FindField::paintEvent(QPaintEvent*) {
    Theme::paintRoundedSurface(this, kCornerRadius, kBackgroundOpacity);
}

void FindField::changeEvent(QEvent* event) {
    // applyColours() sets a new palette on the edit, not on this widget, so it does not bring the
    // same event back here.
    if (Theme::isPaletteChange(event)) {
        applyColours();
    }
    QWidget::changeEvent(event);
}

bool FindField::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested first because the casts to QKeyEvent are valid only for key events.
    if (watched == m_edit &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Taken here, so that Esc clears the field and never closes the window around it.
        event->accept();
        // Accepting ShortcutOverride makes Qt deliver Esc as an ordinary key press instead of
        // triggering a shortcut. Clearing waits for that press.
        if (event->type() == QEvent::KeyPress) {
            clear();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FindField::clear() {
    // An already empty field emits nothing, so listeners see no change where there was none.
    if (m_edit->text().isEmpty()) {
        return;
    }
    m_edit->clear();
    refreshCount();
    Q_EMIT textChanged(QString());
}

void FindField::refreshCount() {
    const QString find = m_edit->text();
    const bool shown = !find.isEmpty();
    const std::size_t count = shown ? countMatches(utf16(m_haystack), utf16(find)) : 0;
    m_count->setText(count == 0 ? QStringLiteral("none") : QString::number(count));
    m_count->setVisible(shown);
    m_clear->setVisible(shown);
    // The colour of the count depends on whether there are matches, not on how many: going from 3
    // to 5 keeps it, going from 3 to 0 recolours.
    if (m_hasMatches != (count > 0)) {
        m_hasMatches = count > 0;
        applyColours();
    }
}

void FindField::applyFonts() {
    m_edit->setFont(Theme::systemFont(kTextPoints * m_scale.factor(), QFont::Normal));
    m_count->setFont(Theme::systemFont(kCountPoints * m_scale.factor(), QFont::DemiBold));
    applyColours();
}

void FindField::applyColours() {
    const QColor muted = Theme::muted();
    const double symbolPoints = kSymbolPoints * m_scale.factor();
    m_icon->setPixmap(Theme::symbol(QStringLiteral("text.magnifyingglass"), symbolPoints, muted));
    m_clear->setIcon(Theme::symbol(QStringLiteral("xmark.circle.fill"), symbolPoints, muted));
    // The icon size takes whole numbers, so a symbol of 12.5 points gets a 13 by 13 box.
    m_clear->setIconSize(QSize(int(std::lround(symbolPoints)), int(std::lround(symbolPoints))));
    Theme::setTextColour(m_count, m_hasMatches ? Theme::highlightLabel() : muted);
    // Starting from the edit's own palette keeps its other roles. The transparent base lets the
    // rounded surface drawn in paintEvent() show through.
    QPalette colours = m_edit->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::text());
    m_edit->setPalette(colours);
    update();
}

} // namespace quorvelin
