/*
 * Builds and updates the pane for one captured request: a title bar, an overview, a find bar and
 * two columns with headers, cookies and body. The constructor creates the widgets once; after that
 * a new entry goes through refresh, and a change of text scale or palette goes through
 * refreshLook, which ends in refresh. Bodies take a slower path: refreshSide only marks a viewer
 * as pending, and showViewerInputs hands the text over once the pane is visible. The entry, the
 * find text and the request column's share are held by the pane and read by the button and divider
 * callbacks when they run.
 */
#include "UI/Detail/TrafficDetailView.h"

#include "Platform/Pasteboard.h"
#include "Settings/TextScale.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Detail/ElidedLabel.h"
#include "UI/Detail/PlainTextBlock.h"
#include "UI/Detail/SplitDivider.h"
#include "UI/Detail/TrafficDetailTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace quorvelin {

namespace {

// The plain format matters because these labels show captured text: by default a QLabel guesses
// the format, and a value that looks like HTML would be rendered instead of shown as it is.
QLabel* plainLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Without a focus policy of its own the button leaves the keyboard focus where it was, so a click
// on the clear button does not take it from the find field. The icon is missing here; refreshLook
// sets it, because it depends on scale and palette.
QToolButton* symbolButton(const char* name, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(tooltip);
    return button;
}

// The icon is drawn in the muted colour of the moment, so it has to be set again after a palette
// change. The icon size is in whole pixels: 10 points at a factor of 1.25 are 12.5 and round to
// 13.
void setSymbol(QToolButton* button, const char* symbol, double points) {
    button->setIcon(Theme::symbol(QString::fromLatin1(symbol), points, Theme::muted()));
    const int pixels = int(std::lround(points));
    button->setIconSize(QSize(pixels, pixels));
}

void setSymbol(QLabel* label, const char* symbol, double points, const QColor& tint) {
    label->setPixmap(Theme::symbol(QString::fromLatin1(symbol), points, tint));
}

// A line across the pane in the hairline colour of the palette at hand.
class Hairline : public QWidget {
public:
    // The ignored width keeps the line from asking for any room of its own; it takes whatever
    // width the layout has.
    Hairline() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline()); }
};

} // namespace

// The widgets of one column. The pointers do not own anything: the widgets belong to their Qt
// parents below the columns widget, so a Side can be copied out of buildSide and dropped without
// deleting them.
struct TrafficDetailView::Side {
    BodyDocument::Side which = BodyDocument::Side::request;
    QWidget* column = nullptr;
    QLabel* title = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* headersSection = nullptr;
    QLabel* headersTitle = nullptr;
    PlainTextBlock* headers = nullptr;
    QWidget* cookiesSection = nullptr;
    QLabel* cookiesTitle = nullptr;
    PlainTextBlock* cookies = nullptr;
    QWidget* bodySection = nullptr;
    QLabel* bodyTitle = nullptr;
    QToolButton* copy = nullptr;
    JSONBodyView* viewer = nullptr;
    QLabel* truncation = nullptr;
    QLabel* stateLine = nullptr;
    // The viewer has yet to be given the entry's body.
    bool viewerPending = false;
};

// The two columns and the divider, each at exactly the width the split gives it.
class TrafficDetailView::Columns : public QWidget {
public:
    explicit Columns(TrafficDetailView& pane)
        : m_pane(pane) {}

    // Called on each resize and whenever the divider writes a new share. The children are placed
    // by hand, with no layout involved, so a change to the share has no effect on screen until
    // this runs.
    void place() {
        // The constructor makes this widget before the two sides, so a resize in between finds
        // nothing to place.
        if (m_pane.m_request == nullptr || m_pane.m_response == nullptr) {
            return;
        }
        const auto widths = TrafficDetailTexts::columns(width(), m_pane.m_requestFraction);
        // At a width of 400 and a share of 0.5 both columns would be 195.5 wide. The request
        // column rounds to 196 and the response column gets the other 195, which with the 9 of the
        // divider makes 400 again. Rounding each on its own would give 401.
        const int request = int(std::lround(widths.request));
        // What the request column leaves, so the response column ends at the pane's edge.
        const int response = int(std::lround(widths.request + widths.response)) - request;
        m_pane.m_request->column->setGeometry(0, 0, request, height());
        m_pane.m_divider->setGeometry(request, 0, SplitDivider::kThickness, height());
        m_pane.m_response->column->setGeometry(request + SplitDivider::kThickness, 0, response, height());
    }

    // The same length that the column widths are cut from, so a drag of 20 points changes the
    // share by just what moves the divider 20 points, as long as no limit applies. It is 0 in a
    // pane narrower than the handle, and the divider then leaves the share alone.
    double shared() const { return std::max(width() - TrafficDetailTexts::kHandleWidth, 0.0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    TrafficDetailView& m_pane;
};

// The order of construction matters. The columns widget comes before the divider and the sides,
// which are made as its children, and both sides must exist before refreshLook, which dereferences
// them along with the widgets of the three bars. That last call also fills in the entry, so the
// pane is complete when the constructor returns.
TrafficDetailView::TrafficDetailView(TrafficEntry entry, Callbacks callbacks, TextScale& scale,
                                     Pasteboard& pasteboard, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_callbacks(std::move(callbacks))
    , m_scale(scale)
    , m_pasteboard(pasteboard) {
    setObjectName(QStringLiteral("trafficDetailView"));
    setAutoFillBackground(true);
    // The pane takes the size its embedder gives it, however small, and clips what does not fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    buildTitleBar(titleBar);
    stack->addWidget(titleBar);
    stack->addWidget(new Hairline);

    auto* overview = new QWidget;
    overview->setObjectName(QStringLiteral("overview"));
    buildOverview(overview);
    stack->addWidget(overview);
    stack->addWidget(new Hairline);

    buildFindBar();
    stack->addWidget(m_findBar);
    m_findDivider = new Hairline;
    stack->addWidget(m_findDivider);

    m_columns = new Columns(*this);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The pane keeps both the share and the drag's start, and the divider reaches them through
    // these functions. Writing a share places the columns at once, so the divider moves under the
    // pointer during the drag.
    m_divider = new SplitDivider(SplitDivider::Axis::horizontal,
                                 {[this] { return m_requestFraction; },
                                  [this](double fraction) {
                                      m_requestFraction = fraction;
                                      m_columns->place();
                                  },
                                  [this] { return m_dragStartFraction; },
                                  [this](std::optional<double> start) { m_dragStartFraction = start; },
                                  [this] { return m_columns->shared(); }},
                                 m_columns);
    m_divider->setObjectName(QStringLiteral("columnDivider"));
    m_request = std::make_unique<Side>(buildSide(BodyDocument::Side::request, QStringLiteral("Request")));
    m_response = std::make_unique<Side>(buildSide(BodyDocument::Side::response, QStringLiteral("Response")));
    stack->addWidget(m_columns, 1);

    // Fonts and icons are computed from the scale's factor when they are set and do not follow it
    // by themselves, so each change runs the whole look again.
    m_scaleConnection = m_scale.changed.connect([this] { refreshLook(); });
    refreshLook();
}

// Defined here, where Side is a complete type, because the unique pointers to it need that to
// delete it.
TrafficDetailView::~TrafficDetailView() = default;

JSONBodyView* TrafficDetailView::requestViewer() const {
    return m_request->viewer;
}
JSONBodyView* TrafficDetailView::responseViewer() const {
    return m_response->viewer;
}
QScrollArea* TrafficDetailView::requestScroll() const {
    return m_request->scroll;
}
QScrollArea* TrafficDetailView::responseScroll() const {
    return m_response->scroll;
}
QWidget* TrafficDetailView::requestColumn() const {
    return m_request->column;
}
QWidget* TrafficDetailView::responseColumn() const {
    return m_response->column;
}

void TrafficDetailView::buildTitleBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    m_method = plainLabel("methodLabel");
    m_title = new ElidedLabel(Qt::ElideLeft);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    row->addWidget(m_method);
    row->addWidget(m_title, 1);
    row->addSpacing(4);
    // The callback decides at construction whether the button exists. Without it m_compose is not
    // set, which is why refreshLook tests the pointer before giving it an icon.
    if (m_callbacks.onCompose) {
        m_compose = symbolButton("composeButton",
                                 QStringLiteral("Edit & Send \u2014 open this request in the composer"));
        connect(m_compose, &QToolButton::clicked, this, [this] { m_callbacks.onCompose(); });
        row->addWidget(m_compose);
    }
    m_close = symbolButton("closeButton", QStringLiteral("Close details"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Unlike the compose button, this one is present even without a callback, so the test has
        // to happen at the click: calling an empty std::function throws.
        if (m_callbacks.onClose) {
            m_callbacks.onClose();
        }
    });
    row->addWidget(m_close);
}

void TrafficDetailView::buildOverview(QWidget* overview) {
    auto* lines = new QVBoxLayout(overview);
    lines->setContentsMargins(10, 6, 10, 6);
    lines->setSpacing(3);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    m_status = plainLabel("statusLabel");
    m_rule = new ElidedLabel(Qt::ElideRight);
    m_rule->setObjectName(QStringLiteral("ruleLabel"));
    m_app = new ElidedLabel(Qt::ElideRight);
    m_app->setObjectName(QStringLiteral("appLabel"));
    m_time = plainLabel("timeLabel");
    m_time->setToolTip(QStringLiteral("Time the request reached the panel"));
    m_duration = plainLabel("durationLabel");
    m_size = plainLabel("sizeLabel");
    m_copyURL =
        copyButton(QStringLiteral("Copy URL"), [this] { return TrafficDetailTexts::copyURLText(m_entry); });
    m_copyURL->setObjectName(QStringLiteral("copyURLButton"));
    first->addWidget(m_status);
    first->addWidget(m_rule);
    // The stretch takes the spare width, so the status and rule stay at the left and the app,
    // time, duration, size and copy button at the right.
    first->addStretch(1);
    first->addSpacing(4);
    first->addWidget(m_app);
    first->addWidget(m_time);
    first->addWidget(m_duration);
    first->addWidget(m_size);
    first->addWidget(m_copyURL);
    lines->addLayout(first);

    m_url = new PlainTextBlock(true);
    m_url->setObjectName(QStringLiteral("urlText"));
    m_url->setMaxLines(2);
    lines->addWidget(m_url);

    // The icon and the text share a widget of their own so that refreshOverview can show or hide
    // them with one call.
    m_forwardRow = new QWidget;
    m_forwardRow->setObjectName(QStringLiteral("forwardedRow"));
    auto* forward = new QHBoxLayout(m_forwardRow);
    forward->setContentsMargins(0, 0, 0, 0);
    forward->setSpacing(4);
    m_forwardIcon = plainLabel("forwardedIcon");
    m_forwarded = new PlainTextBlock(true);
    m_forwarded->setObjectName(QStringLiteral("forwardedText"));
    m_forwarded->setMaxLines(2);
    forward->addWidget(m_forwardIcon, 0, Qt::AlignVCenter);
    forward->addWidget(m_forwarded, 1, Qt::AlignVCenter);
    lines->addWidget(m_forwardRow);

    m_error = new PlainTextBlock(false);
    m_error->setObjectName(QStringLiteral("errorText"));
    lines->addWidget(m_error);
}

void TrafficDetailView::buildFindBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("findBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    m_findIcon = plainLabel("findIcon");
    m_findEdit = new QLineEdit;
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_findEdit->setFrame(false);
    m_findEdit->setPlaceholderText(QStringLiteral("Find in bodies"));
    m_findEdit->setClearButtonEnabled(false);
    QPalette palette = m_findEdit->palette();
    // With a transparent base the field shows the bar's background instead of a box of its own.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_findEdit->setPalette(palette);
    // Lets eventFilter see Esc before the field does.
    m_findEdit->installEventFilter(this);
    m_findClear = symbolButton("findClearButton", QStringLiteral("Clear (Esc)"));
    m_findClear->setVisible(false);
    row->addWidget(m_findIcon);
    row->addWidget(m_findEdit, 1);
    row->addWidget(m_findClear);
    // This signal is sent for the user's edits but not for setText, so the text that applyFind
    // writes into the field does not come back here as another edit.
    connect(m_findEdit, &QLineEdit::textEdited, this, [this](const QString& text) { applyFind(text); });
    connect(m_findClear, &QToolButton::clicked, this, [this] { applyFind(QString()); });
    // Part of the bar, so it works only while the bar is shown.
    m_findShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), bar);
    // The shortcut works wherever the focus is in the window, not just while it is in the bar.
    m_findShortcut->setContext(Qt::WindowShortcut);
    connect(m_findShortcut, &QShortcut::activated, this,
            [this] { m_findEdit->setFocus(Qt::ShortcutFocusReason); });
    m_findBar = bar;
}

// Builds one column from top to bottom: a fixed title, then a scroll area with the headers,
// cookies and body sections and the state line. The blocks appear in the order they are added.
// Texts that depend on the entry, and which of the blocks are visible, are left to refreshSide.
TrafficDetailView::Side TrafficDetailView::buildSide(BodyDocument::Side which, const QString& title) {
    Side side;
    side.which = which;
    const QString name =
        which == BodyDocument::Side::request ? QStringLiteral("request") : QStringLiteral("response");
    side.column = new QWidget(m_columns);
    side.column->setObjectName(name + QStringLiteral("Column"));
    auto* column = new QVBoxLayout(side.column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    side.title = plainLabel("columnTitle");
    side.title->setText(title.toUpper());
    side.title->setContentsMargins(8, 6, 8, 3);
    side.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(side.title);

    side.scroll = new QScrollArea;
    side.scroll->setObjectName(name + QStringLiteral("Scroll"));
    side.scroll->setFrameShape(QFrame::NoFrame);
    // The content is kept at the viewport's width and there is no horizontal bar, so long text has
    // to fit the column and only the height scrolls.
    side.scroll->setWidgetResizable(true);
    side.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    side.scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(8, 0, 8, 10);
    blocks->setSpacing(10);
    side.scroll->setWidget(content);
    column->addWidget(side.scroll, 1);

    // Appends a titled section to the column and returns its inner layout, so the caller can add
    // the content below the header row. The title label is handed back through the reference,
    // which has to be done before refreshLook sets its font.
    const auto section = [&](const char* sectionName, QLabel*& sectionTitle, QToolButton* copy) {
        auto* widget = new QWidget;
        widget->setObjectName(name + QString::fromLatin1(sectionName));
        auto* stack = new QVBoxLayout(widget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* header = new QHBoxLayout;
        header->setSpacing(4);
        sectionTitle = plainLabel("sectionTitle");
        header->addWidget(sectionTitle);
        if (copy != nullptr) {
            header->addWidget(copy);
        }
        header->addStretch(1);
        stack->addLayout(header);
        blocks->addWidget(widget);
        return stack;
    };

    section("Headers", side.headersTitle, nullptr)->addWidget(side.headers = new PlainTextBlock(true));
    side.headersTitle->setText(QStringLiteral("HEADERS"));
    section("Cookies", side.cookiesTitle, nullptr)->addWidget(side.cookies = new PlainTextBlock(true));
    side.cookiesTitle->setText(which == BodyDocument::Side::request ? QStringLiteral("COOKIES")
                                                                    : QStringLiteral("SET-COOKIE"));
    // Captures which side it is and not the local Side, which is gone after the return; the body
    // is then looked up in the entry held at the time of the click. A missing body copies as empty
    // text.
    side.copy = copyButton(QStringLiteral("Copy"), [this, which] {
        const auto& body = which == BodyDocument::Side::request ? m_entry.requestBody : m_entry.responseBody;
        return body.value_or(std::string());
    });
    side.copy->setObjectName(name + QStringLiteral("CopyButton"));
    QVBoxLayout* body = section("Body", side.bodyTitle, side.copy);
    side.bodyTitle->setText(QStringLiteral("BODY"));
    side.viewer = new JSONBodyView(m_scale);
    side.viewer->setObjectName(name + QStringLiteral("Viewer"));
    body->addWidget(side.viewer);
    side.truncation = plainLabel("truncationLine");
    side.truncation->setWordWrap(true);
    body->addWidget(side.truncation);
    // Adding a widget to a section's layout made the section its parent, so this yields the widget
    // that hides title and content together. It works only after the addWidget calls above.
    side.headersSection = side.headers->parentWidget();
    side.cookiesSection = side.cookies->parentWidget();
    side.bodySection = side.viewer->parentWidget();

    side.stateLine = plainLabel("stateLine");
    side.stateLine->setObjectName(name + QStringLiteral("StateLine"));
    side.stateLine->setWordWrap(true);
    blocks->addWidget(side.stateLine);
    // Keeps the blocks at the top when they are shorter than the viewport.
    blocks->addStretch(1);
    return side;
}

QToolButton* TrafficDetailView::copyButton(const QString& help, std::function<std::string()> text) {
    auto* button = symbolButton("copyButton", help);
    // The text is read when pressed: the pane shows the entry it holds, so that is the text on show.
    connect(button, &QToolButton::clicked, this,
            [this, text = std::move(text)] { m_pasteboard.setString(text()); });
    return button;
}

void TrafficDetailView::setEntry(TrafficEntry entry) {
    // Compared before the move replaces the old entry. An update to the same request, such as its
    // response arriving, keeps the user's search, while a different request starts with an empty
    // one.
    const bool another = entry.id != m_entry.id;
    m_entry = std::move(entry);
    if (another) {
        // Cleared before refresh, so a new body is handed to its viewer with the empty find text.
        applyFind(QString());
    }
    refresh();
}

void TrafficDetailView::setFind(const QString& find) {
    applyFind(find);
}

// The one place where the find text changes, whether by typing, the clear button, Esc, setFind or
// a new entry. It keeps the member, the field, the clear button and both viewers in step.
void TrafficDetailView::applyFind(const QString& find) {
    if (find == m_find) {
        return;
    }
    m_find = find;
    // While the user types the field already holds this text, and setting it again would move the
    // cursor to the end.
    if (m_findEdit->text() != find) {
        m_findEdit->setText(find);
    }
    m_findClear->setVisible(!find.isEmpty());
    m_request->viewer->setFind(find);
    m_response->viewer->setFind(find);
}

// Viewers call this through the action they get in showViewerInputs. The body comes from the entry
// now held, and a missing one is passed on as empty text.
void TrafficDetailView::openBody(BodyDocument::Side side) {
    if (!m_callbacks.onOpenBody) {
        return;
    }
    const auto& body = side == BodyDocument::Side::request ? m_entry.requestBody : m_entry.responseBody;
    m_callbacks.onOpenBody(side, body.value_or(std::string()));
}

// Both sides are compared with the entry shown before, so m_shown may be replaced only after the
// two refreshSide calls; done earlier, every body would look unchanged. The viewers come last
// because refreshSide decides which of them are pending.
void TrafficDetailView::refresh() {
    refreshTitleBar();
    refreshOverview();
    const bool hasBody = TrafficDetailTexts::hasBody(m_entry);
    // Hiding the bar also disables its shortcut, but the find text stays and still applies when a
    // body appears.
    m_findBar->setVisible(hasBody);
    m_findDivider->setVisible(hasBody);
    refreshSide(*m_request, m_shown);
    refreshSide(*m_response, m_shown);
    m_shown = m_entry;
    showViewerInputs();
}

void TrafficDetailView::refreshTitleBar() {
    m_method->setText(toQString(m_entry.method));
    m_title->setFullText(toQString(TrafficDetailTexts::title(m_entry)));
}

void TrafficDetailView::refreshOverview() {
    m_status->setText(toQString(TrafficDetailTexts::status(m_entry)));
    Theme::setTextColour(m_status, Theme::statusColor(m_entry));
    const auto rule = TrafficDetailTexts::ruleLabel(m_entry);
    m_rule->setFullText(toQString(rule.value_or(std::string())));
    // Shown whenever there is a value, so the rule and app labels disappear for a missing value
    // but not for an empty one.
    m_rule->setVisible(rule.has_value());
    m_app->setFullText(toQString(m_entry.app.value_or(std::string())));
    m_app->setVisible(m_entry.app.has_value());
    m_time->setText(toQString(TrafficEntry::preciseTimeFormatter().format(m_entry.date)));
    m_duration->setText(toQString(TrafficDetailTexts::duration(m_entry.ms)));
    m_size->setText(toQString(TrafficDetailTexts::byteLabel(m_entry.bytes)));

    // The text blocks take font and colour along with their text. A new scale or palette therefore
    // reaches them only by setting the text again, which is why refreshLook ends in refresh.
    const QFont small = Theme::monoSmall(m_scale);
    m_url->setText(toQString(m_entry.url), small, Theme::muted());
    m_forwardRow->setVisible(m_entry.forwardedTo.has_value());
    m_forwarded->setText(toQString(m_entry.forwardedTo.value_or(std::string())), small, Theme::stub());
    m_error->setVisible(m_entry.error.has_value());
    m_error->setText(toQString(m_entry.error.value_or(std::string())), small, Theme::bad());
}

// Rewrites the headers, cookies and state line from the entry each time, but only marks the viewer
// when its input has changed. An empty `before` counts as changed.
void TrafficDetailView::refreshSide(Side& side, const std::optional<TrafficEntry>& before) {
    const bool request = side.which == BodyDocument::Side::request;
    const QFont small = Theme::monoSmall(m_scale);
    const QFont mono = Theme::mono(m_scale);

    const auto& headers = request ? m_entry.requestHeaders : m_entry.responseHeaders;
    std::vector<PlainTextBlock::Line> headerLines;
    // Each header becomes two lines, the name and below it the value, so three headers make six
    // lines.
    for (const auto& [name, value] : TrafficDetailTexts::orderedHeaders(headers)) {
        headerLines.push_back({toQString(name), small, Theme::muted(), 3});
        headerLines.push_back({toQString(value), mono, Theme::text(), 0});
    }
    side.headers->setLines(std::move(headerLines));
    side.headersSection->setVisible(!headers.empty());

    const std::vector<CookiePair> cookies = request ? m_entry.requestCookies() : m_entry.responseCookies();
    const QColor tint = request ? Theme::muted() : Theme::stub();
    std::vector<PlainTextBlock::Line> cookieLines;
    for (const CookiePair& cookie : cookies) {
        cookieLines.push_back({toQString(cookie.name), small, tint, 4});
        cookieLines.push_back({toQString(cookie.value), mono, Theme::text(), 0});
        // A cookie takes two lines, or three when it has attributes.
        if (!cookie.attributes.empty()) {
            cookieLines.push_back({toQString(cookie.attributes), small, Theme::muted(), 0});
        }
    }
    side.cookies->setLines(std::move(cookieLines));
    side.cookiesSection->setVisible(!cookies.empty());

    const auto block =
        request ? TrafficDetailTexts::requestBlock(m_entry) : TrafficDetailTexts::responseBlock(m_entry);
    const bool hasBody = block == TrafficDetailTexts::BodyBlock::body;
    // The body section and the state line replace each other: exactly one of them is meant to
    // show, and the line's text is empty for a real body.
    side.bodySection->setVisible(hasBody);
    side.stateLine->setVisible(!hasBody);
    side.stateLine->setText(toQString(TrafficDetailTexts::blockLine(block)));
    const auto truncation = request ? std::nullopt : TrafficDetailTexts::truncationLine(m_entry);
    side.truncation->setVisible(truncation.has_value());
    side.truncation->setText(toQString(truncation.value_or(std::string())));

    // Compares each entry field that showViewerInputs passes to the viewer, including the byte
    // count, which becomes the size of a binary body. A field added there has to be added here as
    // well, or a change in it would not reach the viewer. When only the status goes from 0 to 200,
    // the request body is equal and its viewer is left alone.
    const bool sameBody =
        before && (request ? before->requestBody == m_entry.requestBody &&
                                 before->requestBodyNote == m_entry.requestBodyNote
                           : before->responseBody == m_entry.responseBody &&
                                 before->responseBodyNote == m_entry.responseBodyNote &&
                                 before->responseBodyTruncated == m_entry.responseBodyTruncated &&
                                 before->responseBodyIsBinary == m_entry.responseBodyIsBinary &&
                                 before->bytes == m_entry.bytes);
    // A viewer given its text again would lose nothing, but parsing a large body again costs.
    if (hasBody && !sameBody) {
        // The mark is set here but not removed, so a body that waits for the pane to be shown is
        // still delivered after a second refresh that finds it unchanged.
        side.viewerPending = true;
    }
}

void TrafficDetailView::showViewerInputs() {
    // A viewer lays its tree out at its width: before the pane is on screen that width is not
    // the one it will have, so the bodies wait until it is.
    if (!isVisible()) {
        return;
    }
    for (Side* side : {m_request.get(), m_response.get()}) {
        // Reads and clears the mark in one step, so a body is handed over once however often this
        // runs.
        if (!std::exchange(side->viewerPending, false)) {
            continue;
        }
        const bool request = side->which == BodyDocument::Side::request;
        const auto& body = request ? m_entry.requestBody : m_entry.responseBody;
        // The mark may date from an earlier entry: while the pane was hidden, the body can have
        // been dropped or another request set.
        if (!body) {
            continue;
        }
        JSONBodyView::Inputs inputs;
        inputs.text = toQString(*body);
        inputs.find = m_find;
        if (request) {
            if (m_entry.requestBodyNote) {
                inputs.note = toQString(*m_entry.requestBodyNote);
            }
        } else {
            inputs.truncated = m_entry.responseBodyTruncated;
            if (m_entry.responseBodyNote) {
                inputs.note = toQString(*m_entry.responseBodyNote);
            }
            inputs.isBinary = m_entry.responseBodyIsBinary;
            // Only a positive count is converted, as a negative one would become a huge unsigned
            // size.
            if (m_entry.responseBodyIsBinary && m_entry.bytes > 0) {
                inputs.binaryBytes = std::uint64_t(m_entry.bytes);
            }
        }
        // The viewer gets an action only if there is someone to handle it. The side is captured by
        // value, and openBody looks up the text when it is used.
        if (m_callbacks.onOpenBody) {
            inputs.onOpenEditor = [this, which = side->which] { openBody(which); };
        }
        side->viewer->setInputs(std::move(inputs));
    }
}

// Sets everything that depends on the text scale or the palette. It runs at the end of
// construction, on each change of scale and on a palette change, and can be repeated freely
// because it only overwrites fonts, colours and icons.
void TrafficDetailView::refreshLook() {
    const double factor = m_scale.factor();
    const QFont small = Theme::monoSmall(m_scale);
    m_method->setFont(small);
    Theme::setTextColour(m_method, Theme::muted());
    m_title->setFont(Theme::systemFont(11 * factor, QFont::DemiBold));
    if (m_compose != nullptr) {
        setSymbol(m_compose, "paperplane", 10 * factor);
    }
    setSymbol(m_close, "xmark", 9 * factor);

    // Only the font is set here; the colour depends on the entry and is set in refreshOverview.
    m_status->setFont(Theme::systemFont(12 * factor, QFont::DemiBold, true));
    m_rule->setFont(small);
    Theme::setTextColour(m_rule, Theme::stub());
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    for (QLabel* label : {static_cast<QLabel*>(m_app), m_time, m_duration, m_size}) {
        label->setFont(small);
        Theme::setTextColour(label, Theme::muted());
    }
    setSymbol(m_forwardIcon, "arrow.turn.down.right", 8 * factor, Theme::stub());

    setSymbol(m_findIcon, "text.magnifyingglass", 10 * factor, Theme::muted());
    m_findEdit->setFont(Theme::systemFont(11 * factor));
    setSymbol(m_findClear, "xmark.circle.fill", 10 * factor);

    setSymbol(m_copyURL, "doc.on.doc", 8 * factor);
    for (Side* side : {m_request.get(), m_response.get()}) {
        setSymbol(side->copy, "doc.on.doc", 8 * factor);
        side->title->setFont(Theme::systemFont(9 * factor, QFont::Bold));
        Theme::setTextColour(side->title, Theme::muted());
        for (QLabel* title : {side->headersTitle, side->cookiesTitle, side->bodyTitle}) {
            title->setFont(Theme::systemFont(9 * factor, QFont::DemiBold));
            Theme::setTextColour(title, Theme::muted());
        }
        for (QLabel* line : {side->truncation, side->stateLine}) {
            line->setFont(small);
            Theme::setTextColour(line, Theme::muted());
        }
    }
    // Passes the new fonts and colours to the text blocks. The entry is the same, so the bodies
    // compare equal and are not parsed again.
    refresh();
}

void TrafficDetailView::showEvent(QShowEvent* event) {
    // The queued call tests visibility again, so if the pane is hidden before it runs, the bodies
    // stay pending until the next show.
    QWidget::showEvent(event);
    // After the layouts that showing sets off, when the viewers have their widths.
    QMetaObject::invokeMethod(this, &TrafficDetailView::showViewerInputs, Qt::QueuedConnection);
}

void TrafficDetailView::changeEvent(QEvent* event) {
    // The flag keeps a palette change that arrives while the look is being set from starting the
    // same work again inside itself.
    if (Theme::isPaletteChange(event) && !m_refreshingLook) {
        m_refreshingLook = true;
        refreshLook();
        m_refreshingLook = false;
    }
    QWidget::changeEvent(event);
}

bool TrafficDetailView::eventFilter(QObject* watched, QEvent* event) {
    // Qt first sends a ShortcutOverride for a key that might be a shortcut. Accepting it claims
    // Esc for the field, so it arrives as a key press instead of triggering a shortcut of the
    // window.
    if (watched == m_findEdit &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Esc empties the field and leaves the focus in it.
            event->accept();
            // The text is cleared on the key press alone, so one Esc clears it once.
            if (event->type() == QEvent::KeyPress) {
                applyFind(QString());
            }
            // True stops the key press here, before the field handles it; the override event is
            // accepted but passed on.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvelin
