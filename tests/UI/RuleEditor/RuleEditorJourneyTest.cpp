#include "App/AppDelegate.h"
#include "App/WindowScenes.h"
#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "Support/Base64.h"
#include "UI/Body/CodeEditor.h"
#include "UI/MainPanel/PanelView.h"
#include "UI/MainPanel/TrafficList.h"
#include "UI/RuleEditor/RuleEditorView.h"
#include "support/InAppClient.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/gui/DelegateHarness.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace quorvelin {

using namespace testing;

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The application as the delegate wires it, in a real window: the in-app library's request shows in the
// panel's traffic list, a double-click on its row ("Stub this request") opens the Rule window on the
// drafted rule, the user types a body and presses Ctrl+S, and the library's next /resolve gets the stub,
// which is in rules.json too.
class RuleEditorJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCapturedRequestBecomesAStub();
};

void RuleEditorJourneyTest::aCapturedRequestBecomesAStub() {
    DelegateHarness h;
    AppDelegate& delegate = *h.delegate;
    delegate.didFinishLaunching();
    QVERIFY(delegate.panel() && delegate.service());

    const InAppClient client(h.seams.port);
    const ResolveCall call{"GET", "https://api.example.com/json/stations/topvote?limit=10", std::nullopt,
                           std::nullopt, "Radio"};
    QCOMPARE(q(client.resolve(call).object().value("action", "")), QStringLiteral("passthrough"));
    // The service logs the capture once its answer is out.
    QTRY_VERIFY(h.dispatcher.pending() > 0);
    h.dispatcher.runAll();

    auto* panel = delegate.panel()->panel()->findChild<PanelView*>();
    QVERIFY(panel);
    QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()->panel()));
    TrafficTableView* table = panel->trafficList()->table();
    QTRY_COMPARE(table->model()->rowCount(), 1);
    QTRY_VERIFY(table->isVisible());
    const QPoint row = table->visualRect(table->model()->index(0, 0)).center();
    // As the platform sends it: a press and a release, then the double click in place of the second press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row);

    auto* editor = qobject_cast<RuleEditorView*>(delegate.windows().window(WindowId::ruleEditor));
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QCOMPARE(editor->windowTitle(), QStringLiteral("Rule"));
    QCOMPARE(editor->nameField()->text(), QStringLiteral("stations/topvote"));
    QCOMPARE(editor->patternField()->text(), QStringLiteral("\\/json\\/stations\\/topvote"));

    CodeEditor* body = editor->bodyEditor();
    body->setFocus();
    body->selectAll();
    QTest::keyClicks(body, QStringLiteral("{\"stations\": [], \"stubbed\": true}"));
    QCoreApplication::processEvents();
    QVERIFY(saveScreenshot(editor->grab().toImage(), QStringLiteral("rule-editor-journey-x11")));
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!delegate.windows().window(WindowId::ruleEditor));

    // The engine has the rule at once: no hit fold, no reload.
    const auto stub = client.resolve(call).object();
    QCOMPARE(q(stub.value("action", "")), QStringLiteral("stub"));
    QCOMPARE(stub.value("status", 0), 200);
    QCOMPARE(q(base64::decode(stub.value("body", "")).value_or("?")),
             QStringLiteral("{\"stations\": [], \"stubbed\": true}"));

    AppModel reloaded(AppModel::defaultStoreURL(), h.scheduler);
    QCOMPARE(reloaded.rules().size(), std::size_t(1));
    QCOMPARE(q(reloaded.rules()[0].body), QStringLiteral("{\"stations\": [], \"stubbed\": true}"));
    QCOMPARE(q(reloaded.rules()[0].method), QStringLiteral("GET"));
    QVERIFY(reloaded.rules()[0].headers.count("Content-Type"));
    h.dispatcher.runAll();
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::RuleEditorJourneyTest)
#include "RuleEditorJourneyTest.moc"
