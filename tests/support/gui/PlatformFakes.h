#pragma once

#include "Platform/ActivationEvents.h"
#include "Platform/Pasteboard.h"
#include "Platform/Screens.h"
#include "Platform/SimulatorTools.h"
#include "Platform/WindowList.h"
#include "Platform/WindowStacking.h"
#include "Settings/UserDefaults.h"
#include "Support/Executor.h"
#include "UI/Common/WindowOpener.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quorvelin::testing {

// User defaults in memory that count what is written.
class FakeUserDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, DefaultsValue value) override;

    std::map<std::string, DefaultsValue> values;
    // The keys written, in order.
    std::vector<std::string> writes;
};

// Records the windows opened, in order; activate() counts and calls `onActivate` when set.
class FakeWindowOpener : public WindowOpener {
public:
    void open(WindowId id) override;
    void activate() override;

    std::vector<WindowId> opened;
    int activations = 0;
    std::function<void()> onActivate;
};

// A clipboard that keeps the last text given and counts the writes.
class FakePasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override;

    std::string text;
    int writes = 0;
};

// A window list that returns what the test put in it.
class FakeWindowList : public WindowList {
public:
    std::vector<SimulatorWindow> simulatorWindows() override;

    std::vector<SimulatorWindow> windows;
    int calls = 0;
};

// Simulator tools that print what the test put in them; thread-safe.
class FakeSimulatorTools : public SimulatorTools {
public:
    std::optional<std::string> bootedDevicesJson() override;
    void setOutput(std::optional<std::string> output);
    int runs() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_output;
    int m_runs = 0;
};

// Holds jobs until the test runs them, on the test's thread.
class ManualExecutor : public Executor {
public:
    void run(std::function<void()> job) override;
    // Runs the queued jobs, and those they queue; returns how many ran.
    int runAll();
    std::size_t pending() const { return m_jobs.size(); }

private:
    std::deque<std::function<void()>> m_jobs;
};

// A steady clock the test moves by hand.
class FakeClock {
public:
    std::chrono::steady_clock::time_point now() const { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now += by; }
    std::function<std::chrono::steady_clock::time_point()> function() {
        return [this] { return m_now; };
    }

private:
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1000)};
};

class FakeScreens : public Screens {
public:
    ScreenLayout layout() const override { return screens; }
    ScreenLayout screens;
};

// One screen of the given size with its origin at (0, 0) and its visible frame `visible`
// (bottom-left coordinates, like the layout).
ScreenLayout singleScreen(double width, double height, Rect visible);

// Records stacking requests and answers the order test from a script.
class FakeStacking : public WindowStacking {
public:
    struct Call {
        enum class Kind { markAsPanel, orderBelow, orderFront, frontToBack } kind;
        std::uint32_t window = 0;
        std::uint32_t sibling = 0;
        bool operator==(const Call&) const = default;
    };

    void markAsPanel(std::uint32_t window) override;
    void orderBelow(std::uint32_t window, std::uint32_t sibling) override;
    void orderFront(std::uint32_t window) override;
    std::optional<std::vector<std::uint32_t>> frontToBack() override;
    bool framesWindows() override { return frames; }

    // Whether framesWindows() says a window manager frames windows.
    bool frames = true;
    // What frontToBack() answers; unreadable unless the test says otherwise.
    std::function<std::optional<std::vector<std::uint32_t>>()> order = [] {
        return std::optional<std::vector<std::uint32_t>>();
    };
    std::vector<Call> calls;
    int count(Call::Kind kind) const;
};

// Activations the test fires.
class FakeActivationEvents : public ActivationEvents {
public:
    void fire(ActiveApplication application) { activated.emit(application); }
};

} // namespace quorvelin::testing
