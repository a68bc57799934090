/*
 * Pins down which byte sequences count as one HTTP request and what comes out of them, by calling
 * the static functions of HTTPFraming directly, without a socket. A table of samples feeds parse
 * with each prefix of its bytes, so one run checks both the result and the byte at which it
 * appears. A second table and the size test look at readHead, whose status separates input that
 * may still grow into a request from input that cannot. The last test fixes the text of the reply
 * head.
 */
#include "Server/HTTPFraming.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorvelin {
// The name GoogleTest looks for. NOLINTNEXTLINE(readability-identifier-naming)
void PrintTo(const HTTPHeader& header, std::ostream* out) {
    *out << header.name << ": " << header.value;
}

namespace {

using namespace std::string_literals;
using Status = HTTPFraming::Status;

// The path is the second word of the request line, byte for byte: a query, a fragment and an
// escape such as %20 stay in it undecoded.
struct Expected {
    std::string path;
    std::string body;
    // Checked only where a sample lists them.
    std::optional<std::vector<HTTPHeader>> headers;
};

struct Sample {
    const char* name;
    std::string bytes;
    // The request the bytes frame as; absent when they never frame.
    std::optional<Expected> expected;
    // Bytes after the request that must not change it (a pipelined request, say).
    std::string trailing = {};
};

// Empty braces give an empty optional, so the header comparison is skipped for these rows. An
// optional holding an empty vector would instead demand that there are no headers.
Expected request(std::string path, std::string body) {
    return Expected{std::move(path), std::move(body), {}};
}
// The list has to be complete and in order, because whole vectors are compared. The row with "no
// colon here" expects two headers, so a line without a colon must be dropped.
Expected request(std::string path, std::string body, std::vector<HTTPHeader> headers) {
    return Expected{std::move(path), std::move(body), std::move(headers)};
}

// A length that is negative, not a number or too big for 64 bits counts as zero, so the request
// ends with its blank line, and the trailing bytes are there to be left alone. A length that fits
// 64 bits but exceeds the bound does the opposite: the request never frames.
std::vector<Sample> samples() {
    return {
        {"get without a length", "GET /resolve HTTP/1.1\r\nHost: 127.0.0.1:8377\r\n\r\n",
         request("/resolve", "", {{"Host", "127.0.0.1:8377"}})},
        {"post with a body",
         "POST /report HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
         "13\r\n\r\n{\"traceId\":1}",
         request("/report", "{\"traceId\":1}",
                 {{"Content-Type", "application/json"}, {"Content-Length", "13"}})},
        {"length in capitals", "POST / HTTP/1.1\r\nCONTENT-LENGTH: 3\r\n\r\nabc", request("/", "abc")},
        {"length in lower case", "POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc", request("/", "abc")},
        {"length in mixed case", "POST / HTTP/1.1\r\ncOnTeNt-LeNgTh:3\r\n\r\nabc", request("/", "abc")},
        {"spaces and tabs around the value", "POST / HTTP/1.1\r\nContent-Length: \t 3 \t\r\n\r\nabc",
         request("/", "abc")},
        {"no-break spaces around the value", "POST / HTTP/1.1\r\nContent-Length:\u00A03\u3000\r\n\r\nabc",
         request("/", "abc")},
        {"a plus sign", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", request("/", "abc")},
        {"a negative length counts as none", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
         request("/", ""), "abcde"},
        {"the most negative length", "POST / HTTP/1.1\r\nContent-Length: -9223372036854775808\r\n\r\n",
         request("/", ""), "x"},
        {"minus zero", "POST / HTTP/1.1\r\nContent-Length: -0\r\n\r\n", request("/", "")},
        {"a space before the colon is not the length", "POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\n",
         request("/", ""), "abc"},
        {"a blank before the name is not the length", "POST / HTTP/1.1\r\n Content-Length: 3\r\n\r\n",
         request("/", ""), "abc"},
        {"the last length wins", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 3\r\n\r\nabc",
         request("/", "abc")},
        {"the last length wins even when it is not a number",
         "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: abc\r\n\r\n", request("/", ""), "abc"},
        {"a folded value is not read", "POST / HTTP/1.1\r\nContent-Length:\r\n 3\r\n\r\n", request("/", ""),
         "abc"},
        {"digits followed by junk", "POST / HTTP/1.1\r\nContent-Length: 3x\r\n\r\n", request("/", ""), "abc"},
        {"a hexadecimal length", "POST / HTTP/1.1\r\nContent-Length: 0x3\r\n\r\n", request("/", ""), "abc"},
        {"two numbers", "POST / HTTP/1.1\r\nContent-Length: 1 2\r\n\r\n", request("/", ""), "abc"},
        {"non-ASCII digits", "POST / HTTP/1.1\r\nContent-Length: \u0663\r\n\r\n", request("/", ""), "abc"},
        {"a length beyond 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
         request("/", ""), "abc"},
        {"a bare LF inside a line keeps it whole", "POST / HTTP/1.1\r\nX-A: 1\nContent-Length: 3\r\n\r\n",
         request("/", "", {{"X-A", "1\nContent-Length: 3"}}), "abc"},
        {"query and fragment stay in the path", "GET /resolve?x=1&y=%20#top HTTP/1.1\r\n\r\n",
         request("/resolve?x=1&y=%20#top", "")},
        {"runs of spaces between words", "GET    /resolve   HTTP/1.1  \r\n\r\n", request("/resolve", "")},
        {"only spaces separate words", "GET\t/resolve HTTP/1.1\r\n\r\n", request("HTTP/1.1", "")},
        {"two words are enough", "GET /x\r\n\r\n", request("/x", "")},
        {"a body with CR LF CR LF and NUL inside",
         "POST /b HTTP/1.1\r\nContent-Length: 8\r\n\r\n\r\n\r\n\0\xff\r\n"s,
         request("/b", "\r\n\r\n\0\xff\r\n"s)},
        {"bytes beyond the body are ignored", "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy",
         request("/a", "xy"), "GET /b HTTP/1.1\r\n\r\n"},
        {"headers with odd spacing and no colon",
         "GET / HTTP/1.1\r\nOrigin:http://page.example\r\nHost:   [::1]:8377 \t\r\nno colon here\r\n\r\n",
         request("/", "", {{"Origin", "http://page.example"}, {"Host", "[::1]:8377"}})},
        {"non-ASCII text in the head", "GET /caf\u00e9 HTTP/1.1\r\nX-Name: \u00e9t\u00e9\r\n\r\n",
         request("/caf\u00e9", "", {{"X-Name", "\u00e9t\u00e9"}})},

        {"a request line of one word", "GET\r\n\r\n", std::nullopt, "more"},
        {"an empty head", "\r\n\r\n", std::nullopt},
        {"a blank line before the request line", "\r\nGET / HTTP/1.1\r\n\r\n", std::nullopt},
        {"lines ended by LF only", "GET / HTTP/1.1\nHost: x\n\n", std::nullopt},
        {"a head that is not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", std::nullopt},
        {"a truncated UTF-8 sequence in the head", "GET /\xc3 HTTP/1.1\r\n\r\n", std::nullopt},
        {"a length over the bound", "POST / HTTP/1.1\r\nContent-Length: 268435457\r\n\r\nabc", std::nullopt},
        {"the largest length", "POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n",
         std::nullopt},
        {"nothing at all", "", std::nullopt},
        {"garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s, std::nullopt},
    };
}

TEST(HTTPFraming, EachSampleFramesWholeAndOnlyOnceItsLastByteHasArrived) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const std::string all = sample.bytes + sample.trailing;
        // With trailing bytes the request completes before the end; without them, at the last byte.
        const std::size_t completeAt = sample.expected ? sample.bytes.size() : all.size() + 1;
        // The bound is inclusive so that the whole input is tried too. A request of 40 bytes with
        // 5 trailing ones must give nothing at cuts 0 to 39 and the same request at cuts 40 to 45.
        // For a row that never frames, completeAt lies one past the last cut, so each cut takes
        // the first branch.
        for (std::size_t cut = 0; cut <= all.size(); ++cut) {
            // The remaining bytes lie right behind the view in memory, so a read past its size
            // would show up as a request that completes too early.
            const auto parsed = HTTPFraming::parse(std::string_view(all).substr(0, cut));
            if (cut < completeAt) {
                ASSERT_FALSE(parsed.has_value()) << "complete after only " << cut << " bytes";
            } else {
                ASSERT_TRUE(parsed.has_value()) << "incomplete after " << cut << " bytes";
                ASSERT_EQ(parsed->path, sample.expected->path) << "after " << cut << " bytes";
                ASSERT_EQ(parsed->body, sample.expected->body) << "after " << cut << " bytes";
                if (sample.expected->headers) {
                    ASSERT_EQ(parsed->headers, *sample.expected->headers) << "after " << cut << " bytes";
                }
            }
        }
    }
}

TEST(HTTPFraming, HeadStatusTellsWhetherMoreBytesCanHelp) {
    // The expected contentLength is 0 for each status other than complete, even where the head
    // names a length. Only the last length counts towards the bound: 999999999999 followed by 7 is
    // complete with 7, and the reverse order is oversized.
    const struct {
        const char* name;
        std::string bytes;
        Status status;
        std::size_t contentLength;
    } cases[] = {
        {"no blank line yet", "GET / HTTP/1.1\r\nHost: x\r\n", Status::incomplete, 0},
        {"lines ended by LF only", "GET / HTTP/1.1\n\n", Status::incomplete, 0},
        {"a request line of one word", "GET\r\n\r\n", Status::malformed, 0},
        {"not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", Status::malformed, 0},
        {"exactly the largest length", "POST / HTTP/1.1\r\nContent-Length: 268435456\r\n\r\n",
         Status::complete, 268435456},
        {"one byte more", "POST / HTTP/1.1\r\nContent-Length: 268435457\r\n\r\n", Status::oversized, 0},
        {"a huge length first, a small one last",
         "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n"
         "Content-Length: 7\r\n\r\n",
         Status::complete, 7},
        {"a small length first, a huge one last",
         "POST / HTTP/1.1\r\nContent-Length: 7\r\n"
         "Content-Length: 999999999999\r\n\r\n",
         Status::oversized, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HTTPFraming::Head head = HTTPFraming::readHead(c.bytes);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.contentLength, c.contentLength);
        // The bytes of the complete rows stop at the blank line, so the body would begin exactly
        // at their end.
        if (c.status == Status::complete) {
            EXPECT_EQ(head.bodyOffset, c.bytes.size());
        }
    }
}

TEST(HTTPFraming, HeadMustEndWithinSixtyFourKibibytes) {
    const std::string requestLine = "GET / HTTP/1.1\r\nX-Pad: ";
    // The text in front takes 23 bytes and the closing CR LF CR LF takes 4, so a total of 100 gets
    // 73 bytes of padding. A total below 27 would wrap around in the unsigned subtraction.
    const auto headOfSize = [&](std::size_t total) {
        // A head whose blank line ends exactly at byte `total`.
        return requestLine + std::string(total - requestLine.size() - 4, 'a') + "\r\n\r\n";
    };
    // The bound includes the blank line but not what follows it, so a head of exactly this size
    // still parses with more bytes behind it.
    const std::string largest = headOfSize(HTTPFraming::kMaxHeadBytes);
    EXPECT_EQ(HTTPFraming::readHead(largest).status, Status::complete);
    ASSERT_TRUE(HTTPFraming::parse(largest + "trailing").has_value());

    const std::string tooLarge = headOfSize(HTTPFraming::kMaxHeadBytes + 1);
    EXPECT_EQ(HTTPFraming::readHead(tooLarge).status, Status::oversized);
    EXPECT_FALSE(HTTPFraming::parse(tooLarge).has_value());

    // There is no blank line here, so only the number of bytes can decide. One byte below the
    // bound readHead still asks for more; at the bound it gives up, so a head that never ends is
    // not collected without limit.
    const std::string unended = requestLine + std::string(HTTPFraming::kMaxHeadBytes, 'a');
    EXPECT_EQ(
        HTTPFraming::readHead(std::string_view(unended).substr(0, HTTPFraming::kMaxHeadBytes - 1)).status,
        Status::incomplete);
    EXPECT_EQ(HTTPFraming::readHead(std::string_view(unended).substr(0, HTTPFraming::kMaxHeadBytes)).status,
              Status::oversized);
    // A blank line that starts inside the bound but ends beyond it is still too late.
    const std::string straddling = std::string(largest, 0, largest.size() - 4) + "a\r\n\r\n";
    EXPECT_EQ(HTTPFraming::readHead(straddling).status, Status::oversized);
}

// The head is compared as a whole, so a change in the order, case or spacing of its lines fails.
// An empty body still gets its Content-Length line.
TEST(HTTPFraming, ReplyHeadIsFixedButForTheLength) {
    EXPECT_EQ(HTTPFraming::replyHead(20),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20\r\nConnection: "
              "close\r\n\r\n");
    EXPECT_EQ(HTTPFraming::replyHead(0),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: "
              "close\r\n\r\n");
    EXPECT_EQ(HTTPFraming::replyHead(10485760),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10485760\r\nConnection: "
              "close\r\n\r\n");
}

} // namespace
} // namespace quorvelin
