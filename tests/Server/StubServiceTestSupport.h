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
#include <vector>

namespace quorvelin::testing {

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

// A stub service on a free loopback port with a real model under a temporary HOME. The UI thread is
// the test's: calls made through resolve() and report() run the posted tasks after each reply.
class StubServiceFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        model = makeModel();
        service = std::make_unique<StubService>(model->engine(), *model, dispatcher);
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

    // The trace id of a /resolve reply; empty when it has none.
    static std::string traceIdOf(const StubReply& reply) {
        const nlohmann::json object = reply.object();
        return object.is_object() && object.contains("traceId") && object["traceId"].is_string()
                   ? object["traceId"].get<std::string>()
                   : std::string();
    }

    // The log entry with that id, or none.
    std::optional<TrafficEntry> logged(const std::string& id) const {
        for (const TrafficEntry& entry : model->traffic()) {
            if (entry.id == id) {
                return entry;
            }
        }
        return std::nullopt;
    }

    // The service hands on what a request changes only once its reply has gone out, and the server
    // handles one request at a time: when a later request has been answered, the changes of the earlier
    // one are queued.
    StubReply thenRunTasks(StubReply reply) {
        client->post("/", "");
        dispatcher.runAll();
        return reply;
    }

    ErrorLog errors;
    ManualDispatcher dispatcher;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StubService> service;
    std::optional<InAppClient> client;
};

} // namespace quorvelin::testing
