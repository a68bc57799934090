#include "Model/AppModel.h"
#include "Model/RuleEngine.h"
#include "Model/Store.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvelin;

// A private folder under the system's temporary folder, never the user's home; removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvelin-bench-XXXXXX").string();
        // mkdtemp overwrites the X's in place, hence the writable string; the path is kept only
        // when the folder was created.
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the first owner still
    // writes to it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Fires the model's hit timer when the benchmark says so.
class BenchScheduler : public Scheduler {
public:
    // The interval is ignored and only the latest callback is kept. Calling fire() before this has
    // run would throw std::bad_function_call.
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds, std::function<void()> callback) override {
        m_callback = std::move(callback);
        return std::make_unique<Timer>();
    }
    void fire() { m_callback(); }

private:
    std::function<void()> m_callback;
};

Rule benchRule(std::size_t i) {
    Rule rule;
    rule.name = "Rule " + std::to_string(i);
    rule.method = i % 2 ? "GET" : "ANY";
    // The optional tail and the `$` keep the rules apart: rule 1 takes /items/1 and /items/1/x but
    // not /items/10, so a URL built from i matches rule i alone.
    rule.pattern = "/api/v1/items/" + std::to_string(i) + "(/.*)?$";
    rule.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    rule.body = R"({"id": )" + std::to_string(i) + R"(, "name": "item", "links": {"self": "/api/v1/items"}})";
    rule.hits = static_cast<std::int64_t>(i) * 3;
    return rule;
}

// JSON text with the slashes and quotes a real body has, about `size` bytes.
std::string benchBody(std::size_t size) {
    const std::string piece =
        R"({"url": "https://cdn.example.com/img/a.png", "title": "caf\u00e9", "n": 12345},)";
    std::string body = "[";
    while (body.size() + piece.size() < size) {
        body += piece;
    }
    // The loop stops with at most size - 1 bytes, so the closing bracket brings the result to
    // exactly `size`. A size of 0 would wrap around here.
    body.resize(size - 1);
    body += "]";
    return body;
}

TrafficEntry benchEntry(std::size_t i, std::size_t bodySize) {
    TrafficEntry entry;
    entry.id = Uuid::random().text();
    entry.date = std::chrono::system_clock::now();
    entry.method = "GET";
    entry.url = "https://api.example.com/api/v1/items/" + std::to_string(i) + "?page=2";
    entry.app = "Demo";
    entry.status = 200;
    entry.stubbed = i % 3 == 0;
    entry.ms = 42;
    entry.bytes = static_cast<std::int64_t>(bodySize);
    entry.requestBody = R"({"query": "items"})";
    entry.requestHeaders = {{"Accept", "application/json"}, {"Authorization", "Bearer abc/def"}};
    entry.responseHeaders = {{"Content-Type", "application/json; charset=utf-8"}, {"Server", "bench"}};
    entry.responseBody = benchBody(bodySize);
    return entry;
}

void BM_PersistRules(benchmark::State& state) {
    TempFolder folder;
    Store store(folder.path() / "rules.json");
    std::vector<Rule> rules;
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
        rules.push_back(benchRule(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.saveRules(true, rules));
    }
    // The JSON is encoded once more after the timed loop just to learn its length; the throughput
    // is that length times the number of saves.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Store::encodeRules(true, rules).size()));
}
BENCHMARK(BM_PersistRules)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PersistGroups(benchmark::State& state) {
    TempFolder folder;
    Store store(folder.path() / "rules.json");
    // 500 entries with 32 KB bodies in five groups: a 16 MB file.
    std::vector<TrafficGroup> groups(5);
    for (std::size_t i = 0; i < 500; ++i) {
        // The remainder spreads the entries evenly, 100 to each group.
        groups[i % 5].entries.push_back(benchEntry(i, 32 * 1024));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.saveGroups(groups));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Store::encodeGroups(groups).size()));
}
BENCHMARK(BM_PersistGroups)->Unit(benchmark::kMillisecond);

void BM_RecordIntoFullLog(benchmark::State& state) {
    BenchScheduler scheduler;
    AppModel model(std::nullopt, scheduler);
    const TrafficEntry entry = benchEntry(0, static_cast<std::size_t>(state.range(0)));
    // Filling the log up to the limit first means that no timed record meets a log that is still
    // growing.
    for (std::size_t i = 0; i < AppModel::kTrafficLimit; ++i) {
        model.record(entry);
    }
    for (auto _ : state) {
        model.record(entry);
    }
    benchmark::DoNotOptimize(model.traffic().size());
}
BENCHMARK(BM_RecordIntoFullLog)->Arg(1024)->Arg(32 * 1024);

// One fold with a hit pending on each of 50 rules: 50 announced changes, each recompiling the engine
// and rewriting rules.json. The second argument is the length of the rule list.
void BM_DrainHits(benchmark::State& state) {
    // Declared first, so destroyed last: the folder and the scheduler outlive the model that was
    // given them.
    TempFolder folder;
    BenchScheduler scheduler;
    AppModel model(folder.path() / "rules.json", scheduler);
    std::vector<Rule> rules;
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(1)); ++i) {
        rules.push_back(benchRule(i));
    }
    model.setRules(rules);
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
        urls.push_back("https://api.example.com/api/v1/items/" + std::to_string(i));
    }
    for (auto _ : state) {
        // A fold uses up the pending hits, so each round matches every URL again with the clock
        // stopped. There must be at least as many rules as URLs, or some URLs would leave no hit.
        state.PauseTiming();
        for (const std::string& url : urls) {
            benchmark::DoNotOptimize(model.engine().match("GET", url, std::nullopt));
        }
        state.ResumeTiming();
        scheduler.fire();
    }
}
// Both runs fold 50 hits; only the list grows, from 50 to 1000 rules, which shows what its length
// costs.
BENCHMARK(BM_DrainHits)->Args({50, 50})->Args({50, 1000})->Unit(benchmark::kMillisecond);

} // namespace
