// The traffic detail pane on the UI thread, on Qt's offscreen platform: opening it on an entry
// with a 1 MB JSON response, showing it again when a report of that entry arrives, and one find
// keystroke over two 1 MB bodies shown as trees; each up to its painted frame.
#include "Model/TrafficEntry.h"
#include "Platform/Pasteboard.h"
#include "QtBench.h"
#include "Settings/TextScale.h"
#include "Settings/UserDefaults.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Detail/TrafficDetailView.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace quorvelin;

class NoPasteboard : public Pasteboard {
public:
    void setString(const std::string&) override {}
};

// About 1 MB of JSON: an array of orders, each with a few fields and a nested list.
std::string megabyteOfJson(const std::string& tag) {
    std::string json = "[";
    for (int i = 0; json.size() < 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        json.append(i ? "," : "").append(R"({"id":)").append(n).append(R"(,"sku":")").append(tag).append("-");
        json.append(n)
            .append(R"(","price":)")
            .append(std::to_string(i % 97))
            .append(R"(.5,"tags":["new","sale"]})");
    }
    return json + "]";
}

TrafficEntry inFlight() {
    TrafficEntry entry;
    entry.id = "bench";
    entry.method = "POST";
    entry.url = "https://api.example.com/v2/orders/search";
    entry.app = "com.example.shop";
    entry.requestHeaders = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    entry.requestBody = megabyteOfJson("req");
    return entry;
}

TrafficEntry completed(TrafficEntry entry, std::int64_t seq) {
    entry.status = 200;
    entry.ms = 120 + seq;
    entry.responseHeaders = {{"Content-Type", "application/json"}, {"Set-Cookie", "token=xyz; Path=/"}};
    entry.responseBody = megabyteOfJson("res");
    entry.bytes = std::int64_t(entry.responseBody->size());
    entry.reportSeq = seq;
    return entry;
}

struct Pane {
    bench::MemoryDefaults defaults;
    TextScale scale{defaults};
    NoPasteboard pasteboard;
    std::unique_ptr<TrafficDetailView> view;

    void open(const TrafficEntry& entry) {
        view = std::make_unique<TrafficDetailView>(entry, TrafficDetailView::Callbacks{}, scale, pasteboard);
        view->resize(700, 800);
        view->show();
        frame();
    }

    // Layout requests run, then one painted frame of the whole pane.
    void frame() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
    }
};

void BM_OpenOnA1MBJsonResponse(benchmark::State& state) {
    const TrafficEntry entry = completed(inFlight(), 1);
    Pane pane;
    for (auto _ : state) {
        pane.open(entry);
    }
}
BENCHMARK(BM_OpenOnA1MBJsonResponse)->Unit(benchmark::kMillisecond);

// The report that completes the shown in-flight entry: its 1 MB response body arrives.
void BM_ReportCompletesTheShownEntry(benchmark::State& state) {
    const TrafficEntry before = inFlight();
    const TrafficEntry after = completed(before, 1);
    Pane pane;
    pane.open(before);
    for (auto _ : state) {
        state.PauseTiming();
        pane.view->setEntry(before);
        pane.frame();
        state.ResumeTiming();
        pane.view->setEntry(after);
        pane.frame();
    }
}
BENCHMARK(BM_ReportCompletesTheShownEntry)->Unit(benchmark::kMillisecond);

// A later report of the shown entry (a new sequence number and duration, the same 1 MB body).
void BM_ReportOfTheShownEntryAgain(benchmark::State& state) {
    Pane pane;
    pane.open(completed(inFlight(), 1));
    std::int64_t seq = 1;
    const TrafficEntry base = completed(inFlight(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        TrafficEntry next = base;
        next.reportSeq = ++seq;
        next.ms = seq;
        state.ResumeTiming();
        pane.view->setEntry(std::move(next));
        pane.frame();
    }
}
BENCHMARK(BM_ReportOfTheShownEntryAgain)->Unit(benchmark::kMillisecond);

// One keystroke in the find field with both 1 MB bodies in Tree mode: "sk" ↔ "sku".
void BM_FindKeystrokeOverTwo1MBTrees(benchmark::State& state) {
    Pane pane;
    pane.open(completed(inFlight(), 1));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        pane.view->setFind(longer ? QStringLiteral("sku") : QStringLiteral("sk"));
        pane.frame();
    }
    if (pane.view->requestViewer()->state().mode() != JSONBodyMode::tree) {
        state.SkipWithError("the request body is not shown as a tree");
    }
}
BENCHMARK(BM_FindKeystrokeOverTwo1MBTrees)->Unit(benchmark::kMillisecond);

} // namespace
