/*
 * Drives the request composer through real Qt widgets while fakes stand in for the sender, the
 * window opener and the stored settings, so a test decides when an answer arrives. A view test
 * typically puts a request into the AppModel, builds the view with makeView(), finds child widgets
 * by object name and simulates clicks and keys. Each faked send is recorded in m_sender.requests
 * and stays pending until complete() is called with its index. init() and cleanup() give every
 * test its own model, text scale and fakes. Two tests open the composer through WindowScenes
 * instead, and one of them sends to a loopback HTTP server.
 */
#include "UI/Composer/RequestComposerView.h"

#include "App/WindowScenes.h"
#include "Model/AppModel.h"
#include "Platform/QtDispatcher.h"
#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Common/Theme.h"
#include "UI/Composer/ComposerTestSupport.h"
#include "UI/MainPanel/TrafficRowActions.h"
#include "UI/RuleEditor/HeaderRowsEditor.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace quorvelin {

using namespace testing;

namespace {

// The size is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The texts of the visible labels named `name` under `root`, in layout order.
QStringList texts(QWidget& root, const QString& name) {
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>(name)) {
        // isVisibleTo() asks whether the label would show if `root` did, so the result does not
        // depend on `root` being on screen. A label inside a hidden container is left out.
        if (label->isVisibleTo(&root)) {
            found << label->text();
        }
    }
    return found;
}

// Expects exactly one visible label. Otherwise it returns a marker such as "<0 labels>" or "<2
// labels>", so a failing comparison reports the count and front() is never called on an empty
// list.
QString text(QWidget& root, const QString& name) {
    const QStringList found = texts(root, name);
    return found.size() == 1 ? found.front() : QStringLiteral("<%1 labels>").arg(found.size());
}

// The view as it stands once its layouts have caught up with the last change.
QImage picture(QWidget& view) {
    // Layout requests wait in the event queue as posted events. They are delivered first, and
    // processEvents() then handles what they led to, so the grab does not catch old geometry.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return view.grab().toImage();
}

} // namespace

// Qt Test finds the test functions through the meta-object, so a new test has to be declared under
// the private slots to run.
class RequestComposerViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test recognises init() and cleanup() by their names and calls them around every test
    // function, also when the test failed.
    void init();
    void cleanup();
    void sendWaitsForAUrlAndIsHeldWhileSending();
    void controlReturnSendsOnceWhereverTheFocusIs();
    void formatJsonRewritesTheBodyInTheEditor();
    void theMethodPickerKeepsAMethodOutsideItsList();
    void headerRowsAreEditedAddedAndRemoved();
    void theResponseSideShowsStatusErrorAndHeaders();
    void statusColours();
    void fontsFollowTheTextSize();
    void theViewersEditorButtonHandsTheBodyToTheBodyWindow();
    void editAndSendOfACapturedRequestReallySendsIt();
    void theComposerWindowTakesTheModelsRequestAndStartsAfreshWhenReopened();
    void screenshots();

private:
    RequestComposerView& makeView(TextScale* scale = nullptr);
    // A shown view of a GET to https://a.test/ that was sent and got `response`.
    RequestComposerView& answeredView(const ComposedResponse& response);
    // Looks the button up on each call, so it follows whichever view is current. It needs a view
    // from makeView(), as m_view is dereferenced without a check.
    QPushButton* sendButton() { return m_view->findChild<QPushButton*>(QStringLiteral("composerSend")); }

    ManualScheduler m_scheduler;
    FakeUserDefaults m_defaults;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<AppModel> m_model;
    FakeComposerSender m_sender;
    FakeWindowOpener m_opener;
    // Declared last so that it is destroyed first, before the model, the scale and the fakes it
    // was built with.
    std::unique_ptr<RequestComposerView> m_view;
};

void RequestComposerViewTest::init() {
    // The step is stored: a fresh store for every test starts it at 100 %.
    m_defaults = FakeUserDefaults();
    m_scale = std::make_unique<TextScale>(m_defaults);
    m_model = std::make_unique<AppModel>(std::nullopt, m_scheduler);
    // Assigning a new fake drops the requests recorded by the previous test. Tests rely on that
    // when they complete index 0 as their first send.
    m_sender = FakeComposerSender();
    m_opener = FakeWindowOpener();
    QApplication::setPalette(lightPalette());
}

void RequestComposerViewTest::cleanup() {
    // The view goes first because it was built on the model and the scale. Resetting either of
    // them earlier would take it away from under a live view.
    m_view.reset();
    m_model.reset();
    m_scale.reset();
    // The palette belongs to the whole application. Restoring it here also covers a screenshot
    // test that returned early from a failed check while the dark palette was set.
    QApplication::setPalette(lightPalette());
}

// Builds the view on the given scale, or on m_scale when none is given, and replaces any earlier
// view, so references to that one become invalid. The view is not shown yet; callers do that when
// they need focus or visibility.
RequestComposerView& RequestComposerViewTest::makeView(TextScale* scale) {
    m_view = std::make_unique<RequestComposerView>(
        RequestComposerView::Services{*m_model, m_sender, m_opener, scale != nullptr ? *scale : *m_scale});
    // A fixed size keeps the layout and the screenshots independent of the platform's default
    // window size.
    m_view->resize(960, 620);
    return *m_view;
}

// Sends through the view's state rather than the button, then answers at once, so the returned
// view already shows the response side.
RequestComposerView& RequestComposerViewTest::answeredView(const ComposedResponse& response) {
    m_model->setComposing(composedRequest("GET", "https://a.test/"));
    RequestComposerView& view = makeView();
    view.show();
    view.state().send();
    // The newest request is the last one recorded. send() must have recorded it by now: on an
    // empty list size() - 1 would wrap round to the largest index.
    m_sender.complete(m_sender.requests.size() - 1, response);
    return view;
}

// Follows the send button through its states: disabled without a URL, enabled with one, held while
// a request is pending, and enabled again after the answer. The fake sender keeps the request
// pending, so the middle state can be examined at leisure.
void RequestComposerViewTest::sendWaitsForAUrlAndIsHeldWhileSending() {
    RequestComposerView& view = makeView();
    auto* url = view.findChild<QLineEdit*>(QStringLiteral("composerUrl"));
    auto* progress = view.findChild<QProgressBar*>(QStringLiteral("composerProgress"));
    view.show();

    // Nothing was put into the model, so the composer starts with an empty URL.
    QVERIFY(!sendButton()->isEnabled());
    QCOMPARE(text(view, QStringLiteral("composerResponseState")),
             QStringLiteral("Nothing sent yet. Edit the request and press Ctrl+\u21A9."));
    QCOMPARE(
        text(view, QStringLiteral("composerFootnote")),
        QStringLiteral("Sent from this computer with exactly these headers \u2014 cookies included, so a "
                       "replay stays in the app's session. It does not pass through the app or its rules."));
    // Two spaces are text in the field but still count as no URL, so looking only for an empty
    // string would wrongly enable the button.
    QTest::keyClicks(url, QStringLiteral("  "));
    QVERIFY(!sendButton()->isEnabled());
    QTest::keyClicks(url, QStringLiteral("http://127.0.0.1:9/ "));
    QVERIFY(sendButton()->isEnabled());
    // Spaces are ignored for enabling the button but not removed from the draft: the two typed
    // first and the one typed last are all still there.
    QCOMPARE(view.state().draft().url, std::string("  http://127.0.0.1:9/ "));

    QTest::mouseClick(sendButton(), Qt::LeftButton);
    QCOMPARE(m_sender.requests.size(), std::size_t(1));
    // Checked right after the click without running the event loop, so the button has to be held
    // synchronously. Otherwise a quick second click could send twice.
    QVERIFY(!sendButton()->isEnabled());
    QCOMPARE(sendButton()->text(), QStringLiteral("Sending\u2026"));
    QVERIFY(progress->isVisible());
    QCOMPARE(text(view, QStringLiteral("composerResponseState")),
             QStringLiteral("Waiting for the server\u2026"));
    // The request stays editable while it is on its way.
    QVERIFY(url->isEnabled());

    ComposedResponse answer;
    // A status alone is enough of an answer to end the sending state; headers and body stay at
    // their defaults.
    answer.status = 204;
    m_sender.complete(0, answer);
    QVERIFY(sendButton()->isEnabled());
    QCOMPARE(sendButton()->text(), QStringLiteral("Send"));
    QVERIFY(!progress->isVisible());
    QCOMPARE(text(view, QStringLiteral("composerStatus")), QStringLiteral("204"));
}

// Checks Ctrl+Return from the multi-line body and from the single-line URL field. The exact
// request counts show that one key press is not handled twice, once by the focused field and once
// by the view.
void RequestComposerViewTest::controlReturnSendsOnceWhereverTheFocusIs() {
    m_model->setComposing(composedRequest("POST", "http://127.0.0.1:9/", {}, "{}"));
    RequestComposerView& view = makeView();
    view.show();
    // Keyboard focus needs an active window, so the test waits for activation before it sends any
    // keys.
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // Typed into the body, the shortcut sends instead of breaking the line.
    auto* body = view.findChild<CodeEditor*>(QStringLiteral("composerBody"));
    body->setFocus();
    // Ctrl+End moves the cursor behind the existing "{}", so typing "[1]" gives "{}[1]" and not
    // text in front of it.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(body, QStringLiteral("[1]"));
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_sender.requests.size(), std::size_t(1));
    QCOMPARE(m_sender.requests.back().body, std::string("{}[1]"));
    // The editor text has gained no line break, so the shortcut was not also taken as an ordinary
    // Return.
    QCOMPARE(body->text(), QStringLiteral("{}[1]"));
    // While the send is under way the shortcut does nothing.
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_sender.requests.size(), std::size_t(1));
    // A default response ends the first send. Without it the shortcut would still be held and the
    // press in the URL field would do nothing.
    m_sender.complete(0, ComposedResponse{});

    auto* url = view.findChild<QLineEdit*>(QStringLiteral("composerUrl"));
    url->setFocus();
    QTest::keyClick(url, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_sender.requests.size(), std::size_t(2));
    m_sender.complete(1, ComposedResponse{});
}

// Formatting takes two presses here. The curly quotes keep the text from being valid JSON, so the
// first press only straightens them and the second lays the document out.
void RequestComposerViewTest::formatJsonRewritesTheBodyInTheEditor() {
    m_model->setComposing(
        composedRequest("POST", "https://a.test/", {}, "{\u201Cb\u201D: 1,\n \u201Ca\u201D: 2}"));
    RequestComposerView& view = makeView();
    auto* body = view.findChild<CodeEditor*>(QStringLiteral("composerBody"));
    auto* format = view.findChild<QPushButton*>(QStringLiteral("composerFormatJson"));
    view.show();

    QTest::mouseClick(format, Qt::LeftButton);
    // Only the quotes have changed: the line break and the order of "b" before "a" are still as
    // typed.
    QCOMPARE(body->text(), QStringLiteral("{\"b\": 1,\n \"a\": 2}"));
    QTest::mouseClick(format, Qt::LeftButton);
    // Now that the text parses, the keys are sorted and indented by two spaces.
    QCOMPARE(body->text(), QStringLiteral("{\n  \"a\": 2,\n  \"b\": 1\n}"));
    // The rewrite must reach the draft too, since the draft is what gets sent.
    QCOMPARE(qt(view.state().draft().body), body->text());
}

// Starts with OPTIONS, which appears as the last entry of the picker, and checks that it can be
// picked again after other methods were chosen.
void RequestComposerViewTest::theMethodPickerKeepsAMethodOutsideItsList() {
    m_model->setComposing(composedRequest("OPTIONS", "https://a.test/"));
    RequestComposerView& view = makeView();
    auto* method = view.findChild<QComboBox*>(QStringLiteral("composerMethod"));
    auto* note = view.findChild<QLabel*>(QStringLiteral("composerBodyNote"));
    view.show();

    QStringList items;
    for (int i = 0; i < method->count(); ++i) {
        items << method->itemText(i);
    }
    QCOMPARE(items, (QStringList{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                 QStringLiteral("PATCH"), QStringLiteral("DELETE"), QStringLiteral("HEAD"),
                                 QStringLiteral("OPTIONS")}));
    QCOMPARE(method->currentText(), QStringLiteral("OPTIONS"));
    QVERIFY(!note->isVisible());

    // Each method is paired with the note it should show, an empty string meaning none. The note
    // starts hidden and the order makes it change at every step: shown for HEAD, hidden for POST,
    // shown for GET, hidden for OPTIONS.
    const std::vector<std::pair<QString, QString>> picks = {
        {QStringLiteral("HEAD"), QStringLiteral("Not sent with HEAD.")},
        {QStringLiteral("POST"), QString()},
        {QStringLiteral("GET"), QStringLiteral("Not sent with GET.")},
        {QStringLiteral("OPTIONS"), QString()},
    };
    for (const auto& [pick, shown] : picks) {
        method->setCurrentIndex(method->findText(pick));
        // QComboBox emits activated() only for a choice made by the user, not for
        // setCurrentIndex(). The signal is therefore emitted by hand to act as a pick.
        Q_EMIT method->activated(method->currentIndex());
        QCOMPARE(qt(view.state().draft().method), pick);
        QCOMPARE(note->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(note->text(), shown);
        }
    }
    view.state().send();
    QCOMPARE(m_sender.requests.back().method, std::string("OPTIONS"));
}

// Edits header lines through the widgets and then checks what is really sent, so both the row
// handling and its way back into the draft are covered.
void RequestComposerViewTest::headerRowsAreEditedAddedAndRemoved() {
    m_model->setComposing(composedRequest("GET", "https://a.test/", {{"b", "2"}, {"A", "1"}}));
    RequestComposerView& view = makeView();
    auto* headers = view.findChild<HeaderRowsEditor*>(QStringLiteral("composerHeaders"));
    view.show();

    // Reads the fields afresh on each call, because adding, removing or replacing lines changes
    // which fields exist.
    const auto names = [headers] {
        QStringList found;
        for (int line = 0; line < headers->lineCount(); ++line) {
            found << headers->keyField(line)->text();
        }
        return found;
    };
    // The request was given "b" before "A", but the lines come in byte order, where capitals
    // precede small letters.
    QCOMPARE(names(), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    QCOMPARE(headers->keyField(0)->placeholderText(), QStringLiteral("Name"));
    QCOMPARE(headers->valueField(0)->placeholderText(), QStringLiteral("Value"));

    QTest::mouseClick(headers->addButton(), Qt::LeftButton);
    QCOMPARE(names(), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QString()}));
    QTest::keyClicks(headers->keyField(2), QStringLiteral("X-Trace"));
    QTest::keyClicks(headers->valueField(2), QStringLiteral("on"));
    // Every name field has the same fixed width, also on a line added later.
    for (int line = 0; line < headers->lineCount(); ++line) {
        QCOMPARE(headers->keyField(line)->width(), 160);
    }

    QTest::mouseClick(headers->removeButton(0), Qt::LeftButton);
    QCOMPARE(names(), (QStringList{QStringLiteral("b"), QStringLiteral("X-Trace")}));

    view.state().send();
    QCOMPARE(m_sender.requests.back().headers,
             (std::map<std::string, std::string>{{"b", "2"}, {"X-Trace", "on"}}));

    // Another request replaces the lines.
    m_model->setComposing(composedRequest("GET", "https://b.test/", {{"Z", "26"}}));
    QCOMPARE(names(), QStringList{QStringLiteral("Z")});
    QCOMPARE(headers->keyField(0)->width(), 160);
}

// Runs all cases through one view. Each answer must therefore also clear what the previous one
// left: the failure removes the header rows, and the empty answer removes the error.
void RequestComposerViewTest::theResponseSideShowsStatusErrorAndHeaders() {
    m_model->setComposing(composedRequest("GET", "https://a.test/"));
    RequestComposerView& view = makeView();
    view.show();

    const struct {
        const char* name;
        // Filled by position, so the order of the struct's members matters: status, milliseconds
        // and byte count come first, then headers and body, with the error last.
        ComposedResponse response;
        // A status or size of 0 shows as a dash, while a time of 0 still reads "0 ms". 1536 bytes
        // give 1536 / 1024 = "1.5 KB".
        QStringList status; // status, time, size
        QString error;
        // Names that differ only in case are separate headers and come in byte order, hence "B",
        // "a", "b".
        QStringList headerNames;
    } cases[] = {
        {"an answer with headers",
         {200,
          0,
          1536,
          {{"b", "1"}, {"B", "2"}, {"a", "3"}},
          std::string(1536, 'x'),
          std::nullopt,
          false,
          std::nullopt},
         {QStringLiteral("200"), QStringLiteral("0 ms"), QStringLiteral("1.5 KB")},
         QString(),
         {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}},
        {"a failure",
         {0, 0, 0, {}, {}, std::nullopt, false, "That isn't a valid URL."},
         {QStringLiteral("\u2014"), QStringLiteral("0 ms"), QStringLiteral("\u2014")},
         QStringLiteral("That isn't a valid URL."),
         {}},
        {"an empty answer",
         {404, 12, 0, {}, {}, std::string("empty"), false, std::nullopt},
         {QStringLiteral("404"), QStringLiteral("12 ms"), QStringLiteral("\u2014")},
         QString(),
         {}},
    };
    for (const auto& each : cases) {
        view.state().send();
        m_sender.complete(m_sender.requests.size() - 1, each.response);
        QCOMPARE(QStringList({text(view, QStringLiteral("composerStatus")),
                              text(view, QStringLiteral("composerTime")),
                              text(view, QStringLiteral("composerSize"))}),
                 each.status);
        // An empty list means that no visible error label exists, which is stricter than a label
        // with empty text.
        QCOMPARE(texts(view, QStringLiteral("composerError")),
                 each.error.isEmpty() ? QStringList() : QStringList{each.error});
        QCOMPARE(texts(view, QStringLiteral("composerResponseHeaderName")), each.headerNames);
        QCOMPARE(
            texts(view, QStringLiteral("composerResponseSectionTitle")).contains(QStringLiteral("Headers")),
            !each.headerNames.isEmpty());
    }
}

// Checks the limits of the colour ranges: 200 to 299 is green, 300 to 399 orange, 400 and up bad,
// and anything below 200 muted, including 0 and -1. An error outranks the status, so 200 with an
// error is bad.
void RequestComposerViewTest::statusColours() {
    const auto response = [](std::int64_t status, std::optional<std::string> error = std::nullopt) {
        ComposedResponse made;
        made.status = status;
        made.error = std::move(error);
        return made;
    };
    const QColor green = RequestComposerView::statusColor(response(200));
    const QColor orange = RequestComposerView::statusColor(response(300));
    // Green and orange are taken from the function under test, so they are first shown to differ
    // from each other and from the theme's bad colour. Without this the table could pass with a
    // single colour for everything.
    QVERIFY(green != orange && green != Theme::bad() && orange != Theme::bad() && green != Theme::muted());
    const std::vector<std::pair<ComposedResponse, QColor>> table = {
        {response(0), Theme::muted()},
        {response(0, "failed"), Theme::bad()},
        {response(199), Theme::muted()},
        {response(-1), Theme::muted()},
        {response(299), green},
        {response(399), orange},
        {response(400), Theme::bad()},
        {response(503), Theme::bad()},
        {response(200, "x"), Theme::bad()},
    };
    for (const auto& [each, colour] : table) {
        QCOMPARE(RequestComposerView::statusColor(each), colour);
    }
}

void RequestComposerViewTest::fontsFollowTheTextSize() {
    ComposedResponse answer;
    answer.status = 200;
    answer.headers = {{"A", "1"}};
    // The answer needs a status and a header, because the response labels measured below are
    // looked up in the answered view.
    RequestComposerView& view = answeredView(answer);

    const auto points = [&view](const char* name) {
        const auto* widget = view.findChild<QWidget*>(QString::fromLatin1(name));
        // A missing widget gives -1, which matches no expected size, so the comparison fails
        // instead of a null pointer being followed.
        return widget != nullptr ? Theme::points(widget->font()) : -1.0;
    };
    const std::vector<std::pair<const char*, double>> bases = {
        {"composerUrl", 11},    {"composerBodyNote", 10.5},          {"composerFootnote", 10.5},
        {"composerStatus", 14}, {"composerResponseHeaderName", 9.5}, {"composerResponseHeaderValue", 11},
    };
    // The first pass measures at 100 % and then climbs to the largest step, which doubles every
    // size: 10.5 points become 21. After the second pass the climb has nothing left to do.
    for (const double factor : {1.0, 2.0}) {
        for (const auto& [name, base] : bases) {
            QCOMPARE(points(name), base * factor);
        }
        while (m_scale->index() < TextScale::kLastIndex) {
            m_scale->bigger();
        }
    }
}

// The body travels through the model: the button stores title and text in viewingBody() and asks
// the opener for the body window. Both halves are checked, since either alone would leave the
// window closed or empty.
void RequestComposerViewTest::theViewersEditorButtonHandsTheBodyToTheBodyWindow() {
    ComposedResponse answer;
    answer.status = 200;
    answer.body = R"([1,2])";
    RequestComposerView& view = answeredView(answer);

    auto* url = view.findChild<QLineEdit*>(QStringLiteral("composerUrl"));
    // Moves the cursor to the end without selecting, so the typed text is appended and does not
    // replace the URL.
    url->end(false);
    QTest::keyClicks(url, QStringLiteral("?page=2"));
    auto* body = view.findChild<JSONBodyView*>(QStringLiteral("composerResponseBody"));
    QTest::mouseClick(body->editorButton(), Qt::LeftButton);

    QVERIFY(m_model->viewingBody().has_value());
    // The URL was edited after the answer had come, and the title uses the edited one, so it
    // reflects the draft at the moment of the click.
    QCOMPARE(m_model->viewingBody()->title, std::string("Response · GET https://a.test/?page=2"));
    QCOMPARE(m_model->viewingBody()->text, answer.body);
    QCOMPARE(m_opener.opened, std::vector<WindowId>{WindowId::bodyEditor});
    QCOMPARE(m_opener.activations, 0);
}

// Covers the whole path with a real send: captured entry, composer window, HTTP request, response
// display. m_sender plays no part, as the window comes from WindowScenes.
void RequestComposerViewTest::editAndSendOfACapturedRequestReallySendsIt() {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        return LoopbackHttpServer::Reply::http(
            201, {{"Content-Type", "application/json"}, {"X-Served-By", "loopback"}},
            R"({"id":7,"name":"Ada"})");
    });
    // Declared before `scenes` because locals are destroyed in reverse order: the windows go
    // first, while the dispatcher and the pasteboard they were given still exist.
    QtDispatcher dispatcher;
    FakePasteboard pasteboard;
    WindowScenes scenes(WindowScenes::Services{*m_model, *m_scale, pasteboard, dispatcher});
    TrafficRowActions actions(*m_model, scenes, pasteboard, [](PanelState::GroupPrompt, std::string) {});
    TrafficEntry captured;
    captured.id = "trace-1";
    captured.method = "POST";
    captured.url = server.url("/users");
    captured.requestHeaders = {{"Content-Type", "application/json"}, {"X-Trace", "1"}};
    captured.requestBody = R"({"name":"Ada"})";

    // "Edit & Send" on a captured request opens the composer with it.
    actions.editAndSend(captured);
    auto* view = qobject_cast<RequestComposerView*>(scenes.window(WindowId::composer));
    QVERIFY(view != nullptr);
    QCOMPARE(view->state().draft().url, captured.url);
    QCOMPARE(view->state().headerRows().size(), std::size_t(2));
    auto* send = view->findChild<QPushButton*>(QStringLiteral("composerSend"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The reply arrives over a real socket, so the check is repeated while the event loop runs,
    // for up to 30 seconds, and goes on as soon as a response is there.
    QTRY_VERIFY_WITH_TIMEOUT(view->state().response().has_value(), 30000);

    QCOMPARE(text(*view, QStringLiteral("composerStatus")), QStringLiteral("201"));
    QCOMPARE(texts(*view, QStringLiteral("composerError")), QStringList());
    const QStringList names = texts(*view, QStringLiteral("composerResponseHeaderName"));
    // Tests for the two names rather than the exact list, so further headers in the reply do no
    // harm.
    QVERIFY2(names.contains(QStringLiteral("Content-Type")) && names.contains(QStringLiteral("X-Served-By")),
             qPrintable(names.join(QLatin1Char(','))));
    QVERIFY(texts(*view, QStringLiteral("composerResponseHeaderValue")).contains(QStringLiteral("loopback")));
    auto* body = view->findChild<JSONBodyView*>(QStringLiteral("composerResponseBody"));
    QVERIFY(body != nullptr);
    QVERIFY(body->state().document().has_value());
    QCOMPARE(body->state().text(), std::u16string(uR"({"id":7,"name":"Ada"})"));
    QVERIFY(body->editorButton()->isVisibleTo(body));

    const std::vector<ReceivedRequest> received = server.requests();
    // Exactly one request reached the server, so the click did not send twice.
    QCOMPARE(received.size(), std::size_t(1));
    QCOMPARE(received.front().method, std::string("POST"));
    QCOMPARE(received.front().target, std::string("/users"));
    QCOMPARE(received.front().header("X-Trace"), std::optional<std::string>("1"));
    QCOMPARE(received.front().body, std::string(R"({"name":"Ada"})"));
}

// Separates three ways to the composer window: opening it while open keeps the edits, a new
// request in the model replaces them, and opening it after a close builds a new window from the
// model.
void RequestComposerViewTest::theComposerWindowTakesTheModelsRequestAndStartsAfreshWhenReopened() {
    ManualDispatcher dispatcher;
    FakePasteboard pasteboard;
    WindowScenes scenes(WindowScenes::Services{*m_model, *m_scale, pasteboard, dispatcher});
    const ComposedRequest captured = composedRequest("PUT", "https://a.test/item", {{"Accept", "*/*"}});
    m_model->setComposing(captured);
    scenes.open(WindowId::composer);

    auto* window = qobject_cast<RequestComposerView*>(scenes.window(WindowId::composer));
    QVERIFY(window != nullptr);
    QCOMPARE(window->minimumSize(), QSize(760, 520));
    QCOMPARE(window->state().draft(), captured);

    window->state().setUrl("https://edited.test/");
    // The window is already open, so the same object must come back with its edited URL. Loading
    // the model's request again here would lose the user's edits.
    scenes.open(WindowId::composer);
    QCOMPARE(scenes.window(WindowId::composer), window);
    QCOMPARE(window->state().draft().url, std::string("https://edited.test/"));

    // Edit & Send of another request while the window is open replaces what it shows.
    const ComposedRequest next = composedRequest("GET", "https://b.test/");
    m_model->setComposing(next);
    QCOMPARE(window->state().draft(), next);

    // A QPointer turns null when its object is destroyed, so it can tell a deleted window from one
    // that is merely hidden.
    const QPointer<QWidget> closed = window;
    window->close();
    // Closing only schedules the deletion, and processEvents() does not carry out deferred
    // deletes. They are therefore sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    scenes.open(WindowId::composer);
    auto* reopened = qobject_cast<RequestComposerView*>(scenes.window(WindowId::composer));
    QVERIFY(reopened != nullptr);
    QCOMPARE(reopened->state().draft(), next);
}

// Saves four stages of a send for each of two palettes and two text sizes, 16 pictures in all,
// with names such as "composer-sending-dark-largest".
void RequestComposerViewTest::screenshots() {
    FakeUserDefaults largestDefaults;
    // Uses a store of its own, so climbing to the largest step leaves m_scale at its default for
    // the other half of the pictures.
    TextScale largest(largestDefaults);
    while (largest.index() < TextScale::kLastIndex) {
        largest.bigger();
    }
    ComposedResponse json;
    json.status = 200;
    json.ms = 143;
    json.body = "{\n  \"id\": 7,\n  \"name\": \"Ada Lovelace\",\n  \"roles\": [\"admin\", \"editor\"],\n  "
                "\"active\": true\n}";
    // Derived from the body, so the size shown in the picture agrees with the text beside it.
    json.bytes = std::int64_t(json.body.size());
    json.headers = {{"Content-Type", "application/json; charset=utf-8"},
                    {"Date", "Sat, 19 Dec 2026 05:20:00 GMT"},
                    {"Set-Cookie", "session=abc123; Path=/; HttpOnly"}};
    ComposedResponse failure;
    failure.ms = 3;
    failure.error = "Could not connect to the server.";

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        for (TextScale* scale : {m_scale.get(), &largest}) {
            const QString suffix = QStringLiteral("%1-%2").arg(
                dark ? QStringLiteral("dark") : QStringLiteral("light"),
                scale == m_scale.get() ? QStringLiteral("default") : QStringLiteral("largest"));
            m_model->setComposing(
                composedRequest("POST", "https://api.example.com/v1/users?invite=1",
                                {{"Authorization", "Bearer eyJhbGciOi\u2026"},
                                 {"Content-Type", "application/json"},
                                 {"Cookie", "session=abc123"}},
                                "{\n  \"name\": \"Ada Lovelace\",\n  \"roles\": [\"admin\"]\n}"));
            RequestComposerView& view = makeView(scale);
            view.show();
            QVERIFY(saveScreenshot(picture(view), QStringLiteral("composer-before-sending-") + suffix));

            view.state().send();
            // Taken before complete() is called, as the sending state lasts only while the request
            // is pending.
            QVERIFY(saveScreenshot(picture(view), QStringLiteral("composer-sending-") + suffix));
            m_sender.complete(m_sender.requests.size() - 1, json);
            QVERIFY(saveScreenshot(picture(view), QStringLiteral("composer-json-answer-") + suffix));

            view.state().send();
            m_sender.complete(m_sender.requests.size() - 1, failure);
            QVERIFY(saveScreenshot(picture(view), QStringLiteral("composer-error-") + suffix));
            // `largest` is a local and is gone before cleanup() runs, so the view built on it must
            // be destroyed here.
            m_view.reset();
        }
    }
}

} // namespace quorvelin

// Creates the QApplication and runs the test class. The moc include below is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(quorvelin::RequestComposerViewTest)
#include "RequestComposerViewTest.moc"
