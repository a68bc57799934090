#pragma once

#include "Model/RuleEngine.h"
#include "Model/TrafficSink.h"
#include "Server/HTTPServer.h"
#include "Support/Dispatcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// The application's side of the in-app library's protocol: answers /resolve with a decision from the
// rule engine and logs the request, takes /report to complete the logged entry. The server thread
// decides and answers; what a request gives the log is built afterwards, in request order, on the
// service's own thread "quorvelin.log" (or by the server thread once it has nothing else to do and only
// a few short records wait), and handed to the sink on the UI thread through the dispatcher, never
// waited for: in batches, one posted task for all that gathers while the UI thread is away.
class StubService {
public:
    // Exactly what any path but /resolve and /report gets, and a /resolve body that cannot be read.
    static constexpr std::string_view kPassthroughReply = R"({"action":"passthrough"})";
    // Every /report reply, and every reply once the service has begun to go.
    static constexpr std::string_view kEmptyReply = "{}";
    // A request body is decoded, matched and logged up to this many bytes.
    static constexpr std::size_t kRequestBodyLimit = 32000;

    // The engine, the sink and the dispatcher must outlive the service; the dispatcher must outlive
    // every task it posts, the sink every task that runs.
    StubService(RuleEngine& engine, TrafficSink& sink, Dispatcher& dispatcher);
    // Stops the server (requests still in flight are answered "{}" or dropped), then hands on the log of
    // every request that was answered before it returns.
    ~StubService();
    StubService(const StubService&) = delete;
    StubService& operator=(const StubService&) = delete;

    // Creates and starts the listener on 127.0.0.1:port (port 0: one the system picks). `onError` gets
    // absent text once the listener is ready (on the server thread), or the error text: inside this call
    // when the listener cannot be made, on the server thread when it fails later. Call once.
    void start(std::uint16_t port, std::function<void(const std::optional<std::string>&)> onError);
    // The port given to start(), or the one the system picked for 0; 0 before start().
    std::uint16_t port() const;

    // One complete request in, its reply body out, with what it gives the log built on the calling
    // thread and handed off before this returns. In tests, on any one thread while no server runs. Never
    // throws for bad input.
    std::string handle(const HTTPRequest& request);

private:
    class HandOff;
    class LogWorker;
    struct Pending;

    // Server thread. Answers and keeps what the request gives the log, the body included, for
    // followUp(), which hands it to the log's thread once the reply is out.
    std::string serve(HTTPRequest& request);
    void followUp();
    // The reply alone; what the request gives the log is left in `pending`, with views into `body` (the
    // request's body, wherever it is kept), which must outlive it.
    std::string answer(const HTTPRequest& request, std::string_view body, Pending& pending);

    // True when the head says a browser page sent the request: an Origin header, or a Host header
    // naming anything but this machine's loopback names.
    static bool isFromWebPage(const HTTPRequest& request);
    std::string resolve(std::string_view body, Pending& pending);
    static std::string report(Pending& pending);

    RuleEngine& m_engine;
    std::shared_ptr<HandOff> m_handOff;
    std::unique_ptr<LogWorker> m_log;
    // Server thread: the request answered last, until its follow-up.
    std::unique_ptr<Pending> m_pending;
    std::atomic<bool> m_going = false;
    std::unique_ptr<HTTPServer> m_server;
};

} // namespace quorvelin
