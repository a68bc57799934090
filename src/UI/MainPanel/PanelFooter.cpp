/*
 * Builds the panel's bottom row and keeps it in step with the application. A change of tab, rules
 * or groups runs refresh(), which asks PanelChrome what to show; a change of text size or palette
 * runs applyTextScale(), which redoes fonts, icons and colours. The rule and request buttons put a
 * fresh document into the model and then open its window, while a new group is left to the
 * callback given at construction.
 */
#include "UI/MainPanel/PanelFooter.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Common/WindowOpener.h"
#include "UI/MainPanel/PanelChrome.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <cmath>

namespace quorvelin {

namespace {

// Labels draw with WindowText and buttons with ButtonText; setting both lets one helper serve both
// kinds.
void setMuted(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::muted());
    palette.setColor(QPalette::ButtonText, Theme::muted());
    widget->setPalette(palette);
}

} // namespace

PanelFooter::PanelFooter(PanelContext context, std::function<void()> newGroup, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_newGroupAction(std::move(newGroup)) {
    setObjectName(QStringLiteral("panelFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    m_newRule = addButton("New rule", "plus");
    m_newRequest = addButton("New request", "paperplane");
    m_newGroup = addButton("New group", "folder.badge.plus");
    m_clear = new QToolButton;
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    m_count = new QLabel;
    m_count->setTextFormat(Qt::PlainText);
    m_count->setObjectName(QStringLiteral("footerCount"));
    // The widgets were made without a parent. Adding them to this layout makes the footer their
    // parent, which then deletes them.
    for (QToolButton* button : {m_newRule, m_newRequest, m_newGroup}) {
        row->addWidget(button);
    }
    row->addStretch(1);
    row->addWidget(m_clear);
    row->addWidget(m_count);

    connect(m_newRule, &QToolButton::clicked, this, [this] { newRule(); });
    connect(m_newRequest, &QToolButton::clicked, this, [this] { newRequest(); });
    connect(m_newGroup, &QToolButton::clicked, this, [this] { m_newGroupAction(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_ctx.model.clearTraffic(); });

    m_modelConnection = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::rules || property == AppModel::Property::groups) {
            refresh();
        }
    });
    m_stateConnection = m_ctx.state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::tab) {
            refresh();
        }
    });
    m_scaleConnection = m_ctx.textScale.changed.connect([this] { applyTextScale(); });
    // Sets the first visibility, count, fonts and colours, which nothing above has done.
    refresh();
    applyTextScale();
}

PanelFooter::~PanelFooter() = default;

QToolButton* PanelFooter::addButton(const char* title, const char* symbol) {
    auto* button = new QToolButton;
    button->setText(toQString(title));
    // Kept on the button so that applyTextScale() can draw the icon again at another size or
    // colour.
    button->setProperty("symbol", toQString(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

void PanelFooter::newRule() {
    // The rule is in the model before the editor is opened, so the window does not open ahead of
    // its document.
    m_ctx.model.setEditingRule(PanelChrome::newRule());
    m_ctx.windows.activate();
    m_ctx.windows.open(WindowId::ruleEditor);
}

void PanelFooter::newRequest() {
    m_ctx.model.setComposing(PanelChrome::newRequest());
    m_ctx.windows.activate();
    m_ctx.windows.open(WindowId::composer);
}

void PanelFooter::refresh() {
    const PanelState::Tab tab = m_ctx.state.tab();
    m_newGroup->setVisible(PanelChrome::showsNewGroup(tab));
    const PanelChrome::FooterRight right =
        PanelChrome::footerRight(tab, m_ctx.model.rules(), m_ctx.model.groups());
    m_clear->setVisible(right.clearButton);
    // One flag drives both widgets in opposite ways, so Clear and the count are not shown
    // together.
    m_count->setVisible(!right.clearButton);
    m_count->setText(toQString(right.text));
}

void PanelFooter::applyTextScale() {
    const double size = 11 * m_ctx.textScale.factor();
    const QFont font = Theme::sized(QApplication::font(), size);
    // A factor of 1.5 gives a size of 16.5 and an icon of 17, as lround rounds halves away from
    // zero.
    const int icon = int(std::lround(size));
    for (QToolButton* button : {m_newRule, m_newRequest, m_newGroup}) {
        button->setFont(font);
        button->setIcon(QIcon(Theme::symbol(button->property("symbol").toString(), size, Theme::muted())));
        button->setIconSize(QSize(icon, icon));
        setMuted(button);
    }
    m_clear->setFont(font);
    setMuted(m_clear);
    m_count->setFont(Theme::monoSmall(m_ctx.textScale));
    setMuted(m_count);
}

void PanelFooter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Icons and child palettes hold the muted colour as it was when they were set, so they have to
    // be made again.
    if (Theme::isPaletteChange(event)) {
        applyTextScale();
    }
}

} // namespace quorvelin
