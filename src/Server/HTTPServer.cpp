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
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

using asio::ip::tcp;

// Linux keeps 15 bytes of a thread name; "quorvelin.server" loses its last letter there.
constexpr std::string_view kThreadName = "quorvelin.server";
constexpr std::size_t kThreadNameLimit = 15;
constexpr std::size_t kReadSize = 65536;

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

// One accepted connection: reads one request, answers it once, closes. Lives as long as one of its
// pending operations holds it; every operation runs on the server thread.
//
// The head is framed again over all bytes so far after every read until it is complete; from then
// on the body is read straight into the request's own buffer, never past the body's length, so
// bytes beyond it are left for the drain.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const HTTPServer::Handler& handler, const HTTPServer::Limits& limits,
               Scratch& scratch)
        : m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
        , m_handler(handler)
        , m_limits(limits)
        , m_scratch(scratch) {}

    void start() {
        m_lastReceived = Clock::now();
        wait(m_limits.idle);
        readHead();
    }

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { head, body, discarding, replying, draining };

    void readHead() {
        const std::span<char> room = m_headBytes.space();
        read(room.data(), room.size());
    }

    // Growing the body to take each read would zero-fill the room first; reading into a buffer of
    // the connection's own and appending what came costs only the bytes received.
    void readBody() {
        if (!m_bodyRoom) {
            m_bodyRoom = std::make_unique_for_overwrite<char[]>(kReadSize);
        }
        read(m_bodyRoom.get(), std::min(kReadSize, m_contentLength - m_request.body.size()));
    }

    void discard() { read(m_scratch.data(), m_scratch.size()); }

    void read(char* into, std::size_t size) {
        m_socket.async_read_some(
            asio::buffer(into, size),
            [self = shared_from_this()](const std::error_code& error, std::size_t count) {
                self->onRead(error, count);
            });
    }

    void onRead(const std::error_code& error, std::size_t count) {
        if (!m_socket.is_open()) {
            return;
        }
        if (count > 0) {
            m_lastReceived = Clock::now();
        }
        switch (m_phase) {
        case Phase::head:
            m_headBytes.commit(count);
            if (count > 0 && frameHead()) {
                return;
            }
            break;
        case Phase::body:
            m_request.body.append(m_bodyRoom.get(), count);
            if (m_request.body.size() == m_contentLength) {
                answer();
                return;
            }
            break;
        case Phase::discarding:
        case Phase::draining:
            break;
        case Phase::replying:
            return;
        }
        if (error) {
            close();
            return;
        }
        switch (m_phase) {
        case Phase::head:
            readHead();
            break;
        case Phase::body:
            readBody();
            break;
        case Phase::discarding:
        case Phase::draining:
            discard();
            break;
        case Phase::replying:
            break;
        }
    }

    // True once the connection has been answered or dropped.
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
        m_contentLength = head.contentLength;
        m_request.body.reserve(m_contentLength);
        m_request.body.assign(bytes.substr(head.bodyOffset, m_contentLength));
        m_headBytes = HeadBuffer();
        m_phase = Phase::body;
        if (m_request.body.size() == m_contentLength) {
            answer();
            return true;
        }
        return false;
    }

    void answer() {
        m_phase = Phase::replying;
        std::string body;
        try {
            body = m_handler(m_request);
        } catch (...) {
            close();
            return;
        }
        m_request = HTTPRequest();
        reply(std::move(body));
    }

    // The idle limit keeps running from the last bytes received, so a peer that does not take its
    // reply is dropped like one that sends nothing.
    void reply(std::string body) {
        m_replyHead = HTTPFraming::replyHead(body.size());
        m_replyBody = std::move(body);
        const std::size_t headSize = m_replyHead.size();
        const std::size_t total = headSize + m_replyBody.size();
        // Most replies fit the send buffer and go out at once. MSG_MORE holds back the last piece
        // until the output is ended just after, so the peer gets the reply and its end together
        // instead of waking twice.
        std::error_code error;
        m_socket.non_blocking(true, error);
        std::size_t sent = 0;
        if (!error) {
            const std::array<asio::const_buffer, 2> pieces{asio::buffer(m_replyHead),
                                                           asio::buffer(m_replyBody)};
            sent = m_socket.send(pieces, MSG_MORE, error);
        }
        if (error && error != asio::error::would_block) {
            close();
            return;
        }
        if (sent == total) {
            onWritten(std::error_code());
            return;
        }
        // The rest goes out as the peer takes it.
        const std::array<asio::const_buffer, 2> rest{asio::buffer(m_replyHead) + std::min(sent, headSize),
                                                     asio::buffer(m_replyBody) +
                                                         (sent > headSize ? sent - headSize : 0)};
        asio::async_write(m_socket, rest,
                          [self = shared_from_this()](const std::error_code& writeError, std::size_t) {
                              self->onWritten(writeError);
                          });
    }

    // Closing while the peer's unread bytes sit in the receive queue would make the kernel send a
    // reset and drop whatever of the reply it has not sent yet. So end the output, take what the
    // peer still sends, and close when it closes or the drain limit passes.
    void onWritten(const std::error_code& error) {
        if (error || !m_socket.is_open()) {
            close();
            return;
        }
        std::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_replyHead = std::string();
        m_replyBody = std::string();
        m_phase = Phase::draining;
        wait(m_limits.drain);
        discard();
    }

    void wait(Clock::duration limit) {
        m_timer.expires_after(limit);
        m_timer.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error) {
                self->onTimer();
            }
        });
    }

    // Data does not re-arm the timer (that would cost a system call per read); the timer looks at
    // the time of the last bytes when it fires and waits on for the rest of the idle limit.
    void onTimer() {
        // A wait that completed just before the timer was re-armed finds the new expiry ahead.
        if (!m_socket.is_open() || m_timer.expiry() > Clock::now()) {
            return;
        }
        if (m_phase == Phase::draining) {
            close();
            return;
        }
        const Clock::duration quiet = Clock::now() - m_lastReceived;
        if (quiet >= m_limits.idle) {
            close();
            return;
        }
        wait(m_limits.idle - quiet);
    }

    void close() {
        std::error_code ignored;
        m_timer.cancel();
        m_socket.close(ignored);
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    const HTTPServer::Handler& m_handler;
    const HTTPServer::Limits& m_limits;
    Scratch& m_scratch;
    Phase m_phase = Phase::head;
    Clock::time_point m_lastReceived;
    HeadBuffer m_headBytes;
    std::unique_ptr<char[]> m_bodyRoom;
    HTTPRequest m_request;
    std::size_t m_contentLength = 0;
    std::string m_replyHead;
    std::string m_replyBody;
};

} // namespace

class HTTPServer::Impl {
public:
    Impl(std::uint16_t port, Handler handler, Limits limits)
        : m_port(port)
        , m_handler(std::move(handler))
        , m_limits(limits) {}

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
            std::make_shared<Connection>(std::move(socket), m_handler, m_limits, m_scratch)->start();
        } catch (const std::exception&) {
            // Out of memory for one connection: it is dropped, the listener goes on.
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
                m_io.run();
                return;
            } catch (...) {
            }
        }
    }

    std::uint16_t m_port;
    const Handler m_handler;
    const Limits m_limits;
    StateHandler m_onStateChange;
    Scratch m_scratch{};
    asio::io_context m_io{1};
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_io.get_executor()};
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::thread m_thread;
};

HTTPServer::HTTPServer(std::uint16_t port, Handler handler)
    : HTTPServer(port, std::move(handler), Limits{}) {}

HTTPServer::HTTPServer(std::uint16_t port, Handler handler, Limits limits)
    : m_impl(std::make_unique<Impl>(port, std::move(handler), limits)) {}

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
