/*
 * Polls the window list on a timer and derives from it the windows, the followed window and the
 * polling speed. poll() compares the new list with the stored one, picks the interval through
 * schedule(), tells observers of a difference and then lets refreshDeviceNameIfStale() start a
 * device query. That query runs on the executor, and its result returns through the dispatcher to
 * applyDeviceName(), so the members are touched on the UI thread only.
 */
#include "Docking/SimulatorWatcher.h"

#include "Platform/SimulatorTools.h"
#include "Platform/WindowList.h"
#include "Support/Dispatcher.h"
#include "Support/Executor.h"
#include "Support/Json.h"

#include <cmath>

namespace quorvelin {

namespace {

constexpr std::string_view kBooted = "Booted";
constexpr std::string_view kRuntimePrefix = "com.apple.CoreSimulator.SimRuntime.";
constexpr const char* kDefaultDeviceName = "Simulator";

// Removes the prefix and turns dashes into spaces: "com.apple.CoreSimulator.SimRuntime.iOS-17-2"
// becomes "iOS 17 2".
std::string runtimeText(std::string runtime) {
    for (std::size_t at = runtime.find(kRuntimePrefix); at != std::string::npos;
         at = runtime.find(kRuntimePrefix)) {
        runtime.erase(at, kRuntimePrefix.size());
    }
    for (char& c : runtime) {
        if (c == '-') {
            c = ' ';
        }
    }
    return runtime;
}

std::chrono::milliseconds timerInterval(double seconds) {
    // Rounded to whole milliseconds: 1/60 s is 16.67 ms and becomes 17.
    return std::chrono::milliseconds(std::lround(seconds * 1000.0));
}

} // namespace

SimulatorWatcher::SimulatorWatcher(Services services)
    : m_services(std::move(services)) {}

SimulatorWatcher::~SimulatorWatcher() = default;

void SimulatorWatcher::setTrackedID(std::optional<std::uint32_t> id) {
    if (id != m_trackedID) {
        m_trackedID = id;
        changed.emit(Property::trackedID);
    }
    if (m_onUpdate) {
        m_onUpdate();
    }
}

void SimulatorWatcher::setOnUpdate(std::function<void()> onUpdate) {
    m_onUpdate = std::move(onUpdate);
    changed.emit(Property::onUpdate);
}

std::optional<SimulatorWindow> SimulatorWatcher::tracked() const {
    if (m_trackedID) {
        for (const auto& window : m_windows) {
            if (window.id == *m_trackedID) {
                return window;
            }
        }
    }
    // A tracked id without a window falls back to the front window but is kept, so the chosen
    // window is followed again if it returns.
    if (m_windows.empty()) {
        return std::nullopt;
    }
    return m_windows.front();
}

void SimulatorWatcher::start() {
    poll();
    // The poll may have picked the fast interval already; this sets the slow one until a later
    // poll finds a change.
    schedule(kIdleInterval);
}

void SimulatorWatcher::stop() {
    m_timer.reset();
    // Zero equals neither interval, so a later start() passes the check in schedule() and gets a
    // timer.
    m_interval = 0;
}

void SimulatorWatcher::poll() {
    std::vector<SimulatorWindow> now = m_services.windowList.simulatorWindows();
    if (now == m_windows) {
        ++m_idleTicks;
        // At 17 ms a poll, 31 unchanged polls keep the fast rate for about half a second after the
        // last change.
        if (m_idleTicks >= kIdlePollsBeforeSlowing) {
            schedule(kIdleInterval);
        }
    } else {
        m_windows = std::move(now);
        m_idleTicks = 0;
        schedule(kActiveInterval);
        changed.emit(Property::windows);
        if (m_onUpdate) {
            m_onUpdate();
        }
    }
    refreshDeviceNameIfStale();
}

void SimulatorWatcher::schedule(double interval) {
    // Keeps the running timer, which would otherwise start over at each poll that asks for the
    // same interval.
    if (interval == m_interval) {
        return;
    }
    m_timer.reset();
    m_interval = interval;
    // The timer belongs to the watcher and dies with it, so the callback never outlives `this`.
    m_timer = m_services.scheduler.repeat(timerInterval(interval), [this] { poll(); });
}

void SimulatorWatcher::refreshDeviceNameIfStale() {
    if (m_deviceNameInFlight) {
        return;
    }
    const Clock::time_point now = m_services.now();
    // The age limit counts only once a name is known; until then a poll starts a new query as soon
    // as the last one has been applied.
    if (m_deviceName && m_lastDeviceNameCheck && now - *m_lastDeviceNameCheck <= kDeviceNameMaxAge) {
        return;
    }
    m_deviceNameInFlight = true;
    m_lastDeviceNameCheck = now;
    // The job captures these references instead of `this`, because the watcher may be gone before
    // the query ends.
    SimulatorTools& tools = m_services.tools;
    Dispatcher& dispatcher = m_services.dispatcher;
    // Checked on the UI thread, where the watcher is destroyed.
    auto apply = m_self.bind([](SimulatorWatcher& self, std::optional<std::string> name) {
        self.applyDeviceName(std::move(name));
    });
    m_services.executor.run([&tools, &dispatcher, apply = std::move(apply)] {
        // The capture runs the blocking query on the executor; only the finished name is posted to
        // the UI thread.
        dispatcher.post([apply, name = bootedDeviceName(tools)]() mutable { apply(std::move(name)); });
    });
}

void SimulatorWatcher::applyDeviceName(std::optional<std::string> name) {
    if (name != m_deviceName) {
        m_deviceName = std::move(name);
        changed.emit(Property::deviceName);
    }
    // Cleared after the announcement, so an observer that calls start() does not launch a second
    // query.
    m_deviceNameInFlight = false;
}

std::optional<std::string> SimulatorWatcher::deviceNameFromJson(std::string_view json) {
    const auto document = json::parse(json);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    const auto devices = document->find("devices");
    if (devices == document->end() || !devices->is_object()) {
        return std::nullopt;
    }
    // The whole document is checked first, so one malformed entry makes the result absent even
    // when a booted device precedes it.
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array()) {
            return std::nullopt;
        }
        for (const auto& device : list) {
            if (!device.is_object()) {
                return std::nullopt;
            }
        }
    }
    // The object keeps its keys sorted, so with several runtimes booted the same one always wins.
    for (const auto& [runtime, list] : devices->items()) {
        for (const auto& device : list) {
            const auto state = device.find("state");
            if (state == device.end() || json::asString(*state) != kBooted) {
                continue;
            }
            const auto name = device.find("name");
            const std::optional<std::string> nameText =
                name == device.end() ? std::nullopt : json::asString(*name);
            return nameText.value_or(kDefaultDeviceName) + " \u00B7 " + runtimeText(runtime);
        }
    }
    return std::nullopt;
}

std::optional<std::string> SimulatorWatcher::bootedDeviceName(SimulatorTools& tools) {
    const auto output = tools.bootedDevicesJson();
    if (!output) {
        return std::nullopt;
    }
    return deviceNameFromJson(*output);
}

} // namespace quorvelin
