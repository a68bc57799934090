#include "Model/RuleEngine.h"
#include "Server/StubService.h"
#include "Server/StubServiceTestSupport.h"
#include "Support/Json.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace quorvelin {
namespace {

using nlohmann::json;
using testing::InAppClient;
using testing::ManualDispatcher;
using testing::RecordingSink;
using testing::ReportCall;
using testing::ResolveCall;
using testing::StubReply;

// A service of its own on a free loopback port, whose changes the test's thread takes as the UI thread.
class Served {
public:
    explicit Served(RuleEngine& engine)
        : service(std::make_unique<StubService>(engine, sink, dispatcher)) {
        service->start(0, [this](const std::optional<std::string>& error) { errors.record(error); });
        EXPECT_TRUE(errors.waitFor(1));
        EXPECT_EQ(errors.reports().front(), std::nullopt);
        port = service->port();
    }

    // Runs the posted tasks until the sink holds `count` changes; false when they did not come in time.
    bool runUntil(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sink.order.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (dispatcher.runAll() == 0) {
                std::this_thread::yield();
            }
        }
        return sink.order.size() == count;
    }

    testing::ErrorLog errors;
    ManualDispatcher dispatcher;
    RecordingSink sink;
    std::unique_ptr<StubService> service;
    std::uint16_t port = 0;
};

// The names of this process's threads, as the system keeps them.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.insert(name);
    }
    return names;
}

// Several clients at once, each resolving and at once reporting, while the UI thread takes batches as
// they come: every change arrives once, each client's in the order it sent them, every report after the
// entry it completes. The resolves are short enough to live inside their strings, and the reports' long
// bodies keep the log's thread behind the server, so an entry read from bytes the server has reused for
// a later request would show another request's URL.
TEST(StubServiceLog, InterleavedClientsAreLoggedOnceEachInTheirOrder) {
    RuleEngine engine;
    Served served(engine);
    constexpr int kClients = 8;
    constexpr int kEach = 40;
    std::vector<std::vector<std::string>> ids(kClients);
    std::map<std::string, std::string> urls;
    std::mutex mutex;
    std::atomic<int> wrong = 0;
    std::atomic<int> done = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            const InAppClient own(served.port);
            for (int i = 0; i < kEach; ++i) {
                const std::string url = "/" + std::to_string(t * 100 + i);
                const std::string id = traceIdOf(own.post("/resolve", R"({"url":")" + url + "\"}"));
                if (id.empty()) {
                    ++wrong;
                    continue;
                }
                ids[static_cast<std::size_t>(t)].push_back(id);
                {
                    const std::lock_guard lock(mutex);
                    urls[id] = url;
                }
                if (i % 2 == 0) {
                    const std::optional<std::string> body =
                        i % 4 == 0 ? std::optional<std::string>(std::string(200000, 'r')) : std::nullopt;
                    if (own.report({id, i, 200 + i, {}, {}, {}, {}, body, {}}).body !=
                        StubService::kEmptyReply) {
                        ++wrong;
                    }
                }
            }
            ++done;
        });
    }
    while (done < kClients) {
        if (served.dispatcher.runAll() == 0) {
            std::this_thread::yield();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(wrong, 0);
    const std::size_t expected = kClients * kEach + kClients * kEach / 2;
    ASSERT_TRUE(served.runUntil(expected)) << served.sink.order.size() << " of " << expected;

    std::map<std::string, std::size_t> entryAt;
    for (std::size_t k = 0; k < served.sink.order.size(); ++k) {
        const RecordingSink::Change& change = served.sink.order[k];
        if (change.isEntry) {
            EXPECT_TRUE(entryAt.emplace(change.id, k).second) << "logged twice: " << change.id;
        } else {
            EXPECT_TRUE(entryAt.contains(change.id)) << "a report before its entry: " << change.id;
        }
    }
    for (int t = 0; t < kClients; ++t) {
        SCOPED_TRACE(t);
        const std::vector<std::string>& mine = ids[static_cast<std::size_t>(t)];
        ASSERT_EQ(mine.size(), static_cast<std::size_t>(kEach));
        for (std::size_t i = 1; i < mine.size(); ++i) {
            EXPECT_LT(entryAt.at(mine[i - 1]), entryAt.at(mine[i])) << i;
        }
    }
    for (const TrafficEntry& entry : served.sink.entries) {
        EXPECT_EQ(entry.url, urls.at(entry.id));
    }
    for (const TrafficReport& report : served.sink.reports) {
        EXPECT_EQ(report.status, 200 + *report.seq);
    }
}

// The server hands the body itself to the log, so what the log reads must come from bytes the log's
// record owns. Bodies short enough to live inside their string (which a move copies) and long ones, read
// through the server, log exactly what handling them at once logs.
TEST(StubServiceLog, BodiesOfEveryLengthLogWhatHandlingAtOnceLogs) {
    RuleEngine engine;
    Rule echo;
    echo.name = "echo";
    echo.pattern = R"(/e/(\w*))";
    echo.body = "got $1";
    echo.headers = {{"X-Got", "$1"}};
    Rule bodies;
    bodies.name = "bodies";
    bodies.pattern = "/b";
    bodies.bodyPattern = "q";
    bodies.failCode = 7;
    engine.update(true, {echo, bodies});
    Served served(engine);
    ManualDispatcher directDispatcher;
    RecordingSink direct;
    StubService atOnce(engine, direct, directDispatcher);

    std::vector<std::pair<std::string, std::string>> requests = {
        {"/resolve", ""},
        {"/resolve", "{}"},
        {"/resolve", R"({"url":"/e/"})"},
        {"/resolve", R"({"url":"/e/abc"})"},
        {"/resolve", R"({"url":"/e/abcd"})"},
        {"/resolve", R"({"url":"/e/abcde"})"},
        {"/resolve", R"({"app":"A","url":"x"})"},
        {"/resolve", R"({"method":"PUT","url":"/e/z"})"},
        {"/report", R"({"traceId":"x"})"},
        {"/report", R"({"traceId":"xy"})"},
        {"/report", R"({"traceId":"t","status":1})"},
        {"/report",
         InAppClient::reportBody({"long", 3, 201, 9, 100000, "late",
                                  std::map<std::string, std::string>{{"Content-Type", "text/plain"}},
                                  std::string(100000, 'p'), true})},
    };
    for (const std::size_t size : {0, 1, 15, 16, 17, 31000, 32001, 200000}) {
        for (const char* url : {"/e/sized", "/b"}) {
            requests.emplace_back(
                "/resolve",
                InAppClient::resolveBody({"POST", std::string(url), {}, std::string(size, 'q'), "S"}));
        }
    }
    for (const auto& [path, body] : requests) {
        const std::string reply = atOnce.handle(HTTPRequest{path, body, {}, {}});
        const StubReply throughServer = InAppClient(served.port).post(path, body);
        ASSERT_TRUE(throughServer.body) << path << " " << body.substr(0, 40);
        json a = json::parse(reply, nullptr, false);
        json b = json::parse(*throughServer.body, nullptr, false);
        if (a.is_object() && b.is_object()) {
            a.erase("traceId");
            b.erase("traceId");
        }
        EXPECT_EQ(a, b) << body.substr(0, 40);
    }
    directDispatcher.runAll();
    ASSERT_TRUE(served.runUntil(direct.order.size()));
    ASSERT_EQ(served.sink.entries.size(), direct.entries.size());
    for (std::size_t i = 0; i < direct.entries.size(); ++i) {
        SCOPED_TRACE(i);
        TrafficEntry handled = direct.entries[i];
        handled.id = served.sink.entries[i].id;
        handled.date = served.sink.entries[i].date;
        EXPECT_EQ(served.sink.entries[i], handled);
    }
    EXPECT_EQ(served.sink.reports, direct.reports);
    EXPECT_EQ(served.sink.reports.size(), 4u);
}

// The service goes while its log's thread still has answered requests queued: they are all logged, and
// once the service is gone no thread of its own is left.
TEST(StubServiceLog, GoingLogsEveryAnsweredRequestAndLeavesNoThread) {
    RuleEngine engine;
    Served served(engine);
    // The thread names itself once it runs, which may be a moment after the service is made.
    const auto named = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadNames().count("quorvelin.log") == 0 && std::chrono::steady_clock::now() < named) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(threadNames().count("quorvelin.log"), 1u);
    constexpr int kClients = 4;
    constexpr int kEach = 16;
    std::mutex mutex;
    std::vector<std::string> resolved;
    std::vector<std::string> reported;
    std::vector<std::thread> threads;
    const std::string body(300000, 'r');
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            const InAppClient own(served.port);
            for (int i = 0; i < kEach; ++i) {
                const std::string id = "report-" + std::to_string(t) + "-" + std::to_string(i);
                const StubReply reply = i % 2 == 0 ? own.resolve({"GET", "https://api.test/", {}, {}, {}})
                                                   : own.report({id, 1, 200, {}, {}, {}, {}, body, {}});
                const std::lock_guard lock(mutex);
                if (i % 2 == 0) {
                    resolved.push_back(traceIdOf(reply));
                } else if (reply.body == StubService::kEmptyReply) {
                    reported.push_back(id);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    served.service.reset();
    EXPECT_EQ(threadNames().count("quorvelin.log"), 0u);
    served.dispatcher.runAll();

    std::set<std::string> entries;
    for (const TrafficEntry& entry : served.sink.entries) {
        entries.insert(entry.id);
    }
    std::set<std::string> reports;
    for (const TrafficReport& report : served.sink.reports) {
        reports.insert(report.traceId);
        EXPECT_TRUE(report.responseBody);
    }
    EXPECT_EQ(entries, std::set<std::string>(resolved.begin(), resolved.end()));
    EXPECT_EQ(reports, std::set<std::string>(reported.begin(), reported.end()));
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(kClients * kEach / 2));
    EXPECT_EQ(served.dispatcher.runAll(), 0);
}

} // namespace
} // namespace quorvelin
