// Real windows on an X server: run by scripts/with-display.sh (Xvfb, with openbox unless --no-wm).
// A stand-in program opens a window of class "Simulator"; the tests look at it and at the panel
// through xwininfo and xprop, apart from the code under test.

#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Platform/ProcessSimulatorTools.h"
#include "Platform/QtDispatcher.h"
#include "Platform/QtScheduler.h"
#include "Platform/QtScreens.h"
#include "Platform/X11ActivationMonitor.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Stacking.h"
#include "Platform/X11WindowList.h"
#include "Settings/JsonFileUserDefaults.h"
#include "Settings/TextScale.h"
#include "Support/WorkerThread.h"
#include "UI/Common/TextSizeControls.h"
#include "UI/Common/Theme.h"
#include "support/TempHome.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quorvelin {

// The overloads for Rect and QRect end here, so frames from X, from Qt and from the code under
// test print in one format and can be compared by eye.
QString frameText(int x, int y, int width, int height) {
    return QStringLiteral("(%1, %2, %3 × %4)").arg(x).arg(y).arg(width).arg(height);
}

// The double coordinates become int on the way, which cuts off fractions: 464.5 prints as 464.
QString frameText(const Rect& rect) {
    return frameText(rect.x, rect.y, rect.width, rect.height);
}

QString frameText(const QRect& rect) {
    return frameText(rect.x(), rect.y(), rect.width(), rect.height());
}

// A failed comparison of frames prints both.
char* toString(const Rect& rect) {
    // Qt Test finds this overload through the namespace of Rect, so it has to stay in quorvelin
    // itself, outside the unnamed namespace. The returned text is heap-allocated and Qt Test frees
    // it after printing.
    return QTest::toString(frameText(rect));
}

namespace {

// Milliseconds, and an upper limit rather than a delay: the waiting macros poll and go on as soon
// as their condition holds.
constexpr int kWait = 10000;

// Blocks until the program ends and returns its standard output. The event loop of this thread
// stands still meanwhile, so timers and posted events are handled in a later QTRY loop, not during
// the call.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // False on a timeout and also when the program could not be started; both give an empty text.
    // After a kill the second wait collects the process before the QProcess is destroyed.
    if (!process.waitForFinished(kWait)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Exit code and standard error are not looked at, so a tool that reports an error shows up as
    // a text in which the wanted pattern is not found.
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the first "name: number" in the text, sign included: "Width: 400" gives 400 for Width. The
// match is case-sensitive, so "Border width" is not taken for it. A name that is not there gives
// -1.
int field(const QString& text, const QString& name) {
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The outer frame of a client window in root pixels, top-left origin: its area as xwininfo
// reports it, grown by the window manager's frame as xprop reports it.
QRect outerFrame(std::uint32_t window) {
    const QString id = QString::number(window);
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const QString extentsText =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    // The property lists left, right, top, bottom in that order. Without a window manager nobody
    // sets it, the pattern does not match, and the zeros leave the outer frame equal to the client
    // area.
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto match =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extentsText);
    if (match.hasMatch()) {
        left = match.captured(1).toInt();
        right = match.captured(2).toInt();
        top = match.captured(3).toInt();
        bottom = match.captured(4).toInt();
    }
    // A client area at (1301, 220) of 400 × 700 with extents 1, 1, 20, 5 gives (1300, 200, 402 ×
    // 725). Position and extents come from two tool runs, so a window that changes between them
    // gives a mixed frame; a comparison that is retried gets past it.
    return QRect(field(info, QStringLiteral("Absolute upper-left X")) - left,
                 field(info, QStringLiteral("Absolute upper-left Y")) - top,
                 field(info, QStringLiteral("Width")) + left + right,
                 field(info, QStringLiteral("Height")) + top + bottom);
}

// Asked of the server on each call, and a double because Rect holds doubles.
double rootHeight() {
    return field(run(QStringLiteral("xwininfo"), {QStringLiteral("-root")}), QStringLiteral("Height"));
}

// The same frame in screen points with a bottom-left origin, as the code under test speaks.
Rect bottomLeft(const QRect& frame) {
    // The y axis is turned over: in a root 1440 high, a frame at y 200 with height 700 has its
    // bottom edge at 1440 - 200 - 700 = 540. Pixels are taken as points one to one.
    return Rect{double(frame.x()), rootHeight() - frame.y() - frame.height(), double(frame.width()),
                double(frame.height())};
}

// The top-level windows front to back: the window manager's stacking list, else the root's children.
std::vector<std::uint32_t> frontToBack(bool windowManager) {
    // Both branches fill the list front first, which isDirectlyBehind relies on.
    std::vector<std::uint32_t> ids;
    if (windowManager) {
        const QString text = run(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        auto matches = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(text);
        while (matches.hasNext()) {
            // The property lists the windows bottom to top, so each id goes in at the front: 1, 2,
            // 3 becomes 3, 2, 1.
            ids.insert(ids.begin(), std::uint32_t(matches.next().captured(0).toUInt(nullptr, 16)));
        }
    } else {
        // xwininfo lists the children front to back.
        const QString text =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        // The multiline option lets ^ match at each line. Only an id that opens an indented line
        // counts, which leaves out the ids of the root and the parent, since words come before
        // those.
        auto matches =
            QRegularExpression(QStringLiteral("^\\s+(0x[0-9a-fA-F]+)"), QRegularExpression::MultilineOption)
                .globalMatch(text);
        while (matches.hasNext()) {
            ids.push_back(std::uint32_t(matches.next().captured(1).toUInt(nullptr, 16)));
        }
    }
    return ids;
}

// False when front is not listed or is the last window. With the order 7, 9, 5 window 5 is
// directly behind 9; with 9, 7, 5 it is not.
bool isDirectlyBehind(const std::vector<std::uint32_t>& order, std::uint32_t front, std::uint32_t behind) {
    const auto i = std::find(order.begin(), order.end(), front);
    return i != order.end() && i + 1 != order.end() && *(i + 1) == behind;
}

// The X11 activation monitor, plus activations the test makes itself where no window manager
// could report them.
class Activations : public ActivationEvents {
public:
    // Passes the monitor's reports on through the signal of this object, so listeners get real and
    // made activations from one place. The lambda holds this, so the object must stay at its
    // address; the test keeps it in a unique_ptr.
    Activations() {
        m_connection = m_monitor.activated.connect(
            [this](ActiveApplication application) { activated.emit(application); });
    }
    void fire(ActiveApplication application) { activated.emit(application); }

private:
    // Declared before the connection, so that the connection is destroyed first and the monitor
    // after it.
    X11ActivationMonitor m_monitor;
    Signal<ActiveApplication>::Connection m_connection;
};

} // namespace

// Qt Test runs the slots in the order of their declaration, and these build on one another. The
// second creates the controller that the later ones use, the third leaves the Simulator moved and
// shortened, and the last replaces the controller. A failed check ends its own slot only, which is
// why the later slots first verify that m_controller is there. Reordering the slots or running a
// late one alone breaks them.
class DockingX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theWatcherFindsTheSimulatorWindowWithItsFrameAndDevice();
    void thePanelDocksBesideItAndIsKeptOffTheTaskBar();
    void thePanelFollowsMovesAndHeightChanges();
    void activationOrdersThePanelJustBehindTheSimulator();
    void theFloatingFrameIsRememberedAndRestored();

private:
    // Returns the X window id that the started program prints, or 0 on failure.
    std::uint32_t startWindow(const QStringList& arguments);
    void makeController();
    // Measured through the X tools, not asked of the controller. Needs m_controller to be set.
    Rect panelFrameOnScreen() const { return bottomLeft(outerFrame(panelId())); }
    // Read from the panel each time, because a new controller brings a new panel with another
    // window id. It is an X id only on the xcb platform, which initTestCase checks.
    std::uint32_t panelId() const { return std::uint32_t(m_controller->panel()->winId()); }
    Rect expectedDock(const Rect& simulator) const;
    QString dockReport() const;

    // Chooses the expectations: whether frames have decorations, which stacking list is read, and
    // whether activations come from X or are fired by the test.
    bool m_windowManager = false;
    std::unique_ptr<testing::TempHome> m_home;
    // Owns the running programs. Their windows last as long as these objects do, so entries stay
    // until cleanupTestCase.
    std::vector<std::unique_ptr<QProcess>> m_windows;
    std::uint32_t m_simulator = 0;

    // From here on each object is declared after those it is built from. Members are destroyed in
    // reverse order, so the controller goes first and the connection last; keep new members in
    // that order.
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QtScreens> m_screens;
    std::unique_ptr<X11WindowList> m_windowList;
    std::unique_ptr<X11Stacking> m_stacking;
    std::unique_ptr<Activations> m_activations;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<QtDispatcher> m_dispatcher;
    std::unique_ptr<ProcessSimulatorTools> m_tools;
    std::unique_ptr<WorkerThread> m_worker;
    std::unique_ptr<JsonFileUserDefaults> m_defaults;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<PanelPlacement> m_placement;
    std::unique_ptr<SimulatorWatcher> m_watcher;
    std::unique_ptr<DockedPanelController> m_controller;
};

std::uint32_t DockingX11Test::startWindow(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(QUORVELIN_FAKE_SIMULATOR), arguments);
    // The program's first output is its window id in decimal, so waiting for output also waits for
    // the window to have been created.
    if (!process->waitForReadyRead(kWait)) {
        return 0;
    }
    const std::uint32_t id = process->readLine().trimmed().toUInt();
    // Destroying a QProcess kills its program, so the object has to outlive this function for the
    // window to stay open.
    m_windows.push_back(std::move(process));
    return id;
}

// Where the panel is by X, by Qt and by its constraints, beside where it should be.
QString DockingX11Test::dockReport() const {
    // Needs a controller and a tracked window, as tracked() is dereferenced below without a check.
    // The caller has waited for both.
    const QWidget* panel = m_controller->panel();
    const auto size = [](const QSize& s) { return QStringLiteral("%1 × %2").arg(s.width()).arg(s.height()); };
    // The size limits are included because a panel whose minimum is larger than the wanted height
    // cannot take the expected frame, and then X and Qt agree on a frame that is too large.
    return QStringLiteral("X: %1; expected: %2; Simulator: %3; Qt's geometry %4, frame %5; minimum %6, "
                          "minimum hint %7, hint %8")
        .arg(frameText(panelFrameOnScreen()), frameText(expectedDock(m_watcher->tracked()->frame)),
             frameText(m_watcher->tracked()->frame), frameText(panel->geometry()),
             frameText(panel->frameGeometry()), size(panel->minimumSize()), size(panel->minimumSizeHint()),
             size(panel->sizeHint()));
}

// Written out here without calling PanelFrames, so the two can disagree. For a Simulator at (1300,
// 540, 400 × 700) the left edge is 1300 - 1024 - 12 = 264 and the top 1240, which gives (264, 540,
// 1024 × 700). With a Simulator 340 high the panel is 380 high and, its top still level, reaches
// 40 points further down.
Rect DockingX11Test::expectedDock(const Rect& s) const {
    // The screen is wide enough for the panel on the left throughout these tests.
    const double height = std::clamp(s.height, 380.0, 780.0);
    return Rect{s.x - 1024 - 12, s.maxY() - height, 1024, height};
}

void DockingX11Test::initTestCase() {
    // On another platform plugin winId() would not be an X window id, and each look through
    // xwininfo and xprop would miss the panel.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_home = std::make_unique<testing::TempHome>();
    m_connection = std::make_unique<X11Connection>();
    QVERIFY(m_connection->connected());
    m_windowManager = m_connection->hasWindowManager();
    qInfo("window manager: %s", m_windowManager ? "yes" : "no");

    // The Simulator tools, played by a script that prints one booted device.
    const auto xcrun = m_home->path() / "xcrun";
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before anything can run it.
    std::ofstream(xcrun)
        << "#!/bin/sh\nprintf '%s' '{\"devices\": {\"com.apple.CoreSimulator.SimRuntime.iOS-17-2\": "
           "[{\"name\": \"iPhone 15\", \"state\": \"Booted\"}]}}'\n";
    // A file made by ofstream has no execute permission, and the script is started as a program.
    std::filesystem::permissions(xcrun, std::filesystem::perms::owner_all);

    // The order matters: the constructors below take references to objects made above them.
    m_screens = std::make_unique<QtScreens>();
    m_windowList = std::make_unique<X11WindowList>(*m_connection, *m_screens);
    m_stacking = std::make_unique<X11Stacking>(*m_connection);
    m_activations = std::make_unique<Activations>();
    m_scheduler = std::make_unique<QtScheduler>();
    m_dispatcher = std::make_unique<QtDispatcher>();
    m_tools = std::make_unique<ProcessSimulatorTools>(xcrun.string());
    m_worker = std::make_unique<WorkerThread>("quorvelin.simctl");
    m_defaults = std::make_unique<JsonFileUserDefaults>(m_home->path() / "defaults.json");
    m_scale = std::make_unique<TextScale>(*m_defaults);
    m_placement = std::make_unique<PanelPlacement>(*m_defaults, *m_screens);
    m_watcher = std::make_unique<SimulatorWatcher>(
        SimulatorWatcher::Services{*m_windowList, *m_tools, *m_scheduler, *m_dispatcher, *m_worker});

    // At x 1300 the dock on the left starts at 264, inside the screen. Later moves go further
    // right, to 1500 and 1600, so expectedDock never needs the right side.
    m_simulator = startWindow({QStringLiteral("--x"), QStringLiteral("1300"), QStringLiteral("--y"),
                               QStringLiteral("200"), QStringLiteral("--width"), QStringLiteral("400"),
                               QStringLiteral("--height"), QStringLiteral("700")});
    QVERIFY(m_simulator != 0);
    m_watcher->start();
}

// The controller goes first because it works on the watcher, then the watcher, then the worker
// thread that the watcher was given.
void DockingX11Test::cleanupTestCase() {
    m_controller.reset();
    // The watcher is missing when initTestCase stopped at one of its early checks; this slot runs
    // all the same.
    if (m_watcher) {
        m_watcher->stop();
    }
    m_watcher.reset();
    m_worker.reset();
    for (auto& process : m_windows) {
        process->kill();
        process->waitForFinished(kWait);
    }
}

// Called once for the first panel and again to play a new run. Placement, defaults and watcher
// stay the same objects, so what a panel remembered is there for the next one.
void DockingX11Test::makeController() {
    m_controller = std::make_unique<DockedPanelController>(
        *m_watcher, DockedPanelController::Services{*m_placement, *m_scale, *m_screens, *m_stacking,
                                                    *m_activations, *m_scheduler});
    // The callbacks look up m_controller when they run, so after a second call they reach the new
    // controller. It must not be null whenever one of them fires.
    m_watcher->setOnUpdate([this] { m_controller->reposition(); });
    m_placement->setOnChange([this] { m_controller->placementChanged(); });
    m_controller->show([this] {
        // Created without a parent and handed over by the return value. The labels have no parent
        // at first either; adding them to the layout makes them children of content.
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* title = new QLabel(QStringLiteral("Quorvelin"));
        title->setFont(Theme::sized(title->font(), 20 * m_scale->factor()));
        auto* device = new QLabel;
        // Keeps a device name with markup characters from being read as rich text.
        device->setTextFormat(Qt::PlainText);
        // Read once while the content is built; a name that arrives later does not reach this
        // label.
        device->setText(QString::fromStdString(m_watcher->deviceName().value_or("")));
        layout->addWidget(title);
        layout->addWidget(device);
        // Takes up the spare height, so the labels stay at the top and the size controls at the
        // bottom for any panel height.
        layout->addStretch();
        layout->addWidget(new TextSizeControls(*m_scale, content), 0, Qt::AlignLeft);
        return content;
    });
}

void DockingX11Test::theWatcherFindsTheSimulatorWindowWithItsFrameAndDevice() {
    // Must hold before the lines below, which dereference tracked().
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->tracked().has_value(), kWait);
    // The window manager may still be framing it: wait for the frame to settle on what X reports.
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->tracked()->frame, bottomLeft(outerFrame(m_simulator)), kWait);
    QCOMPARE(m_watcher->tracked()->id, m_simulator);
    QCOMPARE(m_watcher->windows().size(), std::size_t(1));
    // The outer frame: the window's own 400 × 700 and, with a window manager, its decorations.
    const Rect frame = m_watcher->tracked()->frame;
    // Decorations must add to both width and height. Without a window manager the sizes have to be
    // exact.
    QVERIFY(m_windowManager ? frame.width > 400 && frame.height > 700
                            : frame.width == 400 && frame.height == 700);
    // The device name comes from the script, apart from the window, so it has its own wait. The
    // end of the runtime identifier, iOS-17-2, appears with spaces in place of the hyphens.
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->deviceName(), std::optional<std::string>("iPhone 15 · iOS 17 2"),
                              kWait);
}

void DockingX11Test::thePanelDocksBesideItAndIsKeptOffTheTaskBar() {
    makeController();
    QWidget* panel = m_controller->panel();
    QVERIFY(QTest::qWaitForWindowExposed(panel, kWait));
    // Read once, since nothing moves the Simulator during this test.
    const Rect simulator = bottomLeft(outerFrame(m_simulator));
    QTRY_COMPARE_WITH_TIMEOUT(panelFrameOnScreen(), expectedDock(simulator), kWait);
    // What the controller reads back as the panel's frame, and remembers when floating, is the same.
    QTRY_COMPARE_WITH_TIMEOUT(*m_controller->panelFrame(), expectedDock(simulator), kWait);

    const QString id = QString::number(panelId());
    const QString state =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")), qPrintable(state));
    // A panel kept above other windows could not be placed behind the Simulator, which a later
    // test asks for.
    QVERIFY2(!state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state));
    const QString desktop =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_DESKTOP")});
    // The largest 32-bit value, 0xFFFFFFFF, in this property means that the window is on all
    // desktops.
    QVERIFY2(desktop.contains(QStringLiteral("4294967295")), qPrintable(desktop));
    if (m_windowManager) {
        // Shown without taking the focus.
        const QString active =
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        // xprop prints the active window in hexadecimal, so the panel's id is formatted in base 16
        // before the search.
        QVERIFY2(!active.contains(QStringLiteral("0x%1").arg(panelId(), 0, 16)), qPrintable(active));
    }
}

void DockingX11Test::thePanelFollowsMovesAndHeightChanges() {
    QVERIFY(m_controller);
    const QString id = QString::number(m_simulator);
    // A move, a height between the limits and one below the minimum. The sizes are those of the
    // client area: 340 leaves room for up to 40 points of decoration before the outer height
    // passes 380.
    for (const QStringList& command :
         {QStringList{QStringLiteral("windowmove"), id, QStringLiteral("1500"), QStringLiteral("120")},
          QStringList{QStringLiteral("windowsize"), id, QStringLiteral("400"), QStringLiteral("500")},
          QStringList{QStringLiteral("windowsize"), id, QStringLiteral("400"), QStringLiteral("340")}}) {
        const QRect before = outerFrame(m_simulator);
        run(QStringLiteral("xdotool"), command);
        // Waited for on the server itself: a frame read before the change lands would otherwise
        // pass for the watcher's, and the panel be compared with the dock of a frame already gone.
        QTRY_VERIFY_WITH_TIMEOUT(outerFrame(m_simulator) != before, kWait);
        // Then the watcher has to catch up, since the expected dock is worked out from the frame
        // it tracks.
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher->tracked() &&
                                     m_watcher->tracked()->frame == bottomLeft(outerFrame(m_simulator)),
                                 kWait);
        // A plain wait instead of a QTRY macro, so that a failure can be reported with the whole
        // of dockReport.
        const bool docked = QTest::qWaitFor(
            [&] { return panelFrameOnScreen() == expectedDock(m_watcher->tracked()->frame); }, kWait);
        QVERIFY2(docked, qPrintable(dockReport()));
    }
    QCOMPARE(panelFrameOnScreen().height, 380.0); // a Simulator less high gives the minimum height
}

void DockingX11Test::activationOrdersThePanelJustBehindTheSimulator() {
    QVERIFY(m_controller);
    // Its class is not "Simulator", so it stands for another program's window.
    const std::uint32_t other =
        startWindow({QStringLiteral("--class"), QStringLiteral("Editor"), QStringLiteral("--title"),
                     QStringLiteral("Editor"), QStringLiteral("--x"), QStringLiteral("200"),
                     QStringLiteral("--y"), QStringLiteral("100")});
    QVERIFY(other != 0);
    if (m_windowManager) {
        // Another program becomes active and comes in front. The window manager must have taken
        // it on before it can activate it, and our monitor must have seen it before the next change.
        std::optional<ActiveApplication> last;
        // The connection is declared after last and so is destroyed before it; the lambda writes
        // to last by reference.
        auto seen =
            m_activations->activated.connect([&](ActiveApplication application) { last = application; });
        QTRY_VERIFY_WITH_TIMEOUT(frontToBack(true).front() == other, kWait);
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(other)});
        QTRY_COMPARE_WITH_TIMEOUT(last, std::optional<ActiveApplication>(ActiveApplication::other), kWait);
        // The panel must not be in place yet, or the final check would pass without any
        // reordering.
        QVERIFY(!isDirectlyBehind(frontToBack(true), m_simulator, panelId()));
        // The window manager raises the Simulator over everything; the panel must follow it.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_simulator)});
        QTRY_COMPARE_WITH_TIMEOUT(last, std::optional<ActiveApplication>(ActiveApplication::simulator),
                                  kWait);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(frontToBack(false).front() == other, kWait);
        QVERIFY(!isDirectlyBehind(frontToBack(false), m_simulator, panelId()));
        // Nothing reports an activation without a window manager, so the test emits it and the
        // controller reacts as it would to a real one.
        m_activations->fire(ActiveApplication::simulator);
    }
    QTRY_VERIFY_WITH_TIMEOUT(isDirectlyBehind(frontToBack(m_windowManager), m_simulator, panelId()), kWait);
    // Window 0 grabs the whole screen, so the picture shows the order of the windows. Each mode
    // saves under its own name and does not overwrite the other.
    testing::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                            m_windowManager ? QStringLiteral("docked-panel")
                                            : QStringLiteral("docked-panel-without-wm"));
}

void DockingX11Test::theFloatingFrameIsRememberedAndRestored() {
    QVERIFY(m_controller);
    m_placement->setFollowsSimulator(false);
    // Compared without waiting: the docked frame has to be stored by the time setFollowsSimulator
    // returns.
    QCOMPARE(m_defaults->value("panelFreeFrame"), DefaultsValue(rectText(panelFrameOnScreen())));

    // The user puts it somewhere else.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(panelId()),
                                    QStringLiteral("150"), QStringLiteral("90")});
    // The move has landed once x is no longer that of the dock. Only then is the frame read that
    // the rest of the test compares with.
    QTRY_VERIFY_WITH_TIMEOUT(outerFrame(panelId()).x() != int(expectedDock(m_watcher->tracked()->frame).x),
                             kWait);
    const Rect moved = panelFrameOnScreen();
    QTRY_COMPARE_WITH_TIMEOUT(m_defaults->value("panelFreeFrame"), DefaultsValue(rectText(moved)), kWait);

    // Floating, the panel stays put when the Simulator moves.
    const QRect before = outerFrame(m_simulator);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(m_simulator),
                                    QStringLiteral("1600"), QStringLiteral("150")});
    QTRY_VERIFY_WITH_TIMEOUT(outerFrame(m_simulator) != before, kWait);
    // By now the watcher knows the new Simulator frame, so a panel that still followed would have
    // had its cause to move.
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->tracked()->frame == bottomLeft(outerFrame(m_simulator)), kWait);
    QCOMPARE(panelFrameOnScreen(), moved);

    // The next run opens the panel where the user left it.
    m_controller.reset();
    makeController();
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->panel(), kWait));
    QTRY_COMPARE_WITH_TIMEOUT(panelFrameOnScreen(), moved, kWait);

    // Following again docks it at once.
    m_placement->setFollowsSimulator(true);
    // The Simulator is now at x 1600, so without decorations the panel goes to 1600 - 1036 = 564.
    QTRY_COMPARE_WITH_TIMEOUT(panelFrameOnScreen(), expectedDock(m_watcher->tracked()->frame), kWait);
}

} // namespace quorvelin

// Makes the QApplication that the widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(quorvelin::DockingX11Test)
#include "DockingX11Test.moc"
