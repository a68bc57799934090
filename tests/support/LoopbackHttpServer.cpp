/*
 * Runs a small HTTP server on one thread around a poll loop. Bytes read from a connection gather
 * in its buffer, takeRequest cuts whole requests off the front, serve records each one and asks
 * the handler for a reply, and carryOut writes it, parks it or ends the connection. A false result
 * from any of these steps travels back to run, which closes the socket. The mutex guards only the
 * list of received requests, which other threads may read; connections belong to the server thread
 * alone. A byte on the wake pipe ends the loop.
 */
#include "LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvelin::testing {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Folds A to Z only, so the result does not depend on the locale. The sizes are compared first
    // because std::equal takes its length from the first range alone and would run past a shorter
    // second one.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text made of blanks alone has to leave here, since substr throws when its start is npos.
    if (first == std::string_view::npos) {
        return {};
    }
    // For " 12 " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2 and
    // the result is "12".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still get a phrase, so 418 gives "HTTP/1.1 418 Status".
        return "Status";
    }
}

// What serve does next depends on this: incomplete waits for more bytes, complete goes to the
// handler, malformed ends the connection without a reply.
enum class Parse { incomplete, complete, malformed };

// Takes one request off the front of `buffer` when it is all there.
Parse takeRequest(std::string& buffer, ReceivedRequest& request) {
    // Nothing is removed from the buffer until a request is complete, so after an incomplete
    // result the next call parses again from the first byte.
    const auto headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return Parse::incomplete;
    }
    const std::string_view head(buffer.data(), headEnd);
    auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The target is whatever lies between the first and the last space. In "GET /a HTTP/1.1" these
    // are at 3 and 6, which gives the two characters "/a". With one space both searches find the
    // same index, and the line is refused.
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        return Parse::malformed;
    }
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));

    std::size_t contentLength = 0;
    // Each turn starts just past the previous line break. The last header line has no break inside
    // the head, so lineEnd becomes npos and the loop stops after handling it; a head with no
    // headers never enters it.
    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return Parse::malformed;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        if (equalsIgnoringAsciiCase(name, "Content-Length")) {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), contentLength);
            // The number must fill the whole value: "12x" stops early and an empty value fails to
            // parse, and both make the request malformed.
            if (error != std::errc() || end != value.data() + value.size()) {
                return Parse::malformed;
            }
        }
        request.headers.emplace_back(std::string(name), std::string(value));
    }

    const std::size_t bodyStart = headEnd + 4;
    // The subtraction cannot wrap, because the blank line was found and the buffer holds at least
    // bodyStart bytes. The half-filled request is reset so that the caller sees no headers from an
    // unfinished one.
    if (buffer.size() - bodyStart < contentLength) {
        request = ReceivedRequest{};
        return Parse::incomplete;
    }
    request.body = buffer.substr(bodyStart, contentLength);
    // Bytes past the body stay in front for the next call, which is how pipelined requests are
    // served. The views into the head are invalid from here on; the request holds its own copies.
    buffer.erase(0, bodyStart + contentLength);
    return Parse::complete;
}

} // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::size_t ReceivedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& field) {
        return equalsIgnoringAsciiCase(field.first, name);
    }));
}

LoopbackHttpServer::Reply
LoopbackHttpServer::Reply::http(int status, std::vector<std::pair<std::string, std::string>> headers,
                                std::string body) {
    std::string bytes =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    bool framed = false;
    for (const auto& [name, value] : headers) {
        // A framing header given by the caller goes out as it is and is not checked against the
        // body's size.
        framed = framed || equalsIgnoringAsciiCase(name, "Content-Length") ||
                 equalsIgnoringAsciiCase(name, "Transfer-Encoding");
        bytes += name + ": " + value + "\r\n";
    }
    if (!framed) {
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    bytes += "\r\n" + body;
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::raw(std::string bytes) {
    Reply reply;
    reply.bytes = std::move(bytes);
    // Nothing guarantees that the raw bytes carry a length, so closing the connection marks their
    // end.
    reply.closeAfter = true;
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::silence() {
    Reply reply;
    reply.kind = Kind::silence;
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::hangUp() {
    Reply reply;
    reply.kind = Kind::hangUp;
    return reply;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::heldUntil(std::size_t requests) && {
    // Meant to be chained on a fresh reply. With heldUntil(2), the answer to the first request
    // waits, because the count is 1, until a second request has been recorded on any connection.
    holdUntil = requests;
    return std::move(*this);
}

// A connection is in one of three states: reading and answering, waiting with a pending reply, or
// silent. The descriptor is a plain int, so whoever discards a connection must close it.
struct LoopbackHttpServer::Connection {
    int fd = -1;
    std::string buffer;
    std::optional<Reply> pending;
    bool silent = false;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, std::optional<Reply> greeting)
    : m_handler(std::move(handler))
    , m_greeting(std::move(greeting)) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("LoopbackHttpServer: pipe failed");
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads the choice back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the descriptors opened so far
        // are closed here.
        for (const int fd : {m_listenFd, m_wakeRead, m_wakeWrite}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw std::runtime_error("LoopbackHttpServer: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // Started last, since run uses the descriptors and the handler at once. The socket is already
    // listening, so clients may connect as soon as the constructor returns.
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 's';
    while (::write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    // The thread must be finished before the descriptors it polls are closed; run closes the
    // client connections itself on its way out.
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::string LoopbackHttpServer::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t LoopbackHttpServer::requestCount() const {
    const std::lock_guard lock(m_mutex);
    return m_requests.size();
}

bool LoopbackHttpServer::writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a write to a closed peer into an error instead of a SIGPIPE that would end the
        // test process.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool LoopbackHttpServer::carryOut(Connection& connection, Reply reply) {
    // The current request is recorded before the handler runs, so it counts itself: a hold of 0 or
    // 1 never delays its answer.
    if (reply.holdUntil > requestCount()) {
        connection.pending = std::move(reply);
        return true;
    }
    switch (reply.kind) {
    case Reply::Kind::answer:
        return writeAll(connection.fd, reply.bytes) && !reply.closeAfter;
    case Reply::Kind::silence:
        connection.silent = true;
        connection.buffer.clear();
        return true;
    case Reply::Kind::hangUp:
        return false;
    }
    return false;
}

bool LoopbackHttpServer::readFrom(Connection& connection) {
    char chunk[65536];
    const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (count < 0) {
        // An interrupted read keeps the connection, and poll will report it again; other errors
        // end it.
        return errno == EINTR;
    }
    if (count == 0) {
        return false;
    }
    // A silent connection is still read, with the bytes thrown away. Otherwise poll would keep
    // reporting them, and the peer's closing would go unnoticed behind them.
    if (!connection.silent) {
        connection.buffer.append(chunk, static_cast<std::size_t>(count));
    }
    return true;
}

bool LoopbackHttpServer::serve(Connection& connection) {
    // A pending reply stops the loop, so later requests on the same connection stay in the buffer
    // and answers keep the order of their requests.
    while (!connection.pending && !connection.silent) {
        ReceivedRequest request;
        const Parse parsed = takeRequest(connection.buffer, request);
        if (parsed == Parse::incomplete) {
            return true;
        }
        if (parsed == Parse::malformed) {
            return false;
        }
        {
            // The lock ends with this block. The handler may call requests(), and carryOut calls
            // requestCount(); both take the same mutex, which is not recursive.
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (!carryOut(connection, m_handler(request))) {
            return false;
        }
    }
    return true;
}

void LoopbackHttpServer::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    // Erasing shifts the later connections down by one, so the loops that call this walk from the
    // back and the indices still to be visited stay valid.
    const auto drop = [&connections](std::size_t index) {
        ::close(connections[index]->fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (;;) {
        // Replies held for other requests go out as soon as those have arrived.
        for (std::size_t i = connections.size(); i-- > 0;) {
            Connection& connection = *connections[i];
            if (connection.pending && connection.pending->holdUntil <= requestCount()) {
                Reply reply = std::move(*connection.pending);
                // Cleared before serve is called, because serve does nothing while a reply is
                // pending. It then works through requests that piled up in the buffer during the
                // hold.
                connection.pending.reset();
                if (!carryOut(connection, std::move(reply)) || !serve(connection)) {
                    drop(i);
                }
            }
        }

        std::vector<pollfd> watched;
        // Slot 0 is the wake pipe and slot 1 the listening socket, so connection i sits at i + 2.
        // The list is rebuilt each turn because connections come and go.
        watched.push_back({m_wakeRead, POLLIN, 0});
        watched.push_back({m_listenFd, POLLIN, 0});
        for (const auto& connection : connections) {
            watched.push_back({connection->fd, POLLIN, 0});
        }
        // There is no time limit; a stop request gets through because the wake pipe is among the
        // watched descriptors.
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents != 0) {
            break;
        }
        // Connections first, by their index in `watched`, before new ones shift the list.
        for (std::size_t i = connections.size(); i-- > 0;) {
            if (watched[i + 2].revents == 0) {
                continue;
            }
            if (!readFrom(*connections[i]) || !serve(*connections[i])) {
                drop(i);
            }
        }
        if ((watched[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                auto connection = std::make_unique<Connection>();
                connection->fd = fd;
                // The greeting is copied for each connection. One that ends the connection, such
                // as a hang-up, closes the socket here before it joins the list.
                if (m_greeting && !carryOut(*connection, *m_greeting)) {
                    ::close(fd);
                } else {
                    connections.push_back(std::move(connection));
                }
            }
        }
    }
    for (const auto& connection : connections) {
        ::close(connection->fd);
    }
}

} // namespace quorvelin::testing
