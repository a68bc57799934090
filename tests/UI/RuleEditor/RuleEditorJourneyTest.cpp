#include "App/WindowScenes.h"
#include "Model/AppModel.h"
#include "Server/StubService.h"
#include "Settings/TextScale.h"
#include "Support/Base64.h"
#include "UI/Body/CodeEditor.h"
#include "UI/MainPanel/TrafficRowActions.h"
#include "UI/RuleEditor/RuleEditorView.h"
#include "support/InAppClient.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace quorvelin {

using namespace testing;

// A captured request becomes a stub in a real window: the in-app library's request is logged, "Stub this
// request" opens the Rule window on its draft, the user edits the body and saves, and the library's next
// /resolve gets the stub, which is in rules.json too.
class RuleEditorJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCapturedRequestBecomesAStub();
};

void RuleEditorJourneyTest::aCapturedRequestBecomesAStub() {
    TempHome home;
    const std::filesystem::path store = home.path() / "rules.json";
    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    FakeUserDefaults defaults;
    TextScale scale(defaults);
    FakePasteboard pasteboard;
    AppModel model(store, scheduler);
    StubService service(model.engine(), model, dispatcher);
    service.start(0, [](const std::optional<std::string>&) {});
    QVERIFY(service.port() != 0);
    const InAppClient client(service.port());
    const ResolveCall call{"GET", "https://api.example.com/json/stations/topvote?limit=10", std::nullopt,
                           std::nullopt, "Radio"};

    QCOMPARE(QString::fromStdString(client.resolve(call).object().value("action", "")),
             QStringLiteral("passthrough"));
    // The service posts the capture before it replies.
    dispatcher.runAll();
    QCOMPARE(model.traffic().size(), std::size_t(1));

    WindowScenes scenes({model, scale});
    TrafficRowActions actions(model, scenes, pasteboard, [](PanelState::GroupPrompt, std::string) {});
    actions.stubRequest(model.traffic().back());
    auto* view = qobject_cast<RuleEditorView*>(scenes.window(WindowId::ruleEditor));
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    QCOMPARE(view->nameField()->text(), QStringLiteral("stations/topvote"));
    QCOMPARE(view->patternField()->text(), QStringLiteral("\\/json\\/stations\\/topvote"));

    CodeEditor* body = view->bodyEditor();
    body->setFocus();
    body->selectAll();
    QTest::keyClicks(body, QStringLiteral("{\"stations\": [], \"stubbed\": true}"));
    QCoreApplication::processEvents();
    QVERIFY(saveScreenshot(view->grab().toImage(), QStringLiteral("rule-editor-journey-x11")));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!scenes.window(WindowId::ruleEditor));

    // The engine has the rule at once: no hit fold, no reload.
    const StubReply reply = client.resolve(call);
    const auto object = reply.object();
    QCOMPARE(QString::fromStdString(object.value("action", "")), QStringLiteral("stub"));
    QCOMPARE(object.value("status", 0), 200);
    QCOMPARE(QString::fromStdString(base64::decode(object.value("body", "")).value_or("?")),
             QStringLiteral("{\"stations\": [], \"stubbed\": true}"));

    AppModel reloaded(store, scheduler);
    QCOMPARE(reloaded.rules().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(reloaded.rules()[0].body),
             QStringLiteral("{\"stations\": [], \"stubbed\": true}"));
    QCOMPARE(QString::fromStdString(reloaded.rules()[0].method), QStringLiteral("GET"));
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::RuleEditorJourneyTest)
#include "RuleEditorJourneyTest.moc"
