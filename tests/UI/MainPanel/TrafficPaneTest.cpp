/*
 * Drives the traffic pane inside a real panel and checks what appears under the list for none, one
 * or several selected rows. A harness holds the model, the view state and a recording window
 * opener; the tests change the model or send widget events, let Qt settle, then read geometry,
 * texts and model state back. Control runs both ways: a selection set in the model opens widgets,
 * and clicks in those widgets change the selection, a group or the document handed to another
 * window. The panel is built by showPanel, which has to run before anything reads the pane.
 */
#include "UI/MainPanel/TrafficPane.h"

#include "Model/TrafficReport.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Detail/SplitDivider.h"
#include "UI/Detail/TrafficDetailView.h"
#include "UI/MainPanel/PanelView.h"
#include "UI/MainPanel/TrafficList.h"
#include "support/gui/Palettes.h"
#include "support/gui/Screenshot.h"
#include "support/gui/ViewHarness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace quorvelin {

using testing::ViewHarness;

// QtTest runs the private slots as tests, with init before and cleanup after each one, so no test
// sees entries, a selection or a divider position left by another.
class TrafficPaneTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theSelectionChoosesWhatShowsUnderTheList();
    void aReportUpdatesTheOpenPaneInPlace();
    void closeAndDeselectEmptyTheSelection();
    void theDividerMovesTheSharedListShare();
    void aShortPaneClipsTheDetail();
    void composeAndEditorHandTheirDocumentsOver();
    void theSelectionBarAddsToAGroup();
    void screenshots();

private:
    // Dereferences m_panel, so it is valid only between showPanel and cleanup.
    TrafficPane* pane() const { return m_panel->trafficPane(); }
    void showPanel(int width, int height);
    static void settle();

    // Declared before m_panel because the panel is built from this harness's context; members are
    // destroyed in reverse order, so the panel goes first here too.
    std::unique_ptr<ViewHarness> m_harness;
    std::unique_ptr<PanelView> m_panel;
};

namespace {

// Sets neither status nor duration, so the entry stands for a request still waiting for its
// response. The body contains "sku", which the find test types.
TrafficEntry captured(std::string id, std::string path) {
    TrafficEntry entry;
    entry.id = std::move(id);
    entry.date = std::chrono::system_clock::now();
    entry.method = "POST";
    entry.url = "https://api.example.com/v2/" + path;
    entry.app = "com.example.shop";
    entry.requestHeaders = {{"Content-Type", "application/json"}};
    entry.requestBody = R"({"user":"zoe","items":[{"sku":"a-1","qty":2},{"sku":"b-7","qty":1}]})";
    return entry;
}

// The traceId ties the report to a captured entry: applying the report for "A" gives entry A
// status 201 and ends its waiting state.
TrafficReport reportFor(const std::string& id) {
    TrafficReport report;
    report.traceId = id;
    report.seq = 1;
    report.status = 201;
    report.ms = 87;
    report.bytes = 42;
    report.responseHeaders = std::map<std::string, std::string>{{"Content-Type", "application/json"}};
    report.responseBody = BodyDecoder::Decoded{R"({"order":9001,"state":"placed"})", std::nullopt, false};
    return report;
}

// Takes a global position and maps it to the widget at the moment of sending, so the local
// position stays right after the widget has moved. The buttons argument is the state held during
// the event, hence none on release. sendEvent delivers synchronously, so the effects are there on
// return.
void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, widget->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses at the centre of the handle and moves in two steps, both measured from the press point.
// The first step may already move the handle, so the second shows whether the distance is still
// counted from the press and not added twice.
void drag(QWidget* handle, double dy) {
    const QPointF press = handle->mapToGlobal(QPointF(handle->width() / 2.0, handle->height() / 2.0));
    sendMouse(handle, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, press + QPointF(0, dy / 2), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, press + QPointF(0, dy), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, press + QPointF(0, dy), Qt::NoButton);
}

} // namespace

// Records three entries, A first and C last. The palette is application-wide, so it is set again
// here in case a previous test left the dark one.
void TrafficPaneTest::init() {
    m_harness = std::make_unique<ViewHarness>();
    m_harness->model.record(captured("A", "users/42/orders"));
    m_harness->model.record(captured("B", "users/7/cart"));
    m_harness->model.record(captured("C", "search"));
    QApplication::setPalette(testing::lightPalette());
}

// The panel is destroyed before the harness whose context it was built from.
void TrafficPaneTest::cleanup() {
    m_panel.reset();
    m_harness.reset();
}

void TrafficPaneTest::settle() {
    // Handling one batch of events can post another, such as a layout request after a resize, so
    // one pass may not reach the final geometry.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Sizes the panel so that the pane itself gets the requested height, which lets the tests state
// exact pixels. If the first resize to 600 leaves the pane 560, the surroundings take 40 and the
// second resize asks for 640. The last comparison fails the test if the surroundings did not keep
// their height.
void TrafficPaneTest::showPanel(int width, int height) {
    m_panel = std::make_unique<PanelView>(m_harness->context());
    m_panel->resize(width, height);
    m_panel->show();
    settle();
    // The pane's own height, with the panel's picker and dividers around it.
    m_panel->resize(width, height + (height - pane()->height()));
    settle();
    QCOMPARE(pane()->height(), height);
}

// Walks through the states in turn: nothing selected, one entry, one entry filtered out of the
// list, several entries, and a single id without an entry. With one entry the list takes half of
// 600, the divider 9 and the detail the remaining 291.
void TrafficPaneTest::theSelectionChoosesWhatShowsUnderTheList() {
    showPanel(520, 600);
    AppModel& model = m_harness->model;
    QVERIFY(pane()->detail() == nullptr);
    QCOMPARE(pane()->list()->height(), 600);

    model.setSelectedTrafficIDs({"B"});
    settle();
    QVERIFY(pane()->detail() != nullptr);
    QCOMPARE(pane()->detail()->entry().id, std::string("B"));
    QCOMPARE(pane()->list()->height(), 300);
    QCOMPARE(pane()->divider()->geometry(), QRect(0, 300, 520, 9));
    QCOMPARE(pane()->detail()->geometry(), QRect(0, 309, 520, 291));
    QVERIFY(!pane()->selectionBar()->isVisible());

    // A row hidden by the query still shows its detail.
    m_harness->state.setQuery("search");
    settle();
    QVERIFY(pane()->detail() != nullptr);

    model.setSelectedTrafficIDs({"A", "B"});
    settle();
    QVERIFY(pane()->detail() == nullptr);
    QVERIFY(!pane()->divider()->isVisible());
    QVERIFY(pane()->selectionBar()->isVisible());
    QCOMPARE(pane()->selectionCount()->text(), QStringLiteral("2 selected"));
    // No settle follows: the count has to change synchronously with the selection. It counts
    // selected ids, including one that has no entry in the log.
    model.setSelectedTrafficIDs({"A", "B", "gone"});
    QCOMPARE(pane()->selectionCount()->text(), QStringLiteral("3 selected"));
    // QRect::bottom() is top plus height minus one, so 599 is the last pixel row of a pane 600
    // high.
    QCOMPARE(pane()->selectionBar()->geometry().bottom(), 599);

    // One id that has left the log: the list alone.
    model.setSelectedTrafficIDs({"gone"});
    settle();
    QVERIFY(pane()->detail() == nullptr);
    QVERIFY(!pane()->selectionBar()->isVisible());
    QCOMPARE(pane()->list()->height(), 600);
}

// Puts the detail view into a state the user would notice losing, raw mode and a find text, and
// then applies a report to the same entry.
void TrafficPaneTest::aReportUpdatesTheOpenPaneInPlace() {
    showPanel(520, 700);
    AppModel& model = m_harness->model;
    model.setSelectedTrafficIDs({"A"});
    settle();
    TrafficDetailView* detail = pane()->detail();
    detail->requestViewer()->modeButton(JSONBodyMode::raw)->click();
    QTest::keyClicks(detail->findEdit(), QStringLiteral("sku"));
    // isVisibleTo asks whether the label would show if its ancestor did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(detail->findChild<QLabel*>(QStringLiteral("responseStateLine"))->isVisibleTo(detail));

    model.applyReport(reportFor("A"));
    settle();
    // Compares pointers: the same widget has to survive the report, since a rebuilt one would lose
    // mode, find text and focus.
    QCOMPARE(pane()->detail(), detail);
    QCOMPARE(detail->entry().status, 201);
    QCOMPARE(detail->find(), QStringLiteral("sku"));
    QCOMPARE(detail->requestViewer()->state().mode(), JSONBodyMode::raw);
    QVERIFY(!detail->findChild<QLabel*>(QStringLiteral("responseStateLine"))->isVisibleTo(detail));
    QCOMPARE(detail->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("201"));

    // A capture of another request leaves the pane as it is; selecting another row clears find.
    model.record(captured("D", "later"));
    settle();
    QCOMPARE(pane()->detail(), detail);
    QCOMPARE(detail->find(), QStringLiteral("sku"));
    model.setSelectedTrafficIDs({"C"});
    settle();
    // The widget is reused for another entry as well, so the find text has to be cleared
    // explicitly; it does not vanish with an old widget.
    QCOMPARE(pane()->detail(), detail);
    QCOMPARE(detail->entry().id, std::string("C"));
    QCOMPARE(detail->find(), QString());
}

void TrafficPaneTest::closeAndDeselectEmptyTheSelection() {
    showPanel(520, 600);
    AppModel& model = m_harness->model;
    model.setSelectedTrafficIDs({"A"});
    settle();
    pane()->detail()->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
    QVERIFY(model.selectedTrafficIDs().empty());
    QVERIFY(pane()->detail() == nullptr);
    // The accessor is null straight after the click, while the widget itself may still await
    // deferred deletion. Those events are sent explicitly so that findChild can prove that no
    // detail view stays behind as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pane()->findChild<TrafficDetailView*>() == nullptr);
    QCOMPARE(pane()->list()->height(), 600);

    model.setSelectedTrafficIDs({"A", "C"});
    settle();
    pane()->deselectButton()->click();
    QVERIFY(model.selectedTrafficIDs().empty());
    QVERIFY(!pane()->selectionBar()->isVisible());

    // Reopened, the detail pane starts from its own defaults again.
    model.setSelectedTrafficIDs({"A"});
    settle();
    QCOMPARE(pane()->detail()->requestFraction(), 0.5);
    QCOMPARE(pane()->detail()->find(), QString());
}

// A drag changes the share by its distance over the pane height, starting from the share at the
// press. The share is kept within 0.15 and 0.85, and the heights have limits of their own.
void TrafficPaneTest::theDividerMovesTheSharedListShare() {
    showPanel(520, 600);
    m_harness->model.setSelectedTrafficIDs({"A"});
    settle();
    // The attribute shows that the cursor is set on the divider itself and not inherited from its
    // parent.
    QVERIFY(pane()->divider()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(pane()->divider()->cursor().shape(), Qt::SizeVerCursor);

    // The divider follows the pointer: measured from the press, though it moves with the list.
    drag(pane()->divider(), 60);
    // 60 of 600 pixels is 0.1, added to the initial 0.5. QCOMPARE compares doubles with a
    // tolerance, so rounding in the sum does no harm.
    QCOMPARE(m_harness->state.listFraction(), 0.6);
    QCOMPARE(pane()->list()->height(), 360);
    QVERIFY(!m_harness->state.dragStartFraction());
    drag(pane()->divider(), 1000);
    QCOMPARE(m_harness->state.listFraction(), 0.85);
    // A share of 0.85 would be 510 pixels, but the list stops at 480 so that 120 remain for
    // divider and detail. The stored share stays 0.85.
    QCOMPARE(pane()->list()->height(), 480);
    // The next drag starts from where the last one stopped.
    drag(pane()->divider(), -1000);
    QCOMPARE(m_harness->state.listFraction(), 0.15);
    QCOMPARE(pane()->list()->height(), 90);

    // The share stays when the selection goes and comes back.
    m_harness->model.setSelectedTrafficIDs({});
    m_harness->model.setSelectedTrafficIDs({"B"});
    settle();
    QCOMPARE(pane()->list()->height(), 90);

    // A divider that goes away in the middle of a drag gets no release: the drag ends all the same,
    // and the next one starts from the share on show.
    SplitDivider* divider = pane()->divider();
    // Row 4 is the middle of the divider's 9 rows.
    const QPointF press = divider->mapToGlobal(QPointF(divider->width() / 2.0, 4));
    sendMouse(divider, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(divider, QEvent::MouseMove, press + QPointF(0, 120), Qt::LeftButton);
    // The start share stays at 0.15 during the drag, while the 120 pixels moved have brought the
    // current share to 0.35.
    QCOMPARE(m_harness->state.dragStartFraction(), std::optional<double>(0.15));
    m_harness->model.setSelectedTrafficIDs({});
    QVERIFY(!m_harness->state.dragStartFraction());
    m_harness->model.setSelectedTrafficIDs({"B"});
    settle();
    drag(pane()->divider(), 30);
    // 0.35 plus 30 / 600 gives 0.4. A start share left over from the interrupted drag would have
    // given 0.2.
    QCOMPARE(m_harness->state.listFraction(), 0.4);
}

// Checks which limit wins when the pane cannot satisfy both: the list keeps its 90 pixels and the
// detail gives way.
void TrafficPaneTest::aShortPaneClipsTheDetail() {
    showPanel(520, 200);
    m_harness->model.setSelectedTrafficIDs({"A"});
    settle();
    // Half of 200 would be 100, and leaving 120 below would allow 80, but the list does not go
    // under 90. The detail gets 200 - 90 - 9 = 101.
    QCOMPARE(pane()->list()->height(), 90);
    QCOMPARE(pane()->detail()->height(), 101);
    m_panel->resize(520, m_panel->height() - 150);
    settle();
    QCOMPARE(pane()->list()->height(), 90);
    // The pane is now 50 high, less than the list alone, so the detail's height ends at zero and
    // not below.
    QCOMPARE(pane()->detail()->height(), 0);
}

void TrafficPaneTest::composeAndEditorHandTheirDocumentsOver() {
    showPanel(520, 700);
    AppModel& model = m_harness->model;
    auto& opener = m_harness->opener;
    std::vector<std::string> order;
    // Records at the moment of activation whether the document is already in the model, because a
    // window activated earlier would have nothing to show.
    opener.onActivate = [&] {
        order.push_back(model.viewingBody() ? "activate after document" : "activate");
    };
    model.applyReport(reportFor("A"));
    model.setSelectedTrafficIDs({"A"});
    settle();
    TrafficDetailView* detail = pane()->detail();

    detail->responseViewer()->editorButton()->click();
    QVERIFY(model.viewingBody());
    // The title takes the method and the last two path segments, so "users" is left out.
    QCOMPARE(model.viewingBody()->title, std::string("Response \u00B7 POST 42/orders"));
    QCOMPARE(model.viewingBody()->text, std::string(R"({"order":9001,"state":"placed"})"));
    QCOMPARE(model.viewingBody()->side, BodyDocument::Side::response);
    QCOMPARE(model.viewingBody()->entry->id, std::string("A"));
    QCOMPARE(order, std::vector<std::string>{"activate after document"});
    QCOMPARE(opener.opened, std::vector<WindowId>{WindowId::bodyEditor});
    // Opening an editor again has to produce a document with a new id, even from the same entry.
    const Uuid first = model.viewingBody()->id;
    detail->requestViewer()->editorButton()->click();
    QCOMPARE(model.viewingBody()->side, BodyDocument::Side::request);
    QVERIFY(model.viewingBody()->id != first);

    detail->findChild<QToolButton*>(QStringLiteral("composeButton"))->click();
    QVERIFY(model.composing());
    QCOMPARE(model.composing()->method, std::string("POST"));
    QCOMPARE(model.composing()->url, detail->entry().url);
    QCOMPARE(model.composing()->body, *detail->entry().requestBody);
    QCOMPARE(opener.opened.back(), WindowId::composer);
}

void TrafficPaneTest::theSelectionBarAddsToAGroup() {
    showPanel(520, 600);
    AppModel& model = m_harness->model;
    // The ampersand matters: Qt reads a single one in a menu text as a shortcut marker, so the
    // menu has to double it while the group keeps its name.
    model.createGroup("Login & Checkout", {});
    model.setSelectedTrafficIDs({"A", "C"});
    settle();
    QMenu* menu = pane()->addToGroupButton()->menu();
    // Announces the menu without popping it up, so its items can be read without a blocking popup.
    Q_EMIT menu->aboutToShow();
    QCOMPARE(testing::menuTitles(*menu),
             (QStringList{QStringLiteral("Login && Checkout"), QStringLiteral("---"),
                          QStringLiteral("New group\u2026")}));
    menu->actions().first()->trigger();
    QCOMPARE(model.groups().front().entries.size(), std::size_t(2));
    QCOMPARE(model.selectedTrafficIDs(), (std::set<std::string>{"A", "C"}));
}

// Saves four images, detail and selection in light and in dark. The report is applied once, before
// the loops, since the model outlives the panels.
void TrafficPaneTest::screenshots() {
    m_harness->model.applyReport(reportFor("A"));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testing::darkPalette() : testing::lightPalette());
        for (const bool several : {false, true}) {
            // Builds a new panel for each image after the palette has been set; the previous panel
            // is destroyed when m_panel is reassigned.
            showPanel(560, 720);
            m_harness->model.setSelectedTrafficIDs(several ? std::set<std::string>{"A", "B"}
                                                           : std::set<std::string>{"A"});
            settle();
            const QString name = QStringLiteral("traffic-pane-") +
                                 QString::fromLatin1(several ? "selection" : "detail") +
                                 QString::fromLatin1(dark ? "-dark" : "-light");
            QVERIFY(testing::saveScreenshot(m_panel->grab().toImage(), name));
        }
    }
}

} // namespace quorvelin

// Supplies main with a QApplication. The class has Q_OBJECT inside a .cpp file, so its generated
// moc code is included after it.
QTEST_MAIN(quorvelin::TrafficPaneTest)
#include "TrafficPaneTest.moc"
