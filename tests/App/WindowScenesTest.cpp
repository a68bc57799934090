/*
 * Opens each application window through a WindowScenes built on fake and manually driven services,
 * and checks what appears. The cases cover the widget type, title, object name and size per id,
 * one live window per id until it is closed, and a body window filled from the model's document. A
 * test gets its windows only through open() and window(), so a null result from window() means
 * that no window is open for that id.
 */
#include "App/WindowScenes.h"

#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/About/AboutPanel.h"
#include "UI/Body/BodyEditorView.h"
#include "UI/Body/CodeEditor.h"
#include "UI/RuleEditor/RuleEditorView.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace quorvelin {

using namespace testing;

class WindowScenesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachIdOpensItsWindowWithItsTitleAndSize();
    void openingAgainBringsTheSameWindowForwardAndClosingStartsAfresh();
    void theBodyWindowTakesTheModelsDocument();
};

namespace {

// The scenes are declared last because they are built from the members above: those exist before
// them and are destroyed after them.
struct Fixture {
    ManualScheduler scheduler;
    AppModel model{std::nullopt, scheduler};
    FakeUserDefaults defaults;
    TextScale scale{defaults};
    FakePasteboard pasteboard;
    ManualDispatcher dispatcher;
    WindowScenes scenes{{model, scale, pasteboard, dispatcher}};
};

} // namespace

void WindowScenesTest::eachIdOpensItsWindowWithItsTitleAndSize() {
    Fixture f;
    struct Case {
        WindowId id;
        QString title;
        QSize size;
        const char* type;
    };
    const std::vector<Case> cases = {
        {WindowId::ruleEditor, QStringLiteral("Rule"), QSize(1024, 620), "quorvelin::RuleEditorView"},
        {WindowId::composer, QStringLiteral("Request"), QSize(960, 620), "quorvelin::RequestComposerView"},
        {WindowId::bodyEditor, QStringLiteral("Body"), QSize(900, 640), "quorvelin::BodyEditorView"},
        {WindowId::about, QStringLiteral("About"), QSize(300, 300), "quorvelin::AboutPanel"},
    };
    for (const auto& c : cases) {
        // Windows opened by earlier cases stay open, so this also shows that opening one id does
        // not open another.
        QVERIFY(!f.scenes.window(c.id));
        f.scenes.open(c.id);
        QWidget* window = f.scenes.window(c.id);
        QVERIFY(window != nullptr);
        // Compares the class name as text, namespace included, so a view can be checked without
        // its header.
        QCOMPARE(window->metaObject()->className(), c.type);
        QCOMPARE(window->windowTitle(), c.title);
        QCOMPARE(window->objectName(), QString::fromUtf8(windowIdText(c.id).data()));
        QCOMPARE(window->size(), c.size);
        QVERIFY(window->isVisible());
    }
}

void WindowScenesTest::openingAgainBringsTheSameWindowForwardAndClosingStartsAfresh() {
    Fixture f;
    f.scenes.open(WindowId::about);
    QPointer<QWidget> first = f.scenes.window(WindowId::about);
    f.scenes.open(WindowId::bodyEditor);
    f.scenes.open(WindowId::about);
    QCOMPARE(f.scenes.window(WindowId::about), first.data());
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto aboutWindows = std::count_if(windows.begin(), windows.end(), [](QWidget* widget) {
        // Top-level widgets include hidden ones, so only visible windows count.
        return widget->objectName() == QStringLiteral("about") && widget->isVisible();
    });
    QCOMPARE(aboutWindows, 1);

    first->close();
    QVERIFY(!f.scenes.window(WindowId::about));
    f.scenes.open(WindowId::about);
    QVERIFY(f.scenes.window(WindowId::about) != nullptr);
    QVERIFY(f.scenes.window(WindowId::about) != first.data());
    // Runs pending deferred deletions now, as the test does not return to an event loop. The
    // QPointer turns null once the closed window is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
}

void WindowScenesTest::theBodyWindowTakesTheModelsDocument() {
    Fixture f;
    BodyDocument document;
    document.title = "Response \u00B7 GET users/42";
    document.text = R"({"id":42})";
    document.side = BodyDocument::Side::response;
    f.model.setViewingBody(document);
    f.scenes.open(WindowId::bodyEditor);
    auto* body = qobject_cast<BodyEditorView*>(f.scenes.window(WindowId::bodyEditor));
    QVERIFY(body != nullptr);
    QCOMPARE(body->windowTitle(), QString::fromUtf8("Response \u00B7 GET users/42"));
    // The compact {"id":42} from the model is shown indented and with a final newline.
    QCOMPARE(body->editor()->text(), QStringLiteral("{\n  \"id\": 42\n}\n"));

    // Closed and opened again: a fresh window that loads the current document anew.
    body->editor()->setText(QStringLiteral("edited"));
    // Both the editor and the state behind it are changed, so a leftover from either would show in
    // the reopened window.
    body->state().setText("edited");
    body->close();
    f.scenes.open(WindowId::bodyEditor);
    auto* again = qobject_cast<BodyEditorView*>(f.scenes.window(WindowId::bodyEditor));
    QVERIFY(again != nullptr && again != body);
    QCOMPARE(again->editor()->text(), QStringLiteral("{\n  \"id\": 42\n}\n"));
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::WindowScenesTest)
#include "WindowScenesTest.moc"
