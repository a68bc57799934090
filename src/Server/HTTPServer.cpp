#include "Server/HTTPServer.h"

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <span>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

// Linux keeps 15 bytes of a thread name; "quorvelin.server" loses its last letter there.
constexpr std::string_view kThreadName = "quorvelin.server";
constexpr std::size_t kThreadNameLimit = 15;
constexpr std::size_t kReadSize = 65536;
// A body of up to this size is read with one call for whatever has arrived of it: it is still in the
// cache for the base64 scan that follows. A larger one is read and scanned in pieces of kReadSize.
constexpr std::size_t kWholeBodyRead = 256 * 1024;
constexpr int kReceiveBuffer = 4 * 1024 * 1024;
// A server that never runs out of ready work still makes its idle call after this many requests.
constexpr std::size_t kHandledBeforeIdle = 64;
// Closed connections kept, with their buffers, for the next ones.
constexpr std::size_t kSpareConnections = 64;
constexpr int kEventsPerWait = 64;

enum class AcceptFailure { none, retry, pause, fatal };

// How an accept error bears on the listener. Out of descriptors or memory: try again after a pause,
// which may free some. A peer that failed before it was accepted (the network errors accept(2)
// hands on, a firewall refusal), or nothing to accept after all: just wait for the next one. Anything
// else: the listener is broken.
AcceptFailure classifyAcceptError(int error) {
    switch (error) {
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

std::string errorText(int error) {
    return std::system_category().message(error);
}

bool isLoopback(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(peer);
        return IN6_IS_ADDR_LOOPBACK(&address.sin6_addr);
    }
    return false;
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
    // Empty again; the room of an ordinary head stays for the next request.
    void clear() {
        m_size = 0;
        if (m_capacity > kFirstRoom) {
            m_data.reset();
            m_capacity = 0;
        }
    }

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

// What epoll reports readiness to: a listener or a connection. Told apart by a field rather than by
// virtual calls, which the undefined-behaviour sanitizer checks by writing to a pipe, and a server out
// of descriptors must still serve the connections it holds.
struct Waiter {
    enum class Kind { listener, connection };
    explicit Waiter(Kind of)
        : kind(of) {}
    const Kind kind;
};

class Connection;

// What connections need of the loop that runs them.
class Loop {
public:
    virtual const HTTPServer::Handler& handler() const = 0;
    virtual const HTTPServer::Limits& limits() const = 0;
    virtual Scratch& scratch() = 0;
    // After the reply to a handled request has been handed to the system, or has failed.
    virtual void followUp() = 0;
    // Tells epoll to report `events` (edge-triggered) for the connection's descriptor.
    virtual bool await(Connection& connection, int fd, std::uint32_t events, bool registered) = 0;
    // Starts or stops keeping the connection's deadline.
    virtual void watch(Connection& connection) = 0;
    virtual void unwatch(Connection& connection) = 0;
    // The connection has closed its descriptor; the loop takes it back once the events at hand are
    // dealt with.
    virtual void closed(Connection& connection) = 0;

protected:
    ~Loop() = default;
};

// One accepted connection: reads one request, answers it once, closes. Every operation runs on the
// server thread. Once closed it may be opened again for another descriptor.
//
// Reads and writes are plain non-blocking system calls on the socket, made until the system has no
// more to give; epoll is asked only when the peer keeps the connection waiting. The head is framed
// again over all bytes so far after every read until it is complete; from then on the body is read
// straight into the request's own buffer of the announced length, never past it, so bytes beyond it
// are left for the drain.
class Connection : public Waiter {
public:
    explicit Connection(Loop& loop)
        : Waiter(Kind::connection)
        , m_loop(loop) {}

    void open(int fd) {
        m_fd = fd;
        m_lastReceived = Clock::now();
        readSome();
    }

    bool isOpen() const { return m_fd >= 0; }

    void ready() {
        if (!isOpen()) {
            return;
        }
        if (m_phase == Phase::replying) {
            write();
        } else {
            readSome();
        }
    }

    // From the sweep: closes the connection when its peer has been quiet too long.
    void checkDeadline(Clock::time_point now) {
        const Clock::duration limit =
            m_phase == Phase::draining ? m_loop.limits().drain : m_loop.limits().idle;
        const Clock::time_point since = m_phase == Phase::draining ? m_drainStart : m_lastReceived;
        if (now - since >= limit) {
            close();
        }
    }

    // For the loop, and for closing what is still open when the server stops.
    void close() {
        if (!isOpen()) {
            return;
        }
        // Closing the only descriptor of the socket also takes it out of epoll.
        ::close(m_fd);
        m_fd = -1;
        m_loop.unwatch(*this);
        m_loop.closed(*this);
    }

    // Ready for another descriptor; what one request grew stays only while it is small.
    void reset() {
        m_phase = Phase::head;
        m_registered = false;
        m_events = 0;
        m_peerSentMore = false;
        m_headBytes.clear();
        m_request.path.clear();
        m_request.headers.clear();
        m_request.body = BodyBuffer();
        m_request.bodyRuns = base64::RunIndex();
        m_received = 0;
        m_replyHead.clear();
        m_replyBody = std::string();
        m_sent = 0;
    }

    // The loop's bookkeeping: the list of watched connections and the connection's place among all.
    Connection* previousWatched = nullptr;
    Connection* nextWatched = nullptr;
    bool watched = false;
    std::size_t slot = 0;

private:
    enum class Phase { head, body, discarding, replying, draining };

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
                room = m_request.body.size() - m_received;
                if (m_request.body.size() > kWholeBodyRead) {
                    room = std::min(kReadSize, room);
                }
                break;
            case Phase::discarding:
            case Phase::draining:
                into = m_loop.scratch().data();
                room = m_loop.scratch().size();
                break;
            case Phase::replying:
                return;
            }
            const ssize_t got = ::recv(m_fd, into, room, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (m_phase == Phase::draining && !m_peerSentMore) {
                    // Nothing of the peer's is left unread, so closing sends no reset.
                    close();
                    return;
                }
                await(EPOLLIN);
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

    // Waits for the peer: epoll reports `events` from now on, and the deadline is kept meanwhile.
    void await(std::uint32_t events) {
        if (m_events != events) {
            if (!m_loop.await(*this, m_fd, events, m_registered)) {
                close();
                return;
            }
            m_registered = true;
            m_events = events;
        }
        m_loop.watch(*this);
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
            m_headBytes.clear();
            return false;
        case HTTPFraming::Status::complete:
            break;
        }
        m_request.path = std::move(head.path);
        m_request.headers = std::move(head.headers);
        m_request.body = BodyBuffer(head.contentLength);
        const std::string_view early = bytes.substr(head.bodyOffset, head.contentLength);
        if (!early.empty()) {
            std::memcpy(m_request.body.data(), early.data(), early.size());
        }
        m_received = early.size();
        m_headBytes.clear();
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
            body = m_loop.handler()(m_request);
        } catch (...) {
            close();
            m_loop.followUp();
            return;
        }
        m_replyHead = HTTPFraming::replyHead(body.size());
        m_replyBody = std::move(body);
        m_sent = 0;
        write();
        m_loop.followUp();
        // A large body's block goes back for the next request now, not when this connection is reused.
        m_request.body = BodyBuffer();
    }

    // Writes what the system takes; the rest waits until the peer takes more. The idle limit keeps
    // running from the last bytes received, so a peer that does not take its reply is dropped like one
    // that sends nothing.
    //
    // The end of output always follows the reply at once (the drain's shutdown), so the reply's last
    // partial segment is held back for it (MSG_MORE): the end rides on the reply's last segment, and a
    // peer that reads until the connection closes is woken once, not twice. Ending the output sends
    // what was held; a full send buffer sends it anyway.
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
            const ssize_t sent = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_MORE);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                await(EPOLLOUT);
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

    // The output ends first, so the peer has its whole answer before anything else is done. Closing
    // while the peer's unread bytes sit in the receive queue would make the kernel send a reset and
    // drop whatever of the reply it has not sent yet, so close at once only when nothing of the peer's
    // waits; otherwise take what the peer still sends, and close when it closes or the drain limit
    // passes.
    void drain() {
        m_replyHead.clear();
        m_replyBody = std::string();
        m_phase = Phase::draining;
        m_drainStart = Clock::now();
        ::shutdown(m_fd, SHUT_WR);
        const ssize_t got = ::recv(m_fd, m_loop.scratch().data(), m_loop.scratch().size(), 0);
        if (got <= 0 && (got == 0 || errno != EINTR)) {
            // Nothing waits, or the peer has gone.
            close();
            return;
        }
        m_peerSentMore = got > 0;
        readSome();
    }

    Loop& m_loop;
    int m_fd = -1;
    bool m_registered = false;
    std::uint32_t m_events = 0;
    Phase m_phase = Phase::head;
    Clock::time_point m_lastReceived;
    Clock::time_point m_drainStart;
    bool m_peerSentMore = false;
    HeadBuffer m_headBytes;
    HTTPRequest m_request;
    std::size_t m_received = 0;
    std::string m_replyHead;
    std::string m_replyBody;
    std::size_t m_sent = 0;
};

} // namespace

class HTTPServer::Impl final : public Loop {
public:
    Impl(std::uint16_t port, Handler handler, Limits limits, Followup followup, Idle idle)
        : m_port(port)
        , m_handler(std::move(handler))
        , m_followup(std::move(followup))
        , m_idle(std::move(idle))
        , m_limits(limits)
        , m_sweepPeriod(std::clamp<Clock::duration>(std::min(limits.idle, limits.drain) / 4,
                                                    std::chrono::milliseconds(5),
                                                    std::chrono::milliseconds(250))) {}

    ~Impl() {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            while (::write(m_stop, &one, sizeof one) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        for (const auto& connection : m_connections) {
            connection->close();
        }
        for (const auto& listener : m_listeners) {
            ::close(listener->fd);
        }
        for (const int fd : {m_epoll, m_stop}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void start(const StateHandler& stateHandler) {
        if (!m_listeners.empty()) {
            return;
        }
        m_onStateChange = stateHandler;
        const auto fail = [&](int error) {
            for (const auto& listener : m_listeners) {
                ::close(listener->fd);
            }
            m_listeners.clear();
            if (m_onStateChange) {
                m_onStateChange(errorText(error));
            }
        };
        if (m_epoll < 0) {
            m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
            m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.ptr = nullptr;
            if (m_epoll < 0 || m_stop < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &event) != 0) {
                fail(errno);
                return;
            }
        }
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4.sin_port = htons(m_port);
        const int v4fd = listen(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
        if (v4fd < 0) {
            fail(-v4fd);
            return;
        }
        m_listeners.push_back(std::make_unique<Listener>(*this, v4fd));
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(v4fd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_port = ntohs(bound.sin_port);
        // Peers that dial "localhost" may try ::1 first; a machine without IPv6 just lacks it.
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(m_port);
        if (const int v6fd = listen(reinterpret_cast<const sockaddr*>(&v6), sizeof v6); v6fd >= 0) {
            m_listeners.push_back(std::make_unique<Listener>(*this, v6fd));
        }
        for (const auto& listener : m_listeners) {
            if (!listener->resume()) {
                fail(errno);
                return;
            }
        }
        m_thread = std::thread([this] { run(); });
    }

    std::uint16_t port() const { return m_port; }

private:
    // A listening socket, level-triggered: one accept each time epoll reports it.
    struct Listener : Waiter {
        Listener(Impl& server, int socket)
            : Waiter(Kind::listener)
            , impl(server)
            , fd(socket) {}

        bool resume() { return control(EPOLLIN); }
        bool pause() { return control(0); }

        bool control(std::uint32_t events) {
            epoll_event event{};
            event.events = events;
            event.data.ptr = static_cast<Waiter*>(this);
            if (::epoll_ctl(impl.m_epoll, registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0) {
                return false;
            }
            registered = true;
            return true;
        }

        Impl& impl;
        int fd;
        bool registered = false;
        std::optional<Clock::time_point> pausedUntil;
    };

    // A bound, listening socket, or minus the error number.
    static int listen(const sockaddr* address, socklen_t length) {
        const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -errno;
        }
        const int on = 1;
        // SO_REUSEADDR lets a restart bind while old connections linger in TIME_WAIT; without
        // SO_REUSEPORT a second copy still cannot listen on the same port. Accepted connections inherit
        // the receive buffer: a large first window lets a big body arrive without waiting for the window
        // to grow; the system caps the size at what it allows.
        const bool made =
            (address->sa_family != AF_INET6 ||
             ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0) &&
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd, address, length) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer) == 0 &&
            ::listen(fd, SOMAXCONN) == 0;
        if (!made) {
            const int error = errno;
            ::close(fd);
            return -error;
        }
        return fd;
    }

    void accept(Listener& listener) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd =
            ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            switch (classifyAcceptError(error)) {
            case AcceptFailure::none:
            case AcceptFailure::retry:
                return;
            case AcceptFailure::pause:
                // Level-triggered, the listener would be reported again at once: it is left out of
                // the wait until the pause is over.
                listener.pause();
                listener.pausedUntil = Clock::now() + m_limits.acceptPause;
                return;
            case AcceptFailure::fatal:
                // A failed listener is reported and left as it is.
                listener.pause();
                report(errorText(error));
                return;
            }
        }
        if (!isLoopback(peer)) {
            ::close(fd);
            return;
        }
        Connection* connection = nullptr;
        try {
            std::unique_ptr<Connection> made;
            if (m_spare.empty()) {
                made = std::make_unique<Connection>(*this);
            } else {
                made = std::move(m_spare.back());
                m_spare.pop_back();
            }
            made->slot = m_connections.size();
            m_connections.push_back(std::move(made));
            connection = m_connections.back().get();
        } catch (const std::exception&) {
            // Out of memory for one connection: it is dropped, the listener goes on.
            ::close(fd);
            return;
        }
        try {
            connection->open(fd);
        } catch (...) {
            connection->close();
        }
    }

    const Handler& handler() const override { return m_handler; }
    const Limits& limits() const override { return m_limits; }
    Scratch& scratch() override { return m_scratch; }

    void followUp() override {
        if (m_followup) {
            try {
                m_followup();
            } catch (...) {
                // Work after the reply costs nothing but itself when it fails.
            }
        }
        if (m_idle && ++m_handledSinceIdle >= kHandledBeforeIdle) {
            idle();
        }
    }

    bool await(Connection& connection, int fd, std::uint32_t events, bool registered) override {
        epoll_event event{};
        event.events = events | EPOLLET;
        event.data.ptr = static_cast<Waiter*>(&connection);
        return ::epoll_ctl(m_epoll, registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) == 0;
    }

    // The connections waiting on their peer are swept now and then for their deadlines, instead of a
    // timer per connection and its system calls for every request; a request that arrives whole and is
    // answered at once never enters.
    void watch(Connection& connection) override {
        if (connection.watched) {
            return;
        }
        if (m_watched == nullptr) {
            m_nextSweep = Clock::now() + m_sweepPeriod;
        }
        connection.watched = true;
        connection.previousWatched = nullptr;
        connection.nextWatched = m_watched;
        if (m_watched != nullptr) {
            m_watched->previousWatched = &connection;
        }
        m_watched = &connection;
    }

    void unwatch(Connection& connection) override {
        if (!connection.watched) {
            return;
        }
        connection.watched = false;
        if (connection.previousWatched != nullptr) {
            connection.previousWatched->nextWatched = connection.nextWatched;
        } else {
            m_watched = connection.nextWatched;
        }
        if (connection.nextWatched != nullptr) {
            connection.nextWatched->previousWatched = connection.previousWatched;
        }
        connection.previousWatched = nullptr;
        connection.nextWatched = nullptr;
    }

    // Events for a closed connection may still be among those at hand, so it is taken back only after.
    void closed(Connection& connection) override { m_closed.push_back(&connection); }

    void recycleClosed() {
        for (Connection* connection : m_closed) {
            const std::size_t slot = connection->slot;
            std::swap(m_connections[slot], m_connections.back());
            m_connections[slot]->slot = slot;
            std::unique_ptr<Connection> owned = std::move(m_connections.back());
            m_connections.pop_back();
            if (m_spare.size() < kSpareConnections) {
                owned->reset();
                m_spare.push_back(std::move(owned));
            }
        }
        m_closed.clear();
    }

    void sweep(Clock::time_point now) {
        if (m_watched != nullptr && now >= m_nextSweep) {
            for (Connection* connection = m_watched; connection != nullptr;) {
                Connection* next = connection->nextWatched;
                connection->checkDeadline(now);
                connection = next;
            }
            m_nextSweep = now + m_sweepPeriod;
        }
        for (const auto& listener : m_listeners) {
            if (listener->pausedUntil && now >= *listener->pausedUntil) {
                listener->pausedUntil.reset();
                if (!listener->resume()) {
                    report(errorText(errno));
                }
            }
        }
    }

    // How long epoll may wait: until the next sweep or the end of a pause, or for ever.
    int waitLimit(Clock::time_point now) const {
        std::optional<Clock::time_point> until;
        if (m_watched != nullptr) {
            until = m_nextSweep;
        }
        for (const auto& listener : m_listeners) {
            if (listener->pausedUntil && (!until || *listener->pausedUntil < *until)) {
                until = listener->pausedUntil;
            }
        }
        if (!until) {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
        return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    }

    void idle() {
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
        report(std::nullopt);
        std::array<epoll_event, kEventsPerWait> events{};
        for (;;) {
            // After handling requests, look once more without waiting: the idle call is for when
            // nothing else is ready.
            const int limit = m_handledSinceIdle > 0 ? 0 : waitLimit(Clock::now());
            const int count = ::epoll_wait(m_epoll, events.data(), kEventsPerWait, limit);
            if (count < 0 && errno != EINTR) {
                report(errorText(errno));
                return;
            }
            if (count <= 0 && m_handledSinceIdle > 0 && m_idle) {
                idle();
            }
            for (int i = 0; i < count; ++i) {
                auto* waiter = static_cast<Waiter*>(events[i].data.ptr);
                if (waiter == nullptr) {
                    return;
                }
                if (waiter->kind == Waiter::Kind::listener) {
                    accept(*static_cast<Listener*>(waiter));
                    continue;
                }
                auto* connection = static_cast<Connection*>(waiter);
                try {
                    connection->ready();
                } catch (...) {
                    // An exception out of one event costs only the connection it belonged to.
                    connection->close();
                }
            }
            recycleClosed();
            sweep(Clock::now());
        }
    }

    std::uint16_t m_port;
    const Handler m_handler;
    const Followup m_followup;
    const Idle m_idle;
    const Limits m_limits;
    const Clock::duration m_sweepPeriod;
    StateHandler m_onStateChange;
    Scratch m_scratch{};
    int m_epoll = -1;
    int m_stop = -1;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_spare;
    std::vector<Connection*> m_closed;
    Connection* m_watched = nullptr;
    Clock::time_point m_nextSweep;
    std::size_t m_handledSinceIdle = 0;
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
    using asio::ip::tcp;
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
