#pragma once

#include "Support/LifetimeToken.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

class ActivationEvents;
class AppModel;
class Dispatcher;
class DockedPanelController;
class Executor;
class Pasteboard;
class PanelState;
class PanelPlacement;
class Scheduler;
class Screens;
class SimulatorTools;
class SimulatorWatcher;
class StubService;
class TextScale;
class WindowList;
class WindowScenes;
class WindowStacking;

// Owns the long-lived services: the model, the Simulator watcher, the docked panel and the stub
// service. Made before the event loop runs; didFinishLaunching() runs the start-up once the loop
// runs, willTerminate() when the application quits. UI thread only.
class AppDelegate {
public:
    static constexpr std::uint16_t kPort = 8377;
    static constexpr std::chrono::milliseconds kProbeTimeout{400};
    static constexpr std::string_view kLaunchConflict = "Another copy of quorvelin is already running.";

    // What the operating system gives; everything must outlive the delegate.
    struct Platform {
        WindowList& windowList;
        SimulatorTools& tools;
        Scheduler& scheduler;
        Dispatcher& dispatcher;
        Executor& executor;
        const Screens& screens;
        WindowStacking& stacking;
        ActivationEvents& activation;
        PanelPlacement& placement;
        TextScale& textScale;
        Pasteboard& pasteboard;
    };

    // The port-conflict alert's two texts.
    struct ConflictAlert {
        std::string message;
        std::string informative;

        bool operator==(const ConflictAlert&) const = default;
    };

    // Test seams, never reachable from the command line. An empty function takes the standard
    // behaviour: a modal QMessageBox, one line on standard error, ending the event loop with status 1.
    struct Seams {
        std::uint16_t port = kPort;
        std::chrono::milliseconds probeTimeout = kProbeTimeout;
        // Shows the alert and returns once it is dismissed.
        std::function<void(const ConflictAlert&)> presentAlert;
        std::function<void(const std::string& line)> log;
        std::function<void()> terminate;
    };

    // Creates the model from AppModel::defaultStoreURL() (loading rules.json and groups.json) and
    // the watcher; no panel and no service yet.
    explicit AppDelegate(Platform platform);
    AppDelegate(Platform platform, Seams seams);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up: closes restored editor windows, probes the port (a conflict reports and ends
    // here), wires the watcher and the placement to the panel, starts the watcher, shows the panel on
    // its Traffic tab, starts the stub service. Call once, from inside the event loop.
    void didFinishLaunching();
    // Stops the watcher; nothing else is torn down or saved.
    void willTerminate();

    AppModel& model() { return *m_model; }
    SimulatorWatcher& watcher() { return *m_watcher; }
    // Absent until the start-up has shown the panel.
    DockedPanelController* panel() const { return m_panel.get(); }
    WindowScenes& windows() { return *m_windows; }
    // Absent until the start-up has started the service.
    StubService* service() const { return m_service.get(); }

    // "[quorvelin] port 8377 unavailable — <detail>".
    static std::string conflictLogLine(std::string_view detail);
    static ConflictAlert conflictAlert(std::string_view detail);
    // Writes `line` and a line feed to standard error as they are, never as a format.
    static void writeLogLine(const std::string& line);

    // Logs, shows the alert and terminates, once: every later report, also one that arrives while
    // the alert is up, is dropped.
    void reportPortConflict(const std::string& detail);

private:
    // Closes top-level windows named "rule-editor", "composer", "body-editor" or "about".
    static void suppressEditorAtLaunch();

    Platform m_platform;
    Seams m_seams;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<SimulatorWatcher> m_watcher;
    std::unique_ptr<WindowScenes> m_windows;
    std::unique_ptr<PanelState> m_panelState;
    std::unique_ptr<DockedPanelController> m_panel;
    std::unique_ptr<StubService> m_service;
    bool m_conflictReported = false;
    // Callbacks posted to the UI thread find the delegate gone through this token.
    LifetimeToken<AppDelegate> m_self{*this};
};

} // namespace quorvelin
