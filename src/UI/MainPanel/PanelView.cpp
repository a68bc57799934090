/*
 * Builds the panel's shell and keeps it in line with the model and the panel state. A click on a
 * tab goes into the state, whose signal comes back to switch the page; changes to the rules or
 * groups swap each list with its empty text. The group prompt works differently: the state holds
 * it, but the methods that change it must refresh the dialog themselves. Panes and footer reach
 * the prompt and the body window through callbacks passed in at construction.
 */
#include "UI/MainPanel/PanelView.h"

#include "Docking/SimulatorWatcher.h"
#include "Platform/Pasteboard.h"
#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Common/WindowOpener.h"
#include "UI/MainPanel/EmptyStateView.h"
#include "UI/MainPanel/GroupsPane.h"
#include "UI/MainPanel/Hairline.h"
#include "UI/MainPanel/PanelFooter.h"
#include "UI/MainPanel/PanelHeader.h"
#include "UI/MainPanel/RulesList.h"
#include "UI/MainPanel/TrafficList.h"
#include "UI/MainPanel/TrafficPane.h"
#include "UI/MainPanel/TrafficPaneLayout.h"
#include "UI/MainPanel/TrafficRowActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvelin {

namespace {

constexpr const char* kRulesEmpty = "No rules yet. Pick a request from Traffic, or start an empty one below.";
constexpr const char* kGroupsEmpty =
    "No groups yet.\n\n\u2318-click rows in Traffic to pick the requests of one flow \u2014 a login, a "
    "checkout "
    "\u2014 then add them to a group. The copies stay here after the log has moved on.";

// One number serves as the tab's button id, its page in the stack and its place in the array of
// empty states. This holds while kAllTabs lists the tabs in the order of their declaration.
int index(PanelView::Tab tab) {
    return int(tab);
}

} // namespace

// Copies the stretches between the signs and puts "Ctrl+" in place of each sign. For "⌘C" the sign
// is found at 0, "Ctrl+" is appended, `start` moves to 3 because the sign takes three bytes in
// UTF-8, and the tail "C" gives "Ctrl+C". Text without the sign comes back unchanged.
std::string PanelView::keyGlyphs(std::string_view text) {
#ifdef Q_OS_MACOS
    return std::string(text);
#else
    static constexpr std::string_view kCommand = "\u2318";
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(kCommand); at != std::string_view::npos;
         at = text.find(kCommand, start)) {
        result.append(text.substr(start, at - start)).append("Ctrl+");
        start = at + kCommand.size();
    }
    return result.append(text.substr(start));
#endif
}

// The callbacks given to the row actions, panes and footer capture this view and need the prompt
// dialog, which is built near the end, so none of them may run during construction.
PanelView::PanelView(PanelContext context, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_rowActions(std::make_unique<TrafficRowActions>(
          m_ctx.model, m_ctx.windows, m_ctx.pasteboard, [this](GroupPrompt prompt, std::string name) {
              openGroupPrompt(std::move(prompt), std::move(name));
          })) {
    setAutoFillBackground(true);
    applyChrome();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PanelHeader(m_ctx);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline);
    buildPicker(layout);

    m_panes = new QStackedWidget;
    // The traffic list has an empty text of its own.
    const std::array<std::string, 3> emptyTexts{"", kRulesEmpty, keyGlyphs(kGroupsEmpty)};
    // Pages are added in the order of kAllTabs, so the page number equals index(tab), as showTab
    // expects. The rules and groups pages hold both an empty text and a list, and refreshPanes
    // shows one of the two.
    for (const Tab each : kAllTabs) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        if (each == Tab::traffic) {
            m_trafficPane = new TrafficPane(m_ctx, *m_rowActions,
                                            [this](const TrafficEntry& entry, BodyDocument::Side side,
                                                   const std::string& text) { openBody(entry, side, text); });
            pageLayout->addWidget(m_trafficPane, 1);
        } else {
            // The slot for Traffic stays null, so code that walks this array must skip it.
            m_emptyStates[std::size_t(index(each))] = empty(emptyTexts[std::size_t(index(each))]);
            pageLayout->addWidget(m_emptyStates[std::size_t(index(each))], 1);
            if (each == Tab::rules) {
                m_rulesList = new RulesList(m_ctx);
                pageLayout->addWidget(m_rulesList, 1);
            } else {
                m_groupsPane = new GroupsPane(
                    m_ctx, *m_rowActions,
                    [this](GroupPrompt prompt, std::string name) {
                        openGroupPrompt(std::move(prompt), std::move(name));
                    },
                    [this](const TrafficEntry& entry, BodyDocument::Side side, const std::string& text) {
                        openBody(entry, side, text);
                    });
                pageLayout->addWidget(m_groupsPane, 1);
            }
        }
        m_panes->addWidget(page);
    }
    layout->addWidget(m_panes, 1);
    layout->addWidget(new Hairline);
    // The footer starts a group with no requests, for which the prompt has no message line.
    m_footer = new PanelFooter(m_ctx, [this] { openGroupPrompt(CreateGroup{}, ""); });
    layout->addWidget(m_footer);

    buildPrompt();
    // The first call sets the tab and the visible panes by hand, since the signals connected below
    // report later changes only.
    showTab();
    refreshPanes();

    m_modelConnection = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::rules || property == AppModel::Property::groups) {
            refreshPanes();
        }
    });
    m_stateConnection = m_ctx.state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::tab) {
            showTab();
        }
    });
}

PanelView::~PanelView() {
    // The panes hold the row actions by reference: they go before the actions do.
    delete m_panes;
}

TrafficList* PanelView::trafficList() const {
    return m_trafficPane->list();
}

void PanelView::openBody(const TrafficEntry& entry, BodyDocument::Side side, const std::string& text) {
    // The document is in the model before the window opens, so an editor that reads it on opening
    // finds this body. The fresh id makes two openings of the same text separate documents.
    m_ctx.model.setViewingBody(TrafficPaneLayout::bodyDocument(entry, side, text, Uuid::random()));
    m_ctx.windows.activate();
    m_ctx.windows.open(WindowId::bodyEditor);
}

void PanelView::buildPicker(QVBoxLayout* layout) {
    auto* picker = new QWidget;
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    m_tabPicker = new QButtonGroup(this);
    m_tabPicker->setExclusive(true);
    for (const Tab each : kAllTabs) {
        auto* segment = new QToolButton;
        segment->setText(toQString(PanelState::rawValue(each)));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The explicit id lets idClicked hand back a value that casts straight to Tab;
        // QButtonGroup would otherwise assign negative ids.
        m_tabPicker->addButton(segment, index(each));
        row->addWidget(segment);
    }
    // idClicked reports user clicks but not setChecked, so showTab can check a segment without
    // coming back here.
    connect(m_tabPicker, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
    styleTabPicker();
    layout->addWidget(picker);
}

void PanelView::styleTabPicker() {
    std::vector<QAbstractButton*> segments;
    for (const Tab each : kAllTabs) {
        segments.push_back(m_tabPicker->button(index(each)));
    }
    Theme::styleSegments(segments);
}

void PanelView::applyChrome() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::chrome());
    palette.setColor(QPalette::WindowText, Theme::text());
    setPalette(palette);
}

void PanelView::changeEvent(QEvent* event) {
    // The base class handles the event first, so its own reaction to a palette or style change is
    // done before the colours are set again.
    QWidget::changeEvent(event);
    if (Theme::isPaletteChange(event)) {
        // Setting the same colours again changes nothing, so this ends at the second pass.
        applyChrome();
        // The view's own palette is set before the picker is built.
        if (m_tabPicker != nullptr) {
            styleTabPicker();
        }
    }
}

// The dialog is built once and reused for both kinds of prompt; refreshPrompt fills in the texts
// that differ before each opening.
void PanelView::buildPrompt() {
    m_promptDialog = new QDialog(this);
    m_promptDialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(m_promptDialog);
    m_promptTitle = new QLabel;
    m_promptTitle->setTextFormat(Qt::PlainText);
    QFont bold = m_promptTitle->font();
    bold.setBold(true);
    m_promptTitle->setFont(bold);
    m_promptMessage = new QLabel;
    m_promptMessage->setTextFormat(Qt::PlainText);
    m_promptName = new QLineEdit;
    m_promptName->setPlaceholderText(QStringLiteral("Name"));
    m_promptName->setAccessibleName(QStringLiteral("Name"));
    m_promptCancel = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Enter. With this off, Enter stays with the confirm button.
    m_promptCancel->setAutoDefault(false);
    m_promptConfirm = new QPushButton;
    m_promptConfirm->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_promptCancel);
    buttons->addWidget(m_promptConfirm);
    layout->addWidget(m_promptTitle);
    layout->addWidget(m_promptMessage);
    layout->addWidget(m_promptName);
    layout->addLayout(buttons);

    // textEdited fires for typing but not for setText, so refreshPrompt can fill the field without
    // writing back to the state. The button follows each keystroke: "  " leaves it disabled, " a"
    // enables it.
    connect(m_promptName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_ctx.state.setGroupPromptName(text.toStdString());
        m_promptConfirm->setEnabled(PanelState::promptConfirmEnabled(groupPromptName()));
    });
    connect(m_promptConfirm, &QPushButton::clicked, this, [this] { commitGroupPrompt(); });
    connect(m_promptCancel, &QPushButton::clicked, this, [this] { cancelGroupPrompt(); });
    // Escape and the window's close button dismiss the prompt like Cancel.
    connect(m_promptDialog, &QDialog::rejected, this, [this] {
        // By the time the dialog is rejected it is already hidden, so what remains is to clear the
        // state. The check skips this when the prompt has been cleared by another path.
        if (groupPrompt()) {
            cancelGroupPrompt();
        }
    });
}

void PanelView::showTab() {
    const Tab tab = m_ctx.state.tab();
    // After a click the segment is checked already; the call is needed when code changed the tab
    // through the state.
    if (QAbstractButton* segment = m_tabPicker->button(index(tab)); segment && !segment->isChecked()) {
        segment->setChecked(true);
    }
    m_panes->setCurrentIndex(index(tab));
}

void PanelView::openGroupPrompt(GroupPrompt prompt, std::string name) {
    // The name is stored before the prompt, so a listener told of the new prompt reads the name
    // that belongs to it.
    m_ctx.state.setGroupPromptName(std::move(name));
    m_ctx.windows.activate();
    m_ctx.state.setGroupPrompt(std::move(prompt));
    refreshPrompt();
}

void PanelView::cancelGroupPrompt() {
    m_ctx.state.setGroupPrompt(std::nullopt);
    refreshPrompt();
}

// Applies the prompt to the model, then closes it. `prompt` and `create` point into the state, so
// the prompt may be cleared only after their last use. The name is passed as typed, untrimmed; a
// blank one is held back by the disabled button, not by a check here. Without an open prompt the
// model is left alone.
void PanelView::commitGroupPrompt() {
    if (const auto& prompt = groupPrompt()) {
        if (const auto* create = std::get_if<CreateGroup>(&*prompt)) {
            m_ctx.model.createGroup(groupPromptName(), create->ids);
            // The selection has served its purpose once its requests are in a group. Renaming
            // leaves it as it was.
            m_ctx.model.setSelectedTrafficIDs({});
        } else {
            m_ctx.model.rename(std::get<RenameGroup>(*prompt).group.id, groupPromptName());
        }
    }
    m_ctx.state.setGroupPrompt(std::nullopt);
    refreshPrompt();
}

// Brings the dialog in line with the state. The state's signal does not lead here, as its handler
// reacts to the tab alone, so each method that sets or clears the prompt has to call this
// afterwards.
void PanelView::refreshPrompt() {
    const auto& prompt = groupPrompt();
    if (!prompt) {
        m_promptDialog->hide();
        return;
    }
    m_promptTitle->setText(toQString(PanelState::promptTitle(prompt)));
    const auto message = PanelState::promptMessage(prompt);
    m_promptMessage->setText(toQString(message.value_or("")));
    // A hidden label takes no room in the layout, so a prompt without a message shows no gap.
    m_promptMessage->setVisible(message.has_value());
    m_promptConfirm->setText(toQString(PanelState::promptConfirmTitle(prompt)));
    m_promptName->setText(toQString(groupPromptName()));
    m_promptConfirm->setEnabled(PanelState::promptConfirmEnabled(groupPromptName()));
    m_promptDialog->setWindowTitle(m_promptTitle->text());
    m_promptName->setFocus();
    // open() returns at once; the outcome arrives later through the signals connected in
    // buildPrompt.
    m_promptDialog->open();
}

// The widget is returned without a parent; adding it to a layout, as the constructor does, gives
// it one and thereby an owner.
QWidget* PanelView::empty(const std::string& text) {
    return new EmptyStateView(text, m_ctx.textScale);
}

// Shows exactly one of list and empty text on each of the two pages. Both pages are updated
// whichever tab is in front, so switching tabs needs no refresh.
void PanelView::refreshPanes() {
    m_emptyStates[std::size_t(index(Tab::rules))]->setVisible(m_ctx.model.rules().empty());
    m_rulesList->setVisible(!m_ctx.model.rules().empty());
    m_emptyStates[std::size_t(index(Tab::groups))]->setVisible(m_ctx.model.groups().empty());
    m_groupsPane->setVisible(!m_ctx.model.groups().empty());
}

} // namespace quorvelin
