/*
 * Starts the panel application and ends it when its port cannot be had. The constructor builds the
 * model, the simulator watcher and the window scenes; didFinishLaunching then probes the port,
 * hooks up the watcher and placement callbacks, shows the docked panel and starts the stub
 * service. A failed probe and a later error from the service both end in reportPortConflict, which
 * logs, alerts and terminates.
 */
#include "App/AppDelegate.h"

#include "App/WindowScenes.h"
#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Server/HTTPServer.h"
#include "Server/StubService.h"
#include "Support/Dispatcher.h"
#include "UI/Common/WindowId.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/PanelView.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace quorvelin {

namespace {

constexpr std::string_view kOnlyOnePanel =
    "\n\nOnly one panel can run at a time. Quit the other one, then reopen this.";

void presentAlertModally(const AppDelegate::ConflictAlert& alert) {
    QMessageBox box;
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informative));
    // The detail is an error text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

AppDelegate::AppDelegate(Platform platform)
    : AppDelegate(platform, Seams{}) {}

// The window scenes take a reference to *m_model, so m_model must be declared before m_windows:
// members are initialised in declaration order, whatever the order written here.
AppDelegate::AppDelegate(Platform platform, Seams seams)
    : m_platform(platform)
    , m_seams(std::move(seams))
    , m_model(std::make_unique<AppModel>(AppModel::defaultStoreURL(), platform.scheduler))
    , m_watcher(std::make_unique<SimulatorWatcher>(SimulatorWatcher::Services{
          platform.windowList, platform.tools, platform.scheduler, platform.dispatcher, platform.executor}))
    , m_windows(std::make_unique<WindowScenes>(
          WindowScenes::Services{*m_model, platform.textScale, platform.pasteboard, platform.dispatcher})) {
    // Empty seams get their defaults here, so reportPortConflict can call all three without
    // checking them.
    if (!m_seams.presentAlert) {
        m_seams.presentAlert = presentAlertModally;
    }
    if (!m_seams.log) {
        m_seams.log = writeLogLine;
    }
    if (!m_seams.terminate) {
        // Status 1: the application did not start.
        m_seams.terminate = [] { QCoreApplication::exit(1); };
    }
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::didFinishLaunching() {
    // No accessory activation policy on this platform: the panel keeps itself off the task bar.
    suppressEditorAtLaunch();

    // Probed before anything is started or shown: on a conflict m_panel and m_service stay null.
    if (HTTPServer::isPortInUse(m_seams.port, m_seams.probeTimeout)) {
        reportPortConflict(std::string(kLaunchConflict));
        return;
    }

    // Both callbacks are set before the panel exists, hence their null checks. Setting this one
    // ahead of start() means that no update goes by unheard.
    m_watcher->setOnUpdate(m_self.bind([](AppDelegate& self) {
        if (self.m_panel) {
            self.m_panel->reposition();
        }
    }));
    m_platform.placement.setOnChange(m_self.bind([](AppDelegate& self) {
        if (self.m_panel) {
            self.m_panel->placementChanged();
        }
    }));
    m_watcher->start();

    auto panel = std::make_unique<DockedPanelController>(
        *m_watcher,
        DockedPanelController::Services{m_platform.placement, m_platform.textScale, m_platform.screens,
                                        m_platform.stacking, m_platform.activation, m_platform.scheduler});
    // Must be set before show(), whose factory dereferences m_panelState. The panel itself moves
    // into m_panel only after show() returns, so a callback arriving during show() skips it.
    m_panelState = std::make_unique<PanelState>(PanelState::Tab::traffic);
    panel->show([this] {
        return new PanelView(PanelContext{*m_model, *m_watcher, m_platform.textScale, *m_windows,
                                          m_platform.pasteboard, *m_panelState, m_platform.placement});
    });
    m_panel = std::move(panel);

    auto service = std::make_unique<StubService>(m_model->engine(), *m_model, m_platform.dispatcher);
    Dispatcher& dispatcher = m_platform.dispatcher;
    auto report =
        m_self.bind([](AppDelegate& self, const std::string& detail) { self.reportPortConflict(detail); });
    // May run on the server thread, or inside start(): the report always waits for the UI thread.
    service->start(m_seams.port, [report, &dispatcher](const std::optional<std::string>& error) {
        if (error) {
            dispatcher.post([report, detail = *error]() mutable { report(detail); });
        }
    });
    m_service = std::move(service);
}

void AppDelegate::willTerminate() {
    m_watcher->stop();
}

std::string AppDelegate::conflictLogLine(std::string_view detail) {
    return "[quorvelin] port " + std::to_string(kPort) + " unavailable \u2014 " + std::string(detail);
}

AppDelegate::ConflictAlert AppDelegate::conflictAlert(std::string_view detail) {
    return {"quorvelin couldn't open port " + std::to_string(kPort),
            std::string(detail) + std::string(kOnlyOnePanel)};
}

// The flush puts the line out before the alert blocks.
void AppDelegate::writeLogLine(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void AppDelegate::reportPortConflict(const std::string& detail) {
    // The alert's nested event loop runs further posted reports; one alert is enough.
    if (m_conflictReported) {
        return;
    }
    // Set before the alert opens, because a report run by its event loop re-enters this method and
    // must find the flag. Termination waits until the alert is closed.
    m_conflictReported = true;
    m_seams.log(conflictLogLine(detail));
    m_seams.presentAlert(conflictAlert(detail));
    m_seams.terminate();
}

void AppDelegate::suppressEditorAtLaunch() {
    // topLevelWidgets() returns its own list, so closing a window does not disturb the loop. Only
    // windows whose object name parses as a window id are closed; others stay open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (windowIdFromText(window->objectName().toStdString())) {
            window->close();
        }
    }
}

} // namespace quorvelin
