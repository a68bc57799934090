/*
 * Exercises the complete request list: table model, filtering and sorting proxy, column header,
 * search field, row painting and context menu. Init builds a fresh harness, makeList shows a
 * TrafficList on it, and the tests then change the model or panel state, or send input events, and
 * compare the rows and the selection with the model. The log is oldest first while the list shows
 * newest first by default, so a row number and a log index usually differ. Rows must be filled
 * before rowCenter can point at them, and makeList must come before it.
 */
#include "UI/MainPanel/TrafficList.h"

#include "UI/Common/Theme.h"
#include "UI/MainPanel/EmptyStateView.h"
#include "UI/MainPanel/TrafficColumnHeader.h"
#include "UI/MainPanel/TrafficColumns.h"
#include "UI/MainPanel/TrafficProxyModel.h"
#include "UI/MainPanel/TrafficRowActions.h"
#include "UI/MainPanel/TrafficTableModel.h"
#include "support/gui/Screenshot.h"
#include "support/gui/TestText.h"
#include "support/gui/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <cmath>
#include <memory>
#include <random>

namespace quorvelin {

using namespace testing;

namespace {

// Without a path the id becomes the last part of the URL, so a query such as "e5" can pick out an
// entry by its id.
TrafficEntry entry(const std::string& id, std::int64_t status = 200, std::string path = {}) {
    TrafficEntry e;
    e.id = id;
    e.date = std::chrono::system_clock::now();
    e.method = "GET";
    e.url = "https://api.example.com/v1/" + (path.empty() ? id : path);
    e.status = status;
    e.ms = 12;
    e.app = "Shop";
    return e;
}

// Walks the proxy's rows from top to bottom, which is the order on screen after filter and sort.
std::vector<std::string> shownIds(const TrafficList& list) {
    std::vector<std::string> ids;
    for (int row = 0; row < list.proxy()->rowCount(); ++row) {
        ids.push_back(list.entryAt(row)->id);
    }
    return ids;
}

// The reference answer: filters and sorts the whole log in one go, independently of the proxy's
// row-by-row upkeep.
std::vector<std::string> expectedIds(const AppModel& model, const PanelState& state) {
    std::vector<std::string> ids;
    for (const TrafficEntry& e : visibleTraffic(model.traffic(), state.query(), state.sort())) {
        ids.push_back(e.id);
    }
    return ids;
}

// Reads the selection from the view itself, so it can be compared with the ids in the model. The
// two may differ when a selected id has no row.
std::set<std::string> viewSelection(const TrafficList& list) {
    std::set<std::string> ids;
    for (const QModelIndex& index : list.table()->selectionModel()->selectedRows()) {
        ids.insert(list.entryAt(index.row())->id);
    }
    return ids;
}

} // namespace

// Qt Test calls init before each test slot and cleanup after it, so no log, filter or text size
// carries over from one test to the next.
class TrafficListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theTableFollowsTheLogRowByRow();
    void theTableShowsTextsAsPlainText();
    void theShownRowsAreTheVisibleTraffic();
    void emptyAndNoMatchTextsAndTheField();
    void headerClicksSetTheSort();
    void columnsAndRowsFollowTheTextSize();
    void capturesAndReportsKeepTheSelection();
    void clicksWriteTheSelection();
    void aRightClickLeavesTheSelectionAlone();
    void theContextMenuItemsAndTheirActions();
    void aDoubleClickStubsTheRequest();
    void oneLineColumnsAreElidedInPlace();
    void theAppTooltipShowsOverTheAppColumnOnly();
    void followsTheNewestCaptureWithAFullLog();
    void theHoverFlagIsClearedWhenTheRowsGoAway();
    void screenshots();

private:
    std::unique_ptr<TrafficList> makeList(QSize size = {640, 420});
    QPoint rowCenter(int row) const;
    void fill(int count);

    // Owns the objects behind the three pointers that follow, which are valid just until it is
    // reset.
    std::unique_ptr<ViewHarness> m_harness;
    // Parts of the harness.
    AppModel* m_model = nullptr;
    PanelState* m_state = nullptr;
    TextScale* m_scale = nullptr;
    // Built with references into the harness, so it must be destroyed before it.
    std::unique_ptr<TrafficRowActions> m_actions;
    // Group prompts that the actions asked for, in order, recorded in place of showing a dialog.
    std::vector<std::pair<PanelState::GroupPrompt, std::string>> m_prompts;
    // The list made last, for rowCenter. It does not own the list; the test that called makeList
    // does.
    TrafficList* m_list = nullptr;
};

void TrafficListTest::theTableFollowsTheLogRowByRow() {
    auto list = makeList();
    // Both models are watched for the whole test, because a wrong signal from the table would also
    // upset the proxy on top of it.
    QAbstractItemModelTester tableTester(list->tableModel(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(list->proxy(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Collects the table's signals as short texts in order of arrival, so that one comparison
    // covers their kind, rows and sequence.
    QStringList events;
    QAbstractItemModel* table = list->tableModel();
    connect(table, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        events << QStringLiteral("insert %1-%2").arg(first).arg(last);
    });
    connect(table, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex&, int first, int last) {
        events << QStringLiteral("remove %1-%2").arg(first).arg(last);
    });
    connect(
        table, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from, const QModelIndex& to) {
            events << QStringLiteral("changed %1 %2-%3").arg(from.row()).arg(from.column()).arg(to.column());
        });
    connect(table, &QAbstractItemModel::modelReset, this, [&] { events << QStringLiteral("reset"); });

    m_model->record(entry("a"));
    m_model->record(entry("b"));
    m_model->applyReport({"a", 1, 503, 40, 10, std::nullopt, std::nullopt, std::nullopt, false});
    // The report changes the row of "a" in place, and the signal spans columns 0 to 6, so each
    // cell of that row is redrawn.
    QCOMPARE(events, strings({"insert 0-0", "insert 1-1", "changed 0 0-6"}));
    QCOMPARE(table->index(0, TrafficTableModel::status).data().toString(), QStringLiteral("503"));

    // Up to the limit and past it: one row in, the oldest out, the 41st newest loses its bodies.
    fill(int(AppModel::kTrafficLimit) - 2);
    // The log is exactly full now, and the signals from filling it are dropped so that the next
    // capture's stand alone.
    events.clear();
    m_model->record(entry("new"));
    // The new row goes in at the end, index 400, before the oldest leaves from index 0. For a
    // moment there are 401 rows; afterwards the new entry sits at 399.
    QCOMPARE(events.value(0), QStringLiteral("insert 400-400"));
    QCOMPARE(events.value(1), QStringLiteral("remove 0-0"));
    QVERIFY(!events.contains(QStringLiteral("reset")));
    QCOMPARE(table->rowCount(), int(AppModel::kTrafficLimit));
    QCOMPARE(table->index(399, 0).data(TrafficTableModel::idRole).toString(), QStringLiteral("new"));

    events.clear();
    m_model->clearTraffic();
    // Clearing is announced as one reset, unlike captures and reports, which must never cause one
    // here.
    QCOMPARE(events, strings({"reset"}));
    QCOMPARE(list->proxy()->rowCount(), 0);
}

void TrafficListTest::theTableShowsTextsAsPlainText() {
    TrafficEntry e = entry("a");
    e.app = "<b>Shop</b> & Co";
    // Status 0 together with an error is a failed request: the cell shows a dash in the failure
    // colour, where a number would mislead.
    e.status = 0;
    e.error = "The request timed out.";
    m_model->record(e);
    TrafficEntry none = entry("b");
    // An entry without an app still gets a tooltip, one that explains why the name is absent.
    none.app.reset();
    m_model->record(none);
    // Made after both captures, so the table has to load what is already in the log.
    auto list = makeList();
    const QAbstractItemModel* table = list->tableModel();
    QCOMPARE(table->index(0, TrafficTableModel::app).data().toString(), QStringLiteral("<b>Shop</b> & Co"));
    // The tooltip is escaped, so the markup shows as typed.
    const QString tip = table->index(0, TrafficTableModel::app).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, Qt::convertFromPlainText(QStringLiteral("<b>Shop</b> & Co")));
    QVERIFY(!tip.contains(QStringLiteral("<b>")));
    // The path column offers no tooltip, in contrast to the app column.
    QVERIFY(table->index(0, TrafficTableModel::path).data(Qt::ToolTipRole).isNull());
    QCOMPARE(table->index(0, TrafficTableModel::status).data().toString(), QString::fromUtf8("\u2014"));
    QCOMPARE(table->index(0, TrafficTableModel::status).data(Qt::ForegroundRole).value<QColor>(),
             Theme::bad());
    QCOMPARE(
        table->index(1, TrafficTableModel::app).data(Qt::ToolTipRole).toString(),
        Qt::convertFromPlainText(QString::fromUtf8("App not reported \u2014 QuorvelinKit older than 1.1.0")));
    QCOMPARE(table->headerData(TrafficTableModel::path, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("URL"));
}

// The rows, one filter test and one binary search at a time, always show what the whole log
// filtered and sorted at once would show.
void TrafficListTest::theShownRowsAreTheVisibleTraffic() {
    // A fixed seed makes the mixture of captures and reports the same on each run.
    std::mt19937 random(11);
    const std::vector<std::string> paths = {"users/1", "users/2?x=404", "login", "cart", "Cart"};
    const std::vector<std::string> methods = {"GET", "POST", "get", "DELETE"};
    const std::vector<std::optional<std::string>> apps = {std::nullopt, "Shop", "shop", "Admin"};
    const auto capture = [&](int i) {
        // Captured statuses are 4, 104, 204 or 304. So "404" matches through the URL with x=404,
        // and "4xx" finds rows once a report has set a status of 400.
        TrafficEntry e = entry("r" + std::to_string(i), std::int64_t(random() % 4) * 100 + 4,
                               paths[random() % paths.size()]);
        e.method = methods[random() % methods.size()];
        e.app = apps[random() % apps.size()];
        e.ms = std::int64_t(random() % 4);
        m_model->record(e);
    };
    auto list = makeList();
    QAbstractItemModelTester proxyTester(list->proxy(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    int next = 0;
    // Sixty entries to begin with. The loops below add one for each of 6 keys, 2 directions and 7
    // queries, which makes 144 and stays under the limit, so no row is dropped here.
    for (; next < 60; ++next) {
        capture(next);
    }
    const std::vector<std::string> queries = {"", "users", "404", "4xx", "shop get", "zzz", " cart "};
    for (const TrafficSort::Key key :
         {TrafficSort::Key::time, TrafficSort::Key::app, TrafficSort::Key::method, TrafficSort::Key::url,
          TrafficSort::Key::duration, TrafficSort::Key::status}) {
        for (const bool ascending : {false, true}) {
            // The sort changes while the last query of the previous round is still set, so the
            // proxy reorders rows under an active filter too.
            m_state->setSort({key, ascending});
            for (const std::string& query : queries) {
                m_state->setQuery(query);
                // First check: the rows after the query changed, before anything new arrives.
                QCOMPARE(shownIds(*list), expectedIds(*m_model, *m_state));
                // Captures and reports arriving under this filter and sort.
                capture(next++);
                // Picks from the whole log, so the report may hit a row that the filter hides at
                // the moment.
                const std::string reported = m_model->traffic()[random() % m_model->traffic().size()].id;
                // The new status and duration can move the row to another place, bring it into the
                // filter or take it out.
                m_model->applyReport({reported, std::nullopt, std::int64_t(random() % 6) * 100,
                                      std::int64_t(random() % 9), 0, std::nullopt, std::nullopt, std::nullopt,
                                      false});
                QCOMPARE(shownIds(*list), expectedIds(*m_model, *m_state));
            }
        }
    }
}

void TrafficListTest::emptyAndNoMatchTextsAndTheField() {
    auto list = makeList();
    // With an empty log the explanation takes the place of the content, search field included.
    QVERIFY(list->emptyState()->isVisible());
    QVERIFY(!list->content()->isVisible());
    QCOMPARE(list->emptyState()->label()->text(),
             QStringLiteral("Nothing captured yet.\n\nRun your app with the dylib injected, then tap around. "
                            "Requests appear here and you can turn any of them into a rule."));

    // One capture is enough to swap the two: the field, the header and the table appear, while the
    // notice for no match and the clear button stay hidden.
    m_model->record(entry("a"));
    QVERIFY(!list->emptyState()->isVisible());
    QVERIFY(list->searchField()->isVisible());
    QVERIFY(list->columnHeader()->isVisible());
    QVERIFY(list->table()->isVisible());
    QVERIFY(!list->noMatch()->isVisible());
    QVERIFY(!list->clearButton()->isVisible());
    QCOMPARE(list->searchField()->placeholderText(),
             QString::fromUtf8("Filter by URL, app, method, status \u2014 404, 5xx, POST\u2026"));
    QCOMPARE(Theme::points(list->searchField()->font()), 11.0);

    // Typed markup and spaces stay as typed inside the quotation marks.
    QTest::keyClicks(list->searchField(), QStringLiteral(" <b>zzz "));
    QCOMPARE(m_state->query(), std::string(" <b>zzz "));
    QVERIFY(list->noMatch()->isVisible());
    // The table gives way to the notice, but the field stays, or the user could not change the
    // query that hid the rows.
    QVERIFY(!list->table()->isVisible());
    QVERIFY(list->searchField()->isVisible());
    // Plain text format keeps the label from reading the typed <b> as markup.
    QCOMPARE(list->noMatch()->label()->textFormat(), Qt::PlainText);
    QCOMPARE(list->noMatch()->label()->text(), QString::fromUtf8("No requests match \u201c <b>zzz \u201d."));
    QVERIFY(list->clearButton()->isVisible());
    QCOMPARE(list->clearButton()->toolTip(), QStringLiteral("Clear filter (Esc)"));

    // Escape empties the field and the shared query together, and the rows return.
    QTest::keyClick(list->searchField(), Qt::Key_Escape);
    QCOMPARE(m_state->query(), std::string());
    QCOMPARE(list->searchField()->text(), QString());
    QVERIFY(list->table()->isVisible());
    QVERIFY(!list->clearButton()->isVisible());

    // A query of one space is not empty: the clear button shows, and clears it.
    QTest::keyClicks(list->searchField(), QStringLiteral(" "));
    QVERIFY(list->clearButton()->isVisible());
    list->clearButton()->click();
    QCOMPARE(m_state->query(), std::string());

    // Clearing the log leads back to the first state, with the content hidden again.
    m_model->clearTraffic();
    QVERIFY(list->emptyState()->isVisible());
    QVERIFY(!list->content()->isVisible());
}

void TrafficListTest::headerClicksSetTheSort() {
    // Gives e0 the status 404 and e1 and e2 the status 200, which the status sort below relies on.
    fill(3);
    auto list = makeList();
    const auto& buttons = list->columnHeader()->buttons();
    QStringList titles;
    QStringList tips;
    for (const TrafficSortButton* button : buttons) {
        titles << button->text();
        tips << button->toolTip();
    }
    QCOMPARE(titles, strings({"Time", "App", "Method", "URL", "Duration", "Status"}));
    QCOMPARE(tips, strings({"Sort by time", "Sort by app", "Sort by method", "Sort by url",
                            "Sort by duration", "Sort by status"}));
    // Time is the active column from the start, and its title is set in a heavier font than the
    // others.
    TrafficSortButton* time = buttons[0];
    QVERIFY(time->isActive());
    QCOMPARE(time->titleFont().weight(), QFont::DemiBold);
    QCOMPARE(buttons[1]->titleFont().weight(), QFont::Normal);

    // A click on the active column turns its direction: newest first becomes oldest first, and the
    // next click turns it back.
    time->click();
    QCOMPARE(m_state->sort(), (TrafficSort{TrafficSort::Key::time, true}));
    QVERIFY(time->ascending());
    QCOMPARE(shownIds(*list), (std::vector<std::string>{"e0", "e1", "e2"}));
    time->click();
    QCOMPARE(m_state->sort(), (TrafficSort{TrafficSort::Key::time, false}));
    QCOMPARE(shownIds(*list), (std::vector<std::string>{"e2", "e1", "e0"}));

    // A newly chosen column brings its own first direction: descending for status, ascending for
    // method further down.
    buttons[5]->click();
    QCOMPARE(m_state->sort(), (TrafficSort{TrafficSort::Key::status, false}));
    QVERIFY(buttons[5]->isActive());
    QVERIFY(!time->isActive());
    // e0 is the 404.
    QCOMPARE(shownIds(*list), (std::vector<std::string>{"e0", "e2", "e1"}));
    // Nothing but the direction is of interest here, as the three entries share the method GET.
    buttons[2]->click();
    QCOMPARE(m_state->sort(), (TrafficSort{TrafficSort::Key::method, true}));
}

void TrafficListTest::columnsAndRowsFollowTheTextSize() {
    TrafficEntry ruled = entry("ruled");
    // A rule name adds a second line, so this row is 32 high where the plain one is 22.
    ruled.ruleName = "Users";
    ruled.stubbed = true;
    m_model->record(entry("plain"));
    m_model->record(ruled);
    auto list = makeList({900, 400});
    const auto widths = [&] {
        std::vector<int> result;
        for (const TrafficSortButton* button : list->columnHeader()->buttons()) {
            result.push_back(button->width());
        }
        return result;
    };
    // Looks the row up by id, since its number depends on the sort. The -1 for an id that is not
    // shown fails the comparisons below.
    const auto heightOf = [&](const std::string& id) {
        for (int row = 0; row < list->proxy()->rowCount(); ++row) {
            if (list->entryAt(row)->id == id) {
                return list->table()->rowHeight(row);
            }
        }
        return -1;
    };
    // Widths at the normal text size. At the largest one they double, for example time from 50 to
    // 100 and app from 84 to 168.
    QCOMPARE(widths()[0], 50);
    QCOMPARE(widths()[1], 84);
    QCOMPARE(widths()[5], 30);
    QCOMPARE(heightOf("plain"), 22);
    QCOMPARE(heightOf("ruled"), 32);

    // Steps up to the last size, where the scale factor is 2.
    while (m_scale->index() < TextScale::kLastIndex) {
        m_scale->bigger();
    }
    const std::vector<int> large = widths();
    QCOMPARE(large[0], 100);
    QCOMPARE(large[1], 168);
    QCOMPARE(large[2], 72);
    QCOMPARE(large[4], 116);
    QCOMPARE(large[5], 60);
    QCOMPARE(Theme::points(list->columnHeader()->buttons()[0]->titleFont()), 19.0);
    QCOMPARE(list->columnHeader()->buttons()[0]->arrowSize(), 14.0);
    QCOMPARE(Theme::points(list->searchField()->font()), 22.0);
    // At twice the size the text no longer fits 22 and 32 points: the rows grow to fit it.
    const QFontMetricsF mono(Theme::mono(*m_scale));
    const QFontMetricsF small(Theme::monoSmall(*m_scale));
    // A plain row needs its one line plus 6 of padding; a row with a rule needs both lines, 1
    // between them and the same padding.
    QVERIFY(heightOf("plain") >= mono.height() + 6);
    QVERIFY(heightOf("ruled") >= mono.height() + 1 + small.height() + 6);
    QVERIFY(heightOf("ruled") > 32);
}

void TrafficListTest::capturesAndReportsKeepTheSelection() {
    fill(10);
    auto list = makeList();
    // Rows 2 and 4 are e7 and e5, since ten entries show as e9 down to e0.
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, rowCenter(2));
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(4));
    const std::set<std::string> selected{list->entryAt(2)->id, list->entryAt(4)->id};
    QCOMPARE(m_model->selectedTrafficIDs(), selected);

    // Counts changes of the selected ids, because a write that puts back the same value would not
    // show in a comparison of the sets.
    int writes = 0;
    auto connection = m_model->changed.connect(
        [&](AppModel::Property p) { writes += p == AppModel::Property::selectedTrafficIDs ? 1 : 0; });
    for (int i = 0; i < 5; ++i) {
        m_model->record(entry("late" + std::to_string(i)));
    }
    // Both selected entries get status 500, so they are the ones that "5xx" keeps further down.
    for (const std::string& id : selected) {
        m_model->applyReport({id, std::nullopt, 500, 9, 0, std::nullopt, std::nullopt, std::nullopt, false});
    }
    m_model->applyReport({"e0", std::nullopt, 201, 9, 0, std::nullopt, std::nullopt, std::nullopt, false});
    // A sort and a filter that reorder, hide and show the rows again.
    m_state->setSort({TrafficSort::Key::status, false});
    m_state->setQuery("5xx");
    m_state->setQuery("");
    // Lets queued work run first, so that a late write to the selection would still be counted.
    QCoreApplication::processEvents();
    QCOMPARE(writes, 0);
    QCOMPARE(m_model->selectedTrafficIDs(), selected);
    QCOMPARE(viewSelection(*list), selected);

    // The log's limit drops a selected row: the model keeps its id, the view shows the other.
    m_state->setSort({TrafficSort::Key::time, false});
    m_model->setSelectedTrafficIDs({"e0", "e9"});
    QCOMPARE(viewSelection(*list), (std::set<std::string>{"e0", "e9"}));
    // Captures go on until e0 has been pushed out of the log. e9 is newer and stays.
    for (int i = 0; m_model->traffic().front().id == "e0"; ++i) {
        m_model->record(entry("f" + std::to_string(i)));
    }
    // The single write is the test's own setSelectedTrafficIDs; losing the row of e0 adds none.
    QCOMPARE(writes, 1);
    QCOMPARE(m_model->selectedTrafficIDs(), (std::set<std::string>{"e0", "e9"}));
    QCOMPARE(viewSelection(*list), std::set<std::string>{"e9"});
}

void TrafficListTest::clicksWriteTheSelection() {
    fill(6);
    auto list = makeList();
    QWidget* rows = list->table()->viewport();
    // Newest first: rows 0..5 are e5..e0.
    m_model->setSelectedTrafficIDs({"e5", "hidden"});
    // The id "hidden" has no row, so the view can show just e5 while the model keeps both.
    QCOMPARE(viewSelection(*list), std::set<std::string>{"e5"});

    struct Step {
        const char* name;
        int row;
        Qt::KeyboardModifiers modifiers;
        std::set<std::string> selection;
    };
    // Each step starts from the selection the last one left. The plain click on row 3 leaves e2
    // and sets the start of the range, so the shift-click on row 5 takes rows 3 to 5, which are
    // e2, e1 and e0.
    const std::vector<Step> steps = {
        {"ctrl-click adds and keeps hidden ids", 1, Qt::ControlModifier, {"e5", "e4", "hidden"}},
        {"ctrl-click takes away", 0, Qt::ControlModifier, {"e4", "hidden"}},
        {"plain click selects that row alone", 3, {}, {"e2"}},
        {"shift-click selects the range", 5, Qt::ShiftModifier, {"e2", "e1", "e0"}},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(rows, Qt::LeftButton, step.modifiers, rowCenter(step.row));
        QVERIFY2(m_model->selectedTrafficIDs() == step.selection, step.name);
    }

    // A plain click drops the ids the filter hides; a ctrl-click keeps them.
    m_model->setSelectedTrafficIDs({"e0", "e6"});
    m_state->setQuery("e5");
    // With the query "e5" that entry is the one row, number 0. e0 is hidden by the filter and e6
    // was never captured, yet both stay selected.
    QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, rowCenter(0));
    QCOMPARE(m_model->selectedTrafficIDs(), (std::set<std::string>{"e0", "e5", "e6"}));
    QTest::mouseClick(rows, Qt::LeftButton, {}, rowCenter(0));
    QCOMPARE(m_model->selectedTrafficIDs(), std::set<std::string>{"e5"});
}

void TrafficListTest::aRightClickLeavesTheSelectionAlone() {
    fill(5);
    auto list = makeList();
    // These are rows 0 and 1, the two newest.
    m_model->setSelectedTrafficIDs({"e4", "e3"});
    QWidget* rows = list->table()->viewport();
    // Row 3 is e1, outside the selection.
    QTest::mousePress(rows, Qt::RightButton, {}, rowCenter(3));
    // The menu event is sent by hand between the press and the release, so the test sees both the
    // effect of the button and that of the menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowCenter(3), rows->mapToGlobal(rowCenter(3)));
    QApplication::sendEvent(rows, &menuEvent);
    QTest::mouseRelease(rows, Qt::RightButton, {}, rowCenter(3));
    QCOMPARE(m_model->selectedTrafficIDs(), (std::set<std::string>{"e4", "e3"}));
    QCOMPARE(viewSelection(*list), (std::set<std::string>{"e4", "e3"}));

    QMenu* menu = list->contextMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Add to group"));
    QMenu* groups = menu->actions().value(0)->menu();
    QCOMPARE(menuTitles(*groups), QStringList{QString::fromUtf8("New group\u2026")});
    // The clicked row lies outside the selection, so the prompt is for e1 alone and not for the
    // two selected entries.
    groups->actions().value(0)->trigger();
    QCOMPARE(m_prompts.size(), std::size_t(1));
    QCOMPARE(m_prompts[0].first, (PanelState::GroupPrompt{PanelState::CreateGroup{{"e1"}}}));
    menu->close();

    // On a row inside the selection the group items take the whole selection.
    QMenu* inside = list->openContextMenu(0, rows->mapToGlobal(rowCenter(0)));
    QCOMPARE(inside->actions().value(0)->text(), QStringLiteral("Add 2 to group"));
    inside->actions().value(0)->menu()->actions().value(0)->trigger();
    QCOMPARE(m_prompts[1].first, (PanelState::GroupPrompt{PanelState::CreateGroup{{"e4", "e3"}}}));
}

void TrafficListTest::theContextMenuItemsAndTheirActions() {
    fill(3);
    // Both groups exist before the menu is opened, so they are listed above the entry for a new
    // one.
    const TrafficGroup first = m_model->createGroup("Login & Checkout", {});
    m_model->createGroup("Other", {});
    auto list = makeList();
    m_model->setSelectedTrafficIDs({"e2", "e1"});
    QMenu* menu = list->openContextMenu(0, list->mapToGlobal(rowCenter(0)));
    QVERIFY(menu->isVisible());
    QCOMPARE(menuTitles(*menu),
             strings({"Add 2 to group", "---", "Stub this request", "Edit && Send\u2026", "Copy URL"}));
    // Visits the separator as well. No item carries a shortcut, and none is disabled.
    for (const QAction* action : menu->actions()) {
        QVERIFY(action->isEnabled());
        QVERIFY(action->shortcut().isEmpty());
    }
    QMenu* groups = menu->actions().value(0)->menu();
    // "&&" shows a single "&": the name as the user typed it, without a mnemonic.
    QCOMPARE(menuTitles(*groups), strings({"Login && Checkout", "Other", "---", "New group\u2026"}));
    // Choosing the first group adds both selected entries to it and leaves the selection as it
    // was.
    groups->actions().value(0)->trigger();
    QCOMPARE(m_model->groups()[0].entries.size(), std::size_t(2));
    QCOMPARE(m_model->groups()[0].id, first.id);
    QCOMPARE(m_model->selectedTrafficIDs(), (std::set<std::string>{"e2", "e1"}));

    // The other items act on the clicked row alone.
    menuAction(*menu, QStringLiteral("Copy URL"))->trigger();
    // e2 is the clicked row 0; its URL alone is copied although e1 is selected as well.
    QCOMPARE(m_harness->pasteboard.text, std::string("https://api.example.com/v1/e2"));
    // Adding to a group and copying open no window, so the list checked at the end starts empty
    // here.
    QVERIFY(m_harness->opener.opened.empty());
    menuAction(*menu, QStringLiteral("Stub this request"))->trigger();
    // The log is oldest first, so index 2 is e2, the entry shown in row 0.
    QCOMPARE(m_model->editingRule()->name, AppModel::draftRule(m_model->traffic()[2]).name);
    menuAction(*menu, QString::fromUtf8("Edit && Send\u2026"))->trigger();
    QCOMPARE(m_model->composing()->url, std::string("https://api.example.com/v1/e2"));
    // One window for each of the last two items, in the order they were chosen, with one
    // activation apiece.
    QCOMPARE(m_harness->opener.opened, (std::vector<WindowId>{WindowId::ruleEditor, WindowId::composer}));
    QCOMPARE(m_harness->opener.activations, 2);
}

void TrafficListTest::aDoubleClickStubsTheRequest() {
    fill(3);
    auto list = makeList();
    // The platform sends a press and a release, then the double click in place of the second press.
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, rowCenter(1));
    QTest::mouseDClick(list->table()->viewport(), Qt::LeftButton, {}, rowCenter(1));
    // The first click selects the row and the double click leaves that selection in place.
    QCOMPARE(m_model->selectedTrafficIDs(), std::set<std::string>{"e1"});
    QVERIFY(m_model->editingRule().has_value());
    QCOMPARE(m_model->editingRule()->name, AppModel::draftRule(m_model->traffic()[1]).name);
    // A single entry: the click before the double click must not open the editor by itself.
    QCOMPARE(m_harness->opener.opened, std::vector<WindowId>{WindowId::ruleEditor});
}

// Method, time, app and status stay on their one line inside their own columns: nothing is drawn in
// the gaps between them, and an odd status keeps its colour.
void TrafficListTest::oneLineColumnsAreElidedInPlace() {
    // Method, app, duration and status are far longer than their columns, so text that is not cut
    // would run into the gaps.
    TrafficEntry e = entry("a", -1009);
    e.method = "PROPFIND";
    e.app = "An app with a very long name";
    e.ms = 123456789;
    e.error = "offline";
    const QRect rect(0, 0, 600, 22);
    QImage image(rect.size(), QImage::Format_ARGB32);
    // On a transparent image a pixel with any alpha has been painted, so no background colour has
    // to be told apart.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TrafficRow::paint(painter, rect, e, *m_scale, false, QApplication::palette());
    painter.end();

    // Uses the same width and scale as the painting above, so the spans describe where the columns
    // were drawn.
    const auto spans = TrafficColumns::layout(rect.width(), m_scale->factor());
    // Rounds inwards, from the ceiling of the left bound to the floor of the right one, so a pixel
    // shared with a column is not counted as part of the gap.
    const auto inked = [&](double from, double to) {
        for (int x = int(std::ceil(from)); x < int(std::floor(to)); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) != 0) {
                    return true;
                }
            }
        }
        return false;
    };
    using Column = TrafficColumns::Column;
    const auto span = [&](Column c) { return spans[std::size_t(c)]; };
    // Checks the gaps beside the one-line columns; the one between path and duration is not among
    // them.
    for (const auto& [left, right] :
         {std::pair{Column::time, Column::app}, std::pair{Column::app, Column::method},
          std::pair{Column::method, Column::path}, std::pair{Column::duration, Column::status}}) {
        // Leaves out one pixel next to each column and looks at the rest of the gap.
        QVERIFY2(!inked(span(left).x + span(left).width + 1, span(right).x - 1),
                 qPrintable(QStringLiteral("ink between columns %1 and %2").arg(int(left)).arg(int(right))));
    }
    QVERIFY(!inked(span(Column::status).x + span(Column::status).width + 1, rect.width()));
    // The elided status is drawn in the colour of a failed request.
    bool bad = false;
    for (int x = int(span(Column::status).x); x < int(span(Column::status).x + span(Column::status).width);
         ++x) {
        for (int y = 0; y < image.height() && !bad; ++y) {
            const QColor ink = image.pixelColor(x, y);
            // Looks for one nearly opaque pixel with strong red and little green. Once it is
            // found, the inner loop's condition fails for the remaining columns, so the result is
            // not overwritten.
            bad = ink.alpha() > 200 && ink.red() > 200 && ink.green() < 120;
        }
    }
    QVERIFY(bad);
}

void TrafficListTest::theAppTooltipShowsOverTheAppColumnOnly() {
    TrafficEntry e = entry("a");
    e.app = "<i>Shop</i>";
    m_model->record(e);
    auto list = makeList();
    QWidget* rows = list->table()->viewport();
    // The row's width feeds the column layout, and the spans then give x positions for the two
    // tooltip events.
    const QRect row = list->table()->visualRect(list->proxy()->index(0, 0));
    const auto spans = TrafficColumns::layout(row.width(), m_scale->factor());
    // Over the path first: no tooltip comes up there.
    const QPoint overPath(int(spans[4].x + 5), row.center().y());
    QHelpEvent onPath(QEvent::ToolTip, overPath, rows->mapToGlobal(overPath));
    QApplication::sendEvent(rows, &onPath);
    QVERIFY(!QToolTip::isVisible());
    // The layout's index 2 is the app column, though App is the second title in the header.
    const QPoint overApp(int(spans[2].x + 5), row.center().y());
    QHelpEvent onApp(QEvent::ToolTip, overApp, rows->mapToGlobal(overApp));
    QApplication::sendEvent(rows, &onApp);
    QVERIFY(QToolTip::isVisible());
    // The tooltip shows the name with its markup escaped, so <i> appears as typed.
    QCOMPARE(QToolTip::text(), Qt::convertFromPlainText(QStringLiteral("<i>Shop</i>")));
    // The tooltip is shared by the whole application and would otherwise stay up after this test.
    QToolTip::hideText();
}

void TrafficListTest::followsTheNewestCaptureWithAFullLog() {
    // Starts at the limit, so each capture replaces an entry and the row count stays the same; a
    // list that watched the count would miss it.
    fill(int(AppModel::kTrafficLimit));
    auto list = makeList({640, 300});
    QScrollBar* bar = list->table()->verticalScrollBar();
    QCoreApplication::processEvents();
    // The newest entry is the table's last row. Its row in the proxy depends on the sort, and the
    // whole of it must lie inside the viewport, not just a part.
    const auto newestRowIsShown = [&] {
        const int row = list->proxy()->rowOfSource(list->tableModel()->rowCount() - 1);
        const QRect rect = list->table()->visualRect(list->proxy()->index(row, 0));
        return list->table()->viewport()->rect().contains(rect);
    };
    // Each setUp changes the state left by the step before, so the steps cannot be reordered
    // freely.
    struct Step {
        const char* name;
        std::function<void()> setUp;
        bool follows;
    };
    const std::vector<Step> steps = {
        {"newest first: scrolls to the top", [] {}, true},
        {"a selection holds the list", [&] { m_model->setSelectedTrafficIDs({"e3"}); }, false},
        {"the pointer over the list holds it",
         [&] {
             // Takes the selection away first, so the pointer is the one thing holding the list.
             m_model->setSelectedTrafficIDs({});
             m_state->setPointerIsOverTraffic(true);
         },
         false},
        {"another sort key holds it",
         [&] {
             // Likewise lifts the pointer's hold, which leaves the sort key as the reason not to
             // follow.
             m_state->setPointerIsOverTraffic(false);
             m_state->setSort({TrafficSort::Key::status, false});
         },
         false},
        {"time ascending: scrolls to the bottom",
         [&] {
             m_state->setSort({TrafficSort::Key::time, true});
         },
         true},
    };
    int next = 0;
    for (const auto& step : steps) {
        step.setUp();
        QCoreApplication::processEvents();
        // Away from where the newest row shows.
        bar->setValue(m_state->sort().ascending ? 0 : bar->maximum() / 2);
        // Without this starting condition a list that never scrolls could pass the steps that
        // should follow.
        QVERIFY(!newestRowIsShown());
        m_model->record(entry("n" + std::to_string(next++)));
        QCOMPARE(m_model->traffic().size(), AppModel::kTrafficLimit);
        // Gives the list a turn of the event loop to scroll before its position is read.
        QCoreApplication::processEvents();
        QVERIFY2(newestRowIsShown() == step.follows, step.name);
    }
    // A report changes the newest row in place: nothing moves.
    bar->setValue(0);
    // The sort is still time ascending, so following would jump to the bottom. The bar at 0 shows
    // that a report with the same newest id causes no jump.
    m_model->applyReport({m_model->traffic().back().id, std::nullopt, 500, 1, 0, std::nullopt, std::nullopt,
                          std::nullopt, false});
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
    // The filter hides the newest entry: no row carries its id, nothing moves.
    m_state->setQuery("e1");
    QCoreApplication::processEvents();
    bar->setValue(0);
    // The path "n-last" does not contain "e1", so the filter leaves this capture out while older
    // matches stay on screen.
    m_model->record(entry("n-last"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
}

void TrafficListTest::theHoverFlagIsClearedWhenTheRowsGoAway() {
    fill(50);
    auto list = makeList({640, 300});
    QWidget* rows = list->table()->viewport();
    // The enter and leave events are sent directly, which makes the flag independent of where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), rows->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(rows, &enter);
    QVERIFY(m_state->pointerIsOverTraffic());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rows, &leave);
    QVERIFY(!m_state->pointerIsOverTraffic());

    // The rows vanish under the pointer (no match), which sends no leave event.
    QApplication::sendEvent(rows, &enter);
    m_state->setQuery("zzz");
    // The flag has to be cleared without a leave event; left set, it would keep the list from
    // following later captures.
    QVERIFY(!m_state->pointerIsOverTraffic());
    m_state->setQuery("");
    QCoreApplication::processEvents();
    // Scrolls away from the top so that the return to 0 after the capture proves that nothing
    // holds the list any more.
    list->table()->verticalScrollBar()->setValue(list->table()->verticalScrollBar()->maximum());
    m_model->record(entry("next"));
    QCoreApplication::processEvents();
    QCOMPARE(list->table()->verticalScrollBar()->value(), 0);

    // Likewise when the log is cleared.
    QApplication::sendEvent(rows, &enter);
    // Clearing the log hides the content, which is the second way for the rows to vanish.
    m_model->clearTraffic();
    QVERIFY(!m_state->pointerIsOverTraffic());
}

void TrafficListTest::screenshots() {
    // Kept to serve as the light palette and to be restored after the last picture.
    const QPalette original = QApplication::palette();
    struct Shot {
        const char* name;
        bool dark;
        bool largest;
    };
    for (const Shot shot :
         {Shot{"traffic-list-light", false, false}, Shot{"traffic-list-dark", true, false},
          Shot{"traffic-list-light-largest", false, true}, Shot{"traffic-list-dark-largest", true, true}}) {
        // Each picture gets a new harness, so entries and text size do not add up from one to the
        // next. The previous round's list is gone by now, having ended with the loop body.
        cleanup();
        init();
        QApplication::setPalette(shot.dark ? darkPalette() : original);
        if (shot.largest) {
            while (m_scale->index() < TextScale::kLastIndex) {
                m_scale->bigger();
            }
        }
        // Builds on a standard entry and lets the caller change a few fields before it is
        // recorded, since the model is given the finished entry.
        const auto add = [&](TrafficEntry e, auto change) {
            change(e);
            m_model->record(e);
        };
        add(entry("1", 200, "users/42"), [](TrafficEntry& e) { e.ms = 153; });
        add(entry("2", 201, "orders"), [](TrafficEntry& e) {
            e.method = "POST";
            e.stubbed = true;
            e.ruleName = "New order";
            e.ms = 4;
        });
        add(entry("3", 404, "catalog/items/1234567890/reviews?page=2&sort=newest"), [](TrafficEntry& e) {
            e.app = "A very long app name indeed";
            e.ms = 87;
        });
        // Status 0 without an error, unlike the next entry, which has an error and no app.
        add(entry("4", 0, "login"), [](TrafficEntry& e) {
            e.method = "OPTIONS";
            e.ms = 0;
        });
        add(entry("5", 0, "sync"), [](TrafficEntry& e) {
            e.error = "The Internet connection appears to be offline.";
            e.app.reset();
            e.ms = 2001;
        });
        add(entry("6", 302, "redirect"), [](TrafficEntry& e) { e.ms = 31; });
        // A negative status with a rule name combines the odd colour with a two-line row.
        add(entry("7", -1009, "odd"), [](TrafficEntry& e) {
            e.stubbed = true;
            e.ruleName = "Offline";
        });
        add(entry("8", 503, "health"), [](TrafficEntry& e) { e.ms = 1200; });
        // One selected row puts the selection colour into each picture as well.
        m_model->setSelectedTrafficIDs({"6"});
        // The largest text doubles the column widths, so those pictures use a bigger window.
        auto list = makeList({shot.largest ? 1024 : 700, shot.largest ? 560 : 340});
        // The list is grabbed on its own, without a parent behind it, so it has to fill its
        // background with the chrome colour itself.
        list->setAutoFillBackground(true);
        QPalette chrome = list->palette();
        chrome.setColor(QPalette::Window, Theme::chrome());
        list->setPalette(chrome);
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QVERIFY(saveScreenshot(list->grab().toImage(), QString::fromUtf8(shot.name)));
    }
    QApplication::setPalette(original);
}

// Creates the harness first, because the pointers and the row actions refer to its parts.
void TrafficListTest::init() {
    m_harness = std::make_unique<ViewHarness>();
    m_model = &m_harness->model;
    m_state = &m_harness->state;
    m_scale = &m_harness->scale;
    m_prompts.clear();
    // The last argument stands in for the prompt: it records what was asked and under which name,
    // for the tests to read from m_prompts.
    m_actions = std::make_unique<TrafficRowActions>(
        *m_model, m_harness->opener, m_harness->pasteboard,
        [this](PanelState::GroupPrompt prompt, std::string name) { m_prompts.emplace_back(prompt, name); });
}

// Drops the actions before the harness they refer to. The list pointer is cleared too, as its list
// ended with the test that owned it.
void TrafficListTest::cleanup() {
    m_list = nullptr;
    m_actions.reset();
    m_harness.reset();
}

// Shows the list at once, since visibility and row rectangles are tested. The caller owns the
// result and must keep it for as long as rowCenter is used.
std::unique_ptr<TrafficList> TrafficListTest::makeList(QSize size) {
    auto list = std::make_unique<TrafficList>(m_harness->context(), *m_actions);
    list->resize(size);
    list->show();
    m_list = list.get();
    return list;
}

// Gives the centre in viewport coordinates for a row counted from the top of the list, not from
// the start of the log. It is computed afresh on each call, so it stays right after a sort or a
// filter.
QPoint TrafficListTest::rowCenter(int row) const {
    return m_list->table()->visualRect(m_list->proxy()->index(row, 0)).center();
}

// Records e0, e1 and so on, oldest first. Each seventh one, starting with e0, has status 404 and
// the others 200, so e0 and e7 are the failures among the first ten.
void TrafficListTest::fill(int count) {
    for (int i = 0; i < count; ++i) {
        m_model->record(entry("e" + std::to_string(i), i % 7 == 0 ? 404 : 200));
    }
}

} // namespace quorvelin

// Supplies main with an application object for the widgets. The moc output follows because the
// test class is declared in this source file.
QTEST_MAIN(quorvelin::TrafficListTest)
#include "TrafficListTest.moc"
