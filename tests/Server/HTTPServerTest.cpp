/*
 * Runs a real HTTPServer on loopback and checks it from outside, with raw sockets that show the
 * exact bytes and how the connection ended. A typical test builds an EchoServer, waits for its
 * ready report, then plays a client that sends well-formed, broken, slow or oversized input and
 * reads until the connection closes. The handler and the state callback write to two locked logs,
 * which the test reads afterwards to see what was handled and on which thread. Other tests change
 * the limits, take ports or descriptors away, or call the port probe.
 */
#include "Server/HTTPServer.h"

#include "support/RawHttpClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <limits>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using testing::RawHttpClient;
using testing::RawReply;
using testing::ReadEnd;

constexpr auto kWait = 10s;

// Spells the reply out instead of calling HTTPFraming::replyHead, so a change in the text of the
// head fails here too. The length counts bytes: the body "1" gives Content-Length: 1.
std::string replyWith(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string currentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// What the server told its owner, and on which thread.
class StateLog {
public:
    // Adds to both lists under one lock, so entry n of one belongs to entry n of the other. It
    // runs on the server's thread or, when listening fails, on the thread that called start().
    void record(const std::optional<std::string>& error) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(error);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    // Waits until there are `count` reports; false when they did not come in time.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_reports.size() >= count; });
    }
    std::vector<std::optional<std::string>> reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<std::string>> m_reports;
    std::vector<std::thread::id> m_threads;
};

// What the handler saw.
class HandlerLog {
public:
    // Runs inside the handler, before there is a reply to send, so a client that has its reply
    // will find its request in the log.
    void record(const HTTPRequest& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_threadNames.push_back(currentThreadName());
    }
    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> threadNames() const {
        std::lock_guard lock(m_mutex);
        return m_threadNames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<HTTPRequest> m_requests;
    std::vector<std::string> m_threadNames;
};

// A server on a free loopback port whose handler answers the request's body, logged.
struct EchoServer {
    // Port 0 lets the system choose a free one, which port() gives afterwards. The callbacks
    // capture this, so the object has to stay where it was built. The state callback is set before
    // start(), because a port that cannot be had is reported inside that call.
    explicit EchoServer(HTTPServer::Limits limits = {}, std::uint16_t port = 0)
        : server(std::make_unique<HTTPServer>(
              port,
              [this](const HTTPRequest& request) {
                  handled.record(request);
                  return std::string(request.body);
              },
              limits)) {
        server->onStateChange = [this](const std::optional<std::string>& error) { states.record(error); };
        server->start();
    }
    // False when no report came in time and also when the first report is an error. The list is
    // read only after waitFor(1) has succeeded, since front() on an empty vector is undefined.
    bool ready() { return states.waitFor(1) && states.reports().front() == std::nullopt; }
    std::uint16_t port() const { return server->port(); }

    // Both logs stand before the server, so they are built before it and destroyed after it. The
    // server's thread may write to them until the server's destructor has ended.
    HandlerLog handled;
    StateLog states;
    std::unique_ptr<HTTPServer> server;
};

// A plain listener that holds a port without being an HTTPServer.
struct PlainListener {
    // The zeroed address leaves the port at 0, so the kernel picks one and getsockname reads it
    // back. On failure fd is -1 and port stays 0, and the caller has to check fd.
    explicit PlainListener(int family = AF_INET, int backlog = 16) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    ~PlainListener() { close(); }
    // Setting fd to -1 makes a second call do nothing, which the destructor relies on after a test
    // has closed the listener itself.
    void close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int fd = -1;
    std::uint16_t port = 0;
};

// Walking /proc/self/fd opens a descriptor of its own, which is counted too. Each reading is
// therefore one higher than the number held otherwise, so the tests compare two readings and do
// not use one by itself.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

bool hasIPv6Loopback() {
    return PlainListener(AF_INET6).fd >= 0;
}

TEST(HTTPServer, AnswersWithTheExactReplyOnTheServerThread) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    ASSERT_NE(echo.port(), 0);

    const struct {
        const char* name;
        std::string request;
        std::string path;
        std::string body;
    } cases[] = {
        {"twenty bytes",
         RawHttpClient::postRequest(echo.port(), "/resolve?x=1", "{\"action\":\"stub\",\"a\":1}"),
         "/resolve?x=1", "{\"action\":\"stub\",\"a\":1}"},
        {"no body", "GET /report HTTP/1.1\r\nHost: localhost\r\n\r\n", "/report", ""},
        {"a negative length", "POST /x HTTP/1.1\r\nContent-Length: -20\r\n\r\n", "/x", ""},
        {"four MiB", RawHttpClient::postRequest(echo.port(), "/big", std::string(4 << 20, 'z')), "/big",
         std::string(4 << 20, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = RawHttpClient::exchange(echo.port(), c.request);
        EXPECT_EQ(reply.end, ReadEnd::closed);
        // A plain comparison with a shortened message, because EXPECT_EQ would print both 4 MiB
        // strings on a mismatch.
        EXPECT_TRUE(reply.bytes == replyWith(c.body)) << reply.bytes.substr(0, 200);
        const auto requests = echo.handled.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().path, c.path);
        EXPECT_TRUE(requests.back().body == c.body);
    }
    EXPECT_EQ(echo.handled.requests().size(), std::size(cases));
    for (const std::string& name : echo.handled.threadNames()) {
        // The full name has 16 characters, one more than Linux keeps for a thread, so the log
        // shows quorvelin.serve.
        EXPECT_EQ(name, std::string("quorvelin.server").substr(0, 15));
    }
    const auto headers = echo.handled.requests()[1].headers;
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0], (HTTPHeader{"Host", "localhost"}));
}

// Bytes that differ from one body to the next and from one offset to the next, so a body read at a
// wrong offset, or one left over from an earlier request, shows.
std::string patterned(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The factor 31 and the prime 251 share no divisor, so the pattern repeats only after 251
        // bytes, and 65536 is not a multiple of that. With seed 1, byte 0 is 1 but byte 65536 is
        // (65536 * 31 + 1) % 251 = 23, so a body shifted by 64 KiB does not match.
        bytes[i] = static_cast<char>((i * 31 + seed) % 251);
    }
    return bytes;
}

TEST(HTTPServer, ReadsBodiesOfEverySizeAroundItsReads) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    constexpr std::size_t kRead = 65536;
    constexpr std::size_t kWhole = 256 * 1024;
    // An empty body and one of 64 KiB come after the body of 1 MiB and 3 bytes, so bytes kept from
    // the larger one would show in the smaller. The seeds run from 1 to 24 over both passes, so no
    // pattern is used twice.
    const std::size_t sizes[] = {0,         1,      16000,      kRead - 1,     kRead, kRead + 1,
                                 3 * kRead, kWhole, kWhole + 1, (1 << 20) + 3, 0,     kRead};
    unsigned seed = 0;
    for (const bool headFirst : {false, true}) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::to_string(size) + (headFirst ? " after the head alone" : " in one go"));
            const std::string body = patterned(size, ++seed);
            const std::string request = RawHttpClient::postRequest(echo.port(), "/b", body);
            const std::size_t headSize = request.size() - body.size();
            RawHttpClient client;
            ASSERT_TRUE(client.connect(echo.port()));
            if (headFirst) {
                ASSERT_TRUE(client.send(std::string_view(request).substr(0, headSize)));
                // The pause gives the server time to take in the head by itself, so that the body
                // comes in later reads. This is likely but not certain, and either way the reply
                // has to be the same.
                std::this_thread::sleep_for(5ms);
                ASSERT_TRUE(client.send(std::string_view(request).substr(headSize)));
            } else {
                ASSERT_TRUE(client.send(request));
            }
            const RawReply reply = client.readUntilClosed();
            EXPECT_EQ(reply.end, ReadEnd::closed);
            EXPECT_TRUE(reply.bytes == replyWith(body));
        }
    }
}

TEST(HTTPServer, AnswersOneRequestPerConnection) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    const std::string first = RawHttpClient::postRequest(echo.port(), "/one", "1");
    const std::string second = RawHttpClient::postRequest(echo.port(), "/two", "2");
    // Both requests go out in one stream. The server has to answer the first, leave the second
    // unhandled and still end with an orderly close, not a reset.
    const RawReply reply = RawHttpClient::exchange(echo.port(), first + second);
    EXPECT_EQ(reply.end, ReadEnd::closed);
    EXPECT_EQ(reply.bytes, replyWith("1"));
    ASSERT_EQ(echo.handled.requests().size(), 1u);
    EXPECT_EQ(echo.handled.requests()[0].path, "/one");
}

TEST(HTTPServer, FramesARequestThatArrivesOneByteAtATime) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    const std::string request = RawHttpClient::postRequest(echo.port(), "/slow", "{\"k\":\"value\"}");
    RawHttpClient client;
    ASSERT_TRUE(client.connect(echo.port()));
    for (const char byte : request) {
        ASSERT_TRUE(client.send(std::string_view(&byte, 1)));
    }
    const RawReply reply = client.readUntilClosed();
    EXPECT_EQ(reply.end, ReadEnd::closed);
    EXPECT_EQ(reply.bytes, replyWith("{\"k\":\"value\"}"));
    EXPECT_EQ(echo.handled.requests().size(), 1u);
}

TEST(HTTPServer, ClosesWithoutReplyWhenThePeerEndsBeforeTheRequestIsComplete) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"half a head", "POST /resolve HTTP/1.1\r\nContent-Le"},
        {"half a body", "POST /resolve HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345"},
        {"a one-word request line", "GET\r\n\r\n"},
        {"a head that is not UTF-8, then more", "GET /\xfe HTTP/1.1\r\n\r\n" + std::string(200000, 'x')},
        {"lines ended by LF", "GET / HTTP/1.1\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client;
        ASSERT_TRUE(client.connect(echo.port()));
        // The bytes must be taken in full and the connection must end in a close. In the row with
        // 200000 bytes behind a refused head, this means the server has to go on reading what it
        // no longer needs, as closing with bytes unread would cause a reset.
        EXPECT_TRUE(client.send(c.bytes));
        client.shutdownSend();
        const RawReply reply = client.readUntilClosed();
        EXPECT_EQ(reply.end, ReadEnd::closed);
        EXPECT_EQ(reply.bytes, "");
    }
    EXPECT_TRUE(echo.handled.requests().empty());
}

TEST(HTTPServer, DropsRequestsBeyondItsBoundsWithoutReply) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    // The length in the second row is one above 256 * 1024 * 1024 = 268435456, and only 3 body
    // bytes follow it. The server must decide from the head, without waiting for the body.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a head of 64 KiB without its blank line", "GET / HTTP/1.1\r\nX-Pad: " + std::string(70000, 'a')},
        {"a length over 256 MiB", "POST /report HTTP/1.1\r\nContent-Length: 268435457\r\n\r\nabc"},
        {"the largest 64-bit length", "POST /report HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer keeps its side open: the server has to decide on its own.
        RawHttpClient client;
        ASSERT_TRUE(client.connect(echo.port()));
        // The result is not checked, as the server may close before the 70000 bytes are through.
        // For the same reason a reset is accepted below as well as a close.
        client.send(c.bytes);
        const RawReply reply = client.readUntilClosed();
        EXPECT_TRUE(reply.end == ReadEnd::closed || reply.end == ReadEnd::reset);
        EXPECT_EQ(reply.bytes, "");
    }
    EXPECT_TRUE(echo.handled.requests().empty());
}

TEST(HTTPServer, ClosesAnIdleConnectionWithoutReply) {
    HTTPServer::Limits limits;
    limits.idle = 50ms;
    EchoServer echo(limits);
    ASSERT_TRUE(echo.ready());
    // The first peer sends nothing and the second sends 2 of 5 body bytes, so the limit has to
    // apply before the head as well as inside the body.
    for (const std::string bytes : {"", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab"}) {
        SCOPED_TRACE(bytes);
        RawHttpClient client;
        ASSERT_TRUE(client.connect(echo.port()));
        ASSERT_TRUE(client.send(bytes));
        const RawReply reply = client.readUntilClosed();
        EXPECT_EQ(reply.end, ReadEnd::closed);
        EXPECT_EQ(reply.bytes, "");
    }
    EXPECT_TRUE(echo.handled.requests().empty());
}

TEST(HTTPServer, IdleLimitCountsFromTheLastBytesReceived) {
    HTTPServer::Limits limits;
    limits.idle = 400ms;
    EchoServer echo(limits);
    ASSERT_TRUE(echo.ready());
    const std::string request = RawHttpClient::postRequest(echo.port(), "/paced", "0123456789");
    RawHttpClient client;
    ASSERT_TRUE(client.connect(echo.port()));
    // Ten pieces 80 ms apart: longer than the idle limit in all, never idle for that long.
    const std::size_t piece = request.size() / 10 + 1;
    // A request of 100 bytes gives pieces of 11: nine whole ones and one of a single byte. The
    // pauses between them add up to 9 * 80 = 720 ms, so a limit of 400 ms counted from the start
    // of the connection would cut the request off.
    for (std::size_t at = 0; at < request.size(); at += piece) {
        ASSERT_TRUE(client.send(std::string_view(request).substr(at, piece)));
        std::this_thread::sleep_for(80ms);
    }
    const RawReply reply = client.readUntilClosed();
    EXPECT_EQ(reply.bytes, replyWith("0123456789"));
}

TEST(HTTPServer, KeepsTheReplyWhenThePeerSentMoreThanTheRequest) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    // Closing with the peer's bytes unread makes the kernel reset the connection and drop whatever
    // of the reply it has not sent yet; a large reply is still partly queued when the write ends.
    const std::string body(8 << 20, 'r');
    const std::string request =
        RawHttpClient::postRequest(echo.port(), "/resolve", body) + std::string(32768, 'p');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const RawReply reply = RawHttpClient::exchange(echo.port(), request);
        EXPECT_EQ(reply.end, ReadEnd::closed);
        EXPECT_EQ(reply.bytes.size(), replyWith(body).size());
        EXPECT_TRUE(reply.bytes == replyWith(body));
    }
}

// The peer is woken once for its reply: when the first bytes of a reply that fits in one segment (on
// any link, loopback's own being far larger) can be read, the end of the connection can be read with
// them.
TEST(HTTPServer, TheEndOfTheConnectionArrivesWithTheReply) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    for (const std::size_t size : {0u, 2u, 1000u}) {
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(::testing::Message() << size << " bytes, round " << round);
            RawHttpClient client;
            ASSERT_TRUE(client.connect(echo.port()));
            ASSERT_TRUE(
                client.send(RawHttpClient::postRequest(echo.port(), "/resolve", std::string(size, 'b'))));
            pollfd ready{client.nativeHandle(), POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, static_cast<int>(kWait / 1ms)), 1);
            std::string bytes;
            char chunk[65536];
            ssize_t got = 0;
            // MSG_DONTWAIT makes recv report only what is there now. A result of 0 is the end of
            // the connection; -1 here means that the data ran out before the end had arrived,
            // which fails the check below.
            while ((got = ::recv(client.nativeHandle(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
                bytes.append(chunk, static_cast<std::size_t>(got));
            }
            EXPECT_EQ(got, 0) << "the reply came without the end";
            EXPECT_EQ(bytes, replyWith(std::string(size, 'b')));
        }
    }
}

TEST(HTTPServer, ClosesAfterTheDrainLimitWhenThePeerKeepsItsSideOpen) {
    HTTPServer::Limits limits;
    limits.drain = 50ms;
    EchoServer echo(limits);
    ASSERT_TRUE(echo.ready());
    // Taken before the client exists and with the server's listening sockets included, so that the
    // client's own socket accounts for the one extra afterwards.
    const std::size_t before = openDescriptors();
    RawHttpClient client;
    ASSERT_TRUE(client.connect(echo.port()));
    ASSERT_TRUE(client.send(RawHttpClient::postRequest(echo.port(), "/", "d")));
    // The reply ends with the server's end of output, while this side stays open.
    EXPECT_EQ(client.readUntilClosed().bytes, replyWith("d"));
    // Only the client's descriptor remains once the server has let go of its end.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Polls because the server closes its end on its own thread, some time after the drain limit.
    // The loop also ends at the deadline, and the check after it tells the two outcomes apart.
    while (openDescriptors() > before + 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(openDescriptors(), before + 1);
}

TEST(HTTPServer, SurvivesPeersThatReset) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    const std::string complete = RawHttpClient::postRequest(echo.port(), "/r", std::string(100000, 'b'));
    // The peers go away before sending anything, after 50 bytes, inside the body and with a whole
    // request under way. What was handled is left unchecked, as the last reset may come before or
    // after the server has read that request.
    for (const std::string& bytes :
         {std::string(), complete.substr(0, 50), complete.substr(0, 70000), complete}) {
        RawHttpClient client;
        ASSERT_TRUE(client.connect(echo.port()));
        client.send(bytes);
        client.reset();
    }
    const RawReply reply =
        RawHttpClient::exchange(echo.port(), RawHttpClient::postRequest(echo.port(), "/ok", "k"));
    EXPECT_EQ(reply.bytes, replyWith("k"));
    EXPECT_EQ(echo.states.reports().size(), 1u);
}

TEST(HTTPServer, AHandlerThatThrowsCostsOnlyItsConnection) {
    StateLog states;
    HTTPServer server(0, [](const HTTPRequest& request) -> std::string {
        if (request.path == "/throw") {
            throw std::runtime_error("handler failed");
        }
        return "fine";
    });
    server.onStateChange = [&](const std::optional<std::string>& error) { states.record(error); };
    server.start();
    ASSERT_TRUE(states.waitFor(1));
    // The handler runs before there is a reply to send, so a throw must leave the client with no
    // bytes at all, not with an error reply.
    const RawReply failed = RawHttpClient::exchange(server.port(), "GET /throw HTTP/1.1\r\n\r\n");
    EXPECT_EQ(failed.bytes, "");
    EXPECT_TRUE(failed.end == ReadEnd::closed || failed.end == ReadEnd::reset);
    EXPECT_EQ(RawHttpClient::exchange(server.port(), "GET /next HTTP/1.1\r\n\r\n").bytes, replyWith("fine"));
}

TEST(HTTPServer, ReportsReadyOnceOnTheServerThread) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    ASSERT_TRUE(RawHttpClient::exchange(echo.port(), "GET / HTTP/1.1\r\n\r\n").end == ReadEnd::closed);
    EXPECT_EQ(echo.states.reports().size(), 1u);
    EXPECT_NE(echo.states.threads().front(), std::this_thread::get_id());
}

TEST(HTTPServer, FailsToListenWhereAnotherListenerHoldsThePort) {
    PlainListener other;
    ASSERT_GE(other.fd, 0);
    EchoServer second(HTTPServer::Limits{}, other.port);
    // Reported at once, inside start(), on the caller's thread.
    ASSERT_EQ(second.states.reports().size(), 1u);
    ASSERT_TRUE(second.states.reports()[0].has_value());
    EXPECT_FALSE(second.states.reports()[0]->empty());
    EXPECT_EQ(second.states.threads()[0], std::this_thread::get_id());
    EXPECT_EQ(second.port(), other.port);

    // The same again with another HTTPServer holding the port: two of them must not share it, or
    // the kernel could hand a connection to either.
    EchoServer first;
    ASSERT_TRUE(first.ready());
    EchoServer copy(HTTPServer::Limits{}, first.port());
    ASSERT_EQ(copy.states.reports().size(), 1u);
    EXPECT_TRUE(copy.states.reports()[0].has_value());
    // The first copy goes on serving.
    EXPECT_EQ(RawHttpClient::exchange(first.port(), RawHttpClient::postRequest(first.port(), "/", "1")).bytes,
              replyWith("1"));
    EXPECT_EQ(first.handled.requests().size(), 1u);
    EXPECT_TRUE(copy.handled.requests().empty());
}

TEST(HTTPServer, ListensOnIPv6LoopbackWhereItCanButDoesNotNeedIt) {
    if (!hasIPv6Loopback()) {
        GTEST_SKIP() << "no ::1 on this machine";
    }
    {
        EchoServer echo;
        ASSERT_TRUE(echo.ready());
        const RawReply reply =
            RawHttpClient::exchange(echo.port(), RawHttpClient::postRequest(echo.port(), "/six", "6"),
                                    RawHttpClient::kDefaultTimeout, RawHttpClient::Family::v6);
        EXPECT_EQ(reply.bytes, replyWith("6"));
    }
    // ::1 already taken on the port: still ready, on 127.0.0.1.
    PlainListener v6(AF_INET6);
    ASSERT_GE(v6.fd, 0);
    EchoServer echo(HTTPServer::Limits{}, v6.port);
    // The port was chosen as free on ::1 only, so something else may hold the same number on
    // 127.0.0.1. That says nothing about the server, so the test is skipped and does not fail.
    if (!echo.states.waitFor(1) || echo.states.reports()[0].has_value()) {
        GTEST_SKIP() << "127.0.0.1 port " << v6.port << " was not free";
    }
    EXPECT_EQ(
        RawHttpClient::exchange(echo.port(), RawHttpClient::postRequest(echo.port(), "/four", "4")).bytes,
        replyWith("4"));
}

std::optional<in_addr> nonLoopbackIPv4Address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<in_addr> found;
    for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read through it.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            const in_addr address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
            if ((ntohl(address.s_addr) >> 24) != 127) {
                found = address;
            }
        }
    }
    ::freeifaddrs(list);
    return found;
}

TEST(HTTPServer, ClosesAConnectionFromAnAddressThatIsNotLoopback) {
    const auto local = nonLoopbackIPv4Address();
    if (!local) {
        GTEST_SKIP() << "no address but loopback on this machine";
    }
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    RawHttpClient client;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr = *local;
    // Binding the client first fixes its source address to the one found above, although it then
    // connects to the loopback listener. The port stays 0, so the kernel picks it.
    ASSERT_EQ(::bind(client.nativeHandle(), reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
    if (!client.connect(echo.port())) {
        GTEST_SKIP() << "this machine does not route that address to loopback";
    }
    client.send(RawHttpClient::postRequest(echo.port(), "/resolve", "{}"));
    const RawReply reply = client.readUntilClosed();
    EXPECT_TRUE(reply.end == ReadEnd::closed || reply.end == ReadEnd::reset);
    EXPECT_EQ(reply.bytes, "");
    EXPECT_TRUE(echo.handled.requests().empty());
}

TEST(HTTPServer, KeepsAcceptingAfterRunningOutOfDescriptors) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    // UBSan checks the dynamic type of an object it has not met before by writing it to a pipe, which
    // fails while no descriptor is free. One whole exchange first makes it meet every type involved;
    // then wait until the server has closed its end of it, so that the counts below are its own.
    const std::size_t idle = openDescriptors();
    ASSERT_EQ(
        RawHttpClient::exchange(echo.port(), RawHttpClient::postRequest(echo.port(), "/warm", "w")).bytes,
        replyWith("w"));
    const auto settled = std::chrono::steady_clock::now() + kWait;
    while (openDescriptors() != idle && std::chrono::steady_clock::now() < settled) {
        std::this_thread::yield();
    }
    ASSERT_EQ(openDescriptors(), idle);
    RawHttpClient early;
    RawHttpClient starved; // its descriptor exists before the limit is lowered
    // Wait until the server holds its end of `early`, so that only `starved` meets the shortage.
    const std::size_t before = openDescriptors();
    // The sockets of both clients exist already and are in the count, so one more can only be the
    // server's end of this connection.
    ASSERT_TRUE(early.connect(echo.port()));
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (openDescriptors() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_GT(openDescriptors(), before);

    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // The call to dup gives the lowest free number, which shows that each number below it is
    // taken. With 0 to 11 open it returns 12, and a limit of 12 then leaves no number to hand out,
    // while descriptors already open go on working.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit starving = original;
    starving.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starving), 0);

    // The server cannot take this connection while no descriptor is free...
    const bool connected = starved.connect(echo.port());
    // The kernel completes the connection and queues the bytes without the server's help, so both
    // calls can succeed while the server has no descriptor for its end. The results are kept and
    // asserted later, because a failed assertion leaves the function and the lowered limit would
    // stay in force.
    const bool sent = connected && starved.send(RawHttpClient::postRequest(echo.port(), "/starved", "s"));
    // ...and the exchange on the connection it already holds gives it time to try.
    const bool earlySent = early.send(RawHttpClient::postRequest(echo.port(), "/early", "e"));
    const RawReply earlyReply = early.readUntilClosed();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);

    ASSERT_TRUE(connected && sent && earlySent);
    EXPECT_EQ(earlyReply.bytes, replyWith("e"));
    // With the limit restored, the server has to pick up the waiting connection by itself, as no
    // new client comes to wake it.
    EXPECT_EQ(starved.readUntilClosed().bytes, replyWith("s"));
    EXPECT_EQ(echo.states.reports().size(), 1u);
}

TEST(HTTPServer, HandlesManyConcurrentClients) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    constexpr int kClients = 64;
    constexpr int kRounds = 5;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                // Client i appends i * 1000 dots, from none up to 63000, so bodies of different
                // sizes are under way together. The text in front shows whose reply came back.
                const std::string body = "client " + std::to_string(i) + " round " + std::to_string(round) +
                                         std::string(static_cast<std::size_t>(i * 1000), '.');
                const RawReply reply =
                    RawHttpClient::exchange(echo.port(), RawHttpClient::postRequest(echo.port(), "/c", body));
                if (reply.end != ReadEnd::closed || reply.bytes != replyWith(body)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(echo.handled.requests().size(), static_cast<std::size_t>(kClients * kRounds));
}

// The idle call hands on what follow-ups gathered: it comes on the server thread after requests
// have been handled, never without one since the last, and a server kept busy still makes one at
// least every 64 requests.
TEST(HTTPServer, MakesItsIdleCallAfterHandledRequests) {
    std::mutex mutex;
    std::condition_variable changed;
    int followed = 0;
    std::vector<int> seenAtIdle; // how many follow-ups had run at each idle call
    std::vector<std::string> idleThreads;
    HTTPServer server(
        0, [](const HTTPRequest& request) { return std::string(request.body); }, HTTPServer::Limits{},
        [&] {
            const std::lock_guard lock(mutex);
            ++followed;
        },
        [&] {
            // The value stored here is the number of requests finished by the time of this idle
            // call. The checks at the end work on the differences between neighbouring entries.
            const std::lock_guard lock(mutex);
            seenAtIdle.push_back(followed);
            idleThreads.push_back(currentThreadName());
            changed.notify_all();
        });
    StateLog states;
    server.onStateChange = [&](const std::optional<std::string>& error) { states.record(error); };
    server.start();
    ASSERT_TRUE(states.waitFor(1));
    // True once the latest idle call has seen exactly this many follow-ups. Only the last entry is
    // compared, as several idle calls may come before the count is reached.
    const auto idleAfter = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait,
                                [&] { return !seenAtIdle.empty() && seenAtIdle.back() == count; });
    };

    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(
            RawHttpClient::exchange(server.port(), RawHttpClient::postRequest(server.port(), "/", "x")).bytes,
            replyWith("x"));
        EXPECT_TRUE(idleAfter(n)) << "request " << n;
    }

    constexpr int kClients = 16;
    constexpr int kEach = 20;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            for (int k = 0; k < kEach; ++k) {
                RawHttpClient::exchange(server.port(), RawHttpClient::postRequest(server.port(), "/", "y"));
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    // That makes 3 + 16 * 20 = 323 follow-ups. With at most 64 between two idle calls, the 320
    // from the concurrent clients need at least five such calls.
    EXPECT_TRUE(idleAfter(3 + kClients * kEach));

    const std::lock_guard lock(mutex);
    int previous = 0;
    for (std::size_t i = 0; i < seenAtIdle.size(); ++i) {
        // The previous count starts at 0, so the first idle call too must come after at least one
        // request.
        EXPECT_GT(seenAtIdle[i], previous) << "an idle call with nothing handled since the last, call " << i;
        EXPECT_LE(seenAtIdle[i] - previous, 64) << "call " << i;
        previous = seenAtIdle[i];
        EXPECT_EQ(idleThreads[i], "quorvelin.serve");
    }
}

TEST(HTTPServer, StopsCleanlyWithConnectionsOpen) {
    auto echo = std::make_unique<EchoServer>();
    ASSERT_TRUE(echo->ready());
    RawHttpClient idle;
    ASSERT_TRUE(idle.connect(echo->port()));
    RawHttpClient halfway;
    ASSERT_TRUE(halfway.connect(echo->port()));
    ASSERT_TRUE(halfway.send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc"));
    // Destruction has to return although one peer has sent nothing and the other still owes 97 of
    // its 100 body bytes.
    echo.reset();
    EXPECT_EQ(idle.readUntilClosed().bytes, "");
    EXPECT_EQ(halfway.readUntilClosed().bytes, "");
}

TEST(HTTPServerPortProbe, TellsAListenerFromAFreePort) {
    EchoServer echo;
    ASSERT_TRUE(echo.ready());
    EXPECT_TRUE(HTTPServer::isPortInUse(echo.port(), 5s));

    // A listener that never accepts counts as in use as well, because the kernel completes the
    // connection into its queue.
    PlainListener plain;
    ASSERT_GE(plain.fd, 0);
    EXPECT_TRUE(HTTPServer::isPortInUse(plain.port, 5s));
    const std::uint16_t freed = plain.port;
    plain.close();
    // A refusal answers at once; a probe that waited out this time-out would stall the suite.
    EXPECT_FALSE(HTTPServer::isPortInUse(freed, 60s));
    EXPECT_FALSE(HTTPServer::isPortInUse(0, 60s));
}

TEST(HTTPServerPortProbe, AnswersFalseWhenNothingReactsInTime) {
    // A listener whose accept queue is full drops new connection attempts without a word.
    PlainListener full(AF_INET, 0);
    ASSERT_GE(full.fd, 0);
    RawHttpClient queued;
    // Linux lets one connection wait with a backlog of 0, so this one fills the queue.
    ASSERT_TRUE(queued.connect(full.port));
    RawHttpClient dropped;
    // Checks the setup: if this attempt got through, the probe below would find room as well.
    EXPECT_FALSE(dropped.connect(full.port, 100ms));

    EXPECT_FALSE(HTTPServer::isPortInUse(full.port, 200ms));
    // NaN compares false with each number, so a check such as "at most zero" does not catch it,
    // and converting it to a whole number of milliseconds is undefined. Such a time-out has to
    // give a plain false, like zero and a negative one.
    for (const double odd : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(HTTPServer::isPortInUse(full.port, std::chrono::duration<double>(odd)));
    }
}

} // namespace
} // namespace quorvelin
