#include "App/AppDelegate.h"

#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Server/HTTPServer.h"
#include "Server/StubService.h"
#include "Settings/TextScale.h"
#include "UI/MainPanel/PanelView.h"
#include "support/InAppClient.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/gui/PlatformFakes.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quorvelin {

using namespace testing;

namespace {

using Events = std::vector<std::string>;

// A socket on 127.0.0.1 at a port the system picks: only bound, or also listening.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listening) {
            ::listen(m_fd, 4);
        }
    }
    ~LoopbackSocket() { ::close(m_fd); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A port that nothing holds once this returns.
std::uint16_t freePort() {
    return LoopbackSocket(false).port();
}

class RecordingWindowList : public WindowList {
public:
    explicit RecordingWindowList(Events& events)
        : m_events(events) {}
    std::vector<SimulatorWindow> simulatorWindows() override {
        m_events.push_back("poll");
        return windows;
    }
    std::vector<SimulatorWindow> windows;

private:
    Events& m_events;
};

// Records when the panel is made a panel, and whether the stub server listened by then.
class RecordingStacking : public FakeStacking {
public:
    RecordingStacking(Events& events, const std::uint16_t& port)
        : m_events(events)
        , m_port(port) {}
    void markAsPanel(std::uint32_t window) override {
        FakeStacking::markAsPanel(window);
        m_events.push_back(
            HTTPServer::isPortInUse(m_port, std::chrono::milliseconds(200)) ? "panel, server up" : "panel");
    }

private:
    Events& m_events;
    const std::uint16_t& m_port;
};

// Records a close of a top-level widget by its name.
class ClosableWindow : public QWidget {
public:
    ClosableWindow(const QString& name, Events& events)
        : m_events(events) {
        setObjectName(name);
        show();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        m_events.push_back("close " + objectName().toStdString());
        QWidget::closeEvent(event);
    }

private:
    Events& m_events;
};

const SimulatorWindow kSimulator{77, {1500, 200, 456, 990}};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void launchRunsItsStepsInOrderAndWiresTheServices();
    void aTakenPortReportsAndSetsUpNothing();
    void aListenerFailureReportsOnceAndLaterReportsAreDropped();
    void theLogLineIsWrittenVerbatim();

private:
    AppDelegate& makeDelegate();

    std::unique_ptr<TempHome> m_home;
    Events m_events;
    std::uint16_t m_port = 0;
    int m_alertsUp = 0;
    std::function<void()> m_whileAlertIsUp;

    std::unique_ptr<RecordingWindowList> m_windows;
    std::unique_ptr<RecordingStacking> m_stacking;
    std::unique_ptr<FakeSimulatorTools> m_tools;
    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<ManualDispatcher> m_dispatcher;
    std::unique_ptr<ManualExecutor> m_executor;
    std::unique_ptr<FakeScreens> m_screens;
    std::unique_ptr<FakeActivationEvents> m_activation;
    std::unique_ptr<FakeUserDefaults> m_defaults;
    std::unique_ptr<PanelPlacement> m_placement;
    std::unique_ptr<TextScale> m_scale;
    FakePasteboard m_pasteboard;
    std::unique_ptr<AppDelegate> m_delegate;
};

void AppDelegateTest::initTestCase() {
    // The store folder is computed once per process: one temporary home for every test here.
    m_home = std::make_unique<TempHome>();
}

void AppDelegateTest::init() {
    m_events.clear();
    m_alertsUp = 0;
    m_whileAlertIsUp = nullptr;
    m_windows = std::make_unique<RecordingWindowList>(m_events);
    m_stacking = std::make_unique<RecordingStacking>(m_events, m_port);
    m_tools = std::make_unique<FakeSimulatorTools>();
    m_scheduler = std::make_unique<ManualScheduler>();
    m_dispatcher = std::make_unique<ManualDispatcher>();
    m_executor = std::make_unique<ManualExecutor>();
    m_screens = std::make_unique<FakeScreens>();
    m_screens->screens = singleScreen(2560, 1440, Rect{0, 0, 2560, 1415});
    m_activation = std::make_unique<FakeActivationEvents>();
    m_defaults = std::make_unique<FakeUserDefaults>();
    m_placement = std::make_unique<PanelPlacement>(*m_defaults, *m_screens);
    m_scale = std::make_unique<TextScale>(*m_defaults);
}

void AppDelegateTest::cleanup() {
    m_delegate.reset();
    m_dispatcher->runAll();
}

AppDelegate& AppDelegateTest::makeDelegate() {
    AppDelegate::Seams seams;
    seams.port = m_port;
    seams.presentAlert = [this](const AppDelegate::ConflictAlert& alert) {
        m_events.push_back("alert: " + alert.message + " | " + alert.informative);
        ++m_alertsUp;
        if (m_whileAlertIsUp) {
            m_whileAlertIsUp();
        }
        --m_alertsUp;
    };
    seams.log = [this](const std::string& line) { m_events.push_back("log: " + line); };
    seams.terminate = [this] { m_events.push_back("terminate"); };
    m_delegate = std::make_unique<AppDelegate>(
        AppDelegate::Platform{*m_windows, *m_tools, *m_scheduler, *m_dispatcher, *m_executor, *m_screens,
                              *m_stacking, *m_activation, *m_placement, *m_scale, m_pasteboard},
        std::move(seams));
    return *m_delegate;
}

void AppDelegateTest::launchRunsItsStepsInOrderAndWiresTheServices() {
    m_port = freePort();
    ClosableWindow about(QStringLiteral("about"), m_events);
    ClosableWindow composer(QStringLiteral("composer"), m_events);
    ClosableWindow other(QStringLiteral("About"), m_events);
    ClosableWindow unnamed(QString(), m_events);
    // The first poll already finds the Simulator: its update comes before there is a panel.
    m_windows->windows = {kSimulator};

    AppDelegate& delegate = makeDelegate();
    QVERIFY(delegate.panel() == nullptr);
    QVERIFY(delegate.service() == nullptr);
    QCOMPARE(m_scheduler->liveTimers(), std::size_t(1)); // the model's hit fold only

    delegate.didFinishLaunching();
    m_dispatcher->runAll();
    // Qt keeps its top-level widgets in no particular order.
    QVERIFY(m_events.size() >= 2);
    std::sort(m_events.begin(), m_events.begin() + 2);
    QCOMPARE(m_events, (Events{"close about", "close composer", "poll", "panel"}));
    QVERIFY(other.isVisible());
    QVERIFY(unnamed.isVisible());

    QVERIFY(delegate.panel() != nullptr);
    auto* view = delegate.panel()->panel()->findChild<PanelView*>();
    QVERIFY(view != nullptr);
    QCOMPARE(view->tab(), PanelView::Tab::traffic);
    QVERIFY(delegate.service() != nullptr);
    QCOMPARE(delegate.service()->port(), m_port);
    QCOMPARE(m_scheduler->liveTimers(), std::size_t(2)); // and the watcher's poll

    // The stub service answers from the model's engine and logs into the model.
    const StubReply reply =
        InAppClient(m_port).resolve({"GET", "https://api.example.com/users", {}, {}, "Shop"});
    QCOMPARE(reply.object().value("action", ""), std::string("passthrough"));
    // The entry is logged once the answer is out, so it reaches the queue just after the reply.
    QTRY_VERIFY(m_dispatcher->pending() > 0);
    m_dispatcher->runAll();
    QCOMPARE(delegate.model().traffic().size(), std::size_t(1));

    // The watcher's updates reach the panel: it docks beside the moved Simulator window.
    const auto parked = delegate.panel()->panelFrame();
    m_windows->windows = {SimulatorWindow{77, {1400, 150, 456, 990}}};
    m_scheduler->fireAll();
    QVERIFY(delegate.panel()->panelFrame() != parked);
    QCOMPARE(delegate.panel()->panelFrame()->maxX(), 1400.0 - 12);

    // The placement's changes reach the panel: floating keeps its frame as the free frame.
    m_placement->setFollowsSimulator(false);
    QVERIFY(m_placement->savedFreeFrame().has_value());

    // Quitting stops the watcher and nothing else.
    delegate.willTerminate();
    QCOMPARE(m_scheduler->liveTimers(), std::size_t(1));
    QVERIFY(HTTPServer::isPortInUse(m_port, std::chrono::milliseconds(400)));
    QVERIFY(std::none_of(m_events.begin(), m_events.end(), [](const std::string& e) {
        return e.rfind("log", 0) == 0 || e.rfind("alert", 0) == 0;
    }));
}

void AppDelegateTest::aTakenPortReportsAndSetsUpNothing() {
    LoopbackSocket other(true);
    m_port = other.port();
    ClosableWindow about(QStringLiteral("about"), m_events);

    AppDelegate& delegate = makeDelegate();
    delegate.didFinishLaunching();
    m_dispatcher->runAll();

    QCOMPARE(
        m_events,
        (Events{
            "close about",
            "log: [quorvelin] port 8377 unavailable \u2014 Another copy of quorvelin is already running.",
            "alert: quorvelin couldn't open port 8377 | Another copy of quorvelin is already "
            "running.\n\nOnly one panel can run at a time. Quit the other one, then reopen this.",
            "terminate",
        }));
    QVERIFY(delegate.panel() == nullptr);
    QVERIFY(delegate.service() == nullptr);
    QCOMPARE(m_scheduler->liveTimers(), std::size_t(1)); // the watcher never started
    QCOMPARE(m_stacking->calls.size(), std::size_t(0));

    // Nothing was wired: a placement change and a watcher update find no callback of ours.
    m_placement->setFollowsSimulator(false);
    QVERIFY(!m_placement->savedFreeFrame().has_value());
}

void AppDelegateTest::aListenerFailureReportsOnceAndLaterReportsAreDropped() {
    // Bound but not listening: the probe is refused, then the listener cannot bind.
    LoopbackSocket holder(false);
    m_port = holder.port();
    AppDelegate& delegate = makeDelegate();
    m_whileAlertIsUp = [&] {
        // A second failure arriving while the alert is up.
        delegate.reportPortConflict("again");
    };

    delegate.didFinishLaunching();
    // The report waits for the UI thread, after start() has returned.
    QCOMPARE(m_events, (Events{"poll", "panel"}));
    QVERIFY(delegate.service() != nullptr);
    m_dispatcher->runAll();
    QCOMPARE(m_events.size(), std::size_t(5));
    QVERIFY(m_events[2].rfind("log: [quorvelin] port 8377 unavailable \u2014 ", 0) == 0);
    QVERIFY(m_events[2].size() > std::string("log: [quorvelin] port 8377 unavailable \u2014 ").size());
    QVERIFY(m_events[3].rfind("alert: quorvelin couldn't open port 8377 | ", 0) == 0);
    QCOMPARE(m_events[4], std::string("terminate"));

    // And one after it.
    delegate.reportPortConflict("later");
    m_dispatcher->runAll();
    QCOMPARE(m_events.size(), std::size_t(5));
}

void AppDelegateTest::theLogLineIsWrittenVerbatim() {
    m_port = freePort();
    AppDelegate& delegate = makeDelegate();
    delegate.reportPortConflict("bad %s%n %d%%");
    QCOMPARE(m_events.at(0), std::string("log: [quorvelin] port 8377 unavailable \u2014 bad %s%n %d%%"));
    QCOMPARE(m_events.at(1),
             std::string("alert: quorvelin couldn't open port 8377 | bad %s%n %d%%\n\nOnly one "
                         "panel can run at a time. Quit the other one, then reopen this."));

    // The standard sink, on standard error as it is.
    std::fflush(stderr);
    char path[] = "/tmp/quorvelin-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    QVERIFY(file >= 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    AppDelegate::writeLogLine(AppDelegate::conflictLogLine("%s%n%x"));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string written(256, '\0');
    const auto length = ::pread(file, written.data(), written.size(), 0);
    ::close(file);
    ::unlink(path);
    QVERIFY(length > 0);
    written.resize(std::size_t(length));
    QCOMPARE(written, std::string("[quorvelin] port 8377 unavailable \u2014 %s%n%x\n"));
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::AppDelegateTest)
#include "AppDelegateTest.moc"
