#pragma once

#include "Model/RuleEngine.h"
#include "Model/TrafficSink.h"
#include "Server/HTTPServer.h"
#include "Support/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// The application's side of the in-app library's protocol: answers /resolve with a decision from the
// rule engine and logs the request, takes /report to complete the logged entry. Each request is
// answered first; what it gives the log is built after the reply has gone out, and handed to the sink
// on the UI thread through the dispatcher, in request order, never waited for: in batches, one posted
// task each time the server runs out of ready work.
class StubService {
public:
    // Exactly what any path but /resolve and /report gets, and a /resolve body that cannot be read.
    static constexpr std::string_view kPassthroughReply = R"({"action":"passthrough"})";
    // Every /report reply, and every reply once the service is gone.
    static constexpr std::string_view kEmptyReply = "{}";
    // A request body is decoded, matched and logged up to this many bytes.
    static constexpr std::size_t kRequestBodyLimit = 32000;

    // The engine, the sink and the dispatcher must outlive the service; the dispatcher must outlive
    // every task it posts, the sink every task that runs.
    StubService(RuleEngine& engine, TrafficSink& sink, Dispatcher& dispatcher);
    // Stops the server; requests still in flight are answered "{}" or dropped.
    ~StubService();
    StubService(const StubService&) = delete;
    StubService& operator=(const StubService&) = delete;

    // Creates and starts the listener on 127.0.0.1:port (port 0: one the system picks). `onError` gets
    // absent text once the listener is ready (on the server thread), or the error text: inside this call
    // when the listener cannot be made, on the server thread when it fails later. Call once.
    void start(std::uint16_t port, std::function<void(const std::optional<std::string>&)> onError);
    // The port given to start(), or the one the system picked for 0; 0 before start().
    std::uint16_t port() const;

    // One complete request in, its reply body out, with what it gives the log handed off before this
    // returns. On the server thread, or in tests on any one thread while no server runs. Never throws
    // for bad input.
    std::string handle(const HTTPRequest& request);

private:
    class Guard;
    class HandOff;
    struct Pending;

    // The reply alone; what the request gives the log waits in m_pending for finish(). `request` must
    // stay as it is until then.
    std::string answer(const HTTPRequest& request);
    void finish();

    // True when the head says a browser page sent the request: an Origin header, or a Host header
    // naming anything but this machine's loopback names.
    static bool isFromWebPage(const HTTPRequest& request);
    std::string resolve(const HTTPRequest& request);
    std::string report(const HTTPRequest& request);
    void logResolve(Pending& pending);
    void handOffReport(const Pending& pending);
    static std::optional<std::string> header(std::string_view name,
                                             const std::map<std::string, std::string>& headers);

    RuleEngine& m_engine;
    std::shared_ptr<HandOff> m_handOff;
    std::unique_ptr<Pending> m_pending;
    std::shared_ptr<Guard> m_guard;
    std::unique_ptr<HTTPServer> m_server;
};

} // namespace quorvelin
