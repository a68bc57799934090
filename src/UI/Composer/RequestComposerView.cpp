/*
 * Builds a request form beside a response column, over a footer, and keeps them in step with
 * m_state, which holds the draft and the last response. Method, URL and body edits go from a
 * widget's signal to a setter of m_state; changes come back through m_state.changed, whose handler
 * redraws the part concerned and then the footer. The response content is thrown away and rebuilt
 * on each showing, while the other widgets are created once by the constructor. Building and
 * styling are separate: applyLook finds the response labels by object name, so a name set in
 * addResponseResult must match the one looked up there.
 */
#include "UI/Composer/RequestComposerView.h"

#include "Model/TrafficEntry.h"
#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/RuleEditor/HeaderRowsEditor.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace quorvelin {

namespace {

constexpr const char* kFootnote =
    "Sent from this computer with exactly these headers \u2014 cookies included, so a replay stays in the "
    "app's session. It does not pass through the app or its rules.";
constexpr const char* kNothingSent = "Nothing sent yet. Edit the request and press Ctrl+\u21A9.";
constexpr const char* kWaiting = "Waiting for the server\u2026";

// Layout measures in pixels, the same at every text size; the font sizes in points further down
// are the ones that grow with the text scale.
constexpr int kSidePadding = 16;
constexpr int kSideSpacing = 12;
constexpr int kSectionSpacing = 5;
constexpr int kHeaderRowSpacing = 6;
constexpr int kResponseHeaderSpacing = 3;
constexpr int kFooterPadding = 12;
constexpr int kRowSpacing = 8;
constexpr int kRequestMinWidth = 380;
constexpr int kResponseMinWidth = 320;
// Wider than both sides need together: 380 + 320 and the 1-pixel handle make 701, so at 760
// neither side has to go below its minimum.
constexpr int kMinWidth = 760;
constexpr int kMinHeight = 520;
constexpr int kMethodWidth = 90;
constexpr int kHeaderNameWidth = 160;
constexpr int kResponseNameWidth = 170;
constexpr int kBodyMinHeight = 220;
constexpr double kBodyCornerRadius = 5;

// Sizes at a scale factor of 1. applyLook multiplies them by the factor, except kBodyPoints, which
// goes to the CodeEditor together with the text scale.
constexpr double kSideTitlePoints = 9;
constexpr double kSectionTitlePoints = 11;
constexpr double kNotePoints = 10.5;
constexpr double kBodyPoints = 11;
constexpr double kStatusPoints = 14;

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Sets the role for the active, inactive and disabled groups alike, so the colour stays the same
// when the widget is disabled or its window loses focus.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// Captured data and our own texts alike are shown as written, never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* styled(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    setColor(label, QPalette::WindowText, color);
    return label;
}

// The layout is installed on `owner`, which must not have one yet; widgets added to it later
// become children of `owner`.
QVBoxLayout* column(QWidget* owner, int spacing, int padding = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

// Takes ownership of `content`, whose layout must already be set, or Qt would not show it. Being
// resizable, the content follows the viewport's width, so long labels wrap; with the horizontal
// bar off there would be no other way to reach their ends.
QScrollArea* verticalScroll(QWidget* content, int minimumWidth) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setMinimumWidth(minimumWidth);
    return scroll;
}

// The editor's well: the text background under a rounded hairline outline.
class RoundedWell : public QWidget {
public:
    explicit RoundedWell(QWidget* parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // A pen 1 pixel wide is centred on its path: with the edge at 0.5 it covers exactly 0 to
        // 1. Without the inset, half of the line would fall outside the widget and be clipped.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBodyCornerRadius,
                               kBodyCornerRadius);
        // Filled before the outline is drawn, or the fill would cover the inner half of the line.
        painter.fillPath(outline, Theme::surface());
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(outline);
    }
};

} // namespace

RequestComposerView::RequestComposerView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_textScale(services.textScale)
    , m_state(RequestComposerState::Services{services.model, services.sender, services.windows}) {
    setObjectName(QStringLiteral("composer"));
    setMinimumSize(kMinWidth, kMinHeight);
    setAutoFillBackground(true);

    auto* layout = column(this, 0);
    m_split = new QSplitter(Qt::Horizontal);
    m_split->setChildrenCollapsible(false);
    // Reads the header rows and the draft body from m_state, which the initializer list has
    // already built.
    QScrollArea* requestScroll = verticalScroll(makeRequestSide(), kRequestMinWidth);

    auto* responseSide = new QWidget;
    // Holds the title at index 0 and a stretch at index 1; showResponse relies on this when it
    // inserts the content at index 1, between the two.
    m_responseLayout = column(responseSide, kSideSpacing, kSidePadding);
    m_responseTitle = plainLabel(QStringLiteral("RESPONSE"));
    m_responseLayout->addWidget(m_responseTitle);
    m_responseLayout->addStretch(1);
    m_split->addWidget(requestScroll);
    m_split->addWidget(verticalScroll(responseSide, kResponseMinWidth));
    // Equal factors share later changes of the window's width between the sides. The sizes set
    // below, 1140 and 960, need not match the real width: the splitter uses them as proportions,
    // here 19 to 16.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    // Shared about evenly at first; the user moves the divider from there.
    m_split->setSizes({kRequestMinWidth * 3, kResponseMinWidth * 3});
    m_split->setHandleWidth(1);
    layout->addWidget(m_split, 1);

    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);
    layout->addWidget(makeFooter());

    // The handler captures `this`, and the connection is kept in a member declared after m_state,
    // so it is destroyed before the state it listens to.
    m_stateConnection = m_state.changed.connect([this](RequestComposerState::Change change) {
        switch (change) {
        case RequestComposerState::Change::draft:
            // A changed draft rebuilds the response side too, so that it also shows what the state
            // holds now.
            showDraft();
            showResponse();
            break;
        case RequestComposerState::Change::body:
            m_bodyEditor->setText(toQString(m_state.draft().body));
            break;
        case RequestComposerState::Change::response:
            showResponse();
            break;
        }
        // Runs after every kind of change, since each may come with a new isSending() or
        // canSend().
        refreshFooter();
    });
    m_scaleConnection = m_textScale.changed.connect([this] { applyLook(); });

    // The first fill is made directly and must come after all the widgets are built: refreshFooter
    // uses the button and its shortcut, and applyLook needs the splitter's handle 1, which exists
    // only once both sides have been added.
    showDraft();
    showResponse();
    refreshFooter();
    applyLook();
}

RequestComposerView::~RequestComposerView() = default;

// Puts the two fields into a temporary TrafficEntry so that Theme's rule for traffic can be
// reused; the entry's other fields keep their defaults.
QColor RequestComposerView::statusColor(const ComposedResponse& response) {
    TrafficEntry outcome;
    outcome.status = response.status;
    outcome.error = response.error;
    return Theme::statusColor(outcome);
}

// Colours written into a widget's own palette do not follow a new system palette by themselves, so
// they have to be set again.
void RequestComposerView::changeEvent(QEvent* event) {
    if (Theme::isPaletteChange(event)) {
        applyLook();
    }
    QWidget::changeEvent(event);
}

// The returned widget has no parent yet; the scroll area it is handed to takes ownership. The
// signals connected here write the user's edits to m_state.
QWidget* RequestComposerView::makeRequestSide() {
    auto* side = new QWidget;
    auto* layout = column(side, kSideSpacing, kSidePadding);

    m_requestTitle = plainLabel(QStringLiteral("REQUEST"));
    layout->addWidget(m_requestTitle);

    auto* methodRow = new QHBoxLayout;
    methodRow->setSpacing(kRowSpacing);
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("composerMethod"));
    m_method->setFixedWidth(kMethodWidth);
    m_url = new QLineEdit;
    m_url->setObjectName(QStringLiteral("composerUrl"));
    m_url->setPlaceholderText(QStringLiteral("https://\u2026"));
    methodRow->addWidget(m_method, 0, Qt::AlignTop);
    methodRow->addWidget(m_url, 1, Qt::AlignTop);
    layout->addLayout(methodRow);
    // activated fires only on a choice by the user, so refilling the box in showMethod never
    // writes back to the draft. The method is stored first because showBodyNote reads it from
    // there.
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        m_state.setMethod(utf8(m_method->itemText(index)));
        showBodyNote();
    });
    // textEdited, unlike textChanged, stays silent when showDraft calls setText. The footer is
    // refreshed on each edit so that Send follows canSend() while the user types.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.setUrl(utf8(text));
        refreshFooter();
    });

    // The editor receives the state's header rows once, here. This view calls no setter for header
    // edits, and after a load it only asks the editor to rebuild.
    m_headers =
        new HeaderRowsEditor(m_state.headerRows(), m_textScale,
                             {QStringLiteral("Headers"), QStringLiteral("Name"), QStringLiteral("Value")});
    m_headers->setObjectName(QStringLiteral("composerHeaders"));
    layout->addWidget(m_headers);
    // Lines come and go inside the editor: each new one gets the composer's fixed name width.
    connect(m_headers, &HeaderRowsEditor::rowsEdited, this, [this] { fixHeaderNameWidths(); });

    auto* body = new QVBoxLayout;
    body->setSpacing(kSectionSpacing);
    m_bodyTitle = plainLabel(QStringLiteral("Body"));
    body->addWidget(m_bodyTitle);
    m_bodyFrame = new RoundedWell;
    m_bodyFrame->setObjectName(QStringLiteral("composerBodyFrame"));
    m_bodyFrame->setMinimumHeight(kBodyMinHeight);
    m_bodyEditor = new CodeEditor(m_textScale, kBodyPoints, toQString(m_state.draft().body));
    m_bodyEditor->setObjectName(QStringLiteral("composerBody"));
    // The 1-pixel padding keeps the editor inside the well's outline; without it the editor would
    // lie over the line.
    column(m_bodyFrame, 0, 1)->addWidget(m_bodyEditor);
    body->addWidget(m_bodyFrame);
    connect(m_bodyEditor, &CodeEditor::textEdited, this,
            [this](const QString& text) { m_state.setBody(utf8(text)); });
    m_bodyNote = plainLabel(QString());
    m_bodyNote->setObjectName(QStringLiteral("composerBodyNote"));
    body->addWidget(m_bodyNote);
    layout->addLayout(body);

    m_footnote = plainLabel(toQString(kFootnote));
    m_footnote->setObjectName(QStringLiteral("composerFootnote"));
    m_footnote->setWordWrap(true);
    layout->addWidget(m_footnote);
    // Takes up the spare height, so the form stays at the top instead of spreading out in a tall
    // window.
    layout->addStretch(1);
    return side;
}

QWidget* RequestComposerView::makeFooter() {
    auto* footer = new QWidget;
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(kFooterPadding, kFooterPadding, kFooterPadding, kFooterPadding);
    layout->setSpacing(kRowSpacing);

    m_formatJson = new QPushButton(QStringLiteral("Format JSON"));
    m_formatJson->setObjectName(QStringLiteral("composerFormatJson"));
    // In a dialog, a focused auto-default button takes over as the default, and Enter would then
    // format the body instead of sending.
    m_formatJson->setAutoDefault(false);
    layout->addWidget(m_formatJson, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("composerProgress"));
    // An empty range turns the bar into a busy indicator, as there is no measure of how far a send
    // has got.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(56, 8);
    layout->addWidget(m_progress, 0, Qt::AlignVCenter);

    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("composerSend"));
    m_send->setDefault(true);
    layout->addWidget(m_send, 0, Qt::AlignVCenter);
    // A shortcut of the window rather than the button's, which would click only after its press
    // animation; it is enabled exactly while the button is.
    m_sendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // Neither this nor the button's handler checks canSend(); a disabled shortcut or button does
    // not fire, so refreshFooter is what holds them back.
    connect(m_sendShortcut, &QShortcut::activated, this, [this] { m_state.send(); });

    // Nothing is read back here: the editor gets its new text when the state reports Change::body.
    connect(m_formatJson, &QPushButton::clicked, this, [this] { m_state.formatBody(); });
    connect(m_send, &QPushButton::clicked, this, [this] { m_state.send(); });
    return footer;
}

void RequestComposerView::showDraft() {
    const ComposedRequest& draft = m_state.draft();
    showMethod();
    // An unchanged URL is left alone, because setText would drop the selection and the undo
    // history and move the cursor.
    if (m_url->text() != toQString(draft.url)) {
        m_url->setText(toQString(draft.url));
        // A long URL shows its scheme and host first.
        m_url->setCursorPosition(0);
    }
    // The rebuild comes first: the widths and cursor positions below have to be set on the fields
    // that exist after it.
    m_headers->rebuild();
    fixHeaderNameWidths();
    for (int line = 0; line < m_headers->lineCount(); ++line) {
        // Moving the cursor to the start makes a long name or value show its beginning rather than
        // its end.
        m_headers->keyField(line)->setCursorPosition(0);
        m_headers->valueField(line)->setCursorPosition(0);
    }
    m_bodyEditor->setText(toQString(draft.body));
    showBodyNote();
}

void RequestComposerView::showMethod() {
    const QString method = toQString(m_state.draft().method);
    // clear() and the first addItem() both change the current index; the blocker mutes the box's
    // signals until this method returns.
    const QSignalBlocker blocker(m_method);
    m_method->clear();
    for (const std::string& choice : RequestComposerState::methodChoices(m_state.draft().method)) {
        m_method->addItem(toQString(choice));
    }
    // The match is exact, so "get" does not select "GET". If nothing matches, findText gives -1
    // and the box shows no selection.
    m_method->setCurrentIndex(m_method->findText(method, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void RequestComposerView::fixHeaderNameWidths() {
    for (int line = 0; line < m_headers->lineCount(); ++line) {
        m_headers->keyField(line)->setFixedWidth(kHeaderNameWidth);
    }
}

void RequestComposerView::showBodyNote() {
    const std::optional<std::string> note = composer::bodyNote(m_state.draft().method);
    m_bodyNote->setText(note ? toQString(*note) : QString());
    // A hidden label takes no room in the layout, so a method without a note leaves no empty line
    // under the body.
    m_bodyNote->setVisible(note.has_value());
}

QWidget* RequestComposerView::makeResponseContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("composerResponseContent"));
    auto* layout = column(content, kSideSpacing);
    // A stored response is looked at before isSending(): as long as the state holds one, it is
    // shown, and the waiting text appears only when there is none.
    if (const std::optional<ComposedResponse>& response = m_state.response()) {
        addResponseResult(*layout, *response);
        return content;
    }
    auto* stateText = plainLabel(toQString(m_state.isSending() ? kWaiting : kNothingSent));
    stateText->setObjectName(QStringLiteral("composerResponseState"));
    stateText->setWordWrap(true);
    layout->addWidget(stateText);
    return content;
}

// Adds the status row, then the error, headers and body, leaving out each of these three that is
// absent. An error does not replace the rest: all that the response holds is shown. Fonts and
// colours are left to applyLook.
void RequestComposerView::addResponseResult(QVBoxLayout& layout, const ComposedResponse& response) {
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(kRowSpacing);
    auto* status = plainLabel(toQString(composer::statusText(response.status)));
    status->setObjectName(QStringLiteral("composerStatus"));
    auto* time = plainLabel(toQString(composer::timeText(response.ms)));
    time->setObjectName(QStringLiteral("composerTime"));
    auto* size = plainLabel(toQString(composer::byteLabel(response.bytes)));
    size->setObjectName(QStringLiteral("composerSize"));
    statusRow->addWidget(status, 0, Qt::AlignVCenter);
    statusRow->addWidget(time, 0, Qt::AlignVCenter);
    statusRow->addWidget(size, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    layout.addLayout(statusRow);

    if (response.error) {
        auto* error = plainLabel(toQString(*response.error));
        error->setObjectName(QStringLiteral("composerError"));
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout.addWidget(error);
    }

    if (!response.headers.empty()) {
        auto* headers = new QVBoxLayout;
        headers->setSpacing(kResponseHeaderSpacing);
        auto* title = plainLabel(QStringLiteral("Headers"));
        title->setObjectName(QStringLiteral("composerResponseSectionTitle"));
        headers->addWidget(title);
        // The map's order is byte order of the names: upper-case before lower-case.
        for (const auto& [name, value] : response.headers) {
            // Names are right-aligned in 170 pixels and the gap is 6, so every name ends at 170
            // and every value starts at 176, however long the names are. A wrapped value grows
            // downwards beside its name, since both are aligned to the top.
            auto* row = new QHBoxLayout;
            row->setSpacing(kHeaderRowSpacing);
            auto* nameLabel = plainLabel(toQString(name));
            nameLabel->setObjectName(QStringLiteral("composerResponseHeaderName"));
            nameLabel->setFixedWidth(kResponseNameWidth);
            nameLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
            auto* valueLabel = plainLabel(toQString(value));
            valueLabel->setObjectName(QStringLiteral("composerResponseHeaderValue"));
            valueLabel->setWordWrap(true);
            valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(nameLabel, 0, Qt::AlignTop);
            row->addWidget(valueLabel, 1, Qt::AlignTop);
            headers->addLayout(row);
        }
        layout.addLayout(headers);
    }

    if (!response.body.empty()) {
        auto* body = new QVBoxLayout;
        body->setSpacing(kSectionSpacing);
        auto* title = plainLabel(QStringLiteral("Body"));
        title->setObjectName(QStringLiteral("composerResponseSectionTitle"));
        body->addWidget(title);
        // Gets the text scale itself, as applyLook styles only the labels around it.
        auto* viewer = new JSONBodyView(m_textScale);
        viewer->setObjectName(QStringLiteral("composerResponseBody"));
        JSONBodyView::Inputs inputs;
        inputs.text = toQString(response.body);
        if (response.bodyNote) {
            inputs.note = toQString(*response.bodyNote);
        }
        inputs.isBinary = response.bodyIsBinary;
        inputs.onOpenEditor = [this] { m_state.openResponseBody(); };
        if (response.bodyIsBinary) {
            // The count is signed in the response and unsigned here. Clamping comes before the
            // cast, or -1 would turn into 18446744073709551615.
            inputs.binaryBytes = std::uint64_t(std::max<std::int64_t>(response.bytes, 0));
        }
        viewer->setInputs(std::move(inputs));
        body->addWidget(viewer);
        layout.addLayout(body);
    }
}

// The old content is hidden at once but deleted later by the event loop, so a handler still
// running inside it can return first. Until then it remains a child of the response side, which is
// why applyLook searches from m_responseContent and not from the whole view.
void RequestComposerView::showResponse() {
    if (m_responseContent != nullptr) {
        m_responseLayout->removeWidget(m_responseContent);
        m_responseContent->hide();
        m_responseContent->deleteLater();
    }
    m_responseContent = makeResponseContent();
    // Below the title, above the closing stretch.
    m_responseLayout->insertWidget(1, m_responseContent);
    // Must follow the insertion, which gives the content its parent; shown without one, it would
    // open as a window of its own. The new labels are still unstyled at this point, hence the
    // applyLook call after it.
    m_responseContent->show();
    applyLook();
}

void RequestComposerView::refreshFooter() {
    const bool sending = m_state.isSending();
    m_progress->setVisible(sending);
    m_send->setText(sending ? QStringLiteral("Sending\u2026") : QStringLiteral("Send"));
    m_send->setEnabled(m_state.canSend());
    m_sendShortcut->setEnabled(m_state.canSend());
}

// Sets every font and colour from scratch, so it can run any number of times. Sizes are always
// base times factor: at a factor of 1.5 a 9-point title becomes 13.5 points, and repeated steps do
// not add up.
void RequestComposerView::applyLook() {
    const double f = m_textScale.factor();
    setColor(this, QPalette::Window, Theme::chrome());
    setColor(this, QPalette::WindowText, Theme::text());
    setColor(m_divider, QPalette::Window, Theme::hairline());
    // A splitter's handle belongs to the widget on its right; the one at index 0 is always hidden,
    // so 1 is the visible divider.
    QSplitterHandle* handle = m_split->handle(1);
    handle->setAutoFillBackground(true);
    setColor(handle, QPalette::Window, Theme::hairline());
    // Prominent: the accent colour while it can be pressed, the plain look while it cannot.
    QPalette sendPalette = m_send->palette();
    // The disabled group is not written, so the button changes its look through setEnabled alone,
    // with no further call here.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        sendPalette.setColor(group, QPalette::Button, palette().color(group, QPalette::Highlight));
        sendPalette.setColor(group, QPalette::ButtonText, palette().color(group, QPalette::HighlightedText));
    }
    m_send->setPalette(sendPalette);

    const QColor muted = Theme::muted();
    const QFont mono = Theme::mono(m_textScale);
    const QFont monoSmall = Theme::monoSmall(m_textScale);
    const QFont sectionTitle = Theme::systemFont(kSectionTitlePoints * f);
    const QFont note = Theme::systemFont(kNotePoints * f);
    for (QLabel* title : {m_requestTitle, m_responseTitle}) {
        styled(title, Theme::systemFont(kSideTitlePoints * f, QFont::Bold), muted);
    }
    styled(m_bodyTitle, sectionTitle, muted);
    styled(m_bodyNote, note, muted);
    styled(m_footnote, note, muted);
    m_url->setFont(mono);

    if (m_responseContent == nullptr) {
        return;
    }
    if (auto* stateText = m_responseContent->findChild<QLabel*>(QStringLiteral("composerResponseState"))) {
        styled(stateText, mono, muted);
    }
    // The colour comes from the state but the label from the built content, so both must be
    // present.
    if (const std::optional<ComposedResponse>& response = m_state.response()) {
        if (auto* status = m_responseContent->findChild<QLabel*>(QStringLiteral("composerStatus"))) {
            QFont statusFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            statusFont.setWeight(QFont::DemiBold);
            styled(status, Theme::sized(statusFont, kStatusPoints * f), statusColor(*response));
        }
    }
    // These lookups give an empty list when a section was left out, so no test for the kind of
    // content is needed.
    for (const char* name : {"composerTime", "composerSize", "composerResponseHeaderName"}) {
        for (QLabel* label : m_responseContent->findChildren<QLabel*>(QString::fromLatin1(name))) {
            styled(label, monoSmall, muted);
        }
    }
    for (QLabel* title :
         m_responseContent->findChildren<QLabel*>(QStringLiteral("composerResponseSectionTitle"))) {
        styled(title, sectionTitle, muted);
    }
    for (QLabel* value :
         m_responseContent->findChildren<QLabel*>(QStringLiteral("composerResponseHeaderValue"))) {
        styled(value, mono, Theme::text());
    }
    if (auto* error = m_responseContent->findChild<QLabel*>(QStringLiteral("composerError"))) {
        styled(error, mono, Theme::bad());
    }
    // Names and values sit on one baseline although their fonts differ in size.
    const int lift = QFontMetrics(mono).ascent() - QFontMetrics(monoSmall).ascent();
    for (QLabel* label :
         m_responseContent->findChildren<QLabel*>(QStringLiteral("composerResponseHeaderName"))) {
        // With ascents of 14 and 12 the lift is 2, and the smaller name moves down 2 pixels to the
        // value's baseline. The margin is replaced, not added to, so repeated calls do not push
        // the name further down; a negative lift counts as 0.
        label->setContentsMargins(0, std::max(0, lift), 0, 0);
    }
}

} // namespace quorvelin
