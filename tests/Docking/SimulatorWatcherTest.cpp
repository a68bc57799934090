/*
 * Runs a SimulatorWatcher against fakes for the window list, the device tools, the poll timer, the
 * clock and both task queues, so nothing happens until a test makes it happen. A test sets what
 * the fakes will return, fires polls, lets queued device queries finish, and then reads the
 * watcher's state together with the updates and property announcements the fixture recorded. Timer
 * polls drive both the window list and the device name queries, and the poll interval depends on
 * how recently the windows changed. The last two tests need no watcher: they call the static
 * functions that run the tools and turn their JSON into a name.
 */
#include "Docking/SimulatorWatcher.h"

#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeSimulatorTools;
using testing::FakeWindowList;
using testing::ManualDispatcher;
using testing::ManualExecutor;
using testing::ManualScheduler;

// kA and kAMoved share id 10 and differ by one unit in the first frame value (1500 against 1501),
// so swapping them is a small move of the same window, not a new one.
const SimulatorWindow kA{10, {1500, 200, 456, 990}};
const SimulatorWindow kB{11, {100, 100, 400, 700}};
const SimulatorWindow kAMoved{10, {1501, 200, 456, 990}};

const std::string kIPhone = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2":
                                 [{"name": "iPhone 15", "state": "Booted"}]}})";

class SimulatorWatcherTest : public ::testing::Test {
protected:
    // The callbacks are attached before any test calls start(), so whatever the first poll inside
    // start() does is already counted.
    SimulatorWatcherTest() {
        m_watcher = std::make_unique<SimulatorWatcher>(
            SimulatorWatcher::Services{windows, tools, scheduler, dispatcher, executor, clock.function()});
        m_watcher->setOnUpdate([this] { ++updates; });
        m_connection =
            m_watcher->changed.connect([this](SimulatorWatcher::Property p) { announced.push_back(p); });
    }

    SimulatorWatcher& watcher() { return *m_watcher; }
    // Disconnects first because the connection belongs to a signal inside the watcher. Implicit
    // destruction keeps the same order, as m_connection is declared after m_watcher.
    void destroyWatcher() {
        m_connection.disconnect();
        m_watcher.reset();
    }
    // Fires the poll timer `times` times.
    void poll(int times = 1) {
        for (int i = 0; i < times; ++i) {
            scheduler.fireAll();
        }
    }
    // Lets every device query that has started finish and hands its result back.
    void finishQueries() {
        // The executor has to go first: running a query is what puts its result on the dispatcher.
        // The other way round the result would stay queued and the watcher would not see it.
        executor.runAll();
        dispatcher.runAll();
    }
    long intervalMs() const { return long(scheduler.onlyInterval().count()); }

    // The fakes are declared before m_watcher, so they are destroyed after it and the watcher can
    // use them for its whole life.
    FakeWindowList windows;
    FakeSimulatorTools tools;
    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    ManualExecutor executor;
    FakeClock clock;
    int updates = 0;
    std::vector<SimulatorWatcher::Property> announced;

private:
    std::unique_ptr<SimulatorWatcher> m_watcher;
    Signal<SimulatorWatcher::Property>::Connection m_connection;
};

TEST_F(SimulatorWatcherTest, PollsFastFromAChangeUntil31QuietPollsThenSlowly) {
    struct Step {
        const char* name;
        std::vector<SimulatorWindow> windows;
        int polls;
        long intervalMs;
        int updates;
    };
    // The rows are one continuous run on one watcher, so each starts from the interval and quiet
    // count the row before left behind. After the first change 30 quiet polls still leave 17 ms,
    // and the 31st brings back 200 ms. Inserting or moving a row shifts the counts of those after
    // it.
    const std::vector<Step> steps = {
        {"a window appears", {kA}, 1, 17, 1},
        {"30 quiet polls", {kA}, 30, 17, 1},
        {"the 31st", {kA}, 1, 200, 1},
        {"more quiet polls change nothing", {kA}, 40, 200, 1},
        {"the window moves", {kAMoved}, 1, 17, 2},
        {"and keeps moving", {kA}, 1, 17, 3},
        {"a second window", {kA, kB}, 1, 17, 4},
        {"the order changes", {kB, kA}, 1, 17, 5},
        {"31 quiet polls", {kB, kA}, 31, 200, 5},
        {"all windows go", {}, 1, 17, 6},
        {"31 quiet polls without windows", {}, 31, 200, 6},
    };
    watcher().start();
    ASSERT_EQ(intervalMs(), 200);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        windows.windows = step.windows;
        poll(step.polls);
        EXPECT_EQ(intervalMs(), step.intervalMs);
        EXPECT_EQ(updates, step.updates);
        // The comparison includes the order: {kA, kB} becoming {kB, kA} counts as a change and
        // starts fast polling again.
        EXPECT_EQ(watcher().windows(), step.windows);
        // A change of interval must replace the timer. If the old one stayed alive, polls would
        // come twice.
        EXPECT_EQ(scheduler.liveTimers(), 1u);
    }
}

TEST_F(SimulatorWatcherTest, WithoutASimulatorNothingIsTrackedAndPollingStaysSlow) {
    watcher().start();
    poll(100);
    EXPECT_TRUE(watcher().windows().empty());
    EXPECT_EQ(watcher().tracked(), std::nullopt);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(intervalMs(), 200);
    // One call comes from start() itself and 100 from the timer.
    EXPECT_EQ(windows.calls, 101);
}

TEST_F(SimulatorWatcherTest, StartWithWindowsPollsOnceThenSettlesAtTheSlowInterval) {
    windows.windows = {kA};
    watcher().start();
    EXPECT_EQ(updates, 1);
    // Windows found by start() call onUpdate but leave the interval at 200 ms, whereas a change
    // found by a timer poll brings it down to 17 ms.
    EXPECT_EQ(intervalMs(), 200);
    watcher().stop();
    EXPECT_EQ(scheduler.liveTimers(), 0u);
    // With no live timer there is nothing to fire, so the window list is not read again and the
    // count stays at 1.
    poll(3);
    EXPECT_EQ(windows.calls, 1);
    // Stopped, the next start polls and schedules again.
    windows.windows = {kB};
    watcher().start();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(intervalMs(), 200);
    poll();
    // Three reads in all: one for each of the two starts and one for the timer poll.
    EXPECT_EQ(windows.calls, 3);
}

TEST_F(SimulatorWatcherTest, TrackedFollowsTheChosenWindowElseTheFirst) {
    struct Step {
        const char* name;
        std::vector<SimulatorWindow> windows;
        std::optional<std::uint32_t> trackedID;
        std::optional<SimulatorWindow> tracked;
    };
    const SimulatorWindow c{99, {0, 0, 300, 400}};
    // The fallback is whichever window is first at that moment: with 99 missing, {kA, kB} gives kA
    // but {kB, kA} gives kB.
    const std::vector<Step> steps = {
        {"no windows", {}, std::nullopt, std::nullopt},
        {"no choice: the first window", {kA, kB}, std::nullopt, kA},
        {"the chosen window", {kA, kB}, 11, kB},
        {"a choice that is not on screen: the first", {kA, kB}, 99, kA},
        {"it appears: tracked again", {kA, kB, c}, 99, c},
        {"it goes again", {kB, kA}, 99, kB},
    };
    watcher().start();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        windows.windows = step.windows;
        poll();
        // The id is assigned after the poll, so tracked() is worked out from this row's windows
        // and this row's choice together.
        watcher().setTrackedID(step.trackedID);
        EXPECT_EQ(watcher().tracked(), step.tracked);
    }
}

TEST_F(SimulatorWatcherTest, EveryAssignmentOfTrackedIDCallsOnUpdateButOnlyAChangeIsAnnounced) {
    watcher().setTrackedID(5);
    watcher().setTrackedID(5);
    watcher().setTrackedID(std::nullopt);
    EXPECT_EQ(updates, 3);
    // Three assignments give two announcements: none to 5, and 5 to none. The second 5 equals the
    // first and is silent. The watcher is never started, so the id does not depend on polling.
    const std::vector<SimulatorWatcher::Property> expected(2, SimulatorWatcher::Property::trackedID);
    EXPECT_EQ(announced, expected);
}

TEST_F(SimulatorWatcherTest, WindowsAreAnnouncedOnlyWhenTheyChange) {
    windows.windows = {kA};
    watcher().start();
    poll(5);
    windows.windows = {kAMoved};
    poll();
    // One comes from start() finding kA and one from the move. The five quiet polls between them
    // add nothing.
    EXPECT_EQ(std::count(announced.begin(), announced.end(), SimulatorWatcher::Property::windows), 2);
}

TEST_F(SimulatorWatcherTest, WhileNoNameIsKnownEveryPollQueriesOnceThePreviousQueryHasFinished) {
    watcher().start();
    // start() has queued a query, which stays pending until the test runs the executor.
    EXPECT_EQ(executor.pending(), 1u);
    poll(3); // still in flight: at most one query at a time
    EXPECT_EQ(executor.pending(), 1u);
    finishQueries();
    EXPECT_EQ(tools.runs(), 1);
    EXPECT_EQ(watcher().deviceName(), std::nullopt);
    // The clock stands still here, so only the missing name can be what makes each poll ask again.
    for (int i = 0; i < 3; ++i) {
        poll();
        EXPECT_EQ(executor.pending(), 1u);
        finishQueries();
    }
    // One query from start() and one from each of the three rounds.
    EXPECT_EQ(tools.runs(), 4);
}

TEST_F(SimulatorWatcherTest, AKnownNameIsQueriedAgainOnlyWhenOlderThanFiveSecondsSinceTheQueryStarted) {
    tools.setOutput(kIPhone);
    watcher().start(); // the query starts now
    // The time passes between the start and the end of the query so that the two can be told
    // apart. Counted from the end, the last step below would be at 2001 ms and start no query.
    clock.advance(3000ms);
    finishQueries(); // and ends three seconds later
    EXPECT_EQ(watcher().deviceName(), std::optional<std::string>("iPhone 15 · iOS 17 2"));
    struct Step {
        std::chrono::milliseconds advance;
        std::size_t queries;
    };
    // Measured from the start of the query: 3 s + 1.9 s, then exactly 5 s, then just past it.
    for (const Step step : {Step{1900ms, 0}, Step{100ms, 0}, Step{1ms, 1}}) {
        SCOPED_TRACE(step.advance.count());
        // The steps add up: 3000 + 1900 = 4900 ms, then 5000 ms, then 5001 ms. Only an age above
        // 5000 ms starts a query.
        clock.advance(step.advance);
        poll();
        // finishQueries() has emptied the executor, so anything pending here is a new query.
        EXPECT_EQ(executor.pending(), step.queries);
    }
}

TEST_F(SimulatorWatcherTest, ANameIsClearedWhenTheToolsGiveNothingAndQueryingResumes) {
    tools.setOutput(kIPhone);
    watcher().start();
    finishQueries();
    ASSERT_TRUE(watcher().deviceName());
    // The tools hang past their limit, or stop printing a booted device.
    for (const std::optional<std::string>& output :
         {std::optional<std::string>(), std::optional<std::string>("{}")}) {
        // The round before ended without a name, so each round first gets one back and then loses
        // it.
        tools.setOutput(kIPhone);
        clock.advance(5001ms);
        poll();
        finishQueries();
        ASSERT_TRUE(watcher().deviceName());
        tools.setOutput(output);
        // One millisecond past the five-second limit, otherwise the poll would keep the known name
        // and not ask the tools.
        clock.advance(5001ms);
        announced.clear();
        poll();
        finishQueries();
        EXPECT_EQ(watcher().deviceName(), std::nullopt);
        EXPECT_EQ(announced, std::vector<SimulatorWatcher::Property>{SimulatorWatcher::Property::deviceName});
        // No name: the very next poll asks again, however little time has passed.
        poll();
        EXPECT_EQ(executor.pending(), 1u);
        // Empties the queue for the next round, whose first poll would start no query while this
        // one was in flight.
        finishQueries();
    }
}

TEST_F(SimulatorWatcherTest, AQueryThatFinishesAfterTheWatcherIsGoneIsDropped) {
    tools.setOutput(kIPhone);
    watcher().start();
    // The query is queued but has not run yet, so both its work and its result come after the
    // watcher's end.
    destroyWatcher();
    // The work still runs and posts its result. The one dispatcher task that follows has to notice
    // that the watcher is gone before it touches it.
    EXPECT_EQ(executor.runAll(), 1);
    EXPECT_EQ(dispatcher.runAll(), 1);
}

TEST(SimulatorWatcherDeviceName, ReadsTheFirstBootedDeviceFromTheToolsOutput) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::string> deviceName;
    };
    // A value of the wrong shape on the way to a device voids the whole answer, even beside a good
    // runtime, while a missing or non-text name only falls back to "Simulator". Runtimes are tried
    // in sorted key order, so iOS-16-4 wins although it is written second. In the last case both
    // prefixes go first, leaving "watchOS-10-0-x", and then the hyphens become spaces.
    const std::vector<Case> cases = {
        {"the example", kIPhone, "iPhone 15 · iOS 17 2"},
        {"not JSON", "simctl: error", std::nullopt},
        {"nothing", "", std::nullopt},
        {"a list at the top", "[]", std::nullopt},
        {"no devices", R"({"runtimes": {}})", std::nullopt},
        {"devices not an object", R"({"devices": []})", std::nullopt},
        {"a runtime that is not a list", R"({"devices": {"x": 3}})", std::nullopt},
        {"a device that is not an object", R"({"devices": {"x": [1]}})", std::nullopt},
        {"one bad runtime spoils a good one",
         R"({"devices": {"a": [{"name": "A", "state": "Booted"}], "b": "oops"}})", std::nullopt},
        {"no runtimes", R"({"devices": {}})", std::nullopt},
        {"none booted", R"({"devices": {"r": [{"name": "A", "state": "Shutdown"}]}})", std::nullopt},
        {"the state is matched exactly", R"({"devices": {"r": [{"name": "A", "state": "booted"}]}})",
         std::nullopt},
        {"a state that is not text", R"({"devices": {"r": [{"name": "A", "state": 1}]}})", std::nullopt},
        {"the first booted device of its list",
         R"({"devices": {"r": [{"name": "A", "state": "Shutdown"}, {"name": "B", "state": "Booted"},
                               {"name": "C", "state": "Booted"}]}})",
         "B · r"},
        {"a name that is not text", R"({"devices": {"r": [{"name": 7, "state": "Booted"}]}})",
         "Simulator · r"},
        {"no name", R"({"devices": {"r": [{"state": "Booted"}]}})", "Simulator · r"},
        {"several runtimes: the first in sorted order, wherever it is written",
         R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [{"name": "iPhone 15", "state": "Booted"}],
                         "com.apple.CoreSimulator.SimRuntime.iOS-16-4": [{"name": "iPhone 14", "state": "Booted"}]}})",
         "iPhone 14 · iOS 16 4"},
        {"a sorted-first runtime with nothing booted is passed over",
         R"({"devices": {"a": [{"name": "X", "state": "Shutdown"}], "b": [{"name": "Y", "state": "Booted"}]}})",
         "Y · b"},
        {"every prefix is removed, then every hyphen",
         R"({"devices": {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0com.apple.CoreSimulator.SimRuntime.-x":
                           [{"name": "Watch", "state": "Booted"}]}})",
         "Watch · watchOS 10 0 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SimulatorWatcher::deviceNameFromJson(c.json), c.deviceName);
    }
}

TEST(SimulatorWatcherDeviceName, RunsTheToolsAndGivesNothingWhenTheyGiveNothing) {
    FakeSimulatorTools tools;
    // No output has been set on the fake yet, which stands for tools that return nothing.
    EXPECT_EQ(SimulatorWatcher::bootedDeviceName(tools), std::nullopt);
    tools.setOutput(kIPhone);
    EXPECT_EQ(SimulatorWatcher::bootedDeviceName(tools), std::optional<std::string>("iPhone 15 · iOS 17 2"));
}

} // namespace
} // namespace quorvelin
