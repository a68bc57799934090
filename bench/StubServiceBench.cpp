// The stub service's own work per request, without the network: a /resolve of the load client's
// shape handled start to finish, with the log entry built and handed on.

#include "Model/RuleEngine.h"
#include "Model/TrafficSink.h"
#include "ResolveRules.h"
#include "Server/HTTPFraming.h"
#include "Server/StubService.h"
#include "Support/Dispatcher.h"
#include "support/InAppClient.h"
#include "support/RawHttpClient.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using testing::InAppClient;
using testing::RawHttpClient;

class CountingSink : public TrafficSink {
public:
    void record(TrafficEntry entry) override { benchmark::DoNotOptimize(entry); }
    void applyReport(const TrafficReport&) override {}
};

// Runs what is posted when asked, on the benchmark's thread.
class QueueDispatcher : public Dispatcher {
public:
    void post(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    void runAll() {
        while (!m_tasks.empty()) {
            std::vector<std::function<void()>> tasks;
            tasks.swap(m_tasks);
            for (auto& task : tasks) {
                task();
            }
        }
    }

private:
    std::vector<std::function<void()>> m_tasks;
};

void BM_HandleResolve(benchmark::State& state) {
    RuleEngine engine;
    engine.update(true, bench::resolveRules(100));
    CountingSink sink;
    QueueDispatcher dispatcher;
    StubService service(engine, sink, dispatcher);
    testing::ResolveCall call;
    call.method = "POST";
    call.url = "https://api.example.com/v1/users/000042";
    call.headers = std::map<std::string, std::string>{{"Content-Type", "application/octet-stream"}};
    call.body = std::string(static_cast<std::size_t>(state.range(0)), 'q');
    call.app = "Bench";
    const std::string bytes = RawHttpClient::postRequest(8377, "/resolve", InAppClient::resolveBody(call));
    const auto request = HTTPFraming::parse(bytes);
    if (!request) {
        state.SkipWithError("the request does not frame");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.handle(*request));
        dispatcher.runAll();
    }
}
BENCHMARK(BM_HandleResolve)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);

} // namespace
} // namespace quorvelin
