/*
 * Shows the traffic detail pane in a real window and checks its texts, buttons, find bar, column
 * split and fonts. show() builds the window with callbacks that record into m_calls, and settle()
 * lets layouts finish before geometry is read. Tests then push changed entries into the same view
 * with setEntry(), the way later reports reach it. Whether the pane keeps its state depends on the
 * entry's id: inFlight() and completed() share one by default. Calling show() again destroys the
 * previous window together with its view.
 */
#include "UI/Detail/TrafficDetailView.h"

#include "Settings/TextScale.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Common/Theme.h"
#include "UI/Detail/ElidedLabel.h"
#include "UI/Detail/PlainTextBlock.h"
#include "UI/Detail/SplitDivider.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

namespace quorvelin {

class TrafficDetailViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void titleBarButtons();
    void overviewTexts();
    void copyButtonsPutTheTextsOnThePasteboard();
    void sidesShowHeadersCookiesAndStateLines();
    void capturedTextStaysPlain();
    void openBodyHandsOverTheStoredText();
    void aReportKeepsThePaneState();
    void anotherEntryClearsFindOnly();
    void findBarFollowsTheBodiesAndCtrlFFocusesIt();
    void escAndTheClearButtonEmptyFind();
    void columnsSplitAndDrag();
    void dividerKeepsItsOwnCursor();
    void fontsFollowTheTextScale();
    void screenshots();

private:
    // Filled by the callbacks that show() installs: counts for compose and close, and each opened
    // body with its side, in the order of the clicks.
    struct Calls {
        int compose = 0;
        int close = 0;
        std::vector<std::pair<BodyDocument::Side, std::string>> opened;
    };

    TrafficDetailView* show(const TrafficEntry& entry, int width = 700, int height = 560,
                            bool callbacks = true);
    static void settle();

    testing::FakeUserDefaults m_defaults;
    testing::FakePasteboard m_pasteboard;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<QWidget> m_window;
    Calls m_calls;
};

namespace {

Date at(int hour, int minute, int second, int millisecond) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so this is 3 May 2026. The -1 below lets
    // mktime() work out daylight saving, so the pane shows the same local time in any zone.
    local.tm_year = 126;
    local.tm_mon = 4;
    local.tm_mday = 3;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) +
           std::chrono::milliseconds(millisecond);
}

// A POST with a JSON request body whose response has not been reported yet.
TrafficEntry inFlight(std::string id = "A1") {
    TrafficEntry entry;
    entry.id = std::move(id);
    entry.date = at(9, 5, 3, 7);
    entry.method = "POST";
    entry.url = "https://api.example.com/v2/users/42/orders?expand=items";
    entry.app = "com.example.shop";
    entry.requestHeaders = {{"accept", "application/json"},
                            {"Content-Type", "application/json"},
                            {"X-Id", "7"},
                            {"Cookie", "session=abc123; theme=dark"}};
    // Sixty items make the body long enough for the request column to scroll, which the test of
    // the kept scroll position relies on.
    std::string body = R"({"order":{"items":[)";
    for (int i = 0; i < 60; ++i) {
        // The comma goes in front of every item except the first, which keeps the text valid JSON.
        // Quantities cycle from 1 to 5.
        body += (i ? "," : "") + std::string(R"({"sku":"item-)") + std::to_string(i) + R"(","qty":)" +
                std::to_string(i % 5 + 1) + "}";
    }
    entry.requestBody = body + R"(],"note":"leave at the door"}})";
    return entry;
}

// Takes the entry by value and keeps its id, so completed(inFlight()) stands for the answer to the
// same request, while completed(inFlight("B2")) is another one.
TrafficEntry completed(TrafficEntry entry) {
    entry.status = 201;
    entry.ms = 245;
    entry.bytes = 1536;
    entry.responseHeaders = {{"Content-Type", "application/json"},
                             {"Set-Cookie", "token=xyz; Path=/; HttpOnly"}};
    entry.responseBody = R"({"id":9001,"status":"created","total":42.5,"items":[1,2,3]})";
    entry.reportSeq = 1;
    return entry;
}

// Callers use the result without a null check, so the warning puts the missing name into the log
// before the test goes down.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qWarning("no child %s", name);
    }
    return found;
}

// Asks an elided label for its full text, so comparisons do not depend on the pane's width. A
// PlainTextBlock gives the text it shows, cuts included, and any other name is taken as a plain
// QLabel.
QString shown(QWidget* parent, const char* name) {
    if (auto* label = parent->findChild<ElidedLabel*>(QString::fromLatin1(name))) {
        return label->fullText();
    }
    if (auto* block = parent->findChild<PlainTextBlock*>(QString::fromLatin1(name))) {
        return block->shownText();
    }
    return child<QLabel>(parent, name)->text();
}

bool visible(QWidget* parent, const char* name) {
    // Judged relative to `parent`, so the answer reflects the pane's own showing and hiding, not
    // whether the window is on screen.
    return child<QWidget>(parent, name)->isVisibleTo(parent);
}

QColor textColour(QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons) {
    // Worked out anew for each event. The divider moves during a drag, so the same global point
    // has a different local position from one event to the next.
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses on the middle of `handle`, moves by `steps` in turn (each measured from the press) and
// releases.
void drag(QWidget* handle, const std::vector<QPointF>& steps) {
    // The press point is fixed in global coordinates once, so later steps do not shift when the
    // handle itself moves.
    const QPointF press = handle->mapToGlobal(QPointF(handle->width() / 2.0, handle->height() / 2.0));
    sendMouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    for (const QPointF& step : steps) {
        sendMouse(handle, QEvent::MouseMove, press + step, Qt::LeftButton);
    }
    // Releases where the last move ended, or on the press point when there were no moves. No
    // button is held any more at that time.
    sendMouse(handle, QEvent::MouseButtonRelease, press + (steps.empty() ? QPointF() : steps.back()),
              Qt::NoButton);
}

} // namespace

void TrafficDetailViewTest::init() {
    // The store is emptied before the scale is built on it; otherwise a size chosen in an earlier
    // test could carry over.
    m_defaults.values.clear();
    m_scale = std::make_unique<TextScale>(m_defaults);
    m_pasteboard = {};
    m_calls = {};
    QApplication::setPalette(testing::lightPalette());
}

void TrafficDetailViewTest::cleanup() {
    // Destroys the view along with its window. This has to happen before the next init() replaces
    // m_scale, which the view was built with.
    m_window.reset();
}

void TrafficDetailViewTest::settle() {
    // One round is not always enough: handling a resize or layout request can post further ones.
    // Four rounds let nested layouts come to rest before sizes are compared.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TrafficDetailView* TrafficDetailViewTest::show(const TrafficEntry& entry, int width, int height,
                                               bool callbacks) {
    // Replacing the window deletes the previous one and the view inside it, so pointers from an
    // earlier show() must not be used after this.
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    TrafficDetailView::Callbacks handlers;
    handlers.onClose = [this] { ++m_calls.close; };
    // Compose and open-body are left unset on request, because the pane has to do without their
    // buttons then. Closing is always wired.
    if (callbacks) {
        handlers.onCompose = [this] { ++m_calls.compose; };
        handlers.onOpenBody = [this](BodyDocument::Side side, const std::string& text) {
            m_calls.opened.emplace_back(side, text);
        };
    }
    auto* view = new TrafficDetailView(entry, handlers, *m_scale, m_pasteboard);
    // Adding the view to the layout makes it a child of m_window, which then owns and deletes it.
    layout->addWidget(view);
    m_window->resize(width, height);
    m_window->show();
    settle();
    return view;
}

void TrafficDetailViewTest::titleBarButtons() {
    auto* view = show(inFlight());
    QCOMPARE(shown(view, "methodLabel"), QStringLiteral("POST"));
    QCOMPARE(shown(view, "titleLabel"), QStringLiteral("42/orders"));
    auto* compose = child<QToolButton>(view, "composeButton");
    QCOMPARE(compose->toolTip(), QStringLiteral("Edit & Send \u2014 open this request in the composer"));
    compose->click();
    QCOMPARE(m_calls.compose, 1);
    auto* close = child<QToolButton>(view, "closeButton");
    QCOMPARE(close->toolTip(), QStringLiteral("Close details"));
    close->click();
    close->click();
    // Two clicks give two calls, so the pane only reports the wish to close and leaves the closing
    // to its owner.
    QCOMPARE(m_calls.close, 2);

    // Without the compose callback there is no compose button; the title keeps its end in view.
    TrafficEntry entry = inFlight();
    entry.url = "https://api.example.com/a-very-long-segment-name-that-goes-on/and-another-long-one-here";
    view = show(entry, 260, 400, false);
    QVERIFY(view->findChild<QToolButton*>(QStringLiteral("composeButton")) == nullptr);
    // Reads the label's displayed text directly, because shown() would return the full title. At a
    // width of 260 the start is replaced by an ellipsis and the end, "here", stays.
    const QString title = child<QLabel>(view, "titleLabel")->text();
    QVERIFY2(title.startsWith(QChar(0x2026)) && title.endsWith(QStringLiteral("here")), qPrintable(title));
}

void TrafficDetailViewTest::overviewTexts() {
    auto* view = show(inFlight());
    QCOMPARE(shown(view, "statusLabel"), QStringLiteral("\u2014"));
    QCOMPARE(textColour(child<QLabel>(view, "statusLabel")), Theme::muted());
    // Without a stub there is no rule to name, so the label is hidden rather than shown empty.
    QVERIFY(!visible(view, "ruleLabel"));
    QCOMPARE(shown(view, "appLabel"), QStringLiteral("com.example.shop"));
    QCOMPARE(shown(view, "timeLabel"), QStringLiteral("09:05:03.007"));
    QCOMPARE(child<QLabel>(view, "timeLabel")->toolTip(),
             QStringLiteral("Time the request reached the panel"));
    QCOMPARE(shown(view, "durationLabel"), QStringLiteral("\u2014"));
    QCOMPARE(shown(view, "sizeLabel"), QStringLiteral("\u2014"));
    QVERIFY(!visible(view, "forwardedRow"));
    QVERIFY(!visible(view, "errorText"));

    // The same view gets a later state of the same request, so each label has to be updated, shown
    // or hidden in place.
    TrafficEntry entry = completed(inFlight());
    entry.status = 404;
    entry.stubbed = true;
    entry.forwardedTo = "http://localhost:9000/v2/users/42/orders";
    entry.app.reset();
    view->setEntry(entry);
    QCOMPARE(shown(view, "statusLabel"), QStringLiteral("404"));
    QCOMPARE(textColour(child<QLabel>(view, "statusLabel")), Theme::bad());
    // Stubbed but without a rule name, hence the fallback text.
    QCOMPARE(shown(view, "ruleLabel"), QStringLiteral("stubbed"));
    QCOMPARE(textColour(child<QLabel>(view, "ruleLabel")), Theme::stub());
    QVERIFY(!visible(view, "appLabel"));
    QCOMPARE(shown(view, "durationLabel"), QStringLiteral("245 ms"));
    QCOMPARE(shown(view, "sizeLabel"), QStringLiteral("1.5 KB"));
    QVERIFY(visible(view, "forwardedRow"));
    QCOMPARE(shown(view, "forwardedText"), QStringLiteral("http://localhost:9000/v2/users/42/orders"));

    // An empty error is an error too: the status shows it.
    entry.status = 0;
    entry.error = "";
    view->setEntry(entry);
    // The error is present although its text is empty, so the check must be whether it exists, not
    // whether it has characters.
    QVERIFY(visible(view, "errorText"));
    QCOMPARE(textColour(child<QLabel>(view, "statusLabel")), Theme::bad());
    entry.error = "The network connection was lost. (NSURLErrorDomain -1005)";
    view->setEntry(entry);
    QCOMPARE(shown(view, "errorText"), QString::fromStdString(*entry.error));
}

void TrafficDetailViewTest::copyButtonsPutTheTextsOnThePasteboard() {
    auto* view = show(completed(inFlight()));
    // A known earlier text makes sure that the copy replaced it, and that the comparison does not
    // pass on something left over.
    m_pasteboard.text = "something older";
    auto* copyURL = child<QToolButton>(view, "copyURLButton");
    QCOMPARE(copyURL->toolTip(), QStringLiteral("Copy URL"));
    copyURL->click();
    QCOMPARE(m_pasteboard.text, "https://api.example.com/v2/users/42/orders?expand=items 09:05:03.007");

    const struct {
        const char* button;
        std::string text;
    } bodies[] = {{"requestCopyButton", *view->entry().requestBody},
                  {"responseCopyButton", *view->entry().responseBody}};
    for (const auto& each : bodies) {
        auto* button = child<QToolButton>(view, each.button);
        QCOMPARE(button->toolTip(), QStringLiteral("Copy"));
        button->click();
        QCOMPARE(m_pasteboard.text, each.text);
    }
    // One write for the URL and one for each body. The text set directly above is not a write
    // through the pasteboard and does not count.
    QCOMPARE(m_pasteboard.writes, 3);

    // The URL shown is cut in the middle to two lines; the copy still has all of it.
    TrafficEntry longURL = completed(inFlight());
    longURL.url = "https://api.example.com/" + std::string(600, 'a') + "/end";
    view->setEntry(longURL);
    settle();
    // The URL block returns its text as cut for display: start and end survive and an ellipsis
    // stands between them.
    const QString url = shown(view, "urlText");
    QVERIFY2(url.startsWith(QStringLiteral("https://api")) && url.endsWith(QStringLiteral("a/end")) &&
                 url.contains(QChar(0x2026)),
             qPrintable(url));
    // The button found earlier still works after setEntry(), and it copies all 600 letters,
    // followed by the time.
    copyURL->click();
    QCOMPARE(m_pasteboard.text, longURL.url + " 09:05:03.007");
}

void TrafficDetailViewTest::sidesShowHeadersCookiesAndStateLines() {
    auto* view = show(inFlight());
    QCOMPARE(child<QLabel>(view->requestColumn(), "columnTitle")->text(), QStringLiteral("REQUEST"));
    QCOMPARE(child<QLabel>(view->responseColumn(), "columnTitle")->text(), QStringLiteral("RESPONSE"));
    // Names in code-point order, each over its value.
    auto* headers = view->requestColumn()->findChild<PlainTextBlock*>();
    QCOMPARE(headers->shownText(),
             QStringLiteral("Content-Type\napplication/json\nCookie\nsession=abc123; theme=dark\nX-Id\n7\n"
                            "accept\napplication/json"));
    QVERIFY(visible(view, "requestCookies"));
    QVERIFY(!visible(view, "requestStateLine"));
    QVERIFY(!visible(view, "responseHeaders"));
    QVERIFY(!visible(view, "responseCookies"));
    QVERIFY(!visible(view, "responseBody"));
    QCOMPARE(shown(view, "responseStateLine"), QStringLiteral("Still in flight."));

    const struct {
        const char* name;
        // Applied to a fresh in-flight entry for every case, while the view stays the same. A line
        // left over from the previous case would therefore show up as a failure.
        std::function<void(TrafficEntry&)> change;
        QString request;
        QString response;
    } cases[] = {
        {"empty request body, no headers",
         [](TrafficEntry& e) {
             e.requestBody = "";
             e.requestHeaders.clear();
         },
         QStringLiteral("No request body."), QStringLiteral("Still in flight.")},
        {"error without status", [](TrafficEntry& e) { e.error = "timed out"; }, QString(),
         QStringLiteral("No response body.")},
        {"204 without body", [](TrafficEntry& e) { e.status = 204; }, QString(),
         QStringLiteral("No response body.")},
        {"dropped from the newest 40",
         [](TrafficEntry& e) {
             e = completed(e);
             e.requestBody.reset();
             // The note and the byte count set by completed() stay behind when the bodies are
             // removed. They make the pane say "no longer kept" instead of "no body".
             e.requestBodyNote = "decoded as UTF-8";
             e.responseBody.reset();
         },
         QStringLiteral("Body no longer kept (only the newest 40 requests keep bodies)."),
         QStringLiteral("Body no longer kept (only the newest 40 requests keep bodies).")},
    };
    for (const auto& each : cases) {
        TrafficEntry entry = inFlight();
        each.change(entry);
        view->setEntry(entry);
        // A side shows either its state line or its body, never both. An empty expected text
        // stands for the body being shown.
        QCOMPARE(visible(view, "requestStateLine"), !each.request.isEmpty());
        QCOMPARE(visible(view, "requestBody"), each.request.isEmpty());
        if (!each.request.isEmpty()) {
            QCOMPARE(shown(view, "requestStateLine"), each.request);
        }
        QCOMPARE(shown(view, "responseStateLine"), each.response);
        QVERIFY2(!visible(view, "responseBody"), each.name);
    }

    // Set-Cookie with its attributes; a truncated body with its line.
    TrafficEntry entry = completed(inFlight());
    entry.responseBodyTruncated = true;
    entry.bytes = 1048576;
    view->setEntry(entry);
    QVERIFY(visible(view, "responseCookies"));
    const QList<PlainTextBlock*> blocks = view->responseColumn()->findChildren<PlainTextBlock*>();
    QStringList texts;
    for (PlainTextBlock* block : blocks) {
        texts.append(block->shownText());
    }
    // "token=xyz; Path=/; HttpOnly" is split into the name, the value and the attributes, each on
    // a line of its own.
    QVERIFY2(texts.contains(QStringLiteral("token\nxyz\nPath=/; HttpOnly")), qPrintable(texts.join(u'|')));
    QCOMPARE(child<QLabel>(view->responseColumn(), "truncationLine")->text(),
             QStringLiteral("truncated at capture \u2014 1048576 B on the wire"));
    QVERIFY(child<QLabel>(view->responseColumn(), "truncationLine")->isVisibleTo(view));
}

void TrafficDetailViewTest::capturedTextStaysPlain() {
    TrafficEntry entry = completed(inFlight());
    entry.requestHeaders = {{"X-Html", "<b>bold</b> <img src=x>"}};
    entry.error = "<i>broken</i>";
    entry.app = "<u>app</u>";
    auto* view = show(entry);
    // By default a QLabel guesses whether its text is markup, which would render captured tags or
    // drop them from view. Checking every label also catches one added later without the plain
    // format.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
    QCOMPARE(view->requestColumn()->findChild<PlainTextBlock*>()->shownText(),
             QStringLiteral("X-Html\n<b>bold</b> <img src=x>"));
    QCOMPARE(shown(view, "errorText"), QStringLiteral("<i>broken</i>"));
    QCOMPARE(shown(view, "appLabel"), QStringLiteral("<u>app</u>"));
}

void TrafficDetailViewTest::openBodyHandsOverTheStoredText() {
    auto* view = show(completed(inFlight()));
    QVERIFY(view->requestViewer()->editorButton()->isVisibleTo(view));
    // The first click is on the request side and the second on the response side, so the recorded
    // order also shows that the two are not mixed up.
    view->requestViewer()->editorButton()->click();
    view->responseViewer()->editorButton()->click();
    QCOMPARE(m_calls.opened.size(), std::size_t(2));
    QCOMPARE(m_calls.opened[0].first, BodyDocument::Side::request);
    QCOMPARE(m_calls.opened[0].second, *view->entry().requestBody);
    QCOMPARE(m_calls.opened[1].first, BodyDocument::Side::response);
    QCOMPARE(m_calls.opened[1].second, *view->entry().responseBody);

    view = show(completed(inFlight()), 700, 560, false);
    // With no handler for opening a body the editor buttons would lead nowhere, so they are
    // hidden. Copying needs no handler and still works.
    QVERIFY(!view->requestViewer()->editorButton()->isVisibleTo(view));
    QVERIFY(!view->responseViewer()->editorButton()->isVisibleTo(view));
    child<QToolButton>(view, "responseCopyButton")->click();
    QCOMPARE(m_pasteboard.text, *view->entry().responseBody);
}

// Changes the viewer mode, find text, split and scroll position, then delivers the response for
// the same id. A report must update the contents without disturbing what the user has set up.
void TrafficDetailViewTest::aReportKeepsThePaneState() {
    auto* view = show(inFlight(), 700, 420);
    view->requestViewer()->modeButton(JSONBodyMode::pretty)->click();
    view->setFind(QStringLiteral("sku"));
    // The first move gets the drag recognised and the second sets the distance. At a width of 700
    // the columns share 691 points, so the split ends near 0.5 - 70 / 691, about 0.4.
    drag(view->columnDivider(), {{-20, 0}, {-70, 0}});
    settle();
    QScrollBar* scroll = view->requestScroll()->verticalScrollBar();
    // If the range were shorter, setValue(200) would be cut to the maximum and the comparison
    // below would test less than it seems to.
    QVERIFY(scroll->maximum() > 200);
    scroll->setValue(200);
    const double fraction = view->requestFraction();
    QVERIFY(fraction < 0.45);

    view->setEntry(completed(inFlight()));
    settle();
    // The request body is the same in both entries, so its viewer has no reason to fall back to
    // its starting mode.
    QCOMPARE(view->requestViewer()->state().mode(), JSONBodyMode::pretty);
    QCOMPARE(view->find(), QStringLiteral("sku"));
    QCOMPARE(view->findEdit()->text(), QStringLiteral("sku"));
    QCOMPARE(scroll->value(), 200);
    QCOMPARE(view->requestFraction(), fraction);
    QVERIFY(visible(view, "responseBody"));
    QVERIFY(!visible(view, "responseStateLine"));
    QCOMPARE(shown(view, "statusLabel"), QStringLiteral("201"));

    // A later report of the same body leaves the response viewer's own state alone too.
    view->responseViewer()->modeButton(JSONBodyMode::raw)->click();
    TrafficEntry again = completed(inFlight());
    // Only the duration and the sequence number differ, so the label changes while the response
    // viewer stays in raw mode.
    again.ms = 250;
    again.reportSeq = 2;
    view->setEntry(again);
    QCOMPARE(view->responseViewer()->state().mode(), JSONBodyMode::raw);
    QCOMPARE(shown(view, "durationLabel"), QStringLiteral("250 ms"));
}

void TrafficDetailViewTest::anotherEntryClearsFindOnly() {
    auto* view = show(completed(inFlight()));
    drag(view->columnDivider(), {{40, 0}});
    const double fraction = view->requestFraction();
    QTest::keyClicks(view->findEdit(), QStringLiteral("item"));
    QCOMPARE(view->find(), QStringLiteral("item"));
    view->findEdit()->setFocus();
    // Another id means another request. The old search is dropped from the field and the viewers,
    // but the split stays, since it belongs to the pane and not to the entry.
    view->setEntry(completed(inFlight("B2")));
    QCOMPARE(view->find(), QString());
    QCOMPARE(view->findEdit()->text(), QString());
    QCOMPARE(view->requestViewer()->state().find(), std::u16string());
    QCOMPARE(view->requestFraction(), fraction);
}

void TrafficDetailViewTest::findBarFollowsTheBodiesAndCtrlFFocusesIt() {
    TrafficEntry empty = inFlight();
    empty.requestBody = "";
    auto* view = show(empty);
    // A second field in the same window gives the focus somewhere else to be, so it can be seen
    // whether Ctrl+F moves it.
    auto* outside = new QLineEdit(m_window.get());
    m_window->layout()->addWidget(outside);
    QApplication::setActiveWindow(m_window.get());
    outside->setFocus();
    settle();
    QVERIFY(!view->findBar()->isVisible());
    // With no body to search, the bar is hidden and the shortcut must leave the focus alone.
    QTest::keyClick(outside, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(outside->hasFocus());

    // A report brings a body, and with it the find bar.
    empty.status = 200;
    empty.responseBody = R"({"ok":true})";
    view->setEntry(empty);
    settle();
    QVERIFY(view->findBar()->isVisible());
    QCOMPARE(view->findEdit()->placeholderText(), QStringLiteral("Find in bodies"));
    // The keys go to the outside field again, so the shortcut has to work across the window and
    // not just inside the pane.
    QTest::keyClick(outside, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(view->findEdit()->hasFocus());
}

void TrafficDetailViewTest::escAndTheClearButtonEmptyFind() {
    auto* view = show(completed(inFlight()));
    auto* clear = child<QToolButton>(view, "findClearButton");
    QVERIFY(!clear->isVisibleTo(view));
    view->findEdit()->setFocus();
    QTest::keyClicks(view->findEdit(), QStringLiteral("qty"));
    QVERIFY(clear->isVisibleTo(view));
    QCOMPARE(clear->toolTip(), QStringLiteral("Clear (Esc)"));
    // Typing must reach the viewers as well, since they do the searching in the bodies.
    QCOMPARE(view->requestViewer()->state().find(), u"qty");
    // Escape in the field and the clear button lead to the same result: field, pane and viewers
    // are all emptied, and the button hides again.
    QTest::keyClick(view->findEdit(), Qt::Key_Escape);
    QCOMPARE(view->find(), QString());
    QCOMPARE(view->findEdit()->text(), QString());
    QVERIFY(!clear->isVisibleTo(view));

    QTest::keyClicks(view->findEdit(), QStringLiteral("id"));
    clear->click();
    QCOMPARE(view->find(), QString());
    QCOMPARE(view->responseViewer()->state().find(), std::u16string());
}

void TrafficDetailViewTest::columnsSplitAndDrag() {
    // 1009 points less the 9-point divider leave 1000, so each column is 500 wide, the response
    // starts at 509 and every point dragged changes the split by 0.001.
    auto* view = show(completed(inFlight()), 1009, 500);
    QCOMPARE(view->requestColumn()->width(), 500);
    QCOMPARE(view->responseColumn()->width(), 500);
    QCOMPARE(view->responseColumn()->x(), 509);

    // Under 10 points the drag is not recognised; then the columns follow the pointer exactly.
    drag(view->columnDivider(), {{-6, 3}});
    QCOMPARE(view->requestFraction(), 0.5);
    // Moves are measured from the press and not added up: the result is 0.5 - 100 / 1000 = 0.4,
    // not 0.37 from 30 and 100 together.
    drag(view->columnDivider(), {{-30, 0}, {-100, 0}});
    QCOMPARE(view->requestColumn()->width(), 400);
    QCOMPARE(view->columnDivider()->x(), 400);
    // The starting fraction exists only during a drag. If it outlived the release, the next drag
    // would begin from an old split.
    QVERIFY(!view->dragStartFraction());
    // The second drag starts where the first one left the split, and stops at 0.15.
    drag(view->columnDivider(), {{-300, 0}, {-500, 0}});
    // From 0.4 a move of -500 would give -0.1, so the lower limit applies.
    QCOMPARE(view->requestFraction(), 0.15);
    QCOMPARE(view->requestColumn()->width(), 150);
    QCOMPARE(view->responseColumn()->width(), 850);

    // Narrow panes keep 76 points a side, then split evenly.
    const struct {
        int width;
        int request;
        int response;
    } widths[] = {{209, 76, 124}, {161, 76, 76}, {120, 56, 55}, {9, 0, 0}};
    for (const auto& each : widths) {
        m_window->resize(each.width, 500);
        settle();
        QCOMPARE(view->requestColumn()->width(), each.request);
        QCOMPARE(view->responseColumn()->width(), each.response);
    }
}

void TrafficDetailViewTest::dividerKeepsItsOwnCursor() {
    auto* view = show(completed(inFlight()));
    // A cursor set on the widget goes away with it. An override cursor has to be restored by hand
    // and would otherwise stay on for the whole application.
    QVERIFY(view->columnDivider()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(view->columnDivider()->cursor().shape(), Qt::SizeHorCursor);
    // Nothing is pushed on the application's cursor stack.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    drag(view->columnDivider(), {{20, 0}});
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TrafficDetailViewTest::fontsFollowTheTextScale() {
    auto* view = show(completed(inFlight()));
    // The scale changes while the view is open and no new entry is set, so the fonts have to
    // follow the change by themselves.
    for (int i = 0; i < TextScale::kLastIndex; ++i) {
        m_scale->bigger();
    }
    const struct {
        QWidget* widget;
        double points;
    } fonts[] = {
        {child<QWidget>(view, "titleLabel"), 22},
        {child<QWidget>(view, "statusLabel"), 24},
        {view->findEdit(), 22},
        {child<QLabel>(view->requestColumn(), "columnTitle"), 18},
        {child<QLabel>(view->requestColumn(), "sectionTitle"), 18},
        {child<QLabel>(view, "responseStateLine"), 19},
    };
    for (const auto& each : fonts) {
        QCOMPARE(Theme::points(each.widget->font()), each.points);
    }
    // The icons grow along with the text, so the buttons do not look lost beside large labels.
    QCOMPARE(child<QToolButton>(view, "copyURLButton")->iconSize(), QSize(16, 16));
}

// Saves five kinds of entry in two palettes and two text sizes, 20 pictures in all, with names
// such as "traffic-detail-json-dark-largest".
void TrafficDetailViewTest::screenshots() {
    TrafficEntry json = completed(inFlight());
    json.responseHeaders.emplace("X-Request-Id", "5f0c-77aa-91be");

    TrafficEntry binary = completed(inFlight());
    binary.method = "GET";
    binary.url = "https://cdn.example.com/images/avatars/42.png";
    binary.requestBody.reset();
    binary.requestHeaders = {{"Accept", "image/png"}};
    binary.responseHeaders = {{"Content-Type", "image/png"}};
    binary.responseBody = "\u2039binary 48213 bytes\u203A 89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52";
    binary.responseBodyIsBinary = true;
    binary.bytes = 48213;
    binary.stubbed = true;
    binary.ruleName = "Avatar stub";

    TrafficEntry error = inFlight();
    error.error = "The request timed out. (NSURLErrorDomain -1001)";
    error.ms = 30001;
    error.forwardedTo = "http://localhost:9000/v2/users/42/orders?expand=items";
    error.stubbed = true;
    error.ruleName = "Forward to the local server";

    TrafficEntry evicted = completed(inFlight());
    // Removes both bodies but leaves the note and the byte count, so each column shows that its
    // body is no longer kept.
    evicted.requestBody.reset();
    evicted.requestBodyNote = "decoded as UTF-8";
    evicted.responseBody.reset();

    const struct {
        const char* name;
        TrafficEntry entry;
    } shots[] = {{"json", json},
                 {"binary", binary},
                 {"error", error},
                 {"in-flight", inFlight()},
                 {"evicted", evicted}};
    for (const bool dark : {false, true}) {
        for (const bool largest : {false, true}) {
            QApplication::setPalette(dark ? testing::darkPalette() : testing::lightPalette());
            // All rounds share one scale, so it returns to the default before each. Otherwise the
            // default pictures of the dark round would come out at the largest size.
            m_scale->reset();
            // With `largest` false the loop condition fails at once and the scale stays at its
            // default.
            for (int i = 0; largest && i < TextScale::kLastIndex; ++i) {
                m_scale->bigger();
            }
            for (const auto& shot : shots) {
                // The largest text gets a bigger window, so the picture still shows a useful part
                // of the pane.
                auto* view = show(shot.entry, largest ? 900 : 640, largest ? 760 : 560);
                // The name is a C string, so it is wrapped in a string_view: comparing it with the
                // literal directly would compare addresses. Only this picture shows matches for a
                // find text.
                if (std::string_view(shot.name) == "json") {
                    view->setFind(QStringLiteral("item"));
                }
                settle();
                const QString name = QStringLiteral("traffic-detail-") + QString::fromLatin1(shot.name) +
                                     QString::fromLatin1(dark ? "-dark" : "-light") +
                                     QString::fromLatin1(largest ? "-largest" : "");
                QVERIFY(testing::saveScreenshot(view->grab().toImage(), name));
            }
        }
    }
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::TrafficDetailViewTest)
#include "TrafficDetailViewTest.moc"
