/*
 * Throws generated requests, many of them broken, at the framing code and at a running server. The
 * generator builds a request line, headers, a blank line and body bytes, then may cut or damage
 * the result. The first test checks that parse and readHead agree and that later bytes leave a
 * framed request unchanged. The second works out the reply from parse and expects the live server,
 * reached by several threads at once, to send just that or nothing.
 */
#include "Server/HTTPFraming.h"
#include "Server/HTTPServer.h"
#include "support/RawHttpClient.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

using testing::RawHttpClient;
using testing::RawReply;
using testing::ReadEnd;

// Heads built from pieces that framing tends to get wrong, then cut, spliced and sprinkled with
// random bytes. Deterministic for a seed.
class RequestGenerator {
public:
    explicit RequestGenerator(std::uint32_t seed)
        : m_random(seed) {}

    std::string next() {
        std::string bytes;
        const int requestLines = pick(10) == 0 ? 0 : 1;
        for (int i = 0; i < requestLines; ++i) {
            bytes +=
                oneOf({"GET / HTTP/1.1", "POST /resolve HTTP/1.1", "POST   /report?x=1  HTTP/1.0", "GET",
                       "GET\t/tab HTTP/1.1", " ", "", "POST /caf\xc3\xa9 HTTP/1.1", "POST /\xff HTTP/1.1"});
            bytes += lineEnd();
        }
        const int headers = pick(6);
        for (int i = 0; i < headers; ++i) {
            bytes += header();
            bytes += lineEnd();
        }
        // One time in eight the end of the head is drawn from lineEnd, which may leave the head
        // open, so that the body bytes run on in it.
        bytes += pick(8) == 0 ? lineEnd() : "\r\n";
        // A quarter of the requests get up to 69999 bytes here, enough to run past the 64 KiB
        // bound on a head that was not ended. The others get at most 63, so a larger length in the
        // head leaves them incomplete.
        bytes += randomBytes(pick(4) == 0 ? pick(70000) : pick(64));
        // The + 1 makes the full size a possible result, so a cut may change nothing or take
        // everything away. That is why the flip below has to check for empty.
        if (pick(3) == 0) {
            bytes.resize(pick(static_cast<int>(bytes.size()) + 1));
        }
        if (pick(5) == 0 && !bytes.empty()) {
            // Flip one byte anywhere.
            bytes[pick(static_cast<int>(bytes.size()))] = static_cast<char>(pick(256));
        }
        return bytes;
    }

    // Uniform from 0 to bound - 1. A bound of 0 or less gives 0 without a draw, since the
    // distribution needs its lower limit not to exceed its upper one.
    int pick(int bound) {
        return bound <= 0 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(m_random);
    }

private:
    std::string oneOf(std::initializer_list<const char*> choices) {
        return *(choices.begin() + pick(static_cast<int>(choices.size())));
    }

    // CR LF fills three of the six entries and so comes up half the time; with less weight, few
    // heads would be well formed. The doubled one ends the head early and turns the headers after
    // it into body.
    std::string lineEnd() { return oneOf({"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\n\r\n"}); }

    std::string header() {
        switch (pick(4)) {
        case 0:
            return oneOf({"Host: 127.0.0.1:8377", "Origin: http://page.example", "X: y", "no colon", ":",
                          " folded continuation", "Transfer-Encoding: chunked"});
        case 1:
            return randomBytes(pick(40));
        // Cases 2 and 3 both land here, so about half of the headers name a length. The spelling
        // with a space before the colon is one that framing does not take as a length.
        default:
            return oneOf({"Content-Length:", "content-length: ", "CONTENT-LENGTH:\t",
                          "Content-Length :", "Content-Length:\xc2\xa0"}) +
                   length();
        }
    }

    std::string length() {
        switch (pick(7)) {
        case 0:
            return std::to_string(pick(100));
        case 1:
            return "-" + std::to_string(pick(100000));
        case 2:
            return oneOf({"268435456", "268435457", "9223372036854775807", "9223372036854775808",
                          "-9223372036854775808", "99999999999999999999999"});
        case 3:
            return oneOf({"", "+", "-", "abc", "1e3", "0x10", " 5 5", "5\t", "\xd9\xa3"});
        case 4:
            return "+" + std::to_string(pick(50));
        default:
            return std::to_string(pick(2000));
        }
    }

    std::string randomBytes(int count) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(pick(256));
        }
        return bytes;
    }

    std::mt19937 m_random;
};

TEST(HTTPFuzz, ParseNeverFailsAndMoreBytesNeverChangeAFramedRequest) {
    RequestGenerator generator(20240501);
    for (int round = 0; round < 2500; ++round) {
        const std::string bytes = generator.next();
        SCOPED_TRACE(round);
        const auto parsed = HTTPFraming::parse(bytes);
        // Both functions run before the result is looked at, so the rounds that give no request
        // still check that neither throws.
        const HTTPFraming::Head head = HTTPFraming::readHead(bytes);
        if (!parsed) {
            continue;
        }
        ASSERT_EQ(head.status, HTTPFraming::Status::complete);
        ASSERT_EQ(parsed->body.size(), head.contentLength);
        // The same sum marks the end of the request further down, where one byte less must not
        // parse. With an empty body, that byte is the LF that ends the blank line.
        ASSERT_LE(head.bodyOffset + head.contentLength, bytes.size());
        ASSERT_FALSE(parsed->path.empty());
        // Once framed, a request stays what it is however many bytes follow it.
        const auto extended = HTTPFraming::parse(bytes + "GET /next HTTP/1.1\r\nContent-Length: 3\r\n\r\n");
        ASSERT_TRUE(extended.has_value());
        ASSERT_EQ(*extended, *parsed);
        // And it was not complete one byte earlier.
        ASSERT_FALSE(
            HTTPFraming::parse(std::string_view(bytes).substr(0, head.bodyOffset + head.contentLength - 1))
                .has_value());
    }
}

// Sends each generated request and ends the output: the server must answer exactly what the
// framing gives, or close without a word, and never leave the peer waiting.
TEST(HTTPFuzz, LiveServerAnswersWhatTheFramingGivesOrClosesSilently) {
    std::mutex mutex;
    std::condition_variable readyChanged;
    bool ready = false;
    HTTPServer server(
        0, [](const HTTPRequest& request) { return request.path + "|" + std::string(request.body); });
    server.onStateChange = [&](const std::optional<std::string>& error) {
        std::lock_guard lock(mutex);
        ready = !error;
        readyChanged.notify_all();
    };
    server.start();
    {
        // The flag is checked under the lock before the first sleep, so a report that came earlier
        // is not missed. After an error it stays false and the wait runs out.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(readyChanged.wait_for(lock, std::chrono::seconds(10), [&] { return ready; }));
    }

    constexpr int kThreads = 8;
    constexpr int kRoundsEach = 60;
    std::atomic<int> answered{0};
    // One slot for each thread, sized up front, so the threads write without a lock. The main
    // thread reads the slots only after the joins.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            RequestGenerator generator(static_cast<std::uint32_t>(7000 + t));
            for (int round = 0; round < kRoundsEach && failures[t].empty(); ++round) {
                const std::string bytes = generator.next();
                const auto parsed = HTTPFraming::parse(bytes);
                // The handler answers path, bar and body, so a path of 8 bytes with a body of 3
                // gives a Content-Length of 8 + 1 + 3 = 12. With nothing framed, the expected
                // reply is empty.
                const std::string expected =
                    parsed ? HTTPFraming::replyHead(parsed->path.size() + 1 + parsed->body.size()) +
                                 parsed->path + "|" + std::string(parsed->body)
                           : std::string();
                RawHttpClient client;
                if (!client.connect(server.port())) {
                    failures[t] = "connect failed in round " + std::to_string(round);
                    break;
                }
                // The result is not checked, as the server may close on a head it refuses while
                // bytes are still being sent.
                client.send(bytes);
                client.shutdownSend();
                const RawReply reply = client.readUntilClosed();
                if (reply.end == ReadEnd::timedOut || reply.bytes != expected) {
                    failures[t] = "round " + std::to_string(round) + " of thread " + std::to_string(t) +
                                  ": got " + std::to_string(reply.bytes.size()) + " bytes, expected " +
                                  std::to_string(expected.size());
                }
                if (parsed) {
                    ++answered;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    // The generator must reach both outcomes for the test to mean anything.
    EXPECT_GT(answered.load(), kThreads * kRoundsEach / 10);
    // Of the 8 * 60 = 480 requests, more than 48 must have been framed and at least one must not.
    EXPECT_LT(answered.load(), kThreads * kRoundsEach);
}

} // namespace
} // namespace quorvelin
