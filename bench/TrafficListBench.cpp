// The traffic list on the UI thread, on Qt's offscreen platform: what one capture costs from the
// model's row signal through the item models to the repainted rows, and what one keystroke in the
// filter costs over a full log.
#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Platform/Pasteboard.h"
#include "Platform/Screens.h"
#include "Platform/SimulatorTools.h"
#include "Platform/WindowList.h"
#include "QtBench.h"
#include "Settings/TextScale.h"
#include "Settings/UserDefaults.h"
#include "Support/Dispatcher.h"
#include "Support/Executor.h"
#include "UI/Common/WindowOpener.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/TrafficList.h"
#include "UI/MainPanel/TrafficProxyModel.h"
#include "UI/MainPanel/TrafficRowActions.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace quorvelin;

class NoScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<Timer>();
    }
};
class NoDispatcher : public Dispatcher {
public:
    void post(std::function<void()>) override {}
};
class NoExecutor : public Executor {
public:
    void run(std::function<void()>) override {}
};
class NoWindowList : public WindowList {
public:
    std::vector<SimulatorWindow> simulatorWindows() override { return {}; }
};
class NoTools : public SimulatorTools {
public:
    std::optional<std::string> bootedDevicesJson() override { return std::nullopt; }
};
class NoWindows : public WindowOpener {
public:
    void open(WindowId) override {}
    void activate() override {}
};
class NoPasteboard : public Pasteboard {
public:
    void setString(const std::string&) override {}
};
class NoScreens : public Screens {
public:
    ScreenLayout layout() const override { return {}; }
};

TrafficEntry capture(std::size_t i) {
    TrafficEntry e;
    e.id = "trace-" + std::to_string(i);
    e.date = std::chrono::system_clock::now();
    e.method = i % 3 ? "GET" : "POST";
    e.url = "https://api.example.com/v1/users/" + std::to_string(i % 97) +
            "/orders?page=" + std::to_string(i % 5);
    e.app = i % 4 ? std::optional<std::string>("Shop") : std::nullopt;
    e.status = i % 11 ? 200 : 404;
    e.ms = std::int64_t(i % 300);
    e.stubbed = i % 5 == 0;
    if (e.stubbed) {
        e.ruleName = "Users";
    }
    e.requestBody = R"({"query": "x"})";
    e.responseBody = R"({"id": 1, "name": "item"})";
    return e;
}

// One list on show, as in the panel, with everything it is built from.
struct Fixture {
    NoScheduler scheduler;
    NoDispatcher dispatcher;
    NoExecutor executor;
    NoWindowList windowList;
    NoTools tools;
    bench::MemoryDefaults defaults;
    TextScale scale{defaults};
    AppModel model{std::nullopt, scheduler};
    SimulatorWatcher watcher{SimulatorWatcher::Services{windowList, tools, scheduler, dispatcher, executor}};
    NoWindows windows;
    NoPasteboard pasteboard;
    PanelState state{PanelState::Tab::traffic};
    TrafficRowActions actions{model, windows, pasteboard, nullptr};
    NoScreens screens;
    PanelPlacement placement{defaults, screens};
    TrafficList list{PanelContext{model, watcher, scale, windows, pasteboard, state, placement}, actions};
    std::size_t next = 0;

    Fixture() {
        list.resize(760, 600);
        list.show();
        settle();
    }
    void fillTo(std::size_t count) {
        std::deque<TrafficEntry> log;
        for (std::size_t i = 0; i < count; ++i) {
            log.push_back(capture(next++));
        }
        model.setTraffic(std::move(log));
        settle();
    }
    void settle() { QCoreApplication::processEvents(); }
};

// One capture with the log at about `range(0)` entries: the model's row signals, the item models and
// the view's bookkeeping, without the repaint (which the event loop does once a frame).
void BM_CaptureWithoutPaint(benchmark::State& state) {
    Fixture f;
    const auto size = std::size_t(state.range(0));
    f.fillTo(size);
    for (auto _ : state) {
        if (f.model.traffic().size() >= size + 32 && size < AppModel::kTrafficLimit) {
            state.PauseTiming();
            f.fillTo(size);
            state.ResumeTiming();
        }
        f.model.record(capture(f.next++));
    }
}
BENCHMARK(BM_CaptureWithoutPaint)->Arg(10)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// One capture with the log at about `range(0)` entries (400: full, so every capture also drops the
// oldest row), then one pass of the event loop, which repaints the rows.
void captureWithLogOf(benchmark::State& state, const TrafficSort& sort, const std::string& query) {
    Fixture f;
    f.state.setSort(sort);
    f.state.setQuery(query);
    const auto size = std::size_t(state.range(0));
    f.fillTo(size);
    for (auto _ : state) {
        if (size < AppModel::kTrafficLimit && f.model.traffic().size() >= size + 32) {
            state.PauseTiming();
            f.fillTo(size);
            state.ResumeTiming();
        }
        f.model.record(capture(f.next++));
        f.settle();
    }
    state.counters["rows"] = double(f.list.proxy()->rowCount());
}

void BM_Capture(benchmark::State& state) {
    captureWithLogOf(state, {TrafficSort::Key::time, false}, "");
}
BENCHMARK(BM_Capture)->Arg(10)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_CaptureSortedByUrlAndFiltered(benchmark::State& state) {
    captureWithLogOf(state, {TrafficSort::Key::url, true}, "users 2xx");
}
BENCHMARK(BM_CaptureSortedByUrlAndFiltered)->Arg(10)->Arg(400)->Unit(benchmark::kMicrosecond);

// A second of captures at 1,000 a second into a full log, with the rows repainted once a frame
// (60 times): the UI thread's time per second of traffic.
void BM_OneSecondOfCaptures(benchmark::State& state) {
    Fixture f;
    f.fillTo(AppModel::kTrafficLimit);
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            for (int i = 0; i < 1000 / 60; ++i) {
                f.model.record(capture(f.next++));
            }
            f.settle();
        }
    }
}
BENCHMARK(BM_OneSecondOfCaptures)->Unit(benchmark::kMillisecond);

// One keystroke in the filter over a full log: the proxy filters all 400 entries again and the rows
// are repainted.
void BM_FilterKeystroke(benchmark::State& state) {
    Fixture f;
    f.fillTo(AppModel::kTrafficLimit);
    const std::string queries[] = {"u", "us", "use", "user", "users", "users/", "users/4", "users/42"};
    std::size_t at = 0;
    for (auto _ : state) {
        f.state.setQuery(queries[at++ % std::size(queries)]);
        f.settle();
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

// A click on a column title over a full log: all 400 rows sorted again.
void BM_SortClick(benchmark::State& state) {
    Fixture f;
    f.fillTo(AppModel::kTrafficLimit);
    const TrafficSort sorts[] = {{TrafficSort::Key::url, true},
                                 {TrafficSort::Key::app, true},
                                 {TrafficSort::Key::status, false},
                                 {TrafficSort::Key::time, false}};
    std::size_t at = 0;
    for (auto _ : state) {
        f.state.setSort(sorts[at++ % std::size(sorts)]);
        f.settle();
    }
}
BENCHMARK(BM_SortClick)->Unit(benchmark::kMicrosecond);

} // namespace
