#pragma once

#include "Model/AppModelTestSupport.h"
#include "Server/StubService.h"
#include "support/InAppClient.h"
#include "support/ManualDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvelin::testing {

// The trace id of a /resolve reply; empty when it has none.
inline std::string traceIdOf(const StubReply& reply) {
    const nlohmann::json object = reply.object();
    return object.is_object() && object.contains("traceId") && object["traceId"].is_string()
               ? object["traceId"].get<std::string>()
               : std::string();
}

// Keeps what a service hands it, in order; used on one thread, the test's.
class RecordingSink : public TrafficSink {
public:
    struct Change {
        bool isEntry = false;
        std::string id; // the entry's, or the trace id of the report
    };

    void record(TrafficEntry entry) override {
        order.push_back({true, entry.id});
        entries.push_back(std::move(entry));
    }
    void applyReport(const TrafficReport& report) override {
        order.push_back({false, report.traceId});
        reports.push_back(report);
    }

    std::vector<TrafficEntry> entries;
    std::vector<TrafficReport> reports;
    std::vector<Change> order;
};

// What a service told its onError callback, in order.
class ErrorLog {
public:
    void record(const std::optional<std::string>& error) {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(error);
        m_changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_reports.size() >= count; });
    }
    std::vector<std::optional<std::string>> reports() const {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<std::string>> m_reports;
};

// Hands everything on to the model but the fixture's own marker reports, which it counts: once the
// marker sent after a request has arrived, so has everything that request gave the log.
class MarkerSink : public TrafficSink {
public:
    static constexpr std::string_view kTraceId = "fixture-marker";

    void record(TrafficEntry entry) override { model->record(std::move(entry)); }
    void applyReport(const TrafficReport& report) override {
        if (report.traceId == kTraceId) {
            ++markers;
            return;
        }
        model->applyReport(report);
    }

    AppModel* model = nullptr;
    int markers = 0; // UI thread (the test's)
};

// A stub service on a free loopback port with a real model under a temporary HOME. The UI thread is
// the test's: calls made through resolve() and report() run the posted tasks after each reply.
class StubServiceFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        model = makeModel();
        sink.model = model.get();
        service = std::make_unique<StubService>(model->engine(), sink, dispatcher);
        service->start(0, [this](const std::optional<std::string>& error) { errors.record(error); });
        ASSERT_TRUE(errors.waitFor(1));
        ASSERT_EQ(errors.reports().front(), std::nullopt);
        client.emplace(service->port());
    }

    StubReply resolve(const ResolveCall& call) { return thenRunTasks(client->resolve(call)); }
    StubReply report(const ReportCall& call) { return thenRunTasks(client->report(call)); }
    StubReply post(std::string_view path, std::string_view body) {
        return thenRunTasks(client->post(path, body));
    }
    StubReply sendRaw(std::string_view bytes) { return thenRunTasks(client->sendRaw(bytes)); }

    // The log entry with that id, or none.
    std::optional<TrafficEntry> logged(const std::string& id) const {
        for (const TrafficEntry& entry : model->traffic()) {
            if (entry.id == id) {
                return entry;
            }
        }
        return std::nullopt;
    }

    // The service hands on what a request changes only once its reply has gone out, in request order
    // and in batches whenever the server has nothing else to do. So a marker report sent after the
    // requests so far reaches the sink after all they changed: run the posted tasks until it has.
    void settle() {
        const int expected = sink.markers + 1;
        client->post("/report", R"({"traceId":")" + std::string(MarkerSink::kTraceId) + "\"}");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sink.markers < expected && std::chrono::steady_clock::now() < deadline) {
            if (dispatcher.runAll() == 0) {
                std::this_thread::yield();
            }
        }
        ASSERT_EQ(sink.markers, expected) << "the service handed on nothing";
    }

    // Waits until the service has posted a task to the UI thread; false when none came in time.
    bool waitForTask() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (dispatcher.pending() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return dispatcher.pending() > 0;
    }

    StubReply thenRunTasks(StubReply reply) {
        settle();
        return reply;
    }

    ErrorLog errors;
    ManualDispatcher dispatcher;
    std::unique_ptr<AppModel> model;
    MarkerSink sink;
    std::unique_ptr<StubService> service;
    std::optional<InAppClient> client;
};

} // namespace quorvelin::testing
