#pragma once

#include "Platform/SimulatorWindow.h"
#include "Support/LifetimeToken.h"
#include "Support/Scheduler.h"
#include "Support/Signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

class Dispatcher;
class Executor;
class SimulatorTools;
class WindowList;

// Keeps the list of the Simulator's on-screen windows, the window the panel follows and the booted
// device's name. It polls the window list every 0.2 s, and every 1/60 s from a change until 31 polls
// in a row found nothing new. Observable: `changed` tells which property took a different value
// (for onUpdate: that it was assigned).
// UI thread only; the device query runs on the executor and its result comes back through the
// dispatcher.
class SimulatorWatcher {
public:
    enum class Property { windows, deviceName, trackedID, onUpdate };
    using Clock = std::chrono::steady_clock;

    // Everything the watcher reaches outside itself. All of it must outlive the watcher, and the
    // tools and the dispatcher also every query still running.
    struct Services {
        WindowList& windowList;
        SimulatorTools& tools;
        Scheduler& scheduler;
        Dispatcher& dispatcher;
        Executor& executor;
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
    };

    static constexpr double kIdleInterval = 0.2;
    static constexpr double kActiveInterval = 1.0 / 60.0;
    static constexpr int kIdlePollsBeforeSlowing = 31;
    static constexpr std::chrono::milliseconds kDeviceNameMaxAge{5000};

    explicit SimulatorWatcher(Services services);
    ~SimulatorWatcher();
    SimulatorWatcher(const SimulatorWatcher&) = delete;
    SimulatorWatcher& operator=(const SimulatorWatcher&) = delete;

    // Front to back, as the window system lists them.
    const std::vector<SimulatorWindow>& windows() const { return m_windows; }
    // The booted device's name and runtime joined by " · "; absent while none is known.
    const std::optional<std::string>& deviceName() const { return m_deviceName; }
    std::optional<std::uint32_t> trackedID() const { return m_trackedID; }
    // Every assignment, also of the current value, then calls onUpdate.
    void setTrackedID(std::optional<std::uint32_t> id);
    // Called after a poll found a changed window list and after every assignment of trackedID.
    void setOnUpdate(std::function<void()> onUpdate);

    // The window of `windows` chosen by trackedID, else the first one; absent without windows.
    std::optional<SimulatorWindow> tracked() const;

    // Polls once, then every 0.2 s.
    void start();
    // Stops polling; start() may run it again.
    void stop();

    // The device name from the tools' output: the first device in state "Booted" (runtimes in sorted
    // order, devices in list order); absent for anything else.
    static std::optional<std::string> deviceNameFromJson(std::string_view json);
    // Runs the tools and reads their output. Blocking; never on the UI thread.
    static std::optional<std::string> bootedDeviceName(SimulatorTools& tools);

    Signal<Property> changed;

private:
    void poll();
    void schedule(double interval);
    void refreshDeviceNameIfStale();
    void applyDeviceName(std::optional<std::string> name);

    Services m_services;
    std::vector<SimulatorWindow> m_windows;
    std::optional<std::string> m_deviceName;
    std::optional<std::uint32_t> m_trackedID;
    std::function<void()> m_onUpdate;
    std::unique_ptr<Scheduler::Timer> m_timer;
    double m_interval = 0;
    int m_idleTicks = 0;
    // Absent stands for the distant past.
    std::optional<Clock::time_point> m_lastDeviceNameCheck;
    bool m_deviceNameInFlight = false;
    // Queries running when the watcher goes away find it gone through this token.
    LifetimeToken<SimulatorWatcher> m_self{*this};
};

} // namespace quorvelin
