/*
 * Drives BodyEditorView through its own buttons, fields and key presses and checks what it shows
 * and what it hands on. Before each test init() rebuilds the model and the text scale; a test then
 * puts a BodyDocument into the model and calls makeView(), or changes the document afterwards to
 * exercise reloading. Results are read from the view's labels and editor, from the model's editing
 * rule, from the fake pasteboard and from the fake opener's list of windows. The view is built on
 * the model and those fakes, so it has to go before them.
 */
#include "UI/Body/BodyEditorView.h"

#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/FindField.h"
#include "UI/Common/Theme.h"
#include "support/ManualScheduler.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace quorvelin {

using namespace testing;

namespace {

// Stands for the traffic a body was taken from. document() attaches it to request and response
// bodies, and with it the view shows a URL line and an action button.
TrafficEntry capturedEntry() {
    TrafficEntry entry;
    entry.id = "e1";
    entry.method = "GET";
    entry.url = "https://api.example.com/v1/users/42/profile?fields=name,email&expand=teams";
    entry.requestHeaders = {{"Accept", "application/json"}};
    entry.status = 200;
    return entry;
}

// Only the rule side gets its own title and no entry; the other sides share one title and one
// entry. A test that ties a rule body to a rule sets ruleID itself.
BodyDocument document(BodyDocument::Side side, std::string text) {
    BodyDocument made;
    made.side = side;
    made.text = std::move(text);
    made.title =
        side == BodyDocument::Side::rule ? "Rule \u00B7 Login stub" : "Response \u00B7 GET 42/profile";
    if (side != BodyDocument::Side::rule) {
        made.entry = capturedEntry();
    }
    return made;
}

// Compact JSON on one line, so the pictures show the view's own line breaks and indentation.
constexpr const char* kProfile =
    R"({"id":42,"name":"Ada Lovelace","email":"ada@example.com","teams":[{"id":7,"name":"Engines"}],"active":true})";

// Lets pending layout requests run, so that a grab shows the geometry of the texts just set.
QWidget& settled(QWidget& widget) {
    // A layout pass can ask for another one (a label grew); a few rounds settle every nesting level.
    for (int round = 0; round < 4; ++round) {
        // Layout requests go first, so that processEvents() can then handle the resizes and
        // repaints they cause.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    return widget;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init() and cleanup(), which it calls before
// and after every one of them.
class BodyEditorViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void withoutADocumentTheWindowShowsTheHint();
    void showsTheDocumentItsSideAndItsSize();
    void aDocumentChangedWhileShownIsLoadedAndEditsOfTheSameOneStay();
    void formatProblemShowsInTheFooterUntilTheTextChanges();
    void copyAndTheSideActions();
    void controlReturnAppliesARuleBodyFromInsideTheEditor();
    void screenshots();

private:
    BodyEditorView& makeView();

    // Members are destroyed in reverse order, so the view, declared last, goes before the model,
    // the scale and the fakes it was built on.
    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<FakeUserDefaults> m_defaults;
    std::unique_ptr<TextScale> m_scale;
    FakeWindowOpener m_windows;
    FakePasteboard m_pasteboard;
    std::unique_ptr<BodyEditorView> m_view;
};

// The scheduler comes before the model and the defaults before the scale, because each later
// object is constructed from the earlier one. The two fakes held by value outlive a single test,
// so their records are emptied here; otherwise one test would see the windows and copied text of
// the one before.
void BodyEditorViewTest::init() {
    m_scheduler = std::make_unique<ManualScheduler>();
    m_model = std::make_unique<AppModel>(std::nullopt, *m_scheduler);
    m_defaults = std::make_unique<FakeUserDefaults>();
    m_scale = std::make_unique<TextScale>(*m_defaults);
    m_windows.opened.clear();
    m_pasteboard = FakePasteboard();
}

// The order matters: the view was built on the model and must not outlive it.
void BodyEditorViewTest::cleanup() {
    m_view.reset();
    m_model.reset();
}

// Builds and shows the view on whatever the model holds at that moment. Setting a document before
// the call tests the first load, setting one after it tests the reaction to a change.
BodyEditorView& BodyEditorViewTest::makeView() {
    m_view = std::make_unique<BodyEditorView>(
        BodyEditorView::Services{*m_model, m_windows, m_pasteboard, *m_scale});
    m_view->resize(900, 640);
    m_view->show();
    return *m_view;
}

// The model starts with no viewed body, so the hint replaces the editor and the window keeps its
// general title.
void BodyEditorViewTest::withoutADocumentTheWindowShowsTheHint() {
    BodyEditorView& view = makeView();
    QVERIFY(view.hintLabel()->isVisible());
    QCOMPARE(view.hintLabel()->text(),
             QString::fromUtf8(
                 "Open a body from the detail pane \u2014 the Editor button beside Expand and Collapse."));
    QCOMPARE(view.windowTitle(), QStringLiteral("Body"));
    QVERIFY(!view.editor()->isVisible());
    QCOMPARE(view.minimumSize(), QSize(560, 360));
}

void BodyEditorViewTest::showsTheDocumentItsSideAndItsSize() {
    m_model->setViewingBody(document(BodyDocument::Side::response, R"({"a":1})"));
    BodyEditorView& view = makeView();
    QVERIFY(!view.hintLabel()->isVisible());
    // Valid JSON is laid out on loading: the 7 bytes given become four lines with a closing line
    // end.
    QCOMPARE(view.editor()->text(), QStringLiteral("{\n  \"a\": 1\n}\n"));
    QCOMPARE(view.windowTitle(), QString::fromUtf8("Response \u00B7 GET 42/profile"));
    QCOMPARE(view.sideLabel()->text(), QStringLiteral("RESPONSE BODY"));
    // The size is that of the text shown, not of the text given: 2 bytes for the brace line, 9 for
    // the indented line, 2 for the last, 13 in all.
    QCOMPARE(view.sizeLabel()->text(), QStringLiteral("13 B"));
    QCOMPARE(view.urlLabel()->textFormat(), Qt::PlainText);
    QVERIFY(view.urlLabel()->isVisible());
    QCOMPARE(view.actionButton()->text(), QString::fromUtf8("Use as stub\u2026"));
    QVERIFY(!view.problemLabel()->isVisible());

    // A composed request's answer has no entry: no URL and no action.
    BodyDocument answer = document(BodyDocument::Side::response, "pong");
    answer.entry.reset();
    m_model->setViewingBody(answer);
    QVERIFY(!view.urlLabel()->isVisible());
    QVERIFY(!view.actionButton()->isVisible());
    // Text that is not JSON is shown as it came, with no line end added.
    QCOMPARE(view.editor()->text(), QStringLiteral("pong"));

    // Taking the document away while the window is open must bring back the same state as opening
    // it without one.
    m_model->setViewingBody(std::nullopt);
    QVERIFY(view.hintLabel()->isVisible());
    QCOMPARE(view.windowTitle(), QStringLiteral("Body"));
}

// Tells apart two calls of setViewingBody(): one with an equal document, which must keep the
// user's edits, and one with a different document, which must replace the text and empty the find
// field.
void BodyEditorViewTest::aDocumentChangedWhileShownIsLoadedAndEditsOfTheSameOneStay() {
    const BodyDocument shown = document(BodyDocument::Side::request, "ping");
    m_model->setViewingBody(shown);
    BodyEditorView& view = makeView();
    view.editor()->setFocus();
    view.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.editor(), QStringLiteral("!!"));
    QCOMPARE(view.state().text(), std::string("ping!!"));
    // The size follows typing: "ping" plus two characters gives 6.
    QCOMPARE(view.sizeLabel()->text(), QStringLiteral("6 B"));
    QTest::keyClicks(view.findField()->lineEdit(), QStringLiteral("ng"));
    QCOMPARE(view.editor()->find(), QStringLiteral("ng"));

    // The model is given the unedited "ping" again. Loading it anew would throw away the two typed
    // characters.
    m_model->setViewingBody(shown);
    QCOMPARE(view.editor()->text(), QStringLiteral("ping!!"));
    m_model->setViewingBody(document(BodyDocument::Side::request, "pong"));
    QCOMPARE(view.editor()->text(), QStringLiteral("pong"));
    QCOMPARE(view.findField()->text(), QString());
    QCOMPARE(view.actionButton()->text(), QString::fromUtf8("Send with this body\u2026"));
}

void BodyEditorViewTest::formatProblemShowsInTheFooterUntilTheTextChanges() {
    // The object is cut off after the colon, so formatting fails and the footer has something to
    // report.
    m_model->setViewingBody(document(BodyDocument::Side::response, "{\"a\":"));
    BodyEditorView& view = makeView();
    view.formatButton()->click();
    QVERIFY(view.problemLabel()->isVisible());
    QCOMPARE(view.problemLabel()->text(), QString::fromUtf8("Not valid JSON \u2014 left as is."));
    QCOMPARE(view.problemLabel()->palette().color(QPalette::WindowText), Theme::bad());
    view.editor()->moveCursor(QTextCursor::End);
    // Typing completes the text to {"a":1}. The message must vanish with the edit itself, before
    // Format is pressed again, and the second press must then succeed.
    QTest::keyClicks(view.editor(), QStringLiteral("1}"));
    QVERIFY(!view.problemLabel()->isVisible());
    view.formatButton()->click();
    QCOMPARE(view.editor()->text(), QStringLiteral("{\n  \"a\": 1\n}\n"));
}

// The copy goes to the fake pasteboard. The action on a response body both puts a rule with that
// body into the model and asks for the rule editor window, and the test checks the two effects
// separately.
void BodyEditorViewTest::copyAndTheSideActions() {
    m_model->setViewingBody(document(BodyDocument::Side::response, "ok"));
    BodyEditorView& view = makeView();
    view.copyButton()->click();
    QCOMPARE(m_pasteboard.text, std::string("ok"));
    view.actionButton()->click();
    QCOMPARE(m_windows.opened, std::vector<WindowId>{WindowId::ruleEditor});
    QVERIFY(m_model->editingRule().has_value());
    QCOMPARE(m_model->editingRule()->body, std::string("ok"));
}

void BodyEditorViewTest::controlReturnAppliesARuleBodyFromInsideTheEditor() {
    Rule rule;
    rule.name = "Login stub";
    // The rule must already be the one being edited, and the body must carry its ID, so that
    // applying has a rule to write to.
    m_model->setEditingRule(rule);
    BodyDocument ruleBody = document(BodyDocument::Side::rule, "{}");
    ruleBody.ruleID = rule.id;
    m_model->setViewingBody(ruleBody);
    BodyEditorView& view = makeView();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.actionButton()->text(), QStringLiteral("Apply to rule"));
#ifndef Q_OS_MACOS
    QVERIFY(view.actionButton()->toolTip().endsWith(QStringLiteral("(Ctrl+Return)")));
#endif
    // Key commands depend on the active window and the focused widget, so both are set before the
    // key is sent.
    view.activateWindow();
    view.editor()->setFocus();
    QTest::keyClick(view.editor(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(view.editor()->text(), QStringLiteral("{}\n"));
    // Applying writes the editor's whole text, closing line end included, into the editing rule
    // and opens the rule editor once.
    QCOMPARE(m_model->editingRule()->body, std::string("{}\n"));
    QCOMPARE(m_windows.opened, std::vector<WindowId>{WindowId::ruleEditor});

    // On a response body the same keys do nothing.
    m_model->setViewingBody(document(BodyDocument::Side::response, "x"));
    // The count stays at 1 from the first half of the test, so a second opening would show as 2.
    QTest::keyClick(view.editor(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_windows.opened.size(), std::size_t(1));
}

// Saves eight pictures: the hint, the three sides with a find text, and the rule body with a
// format problem in two palettes at two text sizes. The application palette is global, so it is
// kept here and put back at the end.
void BodyEditorViewTest::screenshots() {
    const QPalette original = QGuiApplication::palette();
    BodyEditorView& view = makeView();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(saveScreenshot(settled(view).grab().toImage(), QStringLiteral("body-window-hint")));

    BodyDocument ruleBody = document(BodyDocument::Side::rule, kProfile);
    const std::vector<std::pair<BodyDocument, QString>> documents = {
        {document(BodyDocument::Side::response, kProfile), QStringLiteral("response")},
        {document(BodyDocument::Side::request, R"({"user":"ada","remember":true})"),
         QStringLiteral("request")},
        {ruleBody, QStringLiteral("rule")},
    };
    for (const auto& [shown, name] : documents) {
        m_model->setViewingBody(shown);
        // Each document differs from the one before, so loading it empties the find field and the
        // typed "a" is the whole find text.
        QTest::keyClicks(view.findField()->lineEdit(), QStringLiteral("a"));
        QVERIFY(saveScreenshot(settled(view).grab().toImage(), QStringLiteral("body-window-") + name));
    }
    // The rule body is still loaded from the loop. It is formatted once while valid, then a
    // surplus brace makes the second press fail, which leaves the problem message up for the
    // pictures that follow.
    view.formatButton()->click();
    view.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.editor(), QStringLiteral("}"));
    view.formatButton()->click();
    for (const auto& [palette, look] : {std::pair{lightPalette(), QStringLiteral("light")},
                                        std::pair{darkPalette(), QStringLiteral("dark")}}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        for (const int step : {TextScale::kDefaultIndex, TextScale::kLastIndex}) {
            // The scale moves one step at a time, in either direction: the second palette starts
            // at the largest size left by the first and has to come down to the default.
            while (m_scale->index() < step) {
                m_scale->bigger();
            }
            while (m_scale->index() > step) {
                m_scale->smaller();
            }
            const QString size =
                step == TextScale::kDefaultIndex ? QStringLiteral("default") : QStringLiteral("largest");
            QVERIFY(saveScreenshot(settled(view).grab().toImage(),
                                   QStringLiteral("body-window-rule-problem-%1-%2").arg(look, size)));
        }
    }
    QApplication::setPalette(original);
}

} // namespace quorvelin

// QTEST_MAIN supplies main() with an application object. The moc file is included after it because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(quorvelin::BodyEditorViewTest)
#include "BodyEditorViewTest.moc"
