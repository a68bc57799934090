#include "Server/BodyBuffer.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

using quorvelin::BodyBuffer;

// A one-megabyte /resolve: the size of its body on the wire.
constexpr std::size_t kBodySize = 1398200;

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The server fills a body the size of the request and hands it to a worker thread, which lets go of it
// once it has logged it: the body is freed on another thread than the one that made it.
template <typename Body, typename Make> void handedToAWorker(benchmark::State& state, Make make) {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Body> queue;
    bool done = false;
    std::thread worker([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !queue.empty() || done; });
            if (queue.empty()) {
                return;
            }
            Body body = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            benchmark::DoNotOptimize(body.data()[body.size() / 2]);
        }
    });
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        Body body = make();
        // What the socket's reads do to it.
        std::memset(body.data(), 'q', body.size());
        {
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(body));
        }
        ready.notify_one();
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ready.notify_one();
    worker.join();
    state.counters["faults_per_body"] = benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore),
                                                           benchmark::Counter::kAvgIterations);
}

void BM_StringBodyHandedToAWorker(benchmark::State& state) {
    handedToAWorker<std::string>(state, [] {
        std::string body;
        body.resize(kBodySize);
        return body;
    });
}

void BM_BodyBufferHandedToAWorker(benchmark::State& state) {
    handedToAWorker<BodyBuffer>(state, [] { return BodyBuffer(kBodySize); });
}

BENCHMARK(BM_StringBodyHandedToAWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BodyBufferHandedToAWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
