/*
 * Runs a DockedPanelController with a real TextScale, PanelPlacement and SimulatorWatcher over
 * fake screens, window lists, stacking and defaults. A test first sets up defaults and windows,
 * then calls makeController() and show(). Later it changes the window list and calls
 * scheduler.fireAll(), whereupon the watcher's update callback repositions the panel. Rect values
 * have y growing upwards from the bottom of the screen, while Qt's move() and pos() have it
 * growing downwards.
 */
#include "Docking/DockedPanel.h"

#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Platform/QtScreens.h"
#include "Settings/TextScale.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <memory>

namespace quorvelin {

using namespace testing;
using Kind = FakeStacking::Call::Kind;

namespace {

// Counts the wheel events that reach it.
class WheelCounter : public QLabel {
public:
    WheelCounter()
        : QLabel(QStringLiteral("Quorvelin")) {}
    int wheels = 0;

protected:
    // Accepting the event ends its way here, so it does not travel on to the parent widgets.
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

// A wheel event as the window system delivers it: to the window, at a point inside `widget`.
void wheel(QWidget* widget, int angleY, Qt::KeyboardModifiers modifiers) {
    // The native window exists only once the widget has been shown, so show it before calling
    // this. Sending to the window instead of the widget lets Qt route the event to the child under
    // the point, past any event filters on the way.
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    QWheelEvent event(local, widget->mapToGlobal(widget->rect().center()), QPoint(), QPoint(0, angleY),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

const SimulatorWindow kSimulator{77, {1500, 200, 456, 990}};

} // namespace

class DockedPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsParkedWithoutASimulatorAsAPanelThatTakesNoFocus();
    void docksBesideTheSimulatorAndFollowsIt();
    void aPanelTheUserMovedWhileFollowingStaysUntilTheSimulatorMoves();
    void floatsAtTheRememberedFrameAndRemembersMoves();
    void entersFollowingAtOnce();
    void activationOrdersThePanelBehindTheSimulator();
    void ctrlScrollOverThePanelStepsTheTextSize();
    void ctrlScrollElsewhereScrollsReadOnlyTextWithoutZooming();

private:
    void makeController();
    void setWindows(std::vector<SimulatorWindow> list) { windows.windows = std::move(list); }
    // The controller calls back for its content, and the test keeps a plain pointer to it for
    // reading the wheel count.
    void show() {
        controller->show([this] {
            content = new WheelCounter;
            return content;
        });
    }
    // Dereferences the result unchecked, so call it only after show().
    Rect panelFrame() const { return *controller->panelFrame(); }

    // Not reset by cleanup(), so a test can build a second controller on the same stored values,
    // as a new run of the application would.
    std::unique_ptr<FakeUserDefaults> defaults;
    std::unique_ptr<FakeScreens> screens;
    FakeWindowList windows;
    FakeSimulatorTools tools;
    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    ManualExecutor executor;
    FakeStacking stacking;
    FakeActivationEvents activation;
    std::unique_ptr<TextScale> scale;
    std::unique_ptr<PanelPlacement> placement;
    std::unique_ptr<SimulatorWatcher> watcher;
    std::unique_ptr<DockedPanelController> controller;
    WheelCounter* content = nullptr;
};

// Qt Test calls this before each test function. One object serves all the tests, so the plain
// members are emptied here by hand.
void DockedPanelTest::init() {
    defaults = std::make_unique<FakeUserDefaults>();
    screens = std::make_unique<FakeScreens>();
    // The usable area leaves out the top 25 points of the 1440 high screen.
    screens->screens = singleScreen(2560, 1440, {0, 0, 2560, 1415});
    windows.windows.clear();
    stacking.calls.clear();
    // By default the stacking order is unknown; a test that needs one replaces this function.
    stacking.order = [] { return std::optional<std::vector<std::uint32_t>>(); };
}

// Builds the objects from the bottom up, since each takes references to earlier ones. Whatever
// should count from the start, such as stored defaults or a Simulator window, has to be set before
// this call.
void DockedPanelTest::makeController() {
    scale = std::make_unique<TextScale>(*defaults);
    placement = std::make_unique<PanelPlacement>(*defaults, *screens);
    watcher = std::make_unique<SimulatorWatcher>(
        SimulatorWatcher::Services{windows, tools, scheduler, dispatcher, executor});
    controller = std::make_unique<DockedPanelController>(
        *watcher,
        DockedPanelController::Services{*placement, *scale, *screens, stacking, activation, scheduler});
    // Both callbacks are connected before start(), so an update that it triggers already reaches
    // the controller.
    watcher->setOnUpdate([this] { controller->reposition(); });
    placement->setOnChange([this] { controller->placementChanged(); });
    watcher->start();
}

// Takes the objects down in the reverse order of makeController(), users before what they use. Qt
// Test calls it after each test, and a test may also call it itself to end a simulated run.
void DockedPanelTest::cleanup() {
    controller.reset();
    watcher.reset();
    placement.reset();
    scale.reset();
    content = nullptr;
}

void DockedPanelTest::showsParkedWithoutASimulatorAsAPanelThatTakesNoFocus() {
    makeController();
    QVERIFY(controller->panel() == nullptr);
    show();
    QWidget* panel = controller->panel();
    QVERIFY(panel != nullptr);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isWindow());
    QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!(panel->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(panel->minimumSize(), QSize(320, 240));
    QVERIFY(content->isVisible());
    // Parked in the top right corner of the usable area, 12 points from its edges: 2560 - 12 -
    // 1024 = 1524 and 1415 - 12 - 620 = 783.
    QCOMPARE(panelFrame(), (Rect{1524, 783, 1024, 620}));
    QCOMPARE(stacking.calls.front(),
             (FakeStacking::Call{Kind::markAsPanel, std::uint32_t(panel->winId()), 0}));
    // Closing hides it; it stays for the menu to show again.
    panel->close();
    QVERIFY(controller->panel() == panel);
    QVERIFY(!panel->isVisible());
}

void DockedPanelTest::docksBesideTheSimulatorAndFollowsIt() {
    setWindows({kSimulator});
    makeController();
    show();
    // Left of the Simulator with a gap of 12, as the right side has no room: 1500 - 12 - 1024 =
    // 464. The tops align at 200 + 990 = 1190, and 1190 - 780 = 410.
    QCOMPARE(panelFrame(), (Rect{464, 410, 1024, 780}));
    struct Step {
        Rect simulator;
        Rect panel;
    };
    // The first two steps dock on the right, 600 + 456 + 12 = 1068, because the left side is too
    // narrow. The heights show the limits: 990 becomes 780, 300 becomes 380, and 500 is kept.
    for (const Step& step : {Step{{600, 200, 456, 990}, {1068, 410, 1024, 780}},
                             Step{{600, 200, 456, 300}, {1068, 120, 1024, 380}},
                             Step{{1500, 100, 456, 500}, {464, 100, 1024, 500}}}) {
        windows.windows = {{kSimulator.id, step.simulator}};
        scheduler.fireAll();
        QCOMPARE(panelFrame(), step.panel);
    }
    // Nothing is stored while following, though the docking moves the panel.
    QCOMPARE(defaults->values.count("panelFreeFrame"), 0u);
    testing::saveScreenshot(controller->panel()->grab().toImage(), QStringLiteral("docked-panel-offscreen"));
}

void DockedPanelTest::aPanelTheUserMovedWhileFollowingStaysUntilTheSimulatorMoves() {
    setWindows({kSimulator});
    makeController();
    show();
    QWidget* panel = controller->panel();
    panel->move(100, 100); // the user drags it
    const Rect moved = panelFrame();
    windows.windows = {{kSimulator.id, {1501, 201, 456, 990}}}; // one point: no docking move
    scheduler.fireAll();
    QCOMPARE(panelFrame(), moved);
    watcher->setTrackedID(kSimulator.id); // re-choosing the same window does not re-dock either
    QCOMPARE(panelFrame(), moved);
    windows.windows = {{kSimulator.id, {1503, 201, 456, 990}}};
    scheduler.fireAll();
    // Docked again from the new position: 1503 - 12 - 1024 = 467 and 201 + 990 - 780 = 411.
    QCOMPARE(panelFrame(), (Rect{467, 411, 1024, 780}));
}

void DockedPanelTest::floatsAtTheRememberedFrameAndRemembersMoves() {
    defaults->values["panelFollowsSimulator"] = false;
    defaults->values["panelFreeFrame"] = std::string("{{300, 400}, {800, 500}}");
    setWindows({kSimulator});
    makeController();
    show();
    QCOMPARE(panelFrame(), (Rect{300, 400, 800, 500}));
    // A Simulator that moves does not take a floating panel along.
    windows.windows = {{kSimulator.id, {600, 200, 456, 990}}};
    // The watcher sees the new window position only when its scheduled work is run.
    scheduler.fireAll();
    QCOMPARE(panelFrame(), (Rect{300, 400, 800, 500}));
    // The user moves and resizes it: each is remembered.
    QWidget* panel = controller->panel();
    panel->move(panel->pos() + QPoint(20, -10));
    panel->resize(panel->size() + QSize(100, 20));
    const Rect moved = panelFrame();
    // Moving up by 10 raises y from 400 to 410; growing by 20 keeps the top edge and lowers the
    // bottom to 390.
    QCOMPARE(moved, (Rect{320, 390, 900, 520}));
    // Retries while events are processed, so the new frame need not be stored at once.
    QTRY_COMPARE(defaults->values.at("panelFreeFrame"), DefaultsValue(rectText(moved)));
    // The next run reopens there.
    cleanup();
    makeController();
    show();
    QCOMPARE(panelFrame(), moved);
}

void DockedPanelTest::entersFollowingAtOnce() {
    defaults->values["panelFollowsSimulator"] = false;
    defaults->values["panelFreeFrame"] = std::string("{{0, 0}, {90, 500}}"); // too narrow: parked
    setWindows({kSimulator});
    makeController();
    show();
    QCOMPARE(panelFrame(), (Rect{1524, 783, 1024, 620}));
    // A stored frame that cannot be used is left as it is; parking the panel does not overwrite
    // it.
    QCOMPARE(defaults->values.at("panelFreeFrame"), DefaultsValue(std::string("{{0, 0}, {90, 500}}")));
    placement->setFollowsSimulator(true);
    // No scheduled work is run in between: the switch itself docks the panel.
    QCOMPARE(panelFrame(), (Rect{464, 410, 1024, 780}));
    placement->setFollowsSimulator(false); // floating again: the frame it has now is the free frame
    QCOMPARE(defaults->values.at("panelFreeFrame"), DefaultsValue(std::string("{{464, 410}, {1024, 780}}")));
}

void DockedPanelTest::activationOrdersThePanelBehindTheSimulator() {
    setWindows({kSimulator});
    makeController();
    show();
    const auto panelId = std::uint32_t(controller->panel()->winId());
    // The order lists windows from front to back, so here the panel already stands right behind
    // the Simulator and a single request is enough.
    stacking.order = [&] { return std::optional<std::vector<std::uint32_t>>({kSimulator.id, panelId}); };
    struct Case {
        ActiveApplication application;
        int belowRequests;
    };
    for (const Case& c : {Case{ActiveApplication::simulator, 1}, Case{ActiveApplication::thisApplication, 1},
                          Case{ActiveApplication::other, 0}}) {
        stacking.calls.clear();
        activation.fire(c.application);
        QCOMPARE(stacking.count(Kind::orderBelow), c.belowRequests);
        QCOMPARE(stacking.count(Kind::orderFront), 0);
    }
    // Never stacked: seven attempts 50 ms apart, then to the front.
    stacking.calls.clear();
    // The panel stays in front of the Simulator whatever is requested, so every attempt finds the
    // order still wrong.
    stacking.order = [&] { return std::optional<std::vector<std::uint32_t>>({panelId, 1, kSimulator.id}); };
    activation.fire(ActiveApplication::simulator);
    // The first attempt is made on activation itself. Ten rounds are more than the remaining six
    // need, which shows that the attempts stop.
    for (int i = 0; i < 10; ++i) {
        scheduler.fireAll();
    }
    QCOMPARE(stacking.count(Kind::orderBelow), 7);
    QCOMPARE(stacking.calls.back(), (FakeStacking::Call{Kind::orderFront, panelId, 0}));
    // Without a Simulator window: to the front at once. Hidden: nothing.
    stacking.calls.clear();
    windows.windows.clear();
    // Lets the watcher notice that the Simulator window is gone before the activation arrives.
    scheduler.fireAll();
    activation.fire(ActiveApplication::simulator);
    QCOMPARE(stacking.calls, (std::vector<FakeStacking::Call>{{Kind::orderFront, panelId, 0}}));
    stacking.calls.clear();
    controller->panel()->hide();
    activation.fire(ActiveApplication::thisApplication);
    QVERIFY(stacking.calls.empty());
}

void DockedPanelTest::ctrlScrollOverThePanelStepsTheTextSize() {
    makeController();
    show();
    struct Case {
        int angle;
        Qt::KeyboardModifiers modifiers;
        int index;
        int reachedContent;
    };
    // A notch is 120 units: one line. 48 is 0.4 of a line.
    for (const Case& c :
         {Case{120, Qt::ControlModifier, 3, 0}, Case{360, Qt::ControlModifier, 4, 0},
          Case{-120, Qt::ControlModifier, 3, 0}, Case{48, Qt::ControlModifier, 3, 0},
          Case{-48, Qt::ControlModifier, 3, 0}, Case{120, Qt::ControlModifier | Qt::ShiftModifier, 4, 0},
          Case{120, Qt::NoModifier, 4, 1}, Case{120, Qt::AltModifier, 4, 1}}) {
        content->wheels = 0;
        wheel(content, c.angle, c.modifiers);
        QCOMPARE(scale->index(), c.index);
        QCOMPARE(content->wheels, c.reachedContent);
    }
    for (int i = 0; i < 10; ++i) {
        wheel(content, 120, Qt::ControlModifier);
    }
    // Ten more notches from index 4 stop at 7, the largest size.
    QCOMPARE(scale->index(), 7);
    QCOMPARE(defaults->values.at("textScaleIndex"), DefaultsValue(std::int64_t{7}));
}

void DockedPanelTest::ctrlScrollElsewhereScrollsReadOnlyTextWithoutZooming() {
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* text = new QTextEdit;
    auto* plain = new QPlainTextEdit;
    layout->addWidget(text);
    layout->addWidget(plain);
    QString lines;
    // Far more lines than fit in the window, so that both views have something to scroll.
    for (int i = 0; i < 300; ++i) {
        lines += QStringLiteral("line %1\n").arg(i);
    }
    text->setPlainText(lines);
    plain->setPlainText(lines);
    text->setReadOnly(true);
    plain->setReadOnly(true);
    editor.resize(400, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const double textSize = text->font().pointSizeF();
    const double plainSize = plain->font().pointSizeF();
    QCOMPARE(textSize, plainSize);

    // Qt's own behaviour, before the controller exists: the read-only views zoom.
    wheel(text->viewport(), 120, Qt::ControlModifier);
    // Proves that the zoom really happens without the controller; otherwise the unchanged sizes
    // checked below would mean nothing.
    QVERIFY(text->font().pointSizeF() != textSize);
    // Undoes the zoom with the font of the other view, which had the same size at the start.
    text->setFont(plain->font());
    const double baseSize = text->font().pointSizeF();

    makeController();
    show();
    for (QAbstractScrollArea* view :
         {static_cast<QAbstractScrollArea*>(text), static_cast<QAbstractScrollArea*>(plain)}) {
        // Starts at the top, so any value above zero afterwards comes from the wheel event, whose
        // negative angle scrolls down.
        view->verticalScrollBar()->setValue(0);
        wheel(view->viewport(), -120, Qt::ControlModifier);
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    QCOMPARE(text->font().pointSizeF(), baseSize);
    QCOMPARE(plain->font().pointSizeF(), plainSize);
    QCOMPARE(scale->index(), 2); // the text size is the panel's business only
}

} // namespace quorvelin

// The test class is declared in this source file, so its generated moc code is included here,
// after the class.
QTEST_MAIN(quorvelin::DockedPanelTest)
#include "DockedPanelTest.moc"
