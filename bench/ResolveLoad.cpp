// Load client for the stub service: /resolve and /report round trips over loopback, one connection per
// request as the in-app library makes them, timed from connect() to the last reply byte. nginx (with
// its echo module, reading the whole body before a fixed reply) runs in the same program as the
// yardstick; the ratios to it are printed at the end. Every batch is bounded in count and in time.
//
// bench/run-load.sh installs nginx-light when it is missing, builds this and runs it.

#include "Model/AppModel.h"
#include "Model/TrafficSink.h"
#include "ResolveRules.h"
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
#include <iterator>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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
        pthread_setname_np(pthread_self(), "bench.ui");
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

// QUORVELIN_BENCH_SERVER_CPUS="12,13" (a list for taskset) puts the server threads, our log's thread, the
// thread standing in for the UI thread and nginx on those cores and the load client on the others, so both
// servers meet the same cores on a machine that others share.
std::optional<cpu_set_t> cpusFromList(const char* list) {
    if (list == nullptr || *list == '\0') {
        return std::nullopt;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const char* at = list; *at != '\0';) {
        char* end = nullptr;
        const long first = std::strtol(at, &end, 10);
        if (end == at) {
            break;
        }
        long last = first;
        if (*end == '-') {
            last = std::strtol(end + 1, &end, 10);
        }
        for (long cpu = std::max(0L, first); cpu <= last && cpu < CPU_SETSIZE; ++cpu) {
            CPU_SET(static_cast<int>(cpu), &set);
        }
        at = *end == ',' ? end + 1 : end;
    }
    return set;
}

const std::optional<cpu_set_t>& serverCpus() {
    static const std::optional<cpu_set_t> cpus = cpusFromList(std::getenv("QUORVELIN_BENCH_SERVER_CPUS"));
    return cpus;
}

// Every thread of this process named `name` (as the system keeps it) goes onto the server cores.
void pinThreadsNamed(std::string_view name) {
    if (!serverCpus()) {
        return;
    }
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) {
            const pid_t tid = std::stoi(task.path().filename().string());
            ::sched_setaffinity(tid, sizeof(cpu_set_t), &*serverCpus());
        }
    }
}

std::vector<pid_t> threadsNamed(std::string_view name) {
    std::vector<pid_t> tids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) {
            tids.push_back(std::stoi(task.path().filename().string()));
        }
    }
    return tids;
}

// Time spent on a CPU by the given threads or processes, from the scheduler's own count.
std::uint64_t runNanos(const std::vector<fs::path>& schedstats) {
    std::uint64_t total = 0;
    for (const fs::path& path : schedstats) {
        std::uint64_t nanos = 0;
        std::ifstream(path) >> nanos;
        total += nanos;
    }
    return total;
}

std::vector<fs::path> threadStats(const std::vector<pid_t>& tids) {
    std::vector<fs::path> paths;
    for (const pid_t tid : tids) {
        paths.push_back(fs::path("/proc/self/task") / std::to_string(tid) / "schedstat");
    }
    return paths;
}

// The load client's threads, started from the main thread, take the cores the servers do not use.
void keepMainThreadOffServerCpus() {
    if (!serverCpus()) {
        return;
    }
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t rest;
    CPU_XOR(&rest, &allowed, &*serverCpus());
    CPU_AND(&rest, &rest, &allowed);
    if (CPU_COUNT(&rest) > 0) {
        ::sched_setaffinity(0, sizeof rest, &rest);
    }
}

class IdleScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<Timer>();
    }
};

// The service with a real model (no store folder), 100 rules, on a free loopback port.
class Quorvelin {
public:
    Quorvelin()
        : m_model(std::nullopt, m_scheduler)
        , m_sink(m_model) {
        m_tasks.runAndWait([this] {
            m_model.setRules(bench::resolveRules(kRules));
            m_appended = m_model.trafficAppended.connect([this](std::size_t n) { m_logged += n; });
        });
        m_service.emplace(m_model.engine(), m_sink, m_tasks);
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
    // How many entries the service has logged, once it has handed on all it answered. The log keeps
    // request order, so once a marker request sent now has reached the sink, so has everything before.
    std::uint64_t logged() {
        const std::uint64_t marker = ++m_markersSent;
        testing::ResolveCall call;
        call.url = std::string(MarkerSink::kUrl);
        RawHttpClient::exchange(
            port(), RawHttpClient::postRequest(port(), "/resolve", InAppClient::resolveBody(call)));
        for (;;) {
            std::uint64_t seen = 0;
            std::uint64_t count = 0;
            m_tasks.runAndWait([&] {
                seen = m_sink.markers;
                count = m_logged;
            });
            if (seen >= marker) {
                return count;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // How many tasks the service has posted to the UI thread: each one wakes it.
    std::uint64_t wakes() { return m_tasks.drain(); }

private:
    // Hands everything on to the model but the markers, which it counts.
    class MarkerSink : public TrafficSink {
    public:
        static constexpr std::string_view kUrl = "bench-marker";
        explicit MarkerSink(AppModel& model)
            : m_model(model) {}
        void record(TrafficEntry entry) override {
            if (entry.url == kUrl) {
                ++markers;
                return;
            }
            m_model.record(std::move(entry));
        }
        void applyReport(const TrafficReport& report) override { m_model.applyReport(report); }
        std::uint64_t markers = 0; // touched only on the task thread

    private:
        AppModel& m_model;
    };

    IdleScheduler m_scheduler;
    TaskThread m_tasks;
    AppModel m_model;
    MarkerSink m_sink;
    std::uint64_t m_markersSent = 0;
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
    // The workers' scheduler counts.
    std::vector<fs::path> workerStats() const {
        std::vector<fs::path> paths;
        std::ifstream children(fs::path("/proc") / std::to_string(m_pid) / "task" / std::to_string(m_pid) /
                               "children");
        for (pid_t child = 0; children >> child;) {
            paths.push_back(fs::path("/proc") / std::to_string(child) / "schedstat");
        }
        return paths;
    }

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
        // The child takes the spawning thread's cores.
        cpu_set_t own;
        ::sched_getaffinity(0, sizeof own, &own);
        if (serverCpus()) {
            ::sched_setaffinity(0, sizeof(cpu_set_t), &*serverCpus());
        }
        const int spawned = ::posix_spawn(&m_pid, binary.c_str(), nullptr, nullptr, argv.data(), environ);
        ::sched_setaffinity(0, sizeof own, &own);
        if (spawned != 0) {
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
    // CPU time per answered request of the server's thread (nginx: its worker), and of our log's thread
    // and the thread standing in for the UI thread (ours only), in microseconds.
    double serverMicros = 0;
    double logMicros = 0;
    double uiMicros = 0;
    double entriesPerWake = 0; // ours only

    double percentile(double p) const {
        if (micros.empty()) {
            return 0;
        }
        const auto index = static_cast<std::size_t>(p * static_cast<double>(micros.size() - 1) + 0.5);
        return micros[std::min(index, micros.size() - 1)];
    }
    double perSecond() const { return seconds > 0 ? static_cast<double>(micros.size()) / seconds : 0; }
};

using Check = std::function<bool(int, const std::string&)>;

// The round trips of one client, or of several gathered: their times and their replies, judged only
// once the batch is over. Judging our replies parses JSON, judging nginx's compares text, and work
// between the timed exchanges would cool the client's caches for the next one by as much as it costs.
struct Exchanges {
    std::vector<double> micros;
    std::vector<std::pair<int, std::string>> replies;
    int lost = 0;

    // The n-th request's round trip, timed.
    void exchange(std::uint16_t port, const std::string& request, int n) {
        const auto begin = Clock::now();
        RawReply reply = RawHttpClient::exchange(port, request);
        const auto end = Clock::now();
        if (reply.end != ReadEnd::closed || reply.bytes.empty()) {
            ++lost;
            return;
        }
        replies.emplace_back(n, std::move(reply.bytes));
        micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }

    void append(Exchanges&& other) {
        micros.insert(micros.end(), other.micros.begin(), other.micros.end());
        replies.insert(replies.end(), std::make_move_iterator(other.replies.begin()),
                       std::make_move_iterator(other.replies.end()));
        lost += other.lost;
    }

    BatchResult judged(const Check& check, double seconds) && {
        BatchResult result;
        result.micros = std::move(micros);
        std::sort(result.micros.begin(), result.micros.end());
        result.seconds = seconds;
        result.lost = lost;
        for (const auto& [n, reply] : replies) {
            if (!check(n, reply)) {
                ++result.wrong;
            }
        }
        return result;
    }
};

// `total` round trips by `clients` threads, each request built by `make` outside the timing. Stops
// early at kBatchTimeLimit.
BatchResult runBatch(std::uint16_t port, int clients, int total, const std::function<std::string(int)>& make,
                     const Check& check) {
    std::atomic<int> next = 0;
    std::mutex mutex;
    Exchanges all;
    const auto start = Clock::now();
    const auto deadline = start + kBatchTimeLimit;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            Exchanges mine;
            for (int n = next++; n < total && Clock::now() < deadline; n = next++) {
                mine.exchange(port, make(n), n);
            }
            const std::lock_guard lock(mutex);
            all.append(std::move(mine));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return std::move(all).judged(check, std::chrono::duration<double>(Clock::now() - start).count());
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
    std::vector<fs::path> quorvelinServer;
    std::vector<fs::path> bareServer;
    std::vector<fs::path> log;
    std::vector<fs::path> ui;
};

Targets& targets() {
    static Targets t;
    return t;
}

// Name → one result per round, for the ratios printed at the end.
std::map<std::string, std::vector<BatchResult>>& results() {
    static std::map<std::string, std::vector<BatchResult>> r;
    return r;
}

void record(benchmark::State& state, const std::string& name, const BatchResult& result,
            const std::string& counterPrefix = "") {
    state.counters[counterPrefix + "p50_us"] = result.percentile(0.50);
    state.counters[counterPrefix + "p99_us"] = result.percentile(0.99);
    state.counters[counterPrefix + "req_per_s"] = result.perSecond();
    state.counters[counterPrefix + "lost"] = result.lost;
    state.counters[counterPrefix + "wrong"] = result.wrong;
    results()[name].push_back(result);
}

int requestsFor(std::size_t size, int clients) {
    const int base = size <= 1024 ? 5000 : size <= 65536 ? 3000 : size <= (1 << 20) ? 1000 : 100;
    return clients == 1 ? base : base * 2;
}

// How many requests a server gets at a time when one client takes turns among servers: enough for
// its caches to settle, few enough that the turns come round some fifty times a batch.
int turnFor(int total) {
    return std::clamp(total / 50, 1, 64);
}

// What a batch needs of one server: where it listens, what it is sent, how its replies are judged,
// and the threads whose CPU time is its own.
struct Server {
    std::string target;
    bool ours = false;
    std::uint16_t port = 0;
    RequestTemplate request;
    Check check;
    std::vector<fs::path> stats;
};

std::optional<Server> serverFor(const std::string& target, std::size_t size) {
    Server server;
    server.target = target;
    server.ours = target == "quorvelin";
    if (server.ours) {
        server.port = targets().quorvelin->port();
        server.check = isOurStub;
        server.stats = targets().quorvelinServer;
    } else if (target == "bare") {
        server.port = targets().bare->port();
        server.check = isNginxReply;
        server.stats = targets().bareServer;
    } else if (targets().nginx) {
        server.port = targets().nginx->port();
        server.check = isNginxReply;
        server.stats = targets().nginx->workerStats();
    } else {
        return std::nullopt;
    }
    server.request = resolveTemplate(server.port, size);
    return server;
}

// The counts a batch's figures are taken from, read before it runs.
struct Counts {
    std::uint64_t server = 0;
    std::uint64_t log = 0;
    std::uint64_t ui = 0;
    std::uint64_t logged = 0;
    std::uint64_t wakes = 0;
};

Counts countsOf(const Server& server) {
    Counts counts;
    counts.server = runNanos(server.stats);
    if (server.ours) {
        counts.log = runNanos(targets().log);
        counts.ui = runNanos(targets().ui);
        counts.logged = targets().quorvelin->logged();
        counts.wakes = targets().quorvelin->wakes();
    }
    return counts;
}

// The CPU time a request, and for ours what the log made of the batch: every answered /resolve is
// also logged, so one answered but not logged is lost.
void account(const Server& server, const Counts& before, BatchResult& result) {
    const Counts after = countsOf(server);
    if (!result.micros.empty()) {
        const auto perRequest = [&](std::uint64_t nanos) {
            return static_cast<double>(nanos) / 1000.0 / static_cast<double>(result.micros.size());
        };
        result.serverMicros = perRequest(after.server - before.server);
        result.logMicros = server.ours ? perRequest(after.log - before.log) : 0.0;
        result.uiMicros = server.ours ? perRequest(after.ui - before.ui) : 0.0;
    }
    if (server.ours) {
        const std::uint64_t logged = after.logged - before.logged;
        const std::uint64_t wakes = after.wakes - before.wakes;
        result.entriesPerWake = wakes > 0 ? static_cast<double>(logged) / static_cast<double>(wakes) : 0.0;
        if (logged < result.micros.size()) {
            result.lost += static_cast<int>(result.micros.size() - logged);
        }
    }
}

BatchResult runBatch(const Server& server, int clients, int total) {
    return runBatch(
        server.port, clients, total, [&](int n) { return server.request.with(number(n)); }, server.check);
}

// One client's round trips to every server in turn, `chunk` at a time, so that all of them meet the
// same moments of a shared machine's load: batches run one after the other see the load change
// between them by more than the servers differ. One result per server.
std::vector<BatchResult> runInTurn(const std::vector<Server>& servers, int total, int chunk) {
    std::vector<Exchanges> exchanges(servers.size());
    std::vector<double> seconds(servers.size(), 0.0);
    for (int from = 0; from < total; from += chunk) {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const auto start = Clock::now();
            for (int n = from; n < std::min(total, from + chunk); ++n) {
                exchanges[s].exchange(servers[s].port, servers[s].request.with(number(n)), n);
            }
            seconds[s] += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    std::vector<BatchResult> results;
    for (std::size_t s = 0; s < servers.size(); ++s) {
        results.push_back(std::move(exchanges[s]).judged(servers[s].check, seconds[s]));
    }
    return results;
}

void registerResolve(const std::string& target, std::size_t size, const char* sizeName, int clients) {
    const std::string name =
        "resolve/" + std::string(sizeName) + "/" + std::to_string(clients) + "c/" + target;
    const auto run = [=](benchmark::State& state) {
        const std::optional<Server> server = serverFor(target, size);
        if (!server) {
            state.SkipWithError("nginx is not running");
            return;
        }
        // A short warm-up that is not counted.
        runBatch(*server, clients, std::min(50, requestsFor(size, clients)));
        for (auto _ : state) {
            const Counts before = countsOf(*server);
            BatchResult result = runBatch(*server, clients, requestsFor(size, clients));
            account(*server, before, result);
            state.SetIterationTime(result.seconds);
            record(state, name, result);
        }
    };
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// One client against our service, nginx and the bare listener in turn, recorded under each one's
// name as if run alone.
void registerInTurn(std::size_t size, const char* sizeName) {
    const std::string batch = "resolve/" + std::string(sizeName) + "/1c";
    benchmark::RegisterBenchmark(
        batch.c_str(),
        [=](benchmark::State& state) {
            std::vector<Server> servers;
            for (const char* target : {"quorvelin", "nginx", "bare"}) {
                if (std::optional<Server> server = serverFor(target, size)) {
                    servers.push_back(std::move(*server));
                }
            }
            const int total = requestsFor(size, 1);
            for (const Server& server : servers) {
                runBatch(server, 1, std::min(50, total));
            }
            for (auto _ : state) {
                std::vector<Counts> before;
                for (const Server& server : servers) {
                    before.push_back(countsOf(server));
                }
                std::vector<BatchResult> results = runInTurn(servers, total, turnFor(total));
                double seconds = 0;
                for (std::size_t s = 0; s < servers.size(); ++s) {
                    account(servers[s], before[s], results[s]);
                    seconds += results[s].seconds;
                    record(state, batch + "/" + servers[s].target, results[s], servers[s].target + "_");
                }
                state.SetIterationTime(seconds);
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
            const auto check = ours ? Check(isEmptyReply) : isNginxReply;
            const int count = size <= (1 << 20) ? 100 : 20;
            for (auto _ : state) {
                const BatchResult result = runBatch(port, 1, count, make, check);
                state.SetIterationTime(result.seconds);
                record(state, name, result);
            }
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// One figure of a batch (p50, p99 or requests a second) over the rounds: the median, the lowest and the
// highest. Ratios are taken round by round, ours against the nginx batch run just before or after.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    bool measured = false;
};

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    spread.measured = true;
    return spread;
}

using Figure = double (*)(const BatchResult&);

double p50Of(const BatchResult& result) {
    return result.percentile(0.50);
}
double p99Of(const BatchResult& result) {
    return result.percentile(0.99);
}
double rateOf(const BatchResult& result) {
    return result.perSecond();
}

const std::vector<BatchResult>* roundsOf(const std::string& name) {
    const auto it = results().find(name);
    return it == results().end() ? nullptr : &it->second;
}

Spread figureOf(const std::string& name, Figure figure) {
    std::vector<double> values;
    if (const auto* rounds = roundsOf(name)) {
        for (const BatchResult& result : *rounds) {
            if (!result.micros.empty()) {
                values.push_back(figure(result));
            }
        }
    }
    return spreadOf(std::move(values));
}

// `mine` over `other` in `batch`, round by round.
Spread ratioOf(const std::string& batch, Figure figure, const std::string& other = "nginx",
               const std::string& mine = "quorvelin") {
    const auto* ours = roundsOf(batch + "/" + mine);
    const auto* theirs = roundsOf(batch + "/" + other);
    std::vector<double> ratios;
    if (ours && theirs) {
        for (std::size_t i = 0; i < std::min(ours->size(), theirs->size()); ++i) {
            const double base = figure((*theirs)[i]);
            if (!(*ours)[i].micros.empty() && !(*theirs)[i].micros.empty() && base > 0) {
                ratios.push_back(figure((*ours)[i]) / base);
            }
        }
    }
    return spreadOf(std::move(ratios));
}

Spread bareRatioOf(const std::string& batch, Figure figure) {
    return ratioOf(batch, figure, "nginx", "bare");
}

std::string shown(const Spread& spread, const char* format) {
    if (!spread.measured) {
        return "-";
    }
    char text[96];
    if (spread.low == spread.high) {
        std::snprintf(text, sizeof text, format, spread.median);
        return text;
    }
    const std::string f = std::string(format) + " [" + format + "-" + format + "]";
    std::snprintf(text, sizeof text, f.c_str(), spread.median, spread.low, spread.high);
    return text;
}

void printRatios() {
    std::printf("\nStub service against nginx, medians over the rounds with [lowest-highest] (ratio = ours / "
                "nginx, taken round by round; lower is better for times, higher for throughput). With one "
                "client the servers take turns within a batch, a few dozen requests each.\n");
    std::printf("%-16s %-24s %-24s %-24s %-24s %-26s %s\n", "batch", "ours p50 us", "p50 ratio", "p99 ratio",
                "ours req/s", "req/s ratio", "lost wrong");
    for (const auto& [name, rounds] : results()) {
        const std::string suffix = "/quorvelin";
        if (!name.ends_with(suffix)) {
            continue;
        }
        const std::string batch = name.substr(0, name.size() - suffix.size());
        int lost = 0;
        int wrong = 0;
        for (const BatchResult& result : rounds) {
            lost += result.lost;
            wrong += result.wrong;
        }
        std::printf(
            "%-16s %-24s %-24s %-24s %-24s %-26s %d %d\n", batch.c_str(),
            shown(figureOf(name, p50Of), "%.1f").c_str(), shown(ratioOf(batch, p50Of), "%.2f").c_str(),
            shown(ratioOf(batch, p99Of), "%.2f").c_str(), shown(figureOf(name, rateOf), "%.0f").c_str(),
            shown(ratioOf(batch, rateOf), "%.2f").c_str(), lost, wrong);
    }
    std::printf(
        "\nCPU time per request in us, medians over the rounds: the server thread (nginx: its worker), our "
        "log's thread and our UI thread\n");
    std::printf("%-16s %-22s %-22s %-22s %-22s %-22s %s\n", "batch", "ours", "log", "ui", "nginx", "bare",
                "entries/wake");
    for (const auto& [name, rounds] : results()) {
        const std::string suffix = "/quorvelin";
        if (name.ends_with(suffix)) {
            const std::string batch = name.substr(0, name.size() - suffix.size());
            const auto cpu = [](const std::string& of, double BatchResult::*field) {
                std::vector<double> values;
                if (const auto* batches = roundsOf(of)) {
                    for (const BatchResult& result : *batches) {
                        values.push_back(result.*field);
                    }
                }
                return shown(spreadOf(std::move(values)), "%.1f");
            };
            std::printf("%-16s %-22s %-22s %-22s %-22s %-22s %s\n", batch.c_str(),
                        cpu(name, &BatchResult::serverMicros).c_str(),
                        cpu(name, &BatchResult::logMicros).c_str(), cpu(name, &BatchResult::uiMicros).c_str(),
                        cpu(batch + "/nginx", &BatchResult::serverMicros).c_str(),
                        cpu(batch + "/bare", &BatchResult::serverMicros).c_str(),
                        cpu(name, &BatchResult::entriesPerWake).c_str());
        }
    }
    std::printf("\nThe bare listener (a fixed reply, no service) against nginx\n");
    for (const auto& [name, rounds] : results()) {
        const std::string suffix = "/bare";
        if (name.ends_with(suffix)) {
            const std::string batch = name.substr(0, name.size() - suffix.size());
            std::printf("%-16s p50 %-24s req/s %s\n", batch.c_str(),
                        shown(bareRatioOf(batch, p50Of), "%.2f").c_str(),
                        shown(bareRatioOf(batch, rateOf), "%.2f").c_str());
        }
    }
    std::printf("\n");
    const auto aim = [](const std::string& what, const Spread& ratio, bool higherIsBetter, double limit) {
        if (!ratio.measured) {
            std::printf("aim %-58s not measured\n", what.c_str());
            return;
        }
        const bool met = higherIsBetter ? ratio.median >= limit : ratio.median <= limit;
        std::printf("aim %-58s %-22s %s\n", what.c_str(), shown(ratio, "%.2f").c_str(),
                    met ? "met" : "MISSED");
    };
    aim("/resolve 1 KB, 100 rules: p50 at most 0.9x nginx", ratioOf("resolve/1KB/1c", p50Of), false, 0.9);
    aim("/resolve 1 MB, 100 rules: p50 at most 1.0x nginx", ratioOf("resolve/1MB/1c", p50Of), false, 1.0);
    aim("/resolve 1 KB, 16 clients: throughput at least 1.1x nginx", ratioOf("resolve/1KB/16c", rateOf), true,
        1.1);
    aim("/resolve 1 MB, 16 clients: throughput at least nginx's", ratioOf("resolve/1MB/16c", rateOf), true,
        1.0);
    for (const char* batch : {"resolve/1KB/1c", "resolve/64KB/1c", "resolve/1MB/1c"}) {
        aim(std::string(batch) + ": p99 at most 1.2x nginx", ratioOf(batch, p99Of), false, 1.2);
    }
    // 64 KB is held to the aims set for 1 MB. Its ratios are set beside 1 MB's too, with the bare
    // listener's, though not as an aim: nginx's own cost grows faster with the body than the loop's, which
    // favours every server on this loop at 1 MB, the bare listener with no service behind it too.
    const Spread mid = ratioOf("resolve/64KB/1c", p50Of);
    const Spread midRate = ratioOf("resolve/64KB/16c", rateOf);
    aim("/resolve 64 KB, 100 rules: p50 at most 1.0x nginx", mid, false, 1.0);
    aim("/resolve 64 KB, 16 clients: throughput at least nginx's", midRate, true, 1.0);
    const auto beside = [](const char* what, const Spread& ours64, const Spread& ours1M, const Spread& bare64,
                           const Spread& bare1M) {
        const auto median = [](const Spread& ratio) {
            char text[16] = "-";
            if (ratio.measured) {
                std::snprintf(text, sizeof text, "%.2f", ratio.median);
            }
            return std::string(text);
        };
        std::printf("    %-58s ours %s vs %s, bare listener %s vs %s\n", what, median(ours64).c_str(),
                    median(ours1M).c_str(), median(bare64).c_str(), median(bare1M).c_str());
    };
    beside("64 KB p50 ratio beside 1 MB's", mid, ratioOf("resolve/1MB/1c", p50Of),
           bareRatioOf("resolve/64KB/1c", p50Of), bareRatioOf("resolve/1MB/1c", p50Of));
    beside("64 KB throughput ratio beside 1 MB's", midRate, ratioOf("resolve/1MB/16c", rateOf),
           bareRatioOf("resolve/64KB/16c", rateOf), bareRatioOf("resolve/1MB/16c", rateOf));
    // A body ten times larger should cost about ten times as much, and no more; nginx's growth is set
    // beside ours for scale.
    const auto growth = [](const std::string& target) -> std::optional<double> {
        const Spread one = figureOf("resolve/1MB/1c/" + target, p50Of);
        const Spread ten = figureOf("resolve/10MB/1c/" + target, p50Of);
        if (!one.measured || !ten.measured || one.median <= 0) {
            return std::nullopt;
        }
        return ten.median / one.median;
    };
    if (const std::optional<double> ours = growth("quorvelin")) {
        std::printf("aim %-58s %.1fx %s\n", "10 MB p50 over 1 MB p50, quorvelin", *ours,
                    *ours <= 11.0 ? "met" : "MISSED");
    }
    if (const std::optional<double> nginx = growth("nginx")) {
        std::printf("    %-58s %.1fx\n", "10 MB p50 over 1 MB p50, nginx", *nginx);
    }
    int lost = 0;
    int wrong = 0;
    for (const auto& [name, rounds] : results()) {
        if (name.find("/64c/quorvelin") != std::string::npos) {
            for (const BatchResult& result : rounds) {
                lost += result.lost;
                wrong += result.wrong;
            }
        }
    }
    std::printf("aim %-58s %d lost, %d wrong %s\n", "64 clients: no request lost or answered wrongly", lost,
                wrong, lost == 0 && wrong == 0 ? "met" : "MISSED");
}

// "--rounds=N" (taken out before the benchmark library reads the rest) registers every batch N times,
// round after round, so that ours and nginx's of one round run side by side in time.
int takeRounds(int& argc, char** argv) {
    int rounds = 1;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--rounds=")) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return rounds;
}

} // namespace
} // namespace quorvelin

int main(int argc, char** argv) {
    using namespace quorvelin;
    std::signal(SIGPIPE, SIG_IGN);
    targets().quorvelin = std::make_unique<Quorvelin>();
    const std::vector<pid_t> ourServer = threadsNamed("quorvelin.serve");
    targets().bare = std::make_unique<Bare>();
    std::vector<pid_t> bareServer = threadsNamed("quorvelin.serve");
    std::erase_if(bareServer, [&](pid_t tid) {
        return std::find(ourServer.begin(), ourServer.end(), tid) != ourServer.end();
    });
    targets().quorvelinServer = threadStats(ourServer);
    targets().bareServer = threadStats(bareServer);
    targets().log = threadStats(threadsNamed("quorvelin.log"));
    targets().ui = threadStats(threadsNamed("bench.ui"));
    targets().nginx = Nginx::start();
    pinThreadsNamed("quorvelin.serve");
    pinThreadsNamed("quorvelin.log");
    pinThreadsNamed("bench.ui");
    keepMainThreadOffServerCpus();
    const int rounds = takeRounds(argc, argv);
    const struct {
        std::size_t size;
        const char* name;
    } sizes[] = {{1024, "1KB"}, {64 * 1024, "64KB"}, {1024 * 1024, "1MB"}, {10 * 1024 * 1024, "10MB"}};
    for (int round = 0; round < rounds; ++round) {
        for (const auto& s : sizes) {
            // Ten megabytes only tells whether the cost grows with the body alone: one client is enough.
            registerInTurn(s.size, s.name);
            for (const int clients : {8, 16, 64}) {
                if (s.size > (1 << 20)) {
                    continue;
                }
                registerResolve("quorvelin", s.size, s.name, clients);
                registerResolve("nginx", s.size, s.name, clients);
                if (clients == 16) {
                    registerResolve("bare", s.size, s.name, clients);
                }
            }
        }
        registerReport("quorvelin", 1 << 20, "1MB");
        registerReport("nginx", 1 << 20, "1MB");
        registerReport("quorvelin", 10 << 20, "10MB");
        registerReport("nginx", 10 << 20, "10MB");
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    targets().nginx.reset();
    targets().bare.reset();
    targets().quorvelin.reset();
    return 0;
}
