#pragma once

#include "Server/HTTPFraming.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvelin {

// The local HTTP/1.1 listener: loopback only, one request per connection, every reply under the
// fixed head. Everything it does runs on its one thread, "quorvelin.server".
class HTTPServer {
public:
    using Request = HTTPRequest;
    // Called on the server thread with each complete request; returns the reply body. It may move the
    // body and the headers out of the request: the server gives the next request fresh ones. The server
    // holds it for its whole life, so a handler that reaches its owner should hold it weakly. A
    // handler that throws gets its connection closed without a reply.
    using Handler = std::function<std::string(Request& request)>;
    // Called on the server thread once the reply to a handled request has been handed to the system
    // (or has failed), before any other request is handled: the place for work the reply need not
    // wait for. The request the handler saw is still valid meanwhile, less what the handler moved out.
    using Followup = std::function<void()>;
    // Called on the server thread when it has nothing else ready to do and has handled a request since
    // the last call, and after every 64 requests of a server that is never idle: the place to hand on
    // in one go what many follow-ups gathered.
    using Idle = std::function<void()>;
    // Absent text when the listener is ready, an error text when it cannot be made or fails later.
    using StateHandler = std::function<void(const std::optional<std::string>& error)>;

    struct Limits {
        // A connection that sends nothing for this long is closed without a reply.
        std::chrono::milliseconds idle{60'000};
        // After the reply, how long to wait for the peer to close before closing anyway.
        std::chrono::milliseconds drain{1'000};
        // The wait before accepting again after a transient accept error (out of descriptors).
        std::chrono::milliseconds acceptPause{100};
    };

    // Starts nothing. Port 0 lets the system pick one, which port() tells after start().
    HTTPServer(std::uint16_t port, Handler handler);
    HTTPServer(std::uint16_t port, Handler handler, Limits limits, Followup followup = {}, Idle idle = {});
    // Stops and joins the server thread; no handler or report runs once this returns.
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Set before start() and left alone afterwards. Called on the server thread, except for a
    // listener that cannot be made, which is reported inside start() on the caller's thread.
    StateHandler onStateChange;

    // Binds 127.0.0.1 (and ::1 where it can) and starts listening. Call once, on the owner's thread;
    // later calls do nothing once a listener exists.
    void start();

    // The port given at creation, or the one the system picked for port 0 once start() succeeded.
    std::uint16_t port() const;

    // Whether something on this machine accepts TCP connections on 127.0.0.1:port. Blocks the calling
    // thread until the connection is accepted or refused, and never longer than `timeout`; no answer
    // in time, or port 0, gives false.
    static bool isPortInUse(std::uint16_t port, std::chrono::duration<double> timeout);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quorvelin
