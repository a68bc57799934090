/*
 * Drives the groups list with real mouse and menu events and checks it against the application
 * model. A click writes the selected entry to the model, and the view, the detail pane and the
 * tree rows then follow the model's change signals. A selection names a group and a request id, so
 * the pane itself has to remember which of several equal copies was picked. Each test builds its
 * own ViewHarness first, and tests that click wait until the window is exposed, because row
 * positions are read from the laid-out view.
 */
#include "UI/MainPanel/GroupsPane.h"

#include "Model/Store.h"
#include "Model/TrafficReport.h"
#include "UI/Detail/SplitDivider.h"
#include "UI/Detail/TrafficDetailView.h"
#include "UI/MainPanel/GroupsTreeModel.h"
#include "UI/MainPanel/PanelView.h"
#include "support/TempHome.h"
#include "support/gui/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace quorvelin {

using namespace testing;

namespace {

TrafficEntry captured(std::string id, int second) {
    TrafficEntry e;
    e.id = std::move(id);
    e.date = Date(std::chrono::seconds(1700000000 + second));
    e.method = "GET";
    // Reads e.id and not the parameter, which has been moved from by now.
    e.url = "https://api.example.com/" + e.id;
    return e;
}

std::vector<std::string> idsOf(const TrafficGroup& group) {
    std::vector<std::string> ids;
    for (const TrafficEntry& e : group.entries) {
        ids.push_back(e.id);
    }
    return ids;
}

// The pane on screen, with row actions of its own.
struct ShownPane {
    // Both prompt callbacks do nothing, so menu entries that ask for a name have no effect in this
    // setup. The rename test uses a whole PanelView instead. The harness is used by reference and
    // must outlive this object.
    explicit ShownPane(ViewHarness& h)
        : actions(h.model, h.opener, h.pasteboard, [](PanelState::GroupPrompt, std::string) {})
        , pane(
              h.context(), actions, [](PanelState::GroupPrompt, std::string) {},
              [this](const TrafficEntry& entry, BodyDocument::Side side, const std::string& text) {
                  // The callback holds this, so the object has to stay at the address where it was
                  // built.
                  opened.push_back({entry.id, side, text});
              }) {
        // Height tests count on these 600 pixels.
        pane.resize(500, 600);
        pane.show();
    }

    struct Opened {
        std::string id;
        BodyDocument::Side side;
        std::string text;
    };
    // Members are built in this order and destroyed in reverse: the pane is given the actions and
    // reports into this list, so it has to come last.
    std::vector<Opened> opened;
    TrafficRowActions actions;
    GroupsPane pane;
};

} // namespace

class GroupsPaneTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test of its own, in the order declared here.
    void treeFollowsTheModelRowByRow();
    void clickSelectsACopyByItsPositionAndHeadersSelectNothing();
    void aReportKeepsACollapsedSelectionExpansionAndPane();
    void detailLayoutSharesTheSplit();
    void dragWithinASectionLandsInGroupsJson();
    void menusRenameDeleteAndActOnTheRowsCopy();

private:
    // visualRect is in viewport coordinates, hence the click goes to the viewport and not to the
    // tree view. The row must be inside an expanded group, as a hidden row has no valid rectangle.
    static void press(GroupsPane& pane, const QModelIndex& index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, modifiers,
                          pane.view()->visualRect(index).center() + QPoint(30, 0));
    }
};

// Each model change has to arrive as inserted, removed, moved or changed rows. A reset would make
// an attached view lose its expansion and selection.
void GroupsPaneTest::treeFollowsTheModelRowByRow() {
    ViewHarness h;
    for (int i = 0; i < 4; ++i) {
        h.model.record(captured(std::to_string(i), i));
    }
    const TrafficGroup a = h.model.createGroup("A", {"0", "1"});
    GroupsTreeModel tree(h.model);
    // Watches the tree's signals during the rest of the test and turns any breach of the item
    // model contract into a test failure, so many steps below need no check of their own.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);

    const TrafficGroup empty = h.model.createGroup("Empty", {});
    // The new group is announced as one inserted row. Its placeholder child comes with it and is
    // not signalled separately.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(tree.rowCount(tree.groupIndex(1)), 1);
    QCOMPARE(GroupsTreeModel::kind(tree.index(0, 0, tree.groupIndex(1))), GroupsTreeModel::Kind::placeholder);
    QVERIFY(!(tree.index(0, 0, tree.groupIndex(1)).flags() & Qt::ItemIsSelectable));
    QVERIFY(!(tree.groupIndex(0).flags() & Qt::ItemIsSelectable));
    // The count is taken from the entries, so it says 0 although the group has one row, the
    // placeholder.
    QCOMPARE(tree.groupIndex(1).data(GroupsTreeModel::CountRole).toString(), QStringLiteral("0"));

    // The first real entry takes the place of the placeholder row.
    h.model.add({"2"}, empty.id);
    h.model.rename(a.id, "Renamed & more");
    QCOMPARE(tree.groupIndex(0).data().toString(), QStringLiteral("Renamed & more"));
    TrafficReport report;
    // A report finds its entries by request id. Request "1" is the second entry of the first
    // group, which is the row read below.
    report.traceId = "1";
    report.status = 201;
    h.model.applyReport(report);
    QCOMPARE(tree.entry(tree.index(1, 0, tree.groupIndex(0)))->status, std::int64_t(201));
    h.model.move(a.id, {1}, 0);
    // This takes out the group's last entry, so the placeholder has to return.
    h.model.remove({empty.id, "2"});
    h.model.deleteGroup(a.id);
    QCOMPARE(tree.rowCount(), 1);
    // Covers the steps up to here, from creating a group to deleting one.
    QCOMPARE(resets.count(), 0);

    // One request held twice is two rows.
    TrafficGroup twice = h.model.groups()[0];
    // Equal ids are kept on purpose: rows must be told apart by position.
    twice.entries = {captured("x", 0), captured("x", 1)};
    h.model.setGroups({twice});
    QCOMPARE(tree.rowCount(tree.groupIndex(0)), 2);
    // Group 0, entry 1: looking the row up by id would find entry 0.
    QCOMPARE(tree.position(tree.index(1, 0, tree.groupIndex(0))), (GroupsTab::Position{0, 1}));
}

void GroupsPaneTest::clickSelectsACopyByItsPositionAndHeadersSelectNothing() {
    // The harness starts on the groups tab.
    ViewHarness h(PanelState::Tab::groups);
    h.model.record(captured("x", 0));
    h.model.record(captured("y", 1));
    const TrafficGroup first = h.model.createGroup("First", {"x"});
    TrafficGroup second = h.model.createGroup("Second", {"x", "y"});
    // A second copy of x is appended by hand, which puts it at index 2 behind x and y. Its
    // different date does not matter for the selection, which goes by id.
    second.entries.push_back(captured("x", 5));
    // setGroups replaces the whole list, so the first group has to be passed along or it would
    // vanish.
    h.model.setGroups({h.model.groups()[0], second});
    ShownPane shown(h);
    GroupsPane& pane = shown.pane;
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    GroupsTreeModel* tree = pane.treeModel();

    press(pane, tree->groupIndex(0));
    // Headers are not selectable, so the click leaves the model without a selection.
    QCOMPARE(h.model.selectedGroupEntry(), std::nullopt);

    press(pane, tree->indexOf({1, 2}));
    // The reference would be the same for entry 0 of this group. Only the position checked next
    // shows which copy was hit.
    QCOMPARE(h.model.selectedGroupEntry(), (AppModel::GroupEntryRef{second.id, "x"}));
    // The second copy of x, not the first.
    QCOMPARE(pane.shownRow(), (GroupsTab::Position{1, 2}));
    QCOMPARE(pane.view()->selectionModel()->selectedIndexes(), QModelIndexList{tree->indexOf({1, 2})});
    QVERIFY(pane.detailHost()->isVisible());

    press(pane, tree->indexOf({0, 0}));
    QCOMPARE(h.model.selectedGroupEntry(), (AppModel::GroupEntryRef{first.id, "x"}));
    // Moving to another group must deselect the old row; the same request is present in both.
    QCOMPARE(pane.view()->selectionModel()->selectedIndexes().size(), 1);

    // The selection is the model's: set elsewhere, the view follows without writing back.
    int writes = 0;
    // Counts changes of the selection and lets other properties pass.
    auto counting = h.model.changed.connect(
        [&](AppModel::Property p) { writes += p == AppModel::Property::selectedGroupEntry ? 1 : 0; });
    h.model.setSelectedGroupEntry(std::nullopt);
    // The one change is the call above. A second would mean that the view answered the model's
    // change by writing the selection again.
    QCOMPARE(writes, 1);
    QVERIFY(pane.view()->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!pane.detailHost()->isVisible());
}

// The selected row is hidden inside a collapsed group while the model changes around it.
// Selection, collapsed state and the detail widget must all survive that.
void GroupsPaneTest::aReportKeepsACollapsedSelectionExpansionAndPane() {
    ViewHarness h(PanelState::Tab::groups);
    h.model.record(captured("a", 0));
    h.model.record(captured("b", 1));
    const TrafficGroup open = h.model.createGroup("Open", {"a"});
    const TrafficGroup shut = h.model.createGroup("Shut", {"a", "b"});
    ShownPane shown(h);
    GroupsPane& pane = shown.pane;
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    press(pane, pane.treeModel()->indexOf({1, 1}));
    pane.setExpanded(1, false);
    QVERIFY(!pane.view()->isExpanded(pane.treeModel()->groupIndex(1)));
    QCOMPARE(h.model.selectedGroupEntry(), (AppModel::GroupEntryRef{shut.id, "b"}));
    QVERIFY2(pane.detailHost()->isVisible(), "collapsing keeps the detail pane");
    // Kept so that the pointer can be compared after the updates. A rebuilt pane would lose
    // whatever the user had set in it.
    TrafficDetailView* detail = pane.detail();
    QVERIFY(detail != nullptr);
    QCOMPARE(detail->entry().id, std::string("b"));

    int selectionWrites = 0;
    auto counting = h.model.changed.connect([&](AppModel::Property p) {
        selectionWrites += p == AppModel::Property::selectedGroupEntry ? 1 : 0;
    });
    TrafficReport report;
    report.traceId = "b";
    report.status = 503;
    // Three different disturbances: the selected copy changes in place, an unrelated request
    // arrives, and a row is inserted in the group above.
    h.model.applyReport(report);
    h.model.record(captured("c", 2));
    h.model.add({"c"}, open.id);

    QCOMPARE(h.model.groups()[1].entries[1].status, std::int64_t(503));
    QCOMPARE(selectionWrites, 0);
    QCOMPARE(h.model.selectedGroupEntry(), (AppModel::GroupEntryRef{shut.id, "b"}));
    QCOMPARE(pane.shownRow(), (GroupsTab::Position{1, 1}));
    QVERIFY(!pane.view()->isExpanded(pane.treeModel()->groupIndex(1)));
    QVERIFY(pane.view()->isExpanded(pane.treeModel()->groupIndex(0)));
    // The state stores the collapsed groups by id, so the set holds just the one shut above and
    // the open group is absent.
    QCOMPARE(h.state.collapsedGroups(), std::set<Uuid>{shut.id});
    QVERIFY(pane.detailHost()->isVisible());
    // The same pane, showing the copy as the report left it.
    QCOMPARE(pane.detail(), detail);
    QCOMPARE(detail->entry().status, std::int64_t(503));
    // The row is still selected in the view although its group is collapsed.
    QCOMPARE(pane.view()->selectionModel()->selectedIndexes(),
             QModelIndexList{pane.treeModel()->indexOf({1, 1})});

    // Expanding takes the id out of the set again.
    pane.setExpanded(1, true);
    QVERIFY(h.state.collapsedGroups().empty());
    QVERIFY(pane.view()->isExpanded(pane.treeModel()->groupIndex(1)));
}

// The list and the detail pane divide the height by a fraction held in the panel state, and the
// handle appears only along with the detail pane.
void GroupsPaneTest::detailLayoutSharesTheSplit() {
    ViewHarness h(PanelState::Tab::groups);
    h.model.record(captured("a", 0));
    const TrafficGroup group = h.model.createGroup("G", {"a"});
    ShownPane shown(h);
    GroupsPane& pane = shown.pane;
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QVERIFY(!pane.splitHandle()->isVisible());
    h.model.setSelectedGroupEntry(AppModel::GroupEntryRef{group.id, "a"});
    // Half of the 600 pixels, the share in force before any dragging.
    QCOMPARE(pane.view()->height(), 300);
    QVERIFY(pane.splitHandle()->isVisible());

    // Dragging the handle moves the share the Traffic tab uses too.
    QWidget* handle = pane.splitHandle();
    // The pointer goes from y 4 to y 64. Those 60 pixels are a tenth of the 600, so the share goes
    // from 0.5 to 0.6 and the list from 300 to 360 pixels.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(20, 4));
    QTest::mouseMove(handle, QPoint(20, 64));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(20, 64));
    // The share results from floating-point arithmetic, so it is compared with a small tolerance.
    QVERIFY(qAbs(h.state.listFraction() - 0.6) < 1e-9);
    QCOMPARE(pane.view()->height(), 360);
    // The start value exists just for the length of a drag and is cleared on release.
    QVERIFY(!h.state.dragStartFraction());

    // The detail pane's actions reach the copy: Edit & Send and the close button.
    TrafficDetailView* detail = pane.detail();
    QVERIFY(detail != nullptr);
    // The buttons are found by object name, so renaming them in the detail view breaks this
    // lookup.
    detail->findChild<QToolButton*>(QStringLiteral("composeButton"))->click();
    QCOMPARE(h.opener.opened, std::vector<WindowId>{WindowId::composer});
    QCOMPARE(h.model.composing()->url, h.model.groups()[0].entries[0].url);
    detail->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
    QVERIFY(!h.model.selectedGroupEntry().has_value());
    QVERIFY(!pane.detailHost()->isVisible());
    // A widget handed to deleteLater goes away when its event is delivered, and no event loop is
    // running here. Delivering the deferred deletions by hand is what lets the next check see that
    // the pane is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pane.detail() == nullptr);

    // A selection whose copy is gone shows the list alone, and the selection stays.
    h.model.setSelectedGroupEntry(AppModel::GroupEntryRef{group.id, "gone"});
    QVERIFY(!pane.detailHost()->isVisible());
    // The pane shows nothing for a missing copy but does not clear the selection, which belongs to
    // the model.
    QVERIFY(h.model.selectedGroupEntry().has_value());
}

void GroupsPaneTest::dragWithinASectionLandsInGroupsJson() {
    // Declared before the harness so that the directory still exists while the harness is torn
    // down.
    TempHome home;
    ViewHarness h(PanelState::Tab::groups, home.path() / "rules.json");
    for (int i = 0; i < 3; ++i) {
        h.model.record(captured(std::to_string(i), i));
    }
    // Both groups hold requests "0" and "1", so a move applied to the wrong group would show up in
    // the comparison below.
    const TrafficGroup other = h.model.createGroup("Other", {"0", "1"});
    const TrafficGroup group = h.model.createGroup("G", {"0", "1", "2"});
    ShownPane shown(h);
    GroupsPane& pane = shown.pane;
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    GroupsTreeModel* tree = pane.treeModel();

    QWidget* viewport = pane.view()->viewport();
    const QPoint from = pane.view()->visualRect(tree->indexOf({1, 2})).center();
    // Let go over the other group's rows: the copy stays in its own section, at its top.
    const QPoint to = pane.view()->visualRect(tree->indexOf({0, 0})).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The short first move of 10 pixels lets the press turn into a drag before the pointer jumps
    // to its target.
    QTest::mouseMove(viewport, from - QPoint(0, 10));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);

    // Entry 2 was dropped above the section, so its target is limited to index 0 and the others
    // shift down by one.
    QCOMPARE(idsOf(h.model.groups()[1]), (std::vector<std::string>{"2", "0", "1"}));
    QCOMPARE(idsOf(h.model.groups()[0]), idsOf(other));
    // The press also selected the dragged copy, and the shown position has followed it from entry
    // 2 to entry 0.
    QCOMPARE(pane.shownRow(), (GroupsTab::Position{1, 0}));
    const std::string text = h.storedText("groups.json");
    // Decoding the stored text shows that the new order was saved as well as held in memory.
    QCOMPARE(idsOf(Store::decodeGroups(text)->at(1)), (std::vector<std::string>{"2", "0", "1"}));
    QCOMPARE(h.model.groups()[1].id, group.id);
}

// Uses a complete PanelView because renaming goes through the panel's prompt. The names contain an
// ampersand, which Qt menus treat as a shortcut mark.
void GroupsPaneTest::menusRenameDeleteAndActOnTheRowsCopy() {
    ViewHarness h(PanelState::Tab::groups);
    h.model.record(captured("a", 0));
    h.model.record(captured("b", 1));
    h.model.createGroup("Login & checkout", {"a", "b"});
    PanelView view(h.context());
    view.resize(500, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    GroupsPane& pane = *view.groupsPane();
    GroupsTreeModel* tree = pane.treeModel();

    QMenu* header = pane.menuFor(tree->groupIndex(0));
    // The "---" stands for a separator.
    QCOMPARE(menuTitles(*header), (QStringList{QString::fromUtf8("Rename\u2026"), QStringLiteral("---"),
                                               QStringLiteral("Delete group")}));
    menuAction(*header, QString::fromUtf8("Rename\u2026"))->trigger();
    QCOMPARE(view.promptNameField()->text(), QStringLiteral("Login & checkout"));
    // The field opens with the current name in it; without selecting it the typed text would be
    // added to the old name.
    view.promptNameField()->selectAll();
    QTest::keyClicks(view.promptNameField(), QStringLiteral("Pay & go"));
    view.promptConfirmButton()->click();
    QCOMPARE(h.model.groups()[0].name, std::string("Pay & go"));
    // The tree shows the ampersand unescaped. Only menu texts need it doubled, as in the Edit &&
    // Send entry below.
    QCOMPARE(tree->groupIndex(0).data().toString(), QStringLiteral("Pay & go"));

    // Entry 1 is request "b", so an action that took the first or the selected entry instead would
    // give a wrong URL or name below.
    QMenu* entry = pane.menuFor(tree->indexOf({0, 1}));
    QCOMPARE(menuTitles(*entry),
             (QStringList{QStringLiteral("Stub this request"), QString::fromUtf8("Edit && Send\u2026"),
                          QStringLiteral("Copy URL"), QStringLiteral("---"),
                          QStringLiteral("Remove from group")}));
    menuAction(*entry, QStringLiteral("Copy URL"))->trigger();
    QCOMPARE(h.pasteboard.text, std::string("https://api.example.com/b"));
    QCOMPARE(h.opener.activations, 1); // the rename prompt's, not Copy URL's
    menuAction(*entry, QStringLiteral("Stub this request"))->trigger();
    QCOMPARE(h.model.editingRule()->name, std::string("b"));
    menuAction(*entry, QString::fromUtf8("Edit && Send\u2026"))->trigger();
    QCOMPARE(h.model.composing()->url, std::string("https://api.example.com/b"));
    // The order is that of the two clicks. The rename prompt and Copy URL have opened no window.
    QCOMPARE(h.opener.opened, (std::vector<WindowId>{WindowId::ruleEditor, WindowId::composer}));
    // Empty space below the rows gives an invalid index, for which there is no menu.
    QVERIFY(pane.menuFor(QModelIndex()) == nullptr);

    // Removing another copy keeps the selection; removing the selected one clears it.
    press(pane, tree->indexOf({0, 0}));
    // The menu is fetched anew for each action, since the rows have changed in between.
    menuAction(*pane.menuFor(tree->indexOf({0, 1})), QStringLiteral("Remove from group"))->trigger();
    QVERIFY(h.model.selectedGroupEntry().has_value());
    QVERIFY(pane.detailHost()->isVisible());
    menuAction(*pane.menuFor(tree->indexOf({0, 0})), QStringLiteral("Remove from group"))->trigger();
    QVERIFY(!h.model.selectedGroupEntry());
    // A group that has lost its last entry stays in the list until it is deleted.
    QVERIFY(h.model.groups()[0].entries.empty());

    menuAction(*pane.menuFor(tree->groupIndex(0)), QStringLiteral("Delete group"))->trigger();
    QVERIFY(h.model.groups().empty());
    // With no groups left, the panel hides the groups pane.
    QVERIFY(!view.groupsPane()->isVisible());
}

} // namespace quorvelin

// Supplies a main function with the application object that widgets need. The moc output is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(quorvelin::GroupsPaneTest)
#include "GroupsPaneTest.moc"
