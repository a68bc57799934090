/*
 * Drives the application's menu through its QAction objects, with fakes in place of the windows,
 * settings and screens of the platform. Each test attaches the controller to an empty QMenu, then
 * either triggers items and checks the objects behind them, or changes those objects and checks
 * the items. Since the menu is rebuilt on changes, items are looked up again after each step
 * rather than kept.
 */
#include "App/MenuBarController.h"

#include "Docking/PanelPlacement.h"
#include "Settings/TextScale.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace quorvelin {

using namespace testing;

class MenuBarControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachItemActsOnWhatItShows();
    void theMenuFollowsChangesMadeElsewhere();
    void panelItemsDoNothingBeforeThereIsAPanel();

private:
    // Finds an item by its own text or by the title of its submenu.
    QAction* action(QMenu& menu, const QString& text);

    // The fakes are declared before the objects built on them, so they are destroyed after them;
    // the controller comes last and goes first.
    ManualScheduler m_scheduler;
    ManualDispatcher m_dispatcher;
    ManualExecutor m_executor;
    FakeWindowList m_windowList;
    FakeSimulatorTools m_tools;
    FakeUserDefaults m_defaults;
    FakeScreens m_screens;
    FakeWindowOpener m_opener;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<SimulatorWatcher> m_watcher;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<PanelPlacement> m_placement;
    std::unique_ptr<QWidget> m_panel;
    int m_quits = 0;
    std::unique_ptr<MenuBarController> m_controller;
};

void MenuBarControllerTest::init() {
    // Qt Test runs all the slots on one object, so whatever a fake recorded in one test would
    // otherwise still be there in the next.
    m_defaults.values.clear();
    m_windowList.windows.clear();
    m_opener.opened.clear();
    m_opener.activations = 0;
    m_model = std::make_unique<AppModel>(std::nullopt, m_scheduler);
    m_watcher = std::make_unique<SimulatorWatcher>(
        SimulatorWatcher::Services{m_windowList, m_tools, m_scheduler, m_dispatcher, m_executor});
    m_scale = std::make_unique<TextScale>(m_defaults);
    m_placement = std::make_unique<PanelPlacement>(m_defaults, m_screens);
    m_panel = std::make_unique<QWidget>();
    m_quits = 0;
    // The panel is passed as a function that reads m_panel when called, so a test can remove the
    // panel after the controller is built.
    m_controller = std::make_unique<MenuBarController>(
        MenuBarController::Services{*m_model, *m_watcher, *m_scale, *m_placement, m_opener,
                                    [this] { return m_panel.get(); }, [this] { ++m_quits; }});
}

// The controller goes before the watcher and the model it was given. The scale and the placement
// stay until the next init replaces them.
void MenuBarControllerTest::cleanup() {
    m_controller.reset();
    m_watcher.reset();
    m_model.reset();
}

// Returns the first match, or null if there is none. Where the submenu and the toggle are both
// called "Follow simulator", this finds the submenu, which stands earlier.
QAction* MenuBarControllerTest::action(QMenu& menu, const QString& text) {
    for (QAction* each : menu.actions()) {
        if (each->text() == text || (each->menu() != nullptr && each->menu()->title() == text)) {
            return each;
        }
    }
    return nullptr;
}

void MenuBarControllerTest::eachItemActsOnWhatItShows() {
    // With two simulator windows the menu has 13 items, against 11 when none are known, as the
    // next test shows.
    m_windowList.windows = {{5, {0, 0, 400, 800}}, {9, {500, 0, 400, 800}}};
    m_watcher->start();
    QMenu menu;
    m_controller->attach(menu);
    QCOMPARE(menu.actions().size(), 13);

    action(menu, QStringLiteral("Stubbing on"))->trigger();
    QVERIFY(!m_model->stubbingEnabled());
    // The menu was rebuilt from inside the trigger; its new toggle shows the new value.
    QVERIFY(!action(menu, QStringLiteral("Stubbing on"))->isChecked());

    // The second entry stands for the second window of the list, whose id is 9.
    action(menu, QStringLiteral("Follow simulator"))->menu()->actions()[1]->trigger();
    QCOMPARE(m_watcher->trackedID(), std::optional<std::uint32_t>(9));

    // The title carries the current size, so after one step up from 100%, index 2, the submenu has
    // to be looked up as 115%, index 3.
    QMenu* textSize = action(menu, QStringLiteral("Text size (100%)"))->menu();
    action(*textSize, QStringLiteral("Bigger"))->trigger();
    QCOMPARE(m_scale->index(), 3);
    textSize = action(menu, QStringLiteral("Text size (115%)"))->menu();
    QVERIFY(textSize != nullptr);
    action(*textSize, QStringLiteral("Reset"))->trigger();
    QCOMPARE(m_scale->index(), 2);

    // Taken by position, because a search by text would return the submenu of the same name.
    QAction* follow = menu.actions()[6];
    QCOMPARE(follow->text(), QStringLiteral("Follow simulator"));
    follow->trigger();
    QVERIFY(!m_placement->followsSimulator());

    m_panel->show();
    action(menu, QStringLiteral("Hide panel"))->trigger();
    QVERIFY(!m_panel->isVisible());
    action(menu, QStringLiteral("Show panel"))->trigger();
    QVERIFY(m_panel->isVisible());
    // Showing the panel again must not turn following back on, which was switched off above.
    QVERIFY(!m_placement->followsSimulator());

    action(menu, QStringLiteral("About"))->trigger();
    QCOMPARE(m_opener.activations, 1);
    QCOMPARE(m_opener.opened, std::vector<WindowId>{WindowId::about});

    // Quitting goes through the function passed in init, which just counts, so the test process
    // lives on.
    action(menu, QStringLiteral("Quit Quorvelin"))->trigger();
    QCOMPARE(m_quits, 1);
}

// Changes the model, the scale, the placement and the watcher directly. No call here asks for a
// refresh, so the menu has to pick up each change by itself.
void MenuBarControllerTest::theMenuFollowsChangesMadeElsewhere() {
    QMenu menu;
    m_controller->attach(menu);
    QCOMPARE(menu.actions().size(), 11);
    m_model->setStubbingEnabled(false);
    QVERIFY(!action(menu, QStringLiteral("Stubbing on"))->isChecked());
    // Five steps up from 100% end at 200%, the largest size, where Bigger must be disabled.
    for (int i = 0; i < 5; ++i) {
        m_scale->bigger();
    }
    QMenu* textSize = action(menu, QStringLiteral("Text size (200%)"))->menu();
    QVERIFY(textSize != nullptr);
    QVERIFY(!action(*textSize, QStringLiteral("Bigger"))->isEnabled());
    m_placement->setFollowsSimulator(false);
    // The toggle is at index 4 here and at 6 in the test above, because the two additional items
    // for simulators are absent.
    QVERIFY(!menu.actions()[4]->isChecked());

    m_windowList.windows = {{5, {0, 0, 400, 800}}, {9, {500, 0, 400, 800}}, {12, {0, 0, 10, 10}}};
    // Neither the scheduler nor the dispatcher is advanced by the test, so the window list must
    // have reached the menu by the time start returns.
    m_watcher->start();
    QCOMPARE(menu.actions().size(), 13);
    QCOMPARE(action(menu, QStringLiteral("Follow simulator"))->menu()->actions().size(), 3);
}

// With m_panel empty the controller's function returns null. Both items must cope with that and
// leave following switched on, as it is by default.
void MenuBarControllerTest::panelItemsDoNothingBeforeThereIsAPanel() {
    m_panel.reset();
    QMenu menu;
    m_controller->attach(menu);
    action(menu, QStringLiteral("Show panel"))->trigger();
    action(menu, QStringLiteral("Hide panel"))->trigger();
    QVERIFY(m_placement->followsSimulator());
}

} // namespace quorvelin

// Supplies main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(quorvelin::MenuBarControllerTest)
#include "MenuBarControllerTest.moc"
