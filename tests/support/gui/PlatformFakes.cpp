/*
 * Replaces platform services with in-memory state: a test sets what a fake answers, runs its code,
 * then reads back the recorded calls and values. FakeSimulatorTools guards its state with a mutex;
 * the others here have no lock and need a single thread or outside ordering.
 */
#include "PlatformFakes.h"

#include <algorithm>

namespace quorvelin::testing {

void FakeWindowOpener::open(WindowId id) {
    opened.push_back(id);
}

void FakeWindowOpener::activate() {
    ++activations;
    // The count is raised first, so the callback already sees this activation. An empty
    // std::function would throw if called.
    if (onActivate) {
        onActivate();
    }
}

void FakePasteboard::setString(const std::string& value) {
    text = value;
    ++writes;
}

std::optional<DefaultsValue> FakeUserDefaults::value(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

void FakeUserDefaults::setValue(const std::string& key, DefaultsValue value) {
    values[key] = std::move(value);
    // Repeated writes of a key are all listed, while the map keeps the last value. Entries a test
    // puts straight into values do not appear here.
    writes.push_back(key);
}

std::vector<SimulatorWindow> FakeWindowList::simulatorWindows() {
    ++calls;
    return windows;
}

std::optional<std::string> FakeSimulatorTools::bootedDevicesJson() {
    const std::lock_guard lock(m_mutex);
    // Runs are counted even when the output is nullopt.
    ++m_runs;
    return m_output;
}

void FakeSimulatorTools::setOutput(std::optional<std::string> output) {
    const std::lock_guard lock(m_mutex);
    m_output = std::move(output);
}

int FakeSimulatorTools::runs() const {
    const std::lock_guard lock(m_mutex);
    return m_runs;
}

void ManualExecutor::run(std::function<void()> job) {
    m_jobs.push_back(std::move(job));
}

int ManualExecutor::runAll() {
    int ran = 0;
    while (!m_jobs.empty()) {
        auto job = std::move(m_jobs.front());
        // The job leaves the queue before it runs, so it can queue more; those go to the back and
        // run in this same loop.
        m_jobs.pop_front();
        job();
        ++ran;
    }
    return ran;
}

ScreenLayout singleScreen(double width, double height, Rect visible) {
    ScreenLayout layout;
    layout.screens.push_back({Rect{0, 0, width, height}, visible});
    layout.mainIndex = 0;
    // Equals the screen's own height, as it is the only one: 1440 for a 2560 by 1440 screen.
    layout.referenceHeight = height;
    return layout;
}

void FakeStacking::markAsPanel(std::uint32_t window) {
    calls.push_back({Call::Kind::markAsPanel, window, 0});
}

void FakeStacking::orderBelow(std::uint32_t window, std::uint32_t sibling) {
    calls.push_back({Call::Kind::orderBelow, window, sibling});
}

void FakeStacking::orderFront(std::uint32_t window) {
    calls.push_back({Call::Kind::orderFront, window, 0});
}

std::optional<std::vector<std::uint32_t>> FakeStacking::frontToBack() {
    // Recorded before the script runs, so on the first query order() already finds one frontToBack
    // call in calls. The unused window and sibling are 0.
    calls.push_back({Call::Kind::frontToBack, 0, 0});
    return order();
}

int FakeStacking::count(Call::Kind kind) const {
    return int(
        std::count_if(calls.begin(), calls.end(), [kind](const Call& call) { return call.kind == kind; }));
}

} // namespace quorvelin::testing
