/*
 * Runs one long journey through the application started by its delegate, with an in-app client at
 * one end and real widgets at the other. The client's resolve and report calls create a traffic
 * row; clicks then lead from that row to the detail pane, the body window and the rule editor. The
 * same resolve call is made before and after, so the change of its answer comes from the rule
 * saved in between. Each step needs the window or row produced by the one before.
 */
#include "App/AppDelegate.h"
#include "App/WindowScenes.h"
#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "Support/Base64.h"
#include "UI/Body/BodyEditorView.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Detail/TrafficDetailView.h"
#include "UI/MainPanel/PanelView.h"
#include "UI/MainPanel/TrafficList.h"
#include "UI/MainPanel/TrafficPane.h"
#include "UI/RuleEditor/RuleEditorView.h"
#include "support/InAppClient.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/gui/DelegateHarness.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quorvelin {

using namespace testing;

// The application as the delegate wires it, in real windows: a captured response body is opened in
// the body window from the detail pane's Editor button, edited, turned into a rule with "Use as
// stub…", saved in the rule editor, and the in-app library's next /resolve gets exactly that body.
class BodyWindowJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCapturedResponseBodyBecomesTheStubsBody();
};

// After each exchange with the client h.runLoggedChanges() is run by hand, so that the changes it
// logged are worked off at a known point. Steps that complete through the event loop are awaited
// with the QTRY macros instead of being checked at once.
void BodyWindowJourneyTest::aCapturedResponseBodyBecomesTheStubsBody() {
    DelegateHarness h;
    AppDelegate& delegate = *h.delegate;
    delegate.didFinishLaunching();
    QVERIFY(delegate.panel() && delegate.service());

    // The client is given the harness's port only after launching, when the service has been
    // checked to exist.
    const InAppClient client(h.seams.port);
    const ResolveCall call{"GET", "https://api.example.com/v1/users/42/profile", std::nullopt, std::nullopt,
                           "Shop"};
    const auto first = client.resolve(call).object();
    QCOMPARE(QString::fromStdString(first.value("action", "")), QStringLiteral("passthrough"));
    h.runLoggedChanges();
    ReportCall report;
    // The trace ID from the resolve answer ties the report to that call, so the two together make
    // one row in the list and not two.
    report.traceId = first.value("traceId", "");
    report.status = 200;
    report.ms = 84;
    report.bytes = 38;
    report.responseHeaders = std::map<std::string, std::string>{{"Content-Type", "application/json"}};
    report.responseBody = R"({"id":42,"name":"Ada","plan":"free"})";
    QVERIFY(client.report(report).body.has_value());
    h.runLoggedChanges();

    auto* panel = delegate.panel()->panel()->findChild<PanelView*>();
    QVERIFY(panel);
    QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()->panel()));
    TrafficTableView* table = panel->trafficList()->table();
    QTRY_COMPARE(table->model()->rowCount(), 1);
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the click goes there.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 0)).center());

    TrafficDetailView* detail = panel->findChild<TrafficPane*>()->detail();
    QVERIFY(detail != nullptr);
    // The viewer may not exist until the selection has been handled, so the null check comes first
    // in the awaited condition.
    QTRY_VERIFY(detail->responseViewer() != nullptr && detail->responseViewer()->isVisible());
    QTRY_VERIFY(detail->responseViewer()->editorButton()->isVisible());
    detail->responseViewer()->editorButton()->click();

    // The cast gives null both for no window and for a window of another type, so the next check
    // covers the two cases.
    auto* body = qobject_cast<BodyEditorView*>(delegate.windows().window(WindowId::bodyEditor));
    QVERIFY(body != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(body));
    QCOMPARE(body->windowTitle(), QString::fromUtf8("Response \u00B7 GET 42/profile"));
    QCOMPARE(body->editor()->text(),
             QStringLiteral("{\n  \"id\": 42,\n  \"name\": \"Ada\",\n  \"plan\": \"free\"\n}\n"));
    body->activateWindow();
    body->editor()->setFocus();
    // With everything selected, the first typed character replaces the old body.
    body->editor()->selectAll();
    QTest::keyClicks(body->editor(), QStringLiteral("{\"id\": 42, \"plan\": \"pro\"}"));
    QCoreApplication::processEvents();
    QVERIFY(saveScreenshot(body->grab().toImage(), QStringLiteral("body-window-journey-x11")));
    QCOMPARE(body->actionButton()->text(), QString::fromUtf8("Use as stub\u2026"));
    body->actionButton()->click();

    auto* editor = qobject_cast<RuleEditorView*>(delegate.windows().window(WindowId::ruleEditor));
    QVERIFY(editor != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QCOMPARE(editor->bodyEditor()->text(), QStringLiteral("{\"id\": 42, \"plan\": \"pro\"}"));
    // "Use as stub…" only fills the rule editor; no rule exists until it is saved there.
    QVERIFY(delegate.model().rules().empty());
    editor->activateWindow();
    // The save keys need the window to be active. A successful save closes the window, which is
    // awaited by its lookup turning null.
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(editor->bodyEditor(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!delegate.windows().window(WindowId::ruleEditor));

    const auto stub = client.resolve(call).object();
    QCOMPARE(QString::fromStdString(stub.value("action", "")), QStringLiteral("stub"));
    // The body travels as Base64. If decoding fails, "?" takes its place and the comparison fails.
    // The typed one-line spacing must survive, so a reformatted body would fail too.
    QCOMPARE(QString::fromStdString(base64::decode(stub.value("body", "")).value_or("?")),
             QStringLiteral("{\"id\": 42, \"plan\": \"pro\"}"));
    h.runLoggedChanges();
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::BodyWindowJourneyTest)
#include "BodyWindowJourneyTest.moc"
