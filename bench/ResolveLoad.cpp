// Load client for the stub service: /resolve and /report round trips over loopback, one connection per
// request as the in-app library makes them, timed from connect() to the last reply byte. nginx (with
// its echo module, reading the whole body before a fixed reply) runs in the same program as the
// yardstick; the ratios to it are printed at the end. Every batch is bounded in count and in time.
//
// bench/run-load.sh installs nginx-light when it is missing, builds this and runs it.

#include "Model/AppModel.h"
#include "Server/StubService.h"
#include "Support/Base64.h"
#include "Support/Dispatcher.h"
#include "Support/Json.h"
#include "Support/Scheduler.h"
#include "support/InAppClient.h"
#include "support/RawHttpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::InAppClient;
using testing::RawHttpClient;
using testing::RawReply;
using testing::ReadEnd;

constexpr std::size_t kRules = 100;
constexpr auto kBatchTimeLimit = std::chrono::seconds(30);
const std::string kPassthrough(StubService::kPassthroughReply);

// Stands in for the UI thread: runs posted tasks in order on a thread of its own.
class TaskThread : public Dispatcher {
public:
    TaskThread()
        : m_thread([this] { run(); }) {}
    ~TaskThread() override {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void post(std::function<void()> task) override { enqueue(std::move(task), true); }
    // Runs `task` there and waits for it; it is not counted.
    void runAndWait(const std::function<void()>& task) {
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        enqueue(
            [&] {
                task();
                const std::lock_guard lock(doneMutex);
                done = true;
                doneChanged.notify_all();
            },
            false);
        std::unique_lock lock(doneMutex);
        doneChanged.wait(lock, [&] { return done; });
    }
    // Waits until every task posted so far has run; how many posted tasks have run in all.
    std::uint64_t drain() {
        std::uint64_t count = 0;
        runAndWait([&] { count = m_ran; });
        return count;
    }

private:
    struct Task {
        std::function<void()> run;
        bool counted;
    };

    // Like an event loop, woken only when it may be waiting: a busy queue costs the poster no wake-up.
    void enqueue(std::function<void()> task, bool counted) {
        bool wasEmpty = false;
        {
            const std::lock_guard lock(m_mutex);
            wasEmpty = m_tasks.empty();
            m_tasks.push_back(Task{std::move(task), counted});
        }
        if (wasEmpty) {
            m_changed.notify_one();
        }
    }

    void run() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task.run();
            if (task.counted) {
                ++m_ran;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::uint64_t m_ran = 0; // touched only on the task thread
    std::thread m_thread;
};

class IdleScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<Timer>();
    }
};

// 99 rules that do not match the benchmark's URLs and, last, one that does, so every request is
// matched against all 100.
std::vector<Rule> benchmarkRules() {
    std::vector<Rule> rules;
    for (std::size_t i = 0; i + 1 < kRules; ++i) {
        Rule rule;
        rule.name = "resource " + std::to_string(i);
        rule.pattern = "^https://api\\.example\\.com/v1/resource" + std::to_string(i) + "/(\\d+)$";
        rule.body = "{\"id\":$1}";
        rules.push_back(rule);
    }
    Rule users;
    users.name = "users";
    users.pattern = "^https://api\\.example\\.com/v1/users/(\\d+)$";
    users.body = "{\"id\":$1}";
    rules.push_back(users);
    return rules;
}

// The service with a real model (no store folder), 100 rules, on a free loopback port.
class Quorvelin {
public:
    Quorvelin()
        : m_model(std::nullopt, m_scheduler) {
        m_tasks.runAndWait([this] {
            m_model.setRules(benchmarkRules());
            m_appended = m_model.trafficAppended.connect([this](std::size_t n) { m_logged += n; });
        });
        m_service.emplace(m_model.engine(), m_model, m_tasks);
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::optional<std::string>> state;
        m_service->start(0, [&](const std::optional<std::string>& error) {
            const std::lock_guard lock(mutex);
            if (!state) {
                state = error;
            }
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return state.has_value(); });
        if (*state) {
            std::fprintf(stderr, "the stub service did not start: %s\n", (*state)->c_str());
            std::exit(1);
        }
    }
    ~Quorvelin() {
        m_service.reset();
        m_tasks.runAndWait([] {});
    }
    std::uint16_t port() const { return m_service->port(); }
    // How many entries the service has logged, once every task it posted has run.
    std::uint64_t logged() {
        // A batch that finds more behind it posts itself again.
        m_tasks.drain();
        m_tasks.drain();
        std::uint64_t count = 0;
        m_tasks.runAndWait([&] { count = m_logged; });
        return count;
    }

private:
    IdleScheduler m_scheduler;
    TaskThread m_tasks;
    AppModel m_model;
    Signal<std::size_t>::Connection m_appended;
    std::uint64_t m_logged = 0; // touched only on the task thread
    std::optional<StubService> m_service;
};

// The listener alone, answering every request with the fixed passthrough bytes: what the service adds
// on top of framing and writing is the difference to it.
class Bare {
public:
    Bare()
        : m_server(0, [](const HTTPRequest&) { return kPassthrough; }) {
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false;
        m_server.onStateChange = [&](const std::optional<std::string>&) {
            const std::lock_guard lock(mutex);
            ready = true;
            changed.notify_all();
        };
        m_server.start();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready; });
        m_server.onStateChange = nullptr;
    }
    std::uint16_t port() const { return m_server.port(); }

private:
    HTTPServer m_server;
};

// nginx in a temporary prefix, one worker, reading every body whole before its fixed reply.
class Nginx {
public:
    static std::unique_ptr<Nginx> start() {
        const char* binaryVar = std::getenv("QUORVELIN_NGINX");
        const char* moduleVar = std::getenv("QUORVELIN_NGINX_ECHO");
        const std::string binary = binaryVar ? binaryVar : "/usr/sbin/nginx";
        const std::string module = moduleVar ? moduleVar : "/usr/lib/nginx/modules/ngx_http_echo_module.so";
        if (!fs::exists(binary) || !fs::exists(module)) {
            std::fprintf(stderr,
                         "nginx or its echo module is missing (bench/run-load.sh installs nginx-light); "
                         "measuring the stub service alone\n");
            return nullptr;
        }
        auto nginx = std::unique_ptr<Nginx>(new Nginx);
        if (!nginx->launch(binary, module)) {
            return nullptr;
        }
        return nginx;
    }
    ~Nginx() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_prefix, ignored);
    }
    std::uint16_t port() const { return m_port; }

private:
    Nginx() = default;

    bool launch(const std::string& binary, const std::string& module) {
        std::string folder = (fs::temp_directory_path() / "quorvelin-nginx-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            return false;
        }
        m_prefix = folder;
        fs::permissions(m_prefix, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        m_port = RawHttpClient::unusedPort();
        const std::string p = m_prefix.string();
        std::ofstream(m_prefix / "nginx.conf")
            << "load_module " << module << ";\n"
            << "worker_processes 1;\ndaemon off;\nmaster_process on;\npid " << p << "/nginx.pid;\n"
            << "error_log " << p << "/error.log warn;\n"
            << "events { worker_connections 1024; }\n"
            << "http {\n  access_log off;\n  keepalive_timeout 0;\n"
            << "  client_body_temp_path " << p << "/body;\n  proxy_temp_path " << p << "/proxy;\n"
            << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
            << "  scgi_temp_path " << p << "/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << ";\n"
            << "    client_max_body_size 0;\n    client_body_buffer_size 32m;\n"
            << "    chunked_transfer_encoding off;\n    default_type application/json;\n"
            << "    location / {\n      echo_read_request_body;\n      echo -n '" << kPassthrough << "';\n"
            << "    }\n  }\n}\n";
        const std::string conf = p + "/nginx.conf";
        const std::string errorLog = p + "/error.log";
        std::vector<std::string> args = {binary, "-p", p, "-c", conf, "-e", errorLog};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            return false;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            RawHttpClient probe;
            if (probe.connect(m_port, std::chrono::milliseconds(100))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "nginx did not come up; see %s\n", errorLog.c_str());
        return false;
    }

    fs::path m_prefix;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// A request whose only difference from one round trip to the next is a number of fixed width, so
// each request is a copy with a few bytes changed rather than a document written again.
struct RequestTemplate {
    std::string bytes;
    std::size_t at = 0;
    std::size_t width = 0;

    std::string with(std::string_view text) const {
        std::string request = bytes;
        request.replace(at, width, text);
        return request;
    }
};

constexpr std::size_t kNumberWidth = 6;

std::string number(int n) {
    std::string digits = std::to_string(n);
    return std::string(kNumberWidth - std::min(kNumberWidth, digits.size()), '0') + digits;
}

RequestTemplate makeTemplate(const std::string& request, std::string_view placeholder) {
    return RequestTemplate{request, request.find(placeholder), placeholder.size()};
}

// The /resolve of the n-th request: a URL the last rule catches, a body of `size` bytes.
RequestTemplate resolveTemplate(std::uint16_t port, std::size_t size) {
    testing::ResolveCall call;
    call.method = "POST";
    call.url = "https://api.example.com/v1/users/" + std::string(kNumberWidth, '#');
    call.headers = std::map<std::string, std::string>{{"Content-Type", "application/octet-stream"}};
    call.body = std::string(size, 'q');
    call.app = "Bench";
    return makeTemplate(RawHttpClient::postRequest(port, "/resolve", InAppClient::resolveBody(call)),
                        std::string(kNumberWidth, '#'));
}

struct BatchResult {
    std::vector<double> micros; // one per answered request, sorted
    double seconds = 0;
    int lost = 0;
    int wrong = 0;

    double percentile(double p) const {
        if (micros.empty()) {
            return 0;
        }
        const auto index = static_cast<std::size_t>(p * static_cast<double>(micros.size() - 1) + 0.5);
        return micros[std::min(index, micros.size() - 1)];
    }
    double perSecond() const { return seconds > 0 ? static_cast<double>(micros.size()) / seconds : 0; }
};

// `total` round trips by `clients` threads, each request built by `make` (outside the timing) and its
// reply judged by `check`. Stops early at kBatchTimeLimit.
BatchResult runBatch(std::uint16_t port, int clients, int total, const std::function<std::string(int)>& make,
                     const std::function<bool(int, const std::string&)>& check) {
    std::atomic<int> next = 0;
    std::mutex mutex;
    BatchResult result;
    const auto start = Clock::now();
    const auto deadline = start + kBatchTimeLimit;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            int lost = 0;
            int wrong = 0;
            for (int n = next++; n < total && Clock::now() < deadline; n = next++) {
                const std::string request = make(n);
                const auto begin = Clock::now();
                const RawReply reply = RawHttpClient::exchange(port, request);
                const auto end = Clock::now();
                if (reply.end != ReadEnd::closed || reply.bytes.empty()) {
                    ++lost;
                    continue;
                }
                if (!check(n, reply.bytes)) {
                    ++wrong;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
            }
            const std::lock_guard lock(mutex);
            result.micros.insert(result.micros.end(), mine.begin(), mine.end());
            result.lost += lost;
            result.wrong += wrong;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(result.micros.begin(), result.micros.end());
    return result;
}

std::string bodyOf(const std::string& reply) {
    const std::size_t headEnd = reply.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : reply.substr(headEnd + 4);
}

bool isOurStub(int n, const std::string& reply) {
    const std::string body = bodyOf(reply);
    if (reply != InAppClient::replyBytes(body)) {
        return false;
    }
    const auto parsed = json::parse(body);
    return parsed && parsed->is_object() && parsed->value("action", "") == "stub" &&
           parsed->value("body", "") == base64::encode("{\"id\":" + number(n) + "}") &&
           parsed->value("traceId", "").size() == 36;
}

bool isNginxReply(int, const std::string& reply) {
    return reply.starts_with("HTTP/1.1 200") && bodyOf(reply) == kPassthrough;
}

bool isEmptyReply(int, const std::string& reply) {
    return reply == InAppClient::replyBytes(StubService::kEmptyReply);
}

struct Targets {
    std::unique_ptr<Quorvelin> quorvelin;
    std::unique_ptr<Bare> bare;
    std::unique_ptr<Nginx> nginx;
};

Targets& targets() {
    static Targets t;
    return t;
}

// Name → result, for the ratios printed at the end.
std::map<std::string, BatchResult>& results() {
    static std::map<std::string, BatchResult> r;
    return r;
}

void record(benchmark::State& state, const std::string& name, const BatchResult& result) {
    state.SetIterationTime(result.seconds);
    state.counters["p50_us"] = result.percentile(0.50);
    state.counters["p99_us"] = result.percentile(0.99);
    state.counters["req_per_s"] = result.perSecond();
    state.counters["lost"] = result.lost;
    state.counters["wrong"] = result.wrong;
    results()[name] = result;
}

int requestsFor(std::size_t size, int clients) {
    const int base = size <= 1024 ? 5000 : size <= 65536 ? 3000 : 1000;
    return clients == 1 ? base : base * 2;
}

void registerResolve(const std::string& target, std::size_t size, const char* sizeName, int clients) {
    const std::string name =
        "resolve/" + std::string(sizeName) + "/" + std::to_string(clients) + "c/" + target;
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) {
            const bool ours = target == "quorvelin";
            if (target == "nginx" && !targets().nginx) {
                state.SkipWithError("nginx is not running");
                return;
            }
            const std::uint16_t port = ours               ? targets().quorvelin->port()
                                       : target == "bare" ? targets().bare->port()
                                                          : targets().nginx->port();
            const RequestTemplate request = resolveTemplate(port, size);
            const auto make = [&](int n) { return request.with(number(n)); };
            const auto check = ours ? std::function<bool(int, const std::string&)>(isOurStub) : isNginxReply;
            // A short warm-up that is not counted.
            runBatch(port, clients, std::min(50, requestsFor(size, clients)), make, check);
            const std::uint64_t loggedBefore = ours ? targets().quorvelin->logged() : 0;
            for (auto _ : state) {
                BatchResult result = runBatch(port, clients, requestsFor(size, clients), make, check);
                if (ours) {
                    // Every answered /resolve is also logged.
                    const std::uint64_t logged = targets().quorvelin->logged() - loggedBefore;
                    if (logged < result.micros.size()) {
                        result.lost += static_cast<int>(result.micros.size() - logged);
                    }
                }
                record(state, name, result);
            }
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void registerReport(const std::string& target, std::size_t size, const char* sizeName) {
    const std::string name = "report/" + std::string(sizeName) + "/1c/" + target;
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) {
            const bool ours = target == "quorvelin";
            if (!ours && !targets().nginx) {
                state.SkipWithError("nginx is not running");
                return;
            }
            const std::uint16_t port = ours ? targets().quorvelin->port() : targets().nginx->port();
            const std::uint16_t servicePort = targets().quorvelin->port();
            // Each report completes an entry that a /resolve (not timed) has just logged.
            const RequestTemplate resolve = resolveTemplate(servicePort, 16);
            testing::ReportCall call;
            call.traceId = std::string(36, '#');
            call.seq = 1;
            call.status = 200;
            call.ms = 12;
            call.bytes = static_cast<std::int64_t>(size);
            call.responseHeaders = std::map<std::string, std::string>{{"Content-Type", "text/plain"}};
            call.responseBody = std::string(size, 'r');
            const RequestTemplate report = makeTemplate(
                RawHttpClient::postRequest(port, "/report", InAppClient::reportBody(call)), call.traceId);
            const auto make = [&](int n) {
                const RawReply resolved = RawHttpClient::exchange(servicePort, resolve.with(number(n)));
                const auto parsed = json::parse(bodyOf(resolved.bytes));
                const std::string traceId = parsed ? parsed->value("traceId", "") : "";
                return report.with(traceId.size() == 36 ? traceId : std::string(36, '0'));
            };
            const auto check =
                ours ? std::function<bool(int, const std::string&)>(isEmptyReply) : isNginxReply;
            const int count = size <= (1 << 20) ? 100 : 20;
            for (auto _ : state) {
                record(state, name, runBatch(port, 1, count, make, check));
            }
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void printRatios() {
    const auto find = [](const std::string& name) -> const BatchResult* {
        const auto it = results().find(name);
        return it == results().end() || it->second.micros.empty() ? nullptr : &it->second;
    };
    std::printf("\nStub service against nginx (ratio = ours / nginx; lower is better for times, higher for "
                "throughput)\n");
    std::printf("%-18s %9s %9s %6s %9s %9s %6s %9s %9s %6s %9s %9s %5s %5s\n", "batch", "p50 us", "nginx",
                "ratio", "p99 us", "nginx", "ratio", "req/s", "nginx", "ratio", "bare p50", "bare r/s",
                "lost", "wrong");
    for (const auto& [name, ours] : results()) {
        const std::string suffix = "/quorvelin";
        if (!name.ends_with(suffix)) {
            continue;
        }
        const std::string batch = name.substr(0, name.size() - suffix.size());
        const BatchResult* theirs = find(batch + "/nginx");
        const BatchResult* bare = find(batch + "/bare");
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        const double p50 = theirs ? theirs->percentile(0.5) : 0.0;
        const double p99 = theirs ? theirs->percentile(0.99) : 0.0;
        const double rate = theirs ? theirs->perSecond() : 0.0;
        std::printf("%-18s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f %9.0f %9.0f %6.2f %9.1f %9.0f %5d %5d\n",
                    batch.c_str(), ours.percentile(0.5), p50, ratio(ours.percentile(0.5), p50),
                    ours.percentile(0.99), p99, ratio(ours.percentile(0.99), p99), ours.perSecond(), rate,
                    ratio(ours.perSecond(), rate), bare ? bare->percentile(0.5) : 0.0,
                    bare ? bare->perSecond() : 0.0, ours.lost, ours.wrong);
    }
    const auto aim = [&](const char* what, const std::string& batch, bool throughput, double limit) {
        const BatchResult* ours = find(batch + "/quorvelin");
        const BatchResult* theirs = find(batch + "/nginx");
        if (!ours || !theirs) {
            std::printf("aim %-58s not measured\n", what);
            return;
        }
        const double r = throughput ? ours->perSecond() / theirs->perSecond()
                                    : ours->percentile(0.5) / theirs->percentile(0.5);
        const bool met = throughput ? r >= limit : r <= limit;
        std::printf("aim %-58s %.2f %s\n", what, r, met ? "met" : "MISSED");
    };
    aim("/resolve 1 KB, 100 rules: p50 at most 0.9x nginx", "resolve/1KB/1c", false, 0.9);
    aim("/resolve 1 MB, 100 rules: p50 at most 1.0x nginx", "resolve/1MB/1c", false, 1.0);
    aim("/resolve 1 KB, 16 clients: throughput at least 1.1x nginx", "resolve/1KB/16c", true, 1.1);
    aim("/resolve 1 MB, 16 clients: throughput at least nginx's", "resolve/1MB/16c", true, 1.0);
    for (const char* batch : {"resolve/1KB/1c", "resolve/64KB/1c", "resolve/1MB/1c"}) {
        const BatchResult* ours = find(std::string(batch) + "/quorvelin");
        const BatchResult* theirs = find(std::string(batch) + "/nginx");
        if (ours && theirs) {
            const double r = ours->percentile(0.99) / theirs->percentile(0.99);
            std::printf("aim %-58s %.2f %s\n", (std::string(batch) + ": p99 at most 1.2x nginx").c_str(), r,
                        r <= 1.2 ? "met" : "MISSED");
        }
    }
    const BatchResult* mid = find("resolve/64KB/1c/quorvelin");
    const BatchResult* midNginx = find("resolve/64KB/1c/nginx");
    const BatchResult* big = find("resolve/1MB/1c/quorvelin");
    const BatchResult* bigNginx = find("resolve/1MB/1c/nginx");
    if (mid && midNginx && big && bigNginx) {
        const double midRatio = mid->percentile(0.5) / midNginx->percentile(0.5);
        const double bigRatio = big->percentile(0.5) / bigNginx->percentile(0.5);
        std::printf("aim %-58s %.2f vs %.2f %s\n", "64 KB p50 ratio no worse than 1 MB's", midRatio, bigRatio,
                    midRatio <= bigRatio ? "met" : "MISSED");
    }
    int lost = 0;
    int wrong = 0;
    for (const auto& [name, result] : results()) {
        if (name.find("/64c/quorvelin") != std::string::npos) {
            lost += result.lost;
            wrong += result.wrong;
        }
    }
    std::printf("aim %-58s %d lost, %d wrong %s\n", "64 clients: no request lost or answered wrongly", lost,
                wrong, lost == 0 && wrong == 0 ? "met" : "MISSED");
}

} // namespace
} // namespace quorvelin

int main(int argc, char** argv) {
    using namespace quorvelin;
    std::signal(SIGPIPE, SIG_IGN);
    targets().quorvelin = std::make_unique<Quorvelin>();
    targets().bare = std::make_unique<Bare>();
    targets().nginx = Nginx::start();
    const struct {
        std::size_t size;
        const char* name;
    } sizes[] = {{1024, "1KB"}, {64 * 1024, "64KB"}, {1024 * 1024, "1MB"}};
    for (const auto& s : sizes) {
        for (const int clients : {1, 8, 16, 64}) {
            registerResolve("quorvelin", s.size, s.name, clients);
            registerResolve("nginx", s.size, s.name, clients);
            if (clients == 1 || clients == 16) {
                registerResolve("bare", s.size, s.name, clients);
            }
        }
    }
    registerReport("quorvelin", 1 << 20, "1MB");
    registerReport("nginx", 1 << 20, "1MB");
    registerReport("quorvelin", 10 << 20, "10MB");
    registerReport("nginx", 10 << 20, "10MB");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    targets().nginx.reset();
    targets().bare.reset();
    targets().quorvelin.reset();
    return 0;
}
