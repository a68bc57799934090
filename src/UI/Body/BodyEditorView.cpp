/*
 * Shows a body document as a header, an editor and a footer, or a hint page when the model has
 * none. User input goes from the widgets into m_state, whose `changed` signal leads to refresh(),
 * which writes the whole state back to the widgets. That circle ends because equal values are
 * dropped on the way. Changes of the viewed document arrive from the model and also end in
 * refresh(), while fonts and colours are handled apart from the content in applyLook(). Both of
 * these need the widgets to exist, so the constructor builds the pages before it connects signals
 * or calls either.
 */
#include "UI/Body/BodyEditorView.h"

#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/FindField.h"
#include "UI/Common/QtText.h"
#include "UI/Common/TextSizeControls.h"
#include "UI/Common/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorvelin {

namespace {

// Base size before scaling: at a factor of 1.2 the editor shows 11 × 1.2 = 13.2 points.
constexpr double kEditorPoints = 11;

QLabel* plainLabel() {
    auto* label = new QLabel;
    // QLabel guesses the format by default and would render text that looks like markup; URLs and
    // messages must appear literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The line is just its filled background, so its colour is the palette's Window colour, which
// applyLook() sets.
QWidget* divider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// Off macOS the symbols read as the keys' names: Ctrl+Return.
QString shortcutText(const std::string& text) {
#ifdef Q_OS_MACOS
    return toQString(text);
#else
    QString shown = toQString(text);
    // A tooltip without the symbols passes through unchanged.
    shown.replace(QStringLiteral("\u2318\u21A9"),
                  QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    return shown;
#endif
}

} // namespace

BodyEditorView::BodyEditorView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_state({services.model, services.windows, services.pasteboard}) {
    setObjectName(QStringLiteral("bodyEditor"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);

    auto* hintPage = new QWidget;
    auto* hintLayout = new QVBoxLayout(hintPage);
    hintLayout->setContentsMargins(24, 24, 24, 24);
    m_hint = plainLabel();
    m_hint->setObjectName(QStringLiteral("bodyHint"));
    m_hint->setText(toQString(BodyEditorState::kHint));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    hintLayout->addWidget(m_hint);
    // The hint has to be added first: refresh() picks the pages by number, 0 for the hint and 1
    // for the document.
    m_pages->addWidget(hintPage);
    m_pages->addWidget(buildDocumentPage());

    m_stateConnection = m_state.changed.connect([this] { refresh(); });
    m_modelConnection = m_services.model.changed.connect([this](AppModel::Property property) {
        if (property != AppModel::Property::viewingBody) {
            return;
        }
        // A hidden view leaves the loading to showEvent().
        if (isVisible()) {
            m_state.load();
        }
        // Needed besides the refresh that load() sets off, because load() is silent when the
        // document has gone or is already loaded; the switch to the hint page depends on this
        // call.
        refresh();
    });
    m_scaleConnection = m_services.textScale.changed.connect([this] { applyLook(); });
    applyLook();
    refresh();
}

BodyEditorView::~BodyEditorView() = default;

// Creates the widgets that refresh() and applyLook() use and wires them to m_state. The editor
// starts empty and gets its text from the first refresh() with a document.
QWidget* BodyEditorView::buildDocumentPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    m_side = plainLabel();
    m_side->setObjectName(QStringLiteral("bodySide"));
    m_side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_url = plainLabel();
    m_url->setObjectName(QStringLiteral("bodyUrl"));
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_url->setMinimumWidth(40);
    // Ignored keeps a long URL from widening the window: the label takes the width that is left
    // over, and refreshUrl() cuts the text to fit.
    m_url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_find = new FindField(m_services.textScale);
    m_size = plainLabel();
    m_size->setObjectName(QStringLiteral("bodySize"));
    header->addWidget(m_side);
    header->addWidget(m_url, 1);
    // Has no share while the URL label, with its stretch of 1, is visible; when that label is
    // hidden, the spacer can take up the slack.
    header->addStretch(0);
    header->addWidget(m_find);
    header->addWidget(m_size);
    column->addLayout(header);

    // Remembered so that applyLook() can recolour the lines when the theme changes.
    m_dividers.push_back(divider());
    column->addWidget(m_dividers.back());
    m_editor = new CodeEditor(m_services.textScale, kEditorPoints, QString());
    m_editor->setObjectName(QStringLiteral("bodyText"));
    column->addWidget(m_editor, 1);
    m_dividers.push_back(divider());
    column->addWidget(m_dividers.back());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(8);
    m_textSize = new TextSizeControls(m_services.textScale, page);
    m_format = new QPushButton(QStringLiteral("Format JSON"));
    m_format->setObjectName(QStringLiteral("bodyFormat"));
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_copy->setObjectName(QStringLiteral("bodyCopy"));
    m_problem = plainLabel();
    m_problem->setObjectName(QStringLiteral("bodyProblem"));
    m_action = new QPushButton;
    m_action->setObjectName(QStringLiteral("bodyAction"));
    m_action->setDefault(true);
    footer->addWidget(m_textSize);
    footer->addWidget(m_format);
    footer->addWidget(m_copy);
    footer->addWidget(m_problem);
    footer->addStretch(1);
    footer->addWidget(m_action);
    column->addLayout(footer);

    // Ctrl+Return applies a rule's body from anywhere in the window, the editor included.
    m_actionShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // Qt maps Qt::CTRL to the Command key on macOS, so this one sequence matches the symbols in
    // the tooltip there too.
    m_actionShortcut->setContext(Qt::WindowShortcut);

    // The edit comes back through refresh() as CodeEditor::setText() with the same text, which
    // returns at once, so typing keeps its caret and undo history.
    connect(m_editor, &CodeEditor::textEdited, this,
            [this](const QString& text) { m_state.setText(text.toStdString()); });
    connect(m_find, &FindField::textChanged, this,
            [this](const QString& text) { m_state.setFind(text.toStdString()); });
    connect(m_format, &QPushButton::clicked, this, [this] { m_state.format(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { m_state.copy(); });
    connect(m_action, &QPushButton::clicked, this, [this] { m_state.performSideAction(); });
    // Checks the flag again, not just the shortcut's enabled state from the last refresh, so that
    // the keys cannot set off a stub or compose action.
    connect(m_actionShortcut, &QShortcut::activated, this, [this] {
        const auto& document = m_services.model.viewingBody();
        const auto action = document ? BodyEditorState::sideAction(*document) : std::nullopt;
        if (action && action->commandReturn) {
            m_state.performSideAction();
        }
    });
    return page;
}

void BodyEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_state.load();
    // load() emits nothing for a document it already holds, so the widgets are brought up to date
    // here in any case.
    refresh();
}

void BodyEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshUrl();
}

void BodyEditorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isPaletteChange(event)) {
        applyLook();
    }
}

// Can be called at any time and repeatedly once the pages are built. It reads only the model and
// m_state, never the widgets' own content as a source.
void BodyEditorView::refresh() {
    const auto& document = m_services.model.viewingBody();
    setWindowTitle(toQString(BodyEditorState::windowTitle(document)));
    m_pages->setCurrentIndex(document ? 1 : 0);
    if (!document) {
        return;
    }
    const QString text = toQString(m_state.text());
    m_editor->setText(text);
    m_editor->setFind(toQString(m_state.find()));
    // Leaves the field alone when it already holds this text, as it does while the user types in
    // it.
    if (m_find->text() != toQString(m_state.find())) {
        m_find->setText(toQString(m_state.find()));
    }
    m_find->setHaystack(text);
    m_side->setText(toQString(BodyEditorState::sideLabel(document->side)));
    // The full URL is kept apart from the label, which may hold only a shortened form; each new
    // cut starts from the full one.
    m_urlText = document->entry ? toQString(document->entry->url) : QString();
    m_url->setVisible(document->entry.has_value());
    refreshUrl();
    // Measures the edited text, so the size follows typing and formatting and can differ from the
    // captured body's.
    m_size->setText(toQString(BodyEditorState::byteLabel(m_state.text())));
    m_problem->setText(toQString(m_state.problem().value_or("")));
    m_problem->setVisible(m_state.problem().has_value());

    const auto action = BodyEditorState::sideAction(*document);
    m_action->setVisible(action.has_value());
    // Enabled only for an action that asks for the keys; an empty action counts as false before
    // its flag is read.
    m_actionShortcut->setEnabled(action && action->commandReturn);
    if (action) {
        m_action->setText(toQString(action->title));
        m_action->setToolTip(shortcutText(action->toolTip));
    }
}

void BodyEditorView::refreshUrl() {
    // The label is null until buildDocumentPage() has created it.
    if (m_url == nullptr) {
        return;
    }
    // One line, cut in the middle: the host and the last segments both stay in view.
    const int width = std::max(m_url->width(), 0);
    m_url->setText(m_url->fontMetrics().elidedText(m_urlText, Qt::ElideMiddle, width));
    m_url->setToolTip(m_urlText);
}

// Sets every font and colour again from the theme and the current scale factor, so it serves the
// first display, a palette change and a new text size alike.
void BodyEditorView::applyLook() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::chrome());
    colours.setColor(QPalette::WindowText, Theme::text());
    setPalette(colours);
    const double factor = m_services.textScale.factor();
    m_hint->setFont(Theme::systemFont(11 * factor, QFont::Normal));
    Theme::setTextColour(m_hint, Theme::muted());
    m_side->setFont(Theme::systemFont(9 * factor, QFont::Bold));
    Theme::setTextColour(m_side, Theme::muted());
    m_url->setFont(Theme::monoSmall(m_services.textScale));
    Theme::setTextColour(m_url, Theme::muted());
    m_size->setFont(Theme::monoSmall(m_services.textScale));
    Theme::setTextColour(m_size, Theme::muted());
    m_problem->setFont(Theme::systemFont(11 * factor, QFont::Normal));
    Theme::setTextColour(m_problem, Theme::bad());
    for (QWidget* line : m_dividers) {
        QPalette lineColours = line->palette();
        lineColours.setColor(QPalette::Window, Theme::hairline());
        line->setPalette(lineColours);
    }
    // The editor makes its own Base transparent and leaves the background to its host. Its palette
    // is copied to keep the text colours, then the viewport gets an opaque Base and is told to
    // fill itself.
    QPalette editorColours = m_editor->palette();
    editorColours.setColor(QPalette::Base, Theme::surface());
    m_editor->viewport()->setAutoFillBackground(true);
    m_editor->viewport()->setPalette(editorColours);
    // A new font changes how much of the URL fits, so it is cut again.
    refreshUrl();
}

} // namespace quorvelin
