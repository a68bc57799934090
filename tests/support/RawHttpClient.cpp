/*
 * Talks to a loopback server over one non-blocking TCP socket. Each operation tries its system
 * call first and turns to waitFor(), which polls against a deadline, only when the call would
 * block. connect() comes first, then send() and readUntilClosed(); exchange() runs all three on a
 * temporary client. The descriptor is shared by all of them, and -1 marks a socket that could not
 * be made or is already closed.
 */
#include "RawHttpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvelin::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` until `deadline`; the revents, or 0 when the time ran out.
short waitFor(int fd, short events, Clock::time_point deadline) {
    // Loops because a signal can interrupt poll(); the time left is worked out again on each pass,
    // so interruptions do not extend the wait.
    for (;;) {
        // The cast drops fractions: with 0.7 ms left the count is 0 and the wait ends as timed
        // out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return entry.revents;
        }
        // A failed poll is reported as POLLERR, so that callers can tell it from the 0 of a
        // time-out.
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

} // namespace

RawHttpClient::RawHttpClient(Family family)
    : m_family(family) {
    // Non-blocking, so that the time-outs rest on poll() alone; close-on-exec, so that a program
    // started meanwhile does not hold the connection open. On failure m_fd is negative and
    // connect() returns false.
    m_fd = ::socket(family == Family::v4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd >= 0) {
        // Small writes go out at once instead of waiting for earlier data to be acknowledged.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

RawHttpClient::~RawHttpClient() {
    closeSocket();
}

bool RawHttpClient::connect(std::uint16_t port, std::chrono::milliseconds timeout) {
    if (m_fd < 0) {
        return false;
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (m_family == Family::v4) {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        address->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    }
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final.
    if (errno != EINPROGRESS) {
        return false;
    }
    // An error or hang-up also means the attempt is over, so those bits end the wait too; 0 means
    // the time ran out.
    if ((waitFor(m_fd, POLLOUT, Clock::now() + timeout) & (POLLOUT | POLLERR | POLLHUP)) == 0) {
        return false;
    }
    // A writable socket does not prove a connection. SO_ERROR holds the outcome: 0 when connected,
    // ECONNREFUSED, for example, when nothing listens on the port.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool RawHttpClient::send(std::string_view bytes, std::chrono::milliseconds timeout) {
    // One deadline covers the whole buffer, however many partial sends it takes.
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; the default
        // SIGPIPE would end the test process.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The kernel may accept only a part: of 100,000 bytes with 60,000 taken, the last
            // 40,000 go round again.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if ((waitFor(m_fd, POLLOUT, deadline) & POLLOUT) == 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// Only the sending half is closed, so readUntilClosed() can still collect the reply.
void RawHttpClient::shutdownSend() {
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_WR);
    }
}

void RawHttpClient::reset() {
    if (m_fd >= 0) {
        // Lingering switched on with zero seconds makes close() drop unsent data and send a reset.
        // It must be set before closeSocket().
        const linger immediate{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    }
    closeSocket();
}

RawReply RawHttpClient::readUntilClosed(std::chrono::milliseconds timeout) {
    RawReply reply;
    if (m_fd < 0) {
        return reply;
    }
    const auto deadline = Clock::now() + timeout;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            reply.bytes.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            reply.end = ReadEnd::closed;
            return reply;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Whatever event arrives, not just POLLIN, leads back to recv(), which tells data, an
            // orderly end and a reset apart.
            if (waitFor(m_fd, POLLIN, deadline) == 0) {
                reply.end = ReadEnd::timedOut;
                return reply;
            }
            continue;
        }
        // Bytes received before the error stay in the reply, so a test can check what came ahead
        // of a reset.
        reply.end = errno == ECONNRESET ? ReadEnd::reset : ReadEnd::failed;
        return reply;
    }
}

RawReply RawHttpClient::exchange(std::uint16_t port, std::string_view request,
                                 std::chrono::milliseconds timeout, Family family) {
    // Connecting, sending and reading each get the full time-out, so the default 10 s can add up
    // to 30 s of waiting. A failed connect gives an empty reply with ReadEnd::failed.
    RawHttpClient client(family);
    if (!client.connect(port, timeout)) {
        return {};
    }
    // A server that stops reading early may still answer, so read even when sending fell short.
    client.send(request, timeout);
    return client.readUntilClosed(timeout);
}

std::string RawHttpClient::postRequest(std::uint16_t port, std::string_view path, std::string_view body) {
    std::string request = "POST ";
    request.append(path);
    // Content-Length counts bytes, so a body of {} gives 2. No Connection header is sent, and
    // HTTP/1.1 then lets the server keep the connection open, in which case readUntilClosed() ends
    // with timedOut.
    request += " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nContent-Type: application/json\r\nAccept: */*\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n";
    request.append(body);
    return request;
}

void RawHttpClient::closeSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second call do nothing, as when the destructor follows reset(); the number may
        // by then belong to another descriptor.
        m_fd = -1;
    }
}

std::uint16_t RawHttpClient::unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which asks bind() to choose a free one; getsockname() then reads back the
    // choice, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace quorvelin::testing
