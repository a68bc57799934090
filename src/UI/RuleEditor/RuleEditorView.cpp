/*
 * Lays out a form over one draft rule and keeps the two in step. Edits go from the controls into
 * m_state.draft() as they happen, while the state's loaded signal makes showDraft() copy the draft
 * back into the controls. What is derived from the draft (hints, warnings, the section on show) is
 * recomputed by refresh(), which changes no input field. The build helpers also register widgets
 * in lists that applyFonts() and applyColours() walk on a scale or palette change, so the form and
 * footer must be built before either runs and before the first load.
 */
#include "UI/RuleEditor/RuleEditorView.h"

#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/FindField.h"
#include "UI/Common/QtText.h"
#include "UI/Common/TextSizeControls.h"
#include "UI/Common/Theme.h"
#include "UI/RuleEditor/HeaderRowsEditor.h"
#include "UI/RuleEditor/NumberField.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvelin {

namespace {

// Lengths in layout pixels. They are not multiplied by the text scale, so the status field stays
// 60 wide while its font grows.
constexpr int kFormPadding = 16;
constexpr int kFormSpacing = 14;
constexpr int kRowSpacing = 10;
constexpr int kSectionSpacing = 5;
constexpr int kLabelSpacing = 8;
constexpr int kFooterPadding = 12;
constexpr int kFooterSpacing = 8;
constexpr int kMethodWidth = 90;
constexpr int kStatusWidth = 60;
constexpr int kDelayWidth = 70;
constexpr int kFailureWidth = 180;
constexpr int kActionMaxWidth = 360;
constexpr int kBodyPatternMinHeight = 90;
constexpr int kBodyPatternMaxHeight = 180;
constexpr int kBodyMinHeight = 200;
// Base sizes before scaling. applyFonts() multiplies the caption, title and button sizes by the
// scale's factor, so a caption of 10.5 becomes 12.6 at a factor of 1.2; kCodePoints is handed to
// the code editors together with m_scale instead.
constexpr double kCaptionPoints = 10.5;
constexpr double kTitlePoints = 11;
constexpr double kEditorButtonPoints = 10;
constexpr double kEditorSymbolPoints = 12;
constexpr double kCodePoints = 11;

// One line, cut off with an ellipsis where the space ends, however long the text.
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;

    // A minimum width of 0 lets the layout squeeze the label below the width of its text. With
    // QLabel's own minimum, a long message would widen the footer's minimum and with it the
    // window's.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting, which would clip the text without an ellipsis. The text is
    // elided anew at each paint, so it follows the current width while text() keeps the full
    // string.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        // TextSingleLine turns line breaks into spaces, so a message of several lines still takes
        // one. The casts are there because the two flags belong to different enums and drawText()
        // takes an int.
        painter.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter) | int(Qt::TextSingleLine),
                         shown);
    }
};

} // namespace

// The order matters: widgets first, then the signal connections, then fonts and colours, and the
// load last. showDraft(), applyFonts() and applyColours() use the widget pointers without a null
// check, and connecting before loadDraft() lets the first load reach showDraft() like later ones.
RuleEditorView::RuleEditorView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_scale(services.textScale)
    , m_state({services.model, services.windows, [this] { close(); }}) {
    setMinimumSize(kMinimumSize);
    // Makes the view paint the Window colour that applyColours() puts in its palette, also when it
    // is embedded in a parent widget.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ruleForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form is stretched to the viewport, which is what gives the expanding parts (the response
    // body or the filler) spare height to take. Otherwise the form would stay at its size hint.
    scroll->setWidgetResizable(true);
    // The width is fixed to the viewport, so long captions wrap instead of scrolling sideways. The
    // vertical bar stays visible so that the viewport does not change width, and rewrap the
    // captions, when switching the action changes the form's height.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The form comes back without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(buildForm());
    layout->addWidget(scroll, 1);
    m_divider = new QFrame(this);
    m_divider->setFixedHeight(1);
    // The line has no frame shape: it is a filled strip one pixel high, in the Window colour
    // applyColours() gives its palette.
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);
    layout->addWidget(buildFooter());

    // Wherever the focus is, the code editors included: they take no Ctrl+S of their own.
    auto* saveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Goes through the view's save() rather than straight to the state, so that the number fields
    // are settled first, as with the button.
    connect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    m_loadedConnection = m_state.loaded.connect([this] { showDraft(); });
    m_scaleConnection = m_scale.changed.connect([this] { applyFonts(); });
    applyFonts();
    applyColours();
    m_state.loadDraft();
}

RuleEditorView::~RuleEditorView() = default;

// Returns a label without a parent, which the caller has to place in a layout. The font is not set
// here: registering the label with its base size leaves that to applyFonts(). The list holds raw
// pointers, so a registered widget must live as long as the view.
QLabel* RuleEditorView::caption(const QString& text, double points) {
    auto* label = new QLabel(text);
    // QLabel otherwise guesses whether a string is rich text, and a hint or warning containing
    // angle brackets could be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_scaledFonts.emplace_back(label, points);
    return label;
}

// Puts a label before a control and returns the pair as one widget, so that a caller can hide both
// together, as refresh() does with m_statusRow. The control gets the spare width unless it has a
// fixed one. This label is not registered for scaling.
QWidget* RuleEditorView::labelled(const QString& label, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kLabelSpacing);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    layout->addWidget(control, 1);
    return row;
}

QWidget* RuleEditorView::framed(QWidget* editor) {
    auto* frame = new QFrame;
    // The style sheet in applyColours() selects frames by this name; a frame without it would get
    // no outline or background.
    frame->setObjectName(QStringLiteral("codeFrame"));
    auto* layout = new QVBoxLayout(frame);
    // Inside the 1-point outline.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(editor);
    m_codeFrames.push_back(frame);
    return frame;
}

// For labels that stay muted. The body pattern hint and the body warning use caption() directly,
// because their colours are set separately in refresh() and applyColours().
QLabel* RuleEditorView::mutedCaption(const QString& text, double points) {
    QLabel* label = caption(text, points);
    m_mutedLabels.push_back(label);
    return label;
}

QWidget* RuleEditorView::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(kFormPadding, kFormPadding, kFormPadding, kFormPadding);
    column->setSpacing(kFormSpacing);
    addMatchSection(column);
    addActionSection(column);
    // The parts of both sections are children of the form, so they too stand kFormSpacing apart.
    for (QWidget* part : forwardParts()) {
        // Both sections sit in the same column, and refresh() uses these lists to show one and
        // hide the other. A hidden widget takes neither height nor spacing there, so the visible
        // section closes up.
        m_forwardParts.push_back(part);
        column->addWidget(part);
    }
    for (QWidget* part : stubParts()) {
        m_stubParts.push_back(part);
        column->addWidget(part);
    }
    return form;
}

void RuleEditorView::addMatchSection(QVBoxLayout* column) {
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("ruleName"));
    m_name->setPlaceholderText(QStringLiteral("Empty station list"));
    column->addWidget(labelled(QStringLiteral("Rule name"), m_name));
    // textEdited, unlike textChanged, is not emitted by setText(). showDraft() can therefore fill
    // the field without writing back into the draft it is reading; the URL pattern and rewrite
    // fields rely on the same.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.draft().name = text.toStdString(); });

    auto* matchRow = new QHBoxLayout;
    matchRow->setSpacing(kRowSpacing);
    // Stays empty until refreshChoices() fills it, since the choices depend on the draft's method.
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("method"));
    m_method->setFixedWidth(kMethodWidth);
    m_pattern = new QLineEdit;
    m_pattern->setObjectName(QStringLiteral("urlPattern"));
    m_pattern->setPlaceholderText(QStringLiteral("/json/stations/topvote"));
    m_monoFields.push_back(m_pattern);
    matchRow->addWidget(labelled(QStringLiteral("Method"), m_method), 0, Qt::AlignTop);
    matchRow->addWidget(labelled(QStringLiteral("URL pattern"), m_pattern), 1, Qt::AlignTop);
    column->addLayout(matchRow);
    // Only the user's choice writes the value: a load that selects an item must not rewrite it.
    connect(m_method, &QComboBox::activated, this,
            [this](int index) { m_state.draft().method = m_method->itemText(index).toStdString(); });
    connect(m_pattern, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.draft().pattern = text.toStdString(); });
    column->addWidget(
        mutedCaption(QStringLiteral("Matched anywhere in the URL as a regular expression. Capture "
                                    "groups are available as $1, $2 in the body and headers."),
                     kCaptionPoints));

    auto* patternSection = new QVBoxLayout;
    patternSection->setSpacing(kSectionSpacing);
    patternSection->addWidget(mutedCaption(QStringLiteral("Body pattern"), kTitlePoints));
    m_bodyPattern = new CodeEditor(m_scale, kCodePoints, QString());
    m_bodyPattern->setObjectName(QStringLiteral("bodyPattern"));
    QWidget* patternFrame = framed(m_bodyPattern);
    patternFrame->setMinimumHeight(kBodyPatternMinHeight);
    patternFrame->setMaximumHeight(kBodyPatternMaxHeight);
    patternSection->addWidget(patternFrame);
    m_bodyPatternHint = caption(QString(), kCaptionPoints);
    m_bodyPatternHint->setObjectName(QStringLiteral("bodyPatternHint"));
    patternSection->addWidget(m_bodyPatternHint);
    column->addLayout(patternSection);
    // The hint under the editor and its colour depend on this text, so the handler calls refresh()
    // after storing it. The name and URL pattern handlers just store their value.
    connect(m_bodyPattern, &CodeEditor::textEdited, this, [this](const QString& text) {
        m_state.draft().bodyPattern = text.toStdString();
        refresh();
    });
}

// Adds the choice between stubbing and forwarding, then the row of numbers. Delay and network
// failure apply to both actions and stay visible; the status row is hidden when forwarding.
void RuleEditorView::addActionSection(QVBoxLayout* column) {
    auto* action = new QWidget;
    action->setMaximumWidth(kActionMaxWidth);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(kLabelSpacing);
    actionLayout->addWidget(new QLabel(QStringLiteral("Action"), action));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A button group is exclusive by default: checking one segment unchecks the other, and a click
    // on the checked segment leaves it checked.
    auto* group = new QButtonGroup(action);
    m_stubChoice = new QPushButton(QStringLiteral("Stub the response"), action);
    m_forwardChoice = new QPushButton(QStringLiteral("Forward the request"), action);
    m_stubChoice->setObjectName(QStringLiteral("stubChoice"));
    m_forwardChoice->setObjectName(QStringLiteral("forwardChoice"));
    for (QAbstractButton* segment : {m_stubChoice, m_forwardChoice}) {
        segment->setCheckable(true);
        group->addButton(segment);
        segments->addWidget(segment, 1);
        // Captured by value, so that each handler knows its own action: false for the stub
        // segment, true for the forward one. The handler uses clicked, which setChecked() does not
        // emit, so a load does not write to the draft.
        const bool forwards = segment == m_forwardChoice;
        // A change of the action only changes what is shown; every value stays.
        connect(segment, &QAbstractButton::clicked, this, [this, forwards] {
            m_state.draft().forwards = forwards;
            refresh();
        });
    }
    actionLayout->addLayout(segments, 1);
    column->addWidget(action);

    m_actionCaption = mutedCaption(QString(), kCaptionPoints);
    m_actionCaption->setObjectName(QStringLiteral("actionCaption"));
    column->addWidget(m_actionCaption);

    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(kRowSpacing);
    m_status = new NumberField;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setPlaceholderText(QStringLiteral("200"));
    m_status->setFixedWidth(kStatusWidth);
    m_delay = new NumberField;
    m_delay->setObjectName(QStringLiteral("delay"));
    m_delay->setPlaceholderText(QStringLiteral("0"));
    m_delay->setFixedWidth(kDelayWidth);
    m_monoFields.push_back(m_status);
    m_monoFields.push_back(m_delay);
    m_failure = new QComboBox;
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setFixedWidth(kFailureWidth);
    // Kept as a member so that refresh() can hide the field together with its label.
    m_statusRow = labelled(QStringLiteral("Status"), m_status);
    numbers->addWidget(m_statusRow, 0, Qt::AlignVCenter);
    numbers->addWidget(labelled(QStringLiteral("Delay (ms)"), m_delay), 0, Qt::AlignVCenter);
    numbers->addWidget(labelled(QStringLiteral("Network failure"), m_failure), 0, Qt::AlignVCenter);
    numbers->addStretch(1);
    column->addLayout(numbers);
    connect(m_status, &NumberField::valueEdited, this,
            [this](std::int64_t value) { m_state.draft().status = value; });
    connect(m_delay, &NumberField::valueEdited, this,
            [this](std::int64_t value) { m_state.draft().delayMs = value; });
    // The number to store travels as the item's data; the item's text is for display.
    // refreshChoices() puts it there as a qlonglong.
    connect(m_failure, &QComboBox::activated, this,
            [this](int index) { m_state.draft().failCode = m_failure->itemData(index).toLongLong(); });
}

// Creates the widgets of the forward section and returns them from top to bottom, still without a
// parent. buildForm() adds them to the column, which makes them children of the form. Meant to run
// once, as a second call would replace the member pointers.
std::vector<QWidget*> RuleEditorView::forwardParts() {
    m_rewrite = new QLineEdit;
    m_rewrite->setObjectName(QStringLiteral("rewriteURL"));
    m_rewrite->setPlaceholderText(QStringLiteral("https://staging.example.com/$1"));
    m_monoFields.push_back(m_rewrite);
    connect(m_rewrite, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.draft().rewriteURL = text.toStdString(); });
    // The rows are handed over once here; after a load showDraft() just calls rebuild(). Edits
    // need no refresh() in this editor, unlike in the response headers, whose Content-Type the
    // body warning depends on.
    m_requestHeaders =
        new HeaderRowsEditor(m_state.requestHeaderRows(), m_scale,
                             {QStringLiteral("Request headers \u2014 set or overridden on the way out"),
                              QStringLiteral("Authorization"), QStringLiteral("Bearer abc123def4")});
    m_requestHeaders->setObjectName(QStringLiteral("requestHeaders"));
    auto* filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return {
        labelled(QStringLiteral("Rewrite URL"), m_rewrite),
        mutedCaption(
            QStringLiteral("Optional. Where the request actually goes. $1 from the URL pattern works here "
                           "too, so one rule can move a whole path to another host."),
            kCaptionPoints),
        m_requestHeaders,
        mutedCaption(
            QStringLiteral("To change a request's body and fire it by hand, use Edit & Send on a captured "
                           "row instead."),
            kCaptionPoints),
        // Takes the height the response body takes in the other section, so the parts stay at the top.
        filler,
    };
}

// Counterpart of forwardParts(), with the same rules. The title bar, editor and warning are
// wrapped in one widget, so that refresh() hides them in a single step and the whole block can
// expand.
std::vector<QWidget*> RuleEditorView::stubParts() {
    m_responseHeaders =
        new HeaderRowsEditor(m_state.headerRows(), m_scale,
                             {QStringLiteral("Response headers"), QStringLiteral("Content-Type"),
                              QStringLiteral("application/json")});
    m_responseHeaders->setObjectName(QStringLiteral("responseHeaders"));
    // The warning reads the Content-Type row.
    connect(m_responseHeaders, &HeaderRowsEditor::rowsEdited, this, [this] { refresh(); });

    auto* bodySection = new QWidget;
    // The response body takes whatever height the window has to spare.
    bodySection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* bodyLayout = new QVBoxLayout(bodySection);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(kSectionSpacing);
    auto* bodyBar = new QHBoxLayout;
    bodyBar->setSpacing(kLabelSpacing);
    QLabel* bodyTitle = mutedCaption(QStringLiteral("Response body"), kTitlePoints);
    // caption() turns wrapping on; in a row shared with a stretch and other controls the title
    // should keep to one line.
    bodyTitle->setWordWrap(false);
    bodyBar->addWidget(bodyTitle);
    bodyBar->addStretch(1);
    m_find = new FindField(m_scale);
    bodyBar->addWidget(m_find);
    m_editorButton = new QToolButton;
    m_editorButton->setObjectName(QStringLiteral("openEditor"));
    m_editorButton->setText(QStringLiteral("Editor"));
    m_editorButton->setToolTip(QStringLiteral("Open in a full-size editor window"));
    m_editorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_editorButton->setAutoRaise(true);
    m_scaledFonts.emplace_back(m_editorButton, kEditorButtonPoints);
    bodyBar->addWidget(m_editorButton);
    bodyLayout->addLayout(bodyBar);
    m_body = new CodeEditor(m_scale, kCodePoints, QString());
    m_body->setObjectName(QStringLiteral("responseBody"));
    QWidget* bodyFrame = framed(m_body);
    bodyFrame->setMinimumHeight(kBodyMinHeight);
    bodyLayout->addWidget(bodyFrame, 1);
    m_bodyWarning = caption(QString(), kCaptionPoints);
    m_bodyWarning->setObjectName(QStringLiteral("bodyWarning"));
    bodyLayout->addWidget(m_bodyWarning);
    // The find field searches its own haystack, so it must get the new text along with the draft,
    // or its results would refer to the old body. The Format JSON handler and showDraft() pass the
    // text on themselves.
    connect(m_body, &CodeEditor::textEdited, this, [this](const QString& text) {
        m_state.draft().body = text.toStdString();
        m_find->setHaystack(text);
        refresh();
    });
    // The search text is kept in the state, apart from the draft, so showDraft() can put it back
    // into both the field and the editor after a load.
    connect(m_find, &FindField::textChanged, this, [this](const QString& text) {
        m_state.find() = text.toStdString();
        m_body->setFind(text);
    });
    connect(m_editorButton, &QToolButton::clicked, this, [this] { m_state.openBodyEditor(); });
    return {m_responseHeaders, bodySection};
}

QWidget* RuleEditorView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(kFooterPadding, kFooterPadding, kFooterPadding, kFooterPadding);
    layout->setSpacing(kFooterSpacing);
    layout->addWidget(new TextSizeControls(m_scale, footer), 0, Qt::AlignVCenter);
    m_format = new QPushButton(QStringLiteral("Format JSON"), footer);
    m_format->setObjectName(QStringLiteral("formatJson"));
    // Inside a dialog, an auto-default button becomes the default while it has the focus. Turning
    // this off here and on Delete leaves that role to Save rule.
    m_format->setAutoDefault(false);
    layout->addWidget(m_format, 0, Qt::AlignVCenter);
    // Problem texts can be long; this label shrinks and elides instead of pushing Delete and Save
    // rule out of the footer.
    m_problem = new OneLineLabel(footer);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_scaledFonts.emplace_back(m_problem, kTitlePoints);
    layout->addWidget(m_problem, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    m_delete = new QPushButton(QStringLiteral("Delete"), footer);
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setAutoDefault(false);
    layout->addWidget(m_delete, 0, Qt::AlignVCenter);
    m_save = new QPushButton(QStringLiteral("Save rule"), footer);
    m_save->setObjectName(QStringLiteral("saveRule"));
    m_save->setDefault(true);
    layout->addWidget(m_save, 0, Qt::AlignVCenter);

    // formatBody() works on the draft, not on the editor, so the result has to be carried back
    // into the editor and the find field. The refresh() then updates the warning and the problem
    // line.
    connect(m_format, &QPushButton::clicked, this, [this] {
        m_state.formatBody();
        const QString body = toQString(m_state.draft().body);
        m_body->setText(body);
        m_find->setHaystack(body);
        refresh();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state.deleteRule(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    return footer;
}

// Shared by Ctrl+S and the button. Edits are already in the draft, so nothing is gathered from the
// controls; the final refresh() shows the problem the state holds after the save, or hides the
// line if there is none.
void RuleEditorView::save() {
    // What the number fields show is what is saved: half-typed text gives way to the value.
    m_status->showValue();
    m_delay->showValue();
    m_state.save();
    refresh();
}

// Copies the draft into the controls first and calls refresh() last, so that the derived parts are
// shown against the new values. It must leave the draft unchanged, which is why the edit handlers
// listen to signals of user input.
void RuleEditorView::showDraft() {
    const Rule& draft = m_state.draft();
    m_name->setText(toQString(draft.name));
    m_pattern->setText(toQString(draft.pattern));
    m_bodyPattern->setText(toQString(draft.bodyPattern));
    // Both calls are needed. An exclusive group ignores unchecking its checked button, so when a
    // load changes the action from stub to forward, the first call does nothing and the second
    // moves the check. In the other direction the first call moves it.
    m_stubChoice->setChecked(!draft.forwards);
    m_forwardChoice->setChecked(draft.forwards);
    m_status->setValue(draft.status);
    m_delay->setValue(draft.delayMs);
    m_rewrite->setText(toQString(draft.rewriteURL));
    m_requestHeaders->rebuild();
    m_responseHeaders->rebuild();
    const QString body = toQString(draft.body);
    m_body->setText(body);
    m_find->setHaystack(body);
    // The new body is set before the search text, so that the search is applied to the body just
    // loaded.
    const QString find = toQString(m_state.find());
    m_find->setText(find);
    m_body->setFind(find);
    refreshChoices();
    refresh();
}

// Both lists are rebuilt after a load because the state derives them from the draft's current
// values. Clearing and selecting here does not emit activated, so the draft is not overwritten on
// the way.
void RuleEditorView::refreshChoices() {
    const Rule& draft = m_state.draft();
    m_method->clear();
    for (const std::string& method : RuleEditorState::methodChoices(draft.method)) {
        m_method->addItem(toQString(method));
    }
    // The match respects case, so get and GET are different methods. If the value is not in the
    // list, findText() gives -1 and the box shows no selection.
    m_method->setCurrentIndex(
        m_method->findText(toQString(draft.method), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_failure->clear();
    for (const auto& [label, code] : RuleEditorState::failureChoices(draft.failCode)) {
        // Stored and looked up below as the same type, qlonglong, so that findData() compares like
        // with like.
        m_failure->addItem(toQString(label), QVariant::fromValue(qlonglong(code)));
    }
    m_failure->setCurrentIndex(m_failure->findData(QVariant::fromValue(qlonglong(draft.failCode))));
}

// Reads the state and writes to labels and visibility, not to input fields. It can therefore run
// at each keystroke without moving the cursor or dropping a selection.
void RuleEditorView::refresh() {
    const Rule& draft = m_state.draft();
    m_bodyPatternHint->setText(toQString(m_state.bodyPatternHint()));
    Theme::setTextColour(m_bodyPatternHint, m_state.bodyPatternIsBad() ? Theme::bad() : Theme::muted());
    m_actionCaption->setText(toQString(RuleEditorState::actionCaption(draft.forwards)));
    // Hiding does not clear anything: a status typed for a stub is still in the draft after
    // switching to forwarding and back.
    m_statusRow->setVisible(!draft.forwards);
    for (QWidget* part : m_forwardParts) {
        part->setVisible(draft.forwards);
    }
    for (QWidget* part : m_stubParts) {
        part->setVisible(!draft.forwards);
    }
    // With no warning the label is hidden as well as emptied, so it takes no height from the body
    // editor. The problem line below is handled the same way.
    const std::optional<std::string> warning = m_state.bodyWarning();
    m_bodyWarning->setText(warning ? toQString(*warning) : QString());
    m_bodyWarning->setVisible(warning.has_value());
    const std::optional<std::string>& problem = m_state.problem();
    m_problem->setText(problem ? toQString(*problem) : QString());
    m_problem->setVisible(problem.has_value());
}

// The theme's colours are copied into palettes, an icon and style sheets, where they would go
// stale when the palette changes, so they are applied again here.
void RuleEditorView::changeEvent(QEvent* event) {
    if (Theme::isPaletteChange(event)) {
        applyColours();
    }
    QWidget::changeEvent(event);
}

// Sizes are computed from the stored base sizes, not from the widgets' current fonts, so repeated
// changes do not add up: 11 points become 16.5 at a factor of 1.5 and are exactly 11 again at 1.
void RuleEditorView::applyFonts() {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const auto& [widget, points] : m_scaledFonts) {
        widget->setFont(Theme::sized(system, points * m_scale.factor()));
    }
    for (QWidget* field : m_monoFields) {
        field->setFont(Theme::mono(m_scale));
    }
    // The conversion to int rounds down: a base of 12 at a factor of 1.3 is 15.6, which gives an
    // icon of 15 by 15.
    m_editorButton->setIconSize(
        QSize(int(kEditorSymbolPoints * m_scale.factor()), int(kEditorSymbolPoints * m_scale.factor())));
}

// Can be run any number of times once the widgets exist, since it sets each colour outright. The
// view's own palette comes first; child widgets inherit from it what they do not set themselves.
void RuleEditorView::applyColours() {
    QPalette window = palette();
    window.setColor(QPalette::Window, Theme::chrome());
    window.setColor(QPalette::WindowText, Theme::text());
    setPalette(window);
    for (QLabel* label : m_mutedLabels) {
        Theme::setTextColour(label, Theme::muted());
    }
    Theme::setTextColour(m_editorButton, Theme::muted());
    Theme::setTextColour(m_bodyWarning, Theme::bad());
    Theme::setTextColour(m_problem, Theme::bad());
    Theme::setTextColour(m_delete, Theme::bad());
    // The same choice as in refresh(), repeated because a palette change does not run refresh().
    Theme::setTextColour(m_bodyPatternHint, m_state.bodyPatternIsBad() ? Theme::bad() : Theme::muted());
    // Drawn at the size of the largest text step, so that it stays sharp when the text grows.
    m_editorButton->setIcon(
        Theme::symbol(QStringLiteral("arrow.up.forward.square"), kEditorSymbolPoints * 2, Theme::muted()));
    Theme::styleSegments({m_stubChoice, m_forwardChoice});
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, Theme::hairline());
    m_divider->setPalette(line);
    for (QWidget* frame : m_codeFrames) {
        // Replaces the frame's previous style sheet. The selector names the frame, so the border
        // and the rounded corners do not spread to the editor inside it.
        frame->setStyleSheet(
            QStringLiteral("QFrame#codeFrame { border: 1px solid %1; border-radius: 5px; "
                           "background: %2; }")
                .arg(Theme::cssColour(Theme::hairline()), Theme::cssColour(Theme::surface())));
    }
}

} // namespace quorvelin
