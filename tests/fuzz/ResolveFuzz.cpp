#include "Model/AppModel.h"
#include "Server/StubService.h"
#include "Support/Dispatcher.h"
#include "Support/Json.h"
#include "Support/Scheduler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace quorvelin;

// The UI thread of the fuzzer: tasks run right after each input, so the model's side is fuzzed too.
class QueueDispatcher : public Dispatcher {
public:
    void post(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    void runAll() {
        while (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }

private:
    std::deque<std::function<void()>> m_tasks;
};

class IdleScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<Timer>();
    }
};

Rule makeRule(const char* pattern, const char* bodyPattern, std::int64_t failCode, bool forwards) {
    Rule rule;
    rule.pattern = pattern;
    rule.bodyPattern = bodyPattern;
    rule.failCode = failCode;
    rule.forwards = forwards;
    rule.body = "{\"id\":\"$1\"}";
    rule.rewriteURL = forwards ? "https://staging.test/$1" : "";
    return rule;
}

struct World {
    World()
        : model(std::nullopt, scheduler)
        , service(model.engine(), model, dispatcher) {
        model.setRules({makeRule("/fail/(\\d+)", "", -1009, false), makeRule("/forward/(.*)", "", 0, true),
                        makeRule("/users/(\\d+)", "{\"op\":\"login\"}", 0, false),
                        makeRule("", "^x", 0, false)});
    }
    IdleScheduler scheduler;
    QueueDispatcher dispatcher;
    AppModel model;
    StubService service;
};

bool isProtocolReply(const std::string& reply) {
    if (reply == StubService::kPassthroughReply || reply == StubService::kEmptyReply) {
        return true;
    }
    const auto parsed = json::parse(reply);
    return parsed && parsed->is_object() && parsed->contains("traceId") && parsed->contains("action");
}

} // namespace

// libFuzzer entry: the first byte picks /report (odd) or /resolve (even), the rest is the body. The
// reply must be one the protocol allows, and the posted tasks must run on the model without harm.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size == 0) {
        return 0;
    }
    const bool report = (data[0] & 1) != 0;
    HTTPRequest request{
        report ? "/report" : "/resolve", std::string(reinterpret_cast<const char*>(data) + 1, size - 1), {}};
    const std::string reply = world.service.handle(request);
    if (!isProtocolReply(reply) || (report && reply != StubService::kEmptyReply)) {
        std::abort();
    }
    world.dispatcher.runAll();
    return 0;
}
