/*
 * Fills a QMenu from item lists made by MenuBarMenu::items and checks both the finished menu and
 * what comes back when an action is triggered. The tests address actions by position, so the
 * numbers depend on the order of the items, with separators and submenus counted as entries.
 * fillMenu takes the menu, the items and a callback; the first test ignores the callback and the
 * second collects what it receives.
 */
#include "UI/Common/MenuBarMenuView.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace quorvelin {

class MenuBarMenuViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsTheMenuFromItsItems();
    void choosingReportsTheItemWithTheToggleFlipped();
};

void MenuBarMenuViewTest::buildsTheMenuFromItsItems() {
    MenuBarMenu::Inputs inputs;
    inputs.windowIDs = {3, 9};
    inputs.textScaleIndex = 7;
    inputs.textScaleLabel = "200%";
    QMenu menu;
    fillMenu(menu, MenuBarMenu::items(inputs), [](const MenuBarMenu::Item&) {});
    // Built twice: the second build replaces the first.
    fillMenu(menu, MenuBarMenu::items(inputs), [](const MenuBarMenu::Item&) {});

    const QList<QAction*> actions = menu.actions();
    // Separators count too. A second build that appended instead of replacing would give 26.
    QCOMPARE(actions.size(), 13);
    QCOMPARE(actions[0]->text(), QStringLiteral("Stubbing on"));
    QVERIFY(actions[0]->isCheckable() && actions[0]->isChecked());
    QVERIFY(actions[1]->isSeparator());
    QMenu* follow = actions[2]->menu();
    QVERIFY(follow != nullptr);
    QCOMPARE(follow->actions().size(), 2);
    QCOMPARE(follow->actions()[1]->text(), QStringLiteral("Window 9"));
    QMenu* textSize = actions[4]->menu();
    QCOMPARE(textSize->title(), QStringLiteral("Text size (200%)"));
    // Step 7 is the last one, so the Ctrl+Plus entry has nowhere left to go and is disabled.
    QVERIFY(!textSize->actions()[0]->isEnabled());
    QCOMPARE(textSize->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QCOMPARE(actions[12]->text(), QStringLiteral("Quit Quorvelin"));

    // A "&" in a label is a character, never a mnemonic.
    MenuBarMenu::Item named;
    named.label = "R&D window";
    fillMenu(menu, {named}, [](const MenuBarMenu::Item&) {});
    QCOMPARE(menu.actions()[0]->text(), QStringLiteral("R&&D window"));
    // Qt derives the icon text by removing mnemonic markers, so the doubled "&" reads as one
    // again.
    QCOMPARE(menu.actions()[0]->iconText(), QStringLiteral("R&D window"));
}

void MenuBarMenuViewTest::choosingReportsTheItemWithTheToggleFlipped() {
    QMenu menu;
    // Holds copies, so the reported items can be checked after the triggers have run.
    std::vector<MenuBarMenu::Item> chosen;
    MenuBarMenu::Inputs inputs;
    inputs.windowIDs = {3, 9};
    fillMenu(menu, MenuBarMenu::items(inputs),
             [&](const MenuBarMenu::Item& item) { chosen.push_back(item); });

    menu.actions()[0]->trigger();
    menu.actions()[2]->menu()->actions()[1]->trigger();
    menu.actions().back()->trigger();
    QCOMPARE(chosen.size(), std::size_t(3));
    QCOMPARE(chosen[0].action, MenuBarMenu::Action::stubbing);
    // The default inputs show stubbing as on, so choosing it must report the wanted new state,
    // off.
    QVERIFY(!chosen[0].checked);
    QCOMPARE(chosen[1].action, MenuBarMenu::Action::trackWindow);
    // The second entry of the submenu stands for the second id in {3, 9}.
    QCOMPARE(chosen[1].windowID, 9u);
    QCOMPARE(chosen[2].action, MenuBarMenu::Action::quit);
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::MenuBarMenuViewTest)
#include "MenuBarMenuViewTest.moc"
