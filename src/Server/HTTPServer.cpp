#include "Server/HTTPServer.h"

#include <algorithm>
#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <span>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

using asio::ip::tcp;

// Linux keeps 15 bytes of a thread name; "quorvelin.server" loses its last letter there.
constexpr std::string_view kThreadName = "quorvelin.server";
constexpr std::size_t kThreadNameLimit = 15;
constexpr std::size_t kReadSize = 65536;
constexpr int kReceiveBuffer = 4 * 1024 * 1024;
// A server that never runs out of ready work still makes its idle call after this many requests.
constexpr std::size_t kHandledBeforeIdle = 64;

enum class AcceptFailure { none, retry, pause, fatal };

// How an accept error bears on the listener. Out of descriptors or memory: try again after a pause,
// which may free some. A peer that failed before it was accepted (the network errors accept(2)
// hands on, a firewall refusal): just accept the next one. Anything else: the listener is broken.
AcceptFailure classifyAcceptError(const std::error_code& error) {
    if (!error) {
        return AcceptFailure::none;
    }
    if (error.category() != asio::error::get_system_category()) {
        return AcceptFailure::fatal;
    }
    switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptFailure::pause;
    case ECONNABORTED:
    case EINTR:
    case EAGAIN:
    case EPERM:
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP:
        return AcceptFailure::retry;
    default:
        return AcceptFailure::fatal;
    }
}

// Where reads whose bytes are thrown away land. Shared by every connection: nothing is ever read
// back from it.
using Scratch = std::array<char, kReadSize>;

// The head of a request as it arrives: an uninitialised buffer that doubles when full, so each
// byte is copied once from the socket.
class HeadBuffer {
public:
    std::span<char> space() {
        if (m_capacity == m_size) {
            grow(std::max(kFirstRoom, m_capacity * 2));
        }
        return {m_data.get() + m_size, std::min(kReadSize, m_capacity - m_size)};
    }
    void commit(std::size_t count) { m_size += count; }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    // Enough for the heads of ordinary requests and the start of their bodies.
    static constexpr std::size_t kFirstRoom = std::size_t{16} * 1024;

    void grow(std::size_t capacity) {
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0) {
            std::memcpy(data.get(), m_data.get(), m_size);
        }
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

using Clock = std::chrono::steady_clock;

class Connection;

// The connections that are waiting on their peer, with the deadlines they keep. One coarse timer
// looks at them all now and then, instead of a timer per connection and its system calls for every
// request; a request that arrives whole and is answered at once never enters.
class Deadlines {
public:
    explicit Deadlines(const HTTPServer::Limits& limits)
        : m_period(std::clamp<Clock::duration>(std::min(limits.idle, limits.drain) / 4,
                                               std::chrono::milliseconds(5),
                                               std::chrono::milliseconds(250))) {}

    // The timer lives with the io_context, which is destroyed before this registry: connections still
    // queued there forget themselves here as they go.
    void useTimer(asio::steady_timer& timer) { m_timer = &timer; }
    void watch(const std::shared_ptr<Connection>& connection);
    void forget(Connection* connection) { m_watched.erase(connection); }

private:
    void arm();
    void sweep();

    asio::steady_timer* m_timer = nullptr;
    const Clock::duration m_period;
    bool m_armed = false;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> m_watched;
};

// One accepted connection: reads one request, answers it once, closes. Lives as long as one of its
// pending waits holds it; every operation runs on the server thread.
//
// Reads and writes are plain non-blocking system calls on the socket, made until the system has no
// more to give; asio only waits for readiness. The head is framed again over all bytes so far after
// every read until it is complete; from then on the body is read straight into the request's own
// buffer of the announced length, never past it, so bytes beyond it are left for the drain.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const HTTPServer::Handler& handler, const HTTPServer::Followup& followup,
               const std::function<void()>& handled, const HTTPServer::Limits& limits, Scratch& scratch,
               Deadlines& deadlines)
        : m_socket(std::move(socket))
        , m_handler(handler)
        , m_followup(followup)
        , m_handled(handled)
        , m_limits(limits)
        , m_scratch(scratch)
        , m_deadlines(deadlines) {}

    ~Connection() { m_deadlines.forget(this); }

    void start() {
        m_lastReceived = Clock::now();
        readSome();
    }

    // From the sweep: closes the connection when its peer has been quiet too long.
    void checkDeadline(Clock::time_point now) {
        if (!m_socket.is_open()) {
            return;
        }
        const Clock::duration limit = m_phase == Phase::draining ? m_limits.drain : m_limits.idle;
        const Clock::time_point since = m_phase == Phase::draining ? m_drainStart : m_lastReceived;
        if (now - since >= limit) {
            close();
        }
    }

private:
    enum class Phase { head, body, discarding, replying, draining };

    int fd() { return m_socket.native_handle(); }

    // Reads until the request is complete, the peer has no more for now, or the connection ends.
    void readSome() {
        for (;;) {
            char* into = nullptr;
            std::size_t room = 0;
            switch (m_phase) {
            case Phase::head: {
                const std::span<char> space = m_headBytes.space();
                into = space.data();
                room = space.size();
                break;
            }
            case Phase::body:
                into = m_request.body.data() + m_received;
                room = std::min(kReadSize, m_request.body.size() - m_received);
                break;
            case Phase::discarding:
            case Phase::draining:
                into = m_scratch.data();
                room = m_scratch.size();
                break;
            case Phase::replying:
                return;
            }
            const ssize_t got = ::recv(fd(), into, room, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (m_phase == Phase::draining && !m_peerSentMore) {
                    // Nothing of the peer's is left unread, so closing sends no reset.
                    close();
                    return;
                }
                waitReadable();
                return;
            }
            if (got <= 0) {
                close();
                return;
            }
            m_lastReceived = Clock::now();
            if (received(static_cast<std::size_t>(got))) {
                return;
            }
        }
    }

    // True once the connection has been answered or dropped.
    bool received(std::size_t count) {
        switch (m_phase) {
        case Phase::head:
            m_headBytes.commit(count);
            return frameHead();
        case Phase::body:
            m_received += count;
            m_request.bodyRuns.extend(std::string_view(m_request.body.data(), m_received));
            if (m_received == m_request.body.size()) {
                answer();
                return true;
            }
            return false;
        case Phase::draining:
            m_peerSentMore = true;
            return false;
        case Phase::discarding:
        case Phase::replying:
            return false;
        }
        return false;
    }

    void waitReadable() {
        watch();
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](const std::error_code& error) {
                                if (!error && self->m_socket.is_open()) {
                                    self->readSome();
                                }
                            });
    }

    void watch() {
        if (!m_watched) {
            m_watched = true;
            m_deadlines.watch(shared_from_this());
        }
    }

    bool frameHead() {
        const std::string_view bytes = m_headBytes.view();
        HTTPFraming::Head head = HTTPFraming::readHead(bytes);
        switch (head.status) {
        case HTTPFraming::Status::incomplete:
            return false;
        case HTTPFraming::Status::oversized:
            close();
            return true;
        case HTTPFraming::Status::malformed:
            // The head can never become valid, so nothing more is kept; the peer still decides
            // when the connection ends.
            m_phase = Phase::discarding;
            m_headBytes = HeadBuffer();
            return false;
        case HTTPFraming::Status::complete:
            break;
        }
        m_request.path = std::move(head.path);
        m_request.headers = std::move(head.headers);
        m_request.body.resize(head.contentLength);
        const std::string_view early = bytes.substr(head.bodyOffset, head.contentLength);
        std::memcpy(m_request.body.data(), early.data(), early.size());
        m_received = early.size();
        m_headBytes = HeadBuffer();
        m_phase = Phase::body;
        if (m_received == m_request.body.size()) {
            answer();
            return true;
        }
        m_request.bodyRuns.extend(std::string_view(m_request.body.data(), m_received));
        return false;
    }

    void answer() {
        m_phase = Phase::replying;
        std::string body;
        try {
            body = m_handler(m_request);
        } catch (...) {
            close();
            followUp();
            return;
        }
        reply(std::move(body));
        followUp();
        m_request = HTTPRequest();
    }

    void followUp() {
        if (m_followup) {
            try {
                m_followup();
            } catch (...) {
                // Work after the reply costs nothing but itself when it fails.
            }
        }
        m_handled();
    }

    // The idle limit keeps running from the last bytes received, so a peer that does not take its
    // reply is dropped like one that sends nothing.
    void reply(std::string body) {
        m_replyHead = HTTPFraming::replyHead(body.size());
        m_replyBody = std::move(body);
        m_sent = 0;
        write();
    }

    // Writes what the system takes; the rest waits until the peer takes more.
    void write() {
        const std::size_t headSize = m_replyHead.size();
        const std::size_t total = headSize + m_replyBody.size();
        while (m_sent < total) {
            iovec pieces[2];
            int count = 0;
            if (m_sent < headSize) {
                pieces[count++] = iovec{m_replyHead.data() + m_sent, headSize - m_sent};
            }
            const std::size_t bodyFrom = m_sent > headSize ? m_sent - headSize : 0;
            if (bodyFrom < m_replyBody.size()) {
                pieces[count++] = iovec{m_replyBody.data() + bodyFrom, m_replyBody.size() - bodyFrom};
            }
            msghdr message{};
            message.msg_iov = pieces;
            message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
            const ssize_t sent = ::sendmsg(fd(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                watch();
                m_socket.async_wait(tcp::socket::wait_write,
                                    [self = shared_from_this()](const std::error_code& error) {
                                        if (!error && self->m_socket.is_open()) {
                                            self->write();
                                        }
                                    });
                return;
            }
            if (sent < 0) {
                close();
                return;
            }
            m_sent += static_cast<std::size_t>(sent);
        }
        drain();
    }

    // Closing while the peer's unread bytes sit in the receive queue would make the kernel send a
    // reset and drop whatever of the reply it has not sent yet. So end the output, and close at once
    // when nothing of the peer's waits; otherwise take what it still sends, and close when it closes
    // or the drain limit passes.
    void drain() {
        ::shutdown(fd(), SHUT_WR);
        m_replyHead = std::string();
        m_replyBody = std::string();
        m_phase = Phase::draining;
        m_drainStart = Clock::now();
        readSome();
    }

    void close() {
        std::error_code ignored;
        m_socket.close(ignored);
    }

    tcp::socket m_socket;
    const HTTPServer::Handler& m_handler;
    const HTTPServer::Followup& m_followup;
    const std::function<void()>& m_handled;
    const HTTPServer::Limits& m_limits;
    Scratch& m_scratch;
    Deadlines& m_deadlines;
    Phase m_phase = Phase::head;
    Clock::time_point m_lastReceived;
    Clock::time_point m_drainStart;
    bool m_watched = false;
    bool m_peerSentMore = false;
    HeadBuffer m_headBytes;
    HTTPRequest m_request;
    std::size_t m_received = 0;
    std::string m_replyHead;
    std::string m_replyBody;
    std::size_t m_sent = 0;
};

void Deadlines::watch(const std::shared_ptr<Connection>& connection) {
    m_watched.emplace(connection.get(), connection);
    arm();
}

void Deadlines::arm() {
    if (m_armed || m_watched.empty() || m_timer == nullptr) {
        return;
    }
    m_armed = true;
    m_timer->expires_after(m_period);
    m_timer->async_wait([this](const std::error_code& error) {
        m_armed = false;
        if (!error) {
            sweep();
        }
    });
}

void Deadlines::sweep() {
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Connection>> live;
    live.reserve(m_watched.size());
    for (const auto& [raw, weak] : m_watched) {
        if (auto connection = weak.lock()) {
            live.push_back(std::move(connection));
        }
    }
    for (const auto& connection : live) {
        connection->checkDeadline(now);
    }
    arm();
}

} // namespace

class HTTPServer::Impl {
public:
    Impl(std::uint16_t port, Handler handler, Limits limits, Followup followup, Idle idle)
        : m_port(port)
        , m_handler(std::move(handler))
        , m_followup(std::move(followup))
        , m_idle(std::move(idle))
        , m_limits(limits)
        , m_deadlines(m_limits) {
        m_deadlines.useTimer(m_sweep);
    }

    ~Impl() {
        m_io.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void start(const StateHandler& stateHandler) {
        if (!m_listeners.empty()) {
            return;
        }
        m_onStateChange = stateHandler;
        std::error_code error;
        auto v4 = listen(tcp::endpoint(asio::ip::address_v4::loopback(), m_port), error);
        if (!v4) {
            if (m_onStateChange) {
                m_onStateChange(error.message());
            }
            return;
        }
        m_port = v4->acceptor.local_endpoint().port();
        m_listeners.push_back(std::move(v4));
        // Peers that dial "localhost" may try ::1 first; a machine without IPv6 just lacks it.
        if (auto v6 = listen(tcp::endpoint(asio::ip::address_v6::loopback(), m_port), error)) {
            m_listeners.push_back(std::move(v6));
        }
        for (const auto& listener : m_listeners) {
            accept(*listener);
        }
        asio::post(m_io, [this] { report(std::nullopt); });
        m_thread = std::thread([this] { run(); });
    }

    std::uint16_t port() const { return m_port; }

private:
    struct Listener {
        explicit Listener(asio::io_context& io)
            : acceptor(io)
            , pause(io) {}
        tcp::acceptor acceptor;
        asio::steady_timer pause;
        tcp::endpoint peer; // filled by each accept
    };

    std::unique_ptr<Listener> listen(const tcp::endpoint& endpoint, std::error_code& error) {
        auto listener = std::make_unique<Listener>(m_io);
        tcp::acceptor& acceptor = listener->acceptor;
        // SO_REUSEADDR lets a restart bind while old connections linger in TIME_WAIT; without
        // SO_REUSEPORT a second copy still cannot listen on the same port.
        acceptor.open(endpoint.protocol(), error);
        if (!error && endpoint.address().is_v6()) {
            acceptor.set_option(asio::ip::v6_only(true), error);
        }
        if (!error) {
            acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        }
        if (!error) {
            acceptor.bind(endpoint, error);
        }
        if (!error) {
            // Accepted connections inherit it. A large first window lets a big body arrive without
            // waiting for the window to grow; the system caps the size at what it allows.
            acceptor.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), error);
        }
        if (!error) {
            acceptor.listen(tcp::socket::max_listen_connections, error);
        }
        if (error) {
            return nullptr;
        }
        return listener;
    }

    void accept(Listener& listener) {
        listener.acceptor.async_accept(
            listener.peer, [this, &listener](const std::error_code& error, tcp::socket socket) {
                if (error == asio::error::operation_aborted) {
                    return;
                }
                switch (classifyAcceptError(error)) {
                case AcceptFailure::none:
                    take(std::move(socket), listener.peer);
                    accept(listener);
                    break;
                case AcceptFailure::retry:
                    accept(listener);
                    break;
                case AcceptFailure::pause:
                    listener.pause.expires_after(m_limits.acceptPause);
                    listener.pause.async_wait([this, &listener](const std::error_code& waitError) {
                        if (!waitError) {
                            accept(listener);
                        }
                    });
                    break;
                case AcceptFailure::fatal:
                    // A failed listener is reported and left as it is.
                    report(error.message());
                    break;
                }
            });
    }

    void take(tcp::socket socket, const tcp::endpoint& peer) {
        if (!peer.address().is_loopback()) {
            std::error_code ignored;
            socket.close(ignored);
            return;
        }
        try {
            std::make_shared<Connection>(std::move(socket), m_handler, m_followup, m_handled, m_limits,
                                         m_scratch, m_deadlines)
                ->start();
        } catch (const std::exception&) {
            // Out of memory for one connection: it is dropped, the listener goes on.
        }
    }

    // The idle call waits until nothing else is ready, but not for more than a few requests, so a
    // server kept busy still hands on what it gathers.
    void handled() {
        if (m_idle && ++m_handledSinceIdle >= kHandledBeforeIdle) {
            idle();
        }
    }

    void idle() {
        if (m_handledSinceIdle == 0) {
            return;
        }
        m_handledSinceIdle = 0;
        try {
            m_idle();
        } catch (...) {
            // Like a follow-up, it costs nothing but itself when it fails.
        }
    }

    void report(const std::optional<std::string>& error) {
        if (m_onStateChange) {
            m_onStateChange(error);
        }
    }

    void run() {
        const std::string name(kThreadName.substr(0, kThreadNameLimit));
        pthread_setname_np(pthread_self(), name.c_str());
        // An exception out of one completion costs only the connection it belonged to.
        for (;;) {
            try {
                while (!m_io.stopped()) {
                    if (m_io.poll() == 0) {
                        idle();
                        m_io.run_one();
                    }
                }
                return;
            } catch (...) {
            }
        }
    }

    std::uint16_t m_port;
    const Handler m_handler;
    const Followup m_followup;
    const Idle m_idle;
    const std::function<void()> m_handled = [this] { handled(); };
    std::size_t m_handledSinceIdle = 0;
    const Limits m_limits;
    StateHandler m_onStateChange;
    Scratch m_scratch{};
    Deadlines m_deadlines;
    asio::io_context m_io{1};
    asio::steady_timer m_sweep{m_io};
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_io.get_executor()};
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::thread m_thread;
};

HTTPServer::HTTPServer(std::uint16_t port, Handler handler)
    : HTTPServer(port, std::move(handler), Limits{}) {}

HTTPServer::HTTPServer(std::uint16_t port, Handler handler, Limits limits, Followup followup, Idle idle)
    : m_impl(std::make_unique<Impl>(port, std::move(handler), limits, std::move(followup), std::move(idle))) {
}

HTTPServer::~HTTPServer() = default;

void HTTPServer::start() {
    m_impl->start(onStateChange);
}

std::uint16_t HTTPServer::port() const {
    return m_impl->port();
}

bool HTTPServer::isPortInUse(std::uint16_t port, std::chrono::duration<double> timeout) {
    if (port == 0) {
        return false;
    }
    // Negative or not a number waits not at all; an absurdly long wait is cut to a day.
    const double seconds = std::isnan(timeout.count()) ? 0.0 : std::clamp(timeout.count(), 0.0, 86400.0);
    asio::io_context io(1);
    tcp::socket socket(io);
    bool inUse = false;
    socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                         [&](const std::error_code& error) {
                             if (error) {
                                 return;
                             }
                             // With nothing listening on a port of the ephemeral range, the kernel may
                             // connect the probe to itself; that is not somebody answering.
                             std::error_code localError;
                             std::error_code remoteError;
                             const tcp::endpoint local = socket.local_endpoint(localError);
                             const tcp::endpoint remote = socket.remote_endpoint(remoteError);
                             inUse = !localError && !remoteError && local != remote;
                         });
    // Returns as soon as the connection is settled either way; the pending attempt dies with `io`.
    io.run_for(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    std::error_code ignored;
    socket.close(ignored);
    return inUse;
}

} // namespace quorvelin
