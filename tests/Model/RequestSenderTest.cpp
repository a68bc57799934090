/*
 * Sends real requests to servers on the loopback address and checks both what arrives there and
 * what comes back as a ComposedResponse. The transfer runs off the test thread, and its completion
 * is posted to a ManualDispatcher, where it waits until the test runs the queue; sendAndWait does
 * all of this for one request, startSend and waitFor do it for several at once. Apart from one
 * lifetime test, the tests share one sender and one queue for the whole process, so a completion
 * left behind by one test runs when a later test drains the queue.
 */
#include "Model/RequestSender.h"

#include "Model/BodyDecoder.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualDispatcher.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using quorvelin::testing::LoopbackHttpServer;
using quorvelin::testing::ManualDispatcher;
using quorvelin::testing::ReceivedRequest;
using Reply = LoopbackHttpServer::Reply;
using Headers = std::map<std::string, std::string>;

// Outlives every test, so that a worker still running when a test gives up never posts into a
// dispatcher that is gone; results are carried in shared boxes for the same reason.
ManualDispatcher& uiQueue() {
    static auto* queue = new ManualDispatcher;
    return *queue;
}

// Never deleted, like the queue it posts to, so no destructor has to cancel or join transfers at
// process exit. A test about destroying a sender must therefore make its own.
RequestSender& sender() {
    static auto* shared = new RequestSender(uiQueue());
    return *shared;
}

// Five seconds is well below the 30 s the helpers wait, so a stalled transfer should come back as
// an error response before the test itself gives up.
RequestSender::Options shortLimits() {
    RequestSender::Options options;
    options.connectTimeout = 5s;
    options.idleTimeout = 5s;
    return options;
}

ComposedRequest makeRequest(std::string method, std::string url, Headers headers = {},
                            std::string body = {}) {
    ComposedRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

using Box = std::shared_ptr<std::optional<ComposedResponse>>;

// Returns without waiting for the answer. The box stays empty until the completion has run, which
// is how waitFor tells finished sends from open ones. The completion holds its own reference to
// the box, so a late answer still has somewhere to go after the caller has left.
Box startSend(ComposedRequest request, RequestSender::Options options = shortLimits()) {
    auto box = std::make_shared<std::optional<ComposedResponse>>();
    const auto testThread = std::this_thread::get_id();
    sender().send(
        std::move(request),
        [box, testThread](ComposedResponse response) {
            // The thread that calls send() is also the one that runs the queue, so a completion
            // called straight from a worker would fail here.
            EXPECT_EQ(std::this_thread::get_id(), testThread);
            *box = std::move(response);
        },
        options);
    return box;
}

// Runs the UI queue until every box holds its response, for at most 30 s.
void waitFor(const std::vector<Box>& boxes) {
    // Uses the steady clock, so that a change of the system time neither shortens nor stretches
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto done = [&boxes] {
        return std::all_of(boxes.begin(), boxes.end(), [](const Box& box) { return box->has_value(); });
    };
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // Sleeps only when there was nothing to run; after running something, the boxes are looked
        // at again at once.
        if (uiQueue().runAll() == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // ASSERT_TRUE leaves only this function, not the test that called it. Callers must still allow
    // for an empty box afterwards.
    ASSERT_TRUE(done()) << "no response within 30 s";
}

// Waits in two steps to show where the completion runs: first it only watches pending(), then it
// lets waitFor run the queue. Box is read without a lock because only a completion run by this
// same thread writes to it.
ComposedResponse sendAndWait(ComposedRequest request, RequestSender::Options options = shortLimits()) {
    const Box box = startSend(std::move(request), options);
    // The completion never runs inside send() nor on the worker: only when the UI queue runs.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (uiQueue().pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_FALSE(box->has_value());
        std::this_thread::sleep_for(1ms);
    }
    // The answer is normally queued by now, but queueing alone must not have run the completion.
    EXPECT_FALSE(box->has_value());
    waitFor({box});
    // After a time-out the box is empty, so a blank response is returned instead of reading an
    // absent value; waitFor has already recorded the failure.
    return box->value_or(ComposedResponse{});
}

// A failure must leave nothing of a partial answer behind. When a server sends a 200 status line
// and then breaks off within the body, for instance, the status is still 0 and the body empty. The
// elapsed time is left to the callers, because it is 0 for a rejected URL but real for a time-out.
void expectFailure(const ComposedResponse& response, const std::string& error) {
    EXPECT_EQ(response.error, error);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.bytes, 0);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.bodyNote, std::nullopt);
    EXPECT_FALSE(response.bodyIsBinary);
}

// Returns a temporary directly, which C++17 constructs in the caller's variable, so the running
// server is neither copied nor moved.
LoopbackHttpServer okServer() {
    return LoopbackHttpServer([](const ReceivedRequest&) { return Reply::http(200, {}, "ok"); });
}

// ---------------------------------------------------------------------------------------------

TEST(RequestSenderUrl, TrimsWhiteSpaceAndLineBreaksAroundTheUrl) {
    auto server = okServer();
    // The white space to trim goes beyond ASCII: a no-break space stands in front and an
    // ideographic space at the end.
    const auto response =
        sendAndWait(makeRequest("GET", " \u00A0\n\t" + server.url("/trimmed?x=1") + " \r\n\u3000"));
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.status, 200);
    ASSERT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(server.requests()[0].target, "/trimmed?x=1");
}

TEST(RequestSenderUrl, TextThatIsNotAnAbsoluteUrlFailsWithoutSending) {
    auto server = okServer();
    // The rows use the port of a live server, so a bad URL that was sent after all would show up
    // in its request count.
    const std::string port = std::to_string(server.port());
    const std::vector<std::string> urls = {
        "",
        " \n ",
        "/api/users",
        "api/users",
        "127.0.0.1:" + port + "/x", // a scheme must start with a letter
        "1http://127.0.0.1:" + port + "/",
        "ht tp://127.0.0.1:" + port + "/",
        "http://127.0.0.1:" + port + "x/",    // a port is digits only
        "http://[::1]x:" + port + "/",        // nothing but a port after an IP literal
        "http://exa mple.test:" + port + "/", // a host no encoding makes valid
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const auto response = sendAndWait(makeRequest("GET", url));
        expectFailure(response, "That isn't a valid URL.");
        // Nothing is sent for these texts, so the time is expected to be exactly 0 and not merely
        // small.
        EXPECT_EQ(response.ms, 0);
    }
    EXPECT_EQ(server.requestCount(), 0U);
}

TEST(RequestSenderUrl, SchemesOtherThanHttpAndUrlsWithoutHostAreUnsupported) {
    auto server = okServer();
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    // Unlike the texts of the test before, these do read as absolute URLs, so they get a different
    // error. A missing host counts the same way as a foreign scheme.
    const std::vector<std::string> urls = {
        "ftp://" + hostPort + "/file",
        "gopher://" + hostPort + "/_SET%20key%20value",
        "file:///etc/passwd",
        "dict://" + hostPort + "/",
        "localhost:" + std::to_string(server.port()) + "/api", // read as the scheme "localhost"
        "http:/" + hostPort + "/",                             // no authority, so no host
        "http://",
        "https:///path",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        expectFailure(sendAndWait(makeRequest("GET", url)), "unsupported URL");
    }
    EXPECT_EQ(server.requestCount(), 0U);

    // The scheme's letter case does not matter.
    EXPECT_EQ(sendAndWait(makeRequest("GET", "HTTP://" + hostPort + "/upper")).status, 200);
}

TEST(RequestSenderUrl, CharactersAUrlMayNotHoldArePercentEncodedPerComponent) {
    auto server = okServer();
    struct Case {
        std::string path;
        std::string target;
    };
    // Each component is judged by itself. In the second row the query is encoded for its ü, space
    // and braces, while & and = stay, since a query may hold them. In /bad%zz the percent sign
    // does not start a valid escape, so it becomes %25.
    const std::vector<Case> cases = {
        {"/a b/\xC3\xA9t\xC3\xA9", "/a%20b/%C3%A9t%C3%A9"},
        {"/q?name=J\xC3\xBCrgen Smith&x={1}", "/q?name=J%C3%BCrgen%20Smith&x=%7B1%7D"},
        {"/path%20kept?q=%C3%A9", "/path%20kept?q=%C3%A9"}, // already valid: untouched
        // A component that needs encoding is encoded whole, its "%" included, as the platform does.
        {"/a b%20c", "/a%20b%2520c"},
        {"/bad%zz", "/bad%25zz"},
        {"/tab\there", "/tab%09here"},
        {"/frag#not sent", "/frag"},
        {"/x/../y/./z", "/x/../y/./z"}, // the path goes out as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = sendAndWait(makeRequest("GET", server.url(c.path)));
        EXPECT_EQ(response.error, std::nullopt);
        // The server is shared by all rows, so the last request is the one just sent. The ASSERT
        // stops the test before back() could be called on an empty list.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

TEST(RequestSenderUrl, ANonAsciiHostIsSentInItsIdnaForm) {
    // libcurl answers every *.localhost name with the loopback address itself.
    auto server = okServer();
    // The Host header shows the name in the form it was sent in: café becomes xn--caf-dma, while
    // the plain ASCII label localhost stays as it is. The port is part of the header because it is
    // not the default one.
    const auto response = sendAndWait(
        makeRequest("GET", "http://caf\xC3\xA9.localhost:" + std::to_string(server.port()) + "/"));
    EXPECT_EQ(response.error, std::nullopt);
    ASSERT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(server.requests()[0].header("Host"), "xn--caf-dma.localhost:" + std::to_string(server.port()));
}

// ---------------------------------------------------------------------------------------------

TEST(RequestSenderRequest, BodyIsDroppedForExactlyGetAndHeadAndTheMethodIsSentAsWritten) {
    auto server = okServer();
    struct Case {
        std::string method;
        std::string body;
        std::optional<std::string> sentBody; // nullopt: no body and no Content-Length
    };
    // The method is compared with its case: GET drops the body, get sends it. DELETE with an empty
    // body shows that no Content-Length: 0 is made up for a request without one.
    const std::vector<Case> cases = {
        {"GET", "ignored", std::nullopt},
        {"HEAD", "ignored", std::nullopt},
        {"get", "lower case sends it", "lower case sends it"},
        {"POST", "{\"a\":1}", "{\"a\":1}"},
        {"PATCH", "patch", "patch"},
        {"DELETE", "", std::nullopt},
        {"PURGE", "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto response = sendAndWait(makeRequest(c.method, server.url("/m"), {}, c.body));
        EXPECT_EQ(response.error, std::nullopt);
        ASSERT_FALSE(server.requests().empty());
        const ReceivedRequest received = server.requests().back();
        EXPECT_EQ(received.method, c.method);
        if (c.sentBody) {
            EXPECT_EQ(received.body, *c.sentBody);
            // The length must agree with the bytes that arrived, as nothing else tells the server
            // where the body ends.
            EXPECT_EQ(received.header("Content-Length"), std::to_string(c.sentBody->size()));
        } else {
            EXPECT_EQ(received.body, "");
            EXPECT_EQ(received.header("Content-Length"), std::nullopt);
        }
        // libcurl can add Expect: 100-continue to an upload by itself, which makes the client wait
        // for an interim answer before sending the body.
        EXPECT_EQ(received.header("Expect"), std::nullopt);
    }
}

TEST(RequestSenderRequest, HeadersAreSentAsWrittenExceptLengthAndBlankNames) {
    auto server = okServer();
    // The map compares names byte by byte, so X-Dup and x-dup are two entries and the sender has
    // to merge them. Capitals sort before small letters, which makes x-dup the later one.
    const Headers headers = {
        {"content-length", "999"}, {"CONTENT-LENGTH", "1"}, {"   ", "blank name"},     {"\t", "tab name"},
        {"X-Dup", "first"},        {"x-dup", "second"},     {"Cookie", "written=yes"}, {"X-Empty", ""},
        {"X-Blank", "   "},        {"X-Spaces", "a  b"},
    };
    const auto response = sendAndWait(makeRequest("POST", server.url("/h"), headers, "abc"));
    EXPECT_EQ(response.error, std::nullopt);
    ASSERT_EQ(server.requestCount(), 1U);
    const ReceivedRequest received = server.requests()[0];

    // The length comes from the body abc, so it is 3; neither of the two written values, 999 and
    // 1, may reach the server.
    EXPECT_EQ(received.headerCount("Content-Length"), 1U);
    EXPECT_EQ(received.header("Content-Length"), "3");
    EXPECT_EQ(received.body, "abc");
    // An entry with a blank name could not be looked up by that name, so its value is searched for
    // instead.
    for (const auto& [name, value] : received.headers) {
        EXPECT_NE(value, "blank name");
        EXPECT_NE(value, "tab name");
    }
    // Of two names equal ignoring case, one survives, with the later value.
    EXPECT_EQ(received.headerCount("X-Dup"), 1U);
    EXPECT_EQ(received.header("X-Dup"), "second");
    EXPECT_EQ(received.header("Cookie"), "written=yes");
    // header() gives nullopt for a header that did not arrive, so comparing with an empty string
    // proves it was sent. libcurl takes a name and colon with nothing after it as an order to
    // leave the header out, so empty values need their own form.
    EXPECT_EQ(received.header("X-Empty"), std::string());
    EXPECT_EQ(received.header("X-Blank"), std::string());
    EXPECT_EQ(received.header("X-Spaces"), "a  b");
}

TEST(RequestSenderRequest, InvalidMethodsAndUnsendableHeadersFailWithoutSending) {
    auto server = okServer();
    struct Case {
        std::string method;
        Headers headers;
        std::string error;
    };
    // A line break in a method or value would end the line and let the rest pass as another
    // header, so the whole request is refused rather than cleaned up. A padded name such as "
    // X-Padded" is refused too, unlike a name that is blank altogether, which is skipped.
    const std::vector<Case> cases = {
        {"", {}, "That isn't a valid method."},
        {"GE T", {}, "That isn't a valid method."},
        {"GET\r\nX-Injected: 1", {}, "That isn't a valid method."},
        {"POST\n", {}, "That isn't a valid method."},
        {"G\xC3\x89T", {}, "That isn't a valid method."},
        {"GET", {{"Bad Name", "v"}}, "That header can't be sent: Bad Name"},
        {"GET", {{"X-A:", "v"}}, "That header can't be sent: X-A:"},
        {"GET", {{" X-Padded", "v"}}, "That header can't be sent:  X-Padded"},
        {"GET", {{"X-Cr", "a\rb"}}, "That header can't be sent: X-Cr"},
        {"GET", {{"X-Split", "a\r\nX-Injected: 1"}}, "That header can't be sent: X-Split"},
        {"GET", {{"X-Lf", "a\nb"}}, "That header can't be sent: X-Lf"},
        {"GET", {{"X-Nul", std::string("a\0b", 3)}}, "That header can't be sent: X-Nul"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + (c.headers.empty() ? "" : c.headers.begin()->first));
        const auto response = sendAndWait(makeRequest(c.method, server.url("/never"), c.headers));
        expectFailure(response, c.error);
    }
    // One count for the whole table: no row may have reached the server, whatever error it
    // reported.
    EXPECT_EQ(server.requestCount(), 0U);
}

// ---------------------------------------------------------------------------------------------

TEST(RequestSenderResponse, AnErrorStatusIsAnAnswerWithHeadersAndDecodedBody) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        return Reply::http(404, {{"Content-Type", "text/plain"}, {"X-Reason", "missing"}}, "not here");
    });
    const auto response = sendAndWait(makeRequest("GET", server.url("/missing")));
    // The error field is for requests that got no usable answer; a 404 is a complete answer and
    // leaves it unset.
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.bytes, 8);
    EXPECT_EQ(response.body, "not here");
    EXPECT_EQ(response.headers.at("X-Reason"), "missing");
    EXPECT_EQ(response.headers.at("Content-Type"), "text/plain");
    EXPECT_GE(response.ms, 0);
}

TEST(RequestSenderResponse, EmptyBodyGivesZeroBytesAndTheDecodersResultForNothing) {
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        return request.method == "HEAD" ? Reply::http(200, {{"Content-Type", "application/json"}})
                                        : Reply::http(204, {{"Content-Type", "application/json"}});
    });
    // The expectation is taken from the decoder itself, so this test checks that an empty body
    // passes through it with its content type, not what the decoder makes of one.
    const auto expected = BodyDecoder::decode("", std::string("application/json"));
    for (const std::string method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        const auto response = sendAndWait(makeRequest(method, server.url("/empty")));
        EXPECT_EQ(response.error, std::nullopt);
        EXPECT_EQ(response.bytes, 0);
        EXPECT_EQ(response.body, expected.text);
        EXPECT_EQ(response.bodyNote, expected.note);
        EXPECT_EQ(response.bodyIsBinary, expected.isBinary);
    }
}

TEST(RequestSenderResponse, LowerCaseContentTypeStillGivesItsCharsetToTheDecoder) {
    const std::string latin1 = "caf\xE9 cr\xE8me";
    // The handler refers to latin1, which is declared first and so outlives the server.
    LoopbackHttpServer server([&latin1](const ReceivedRequest&) {
        return Reply::http(200, {{"content-type", "text/plain; charset=iso-8859-1"}}, latin1);
    });
    const auto response = sendAndWait(makeRequest("GET", server.url("/latin")));
    const auto expected = BodyDecoder::decode(latin1, std::string("text/plain; charset=iso-8859-1"));
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.body, "caf\xC3\xA9 cr\xC3\xA8me");
    EXPECT_EQ(response.body, expected.text);
    EXPECT_EQ(response.bodyNote, expected.note);
    // Counts the bytes received, not the decoded text: latin1 has 10 bytes, while its UTF-8 form
    // has 12, because é and è take two bytes each.
    EXPECT_EQ(response.bytes, static_cast<std::int64_t>(latin1.size()));
    // The lookup of the charset ignores case, but the header itself is kept under the name the
    // server wrote.
    EXPECT_EQ(response.headers.count("content-type"), 1U);
}

TEST(RequestSenderResponse, RepeatedHeadersAreJoinedUnderTheFirstName) {
    LoopbackHttpServer server([](const ReceivedRequest&) {
        // The two pairs of repeated names differ: Set-Cookie comes twice in the same spelling,
        // X-Multi once more in small letters. Both must be joined in order of arrival.
        return Reply::http(200, {{"Set-Cookie", "a=1; Path=/"},
                                 {"X-Multi", "one"},
                                 {"Set-Cookie", "b=2"},
                                 {"x-multi", "two"},
                                 {"X-Latin", "\xE9t\xE9"}});
    });
    const auto response = sendAndWait(makeRequest("GET", server.url("/multi")));
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.headers.at("Set-Cookie"), "a=1; Path=/, b=2");
    EXPECT_EQ(response.headers.at("X-Multi"), "one, two");
    EXPECT_EQ(response.headers.count("x-multi"), 0U);
    // Header bytes that are not UTF-8 are read as Latin-1.
    EXPECT_EQ(response.headers.at("X-Latin"), "\xC3\xA9t\xC3\xA9");
}

TEST(RequestSenderResponse, GzipBodyArrivesDecodedAndBytesCountsTheDecodedLength) {
    static constexpr char kGzip[] =
        "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xAB\x56\x4A\x2F\x4A\x4D\x2D\xC9\xCC\x4B\x57\xB2\x52\xCA\x48"
        "\xCD\xC9\xC9\x57\x48\xAF\xCA\x2C\x50\x18\x65\x0E\x21\xA6\x52\x2D\x00\x4B\xCB\x19\x45\xC7\x01\x00"
        "\x00";
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // One is taken off for the terminator the literal adds.
    const std::string compressed(kGzip, sizeof kGzip - 1);
    // Rebuilds the text the compressed bytes stand for: 13 characters in front, 40 times 11 in the
    // middle and 2 at the end, 455 in all.
    std::string plain = "{\"greeting\":\"";
    for (int i = 0; i < 40; ++i) {
        plain += "hello gzip ";
    }
    plain += "\"}";

    LoopbackHttpServer server([&compressed](const ReceivedRequest&) {
        return Reply::http(200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}},
                           compressed);
    });
    const auto response = sendAndWait(makeRequest("GET", server.url("/gzip")));
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.body, plain);
    // The count is taken after decoding, so it is 455 and not the smaller number of bytes that
    // crossed the connection.
    EXPECT_EQ(response.bytes, static_cast<std::int64_t>(plain.size()));
    ASSERT_EQ(server.requestCount(), 1U);
    // The server sends gzip whatever it is asked, so the offer is checked separately. A missing
    // header becomes an empty text, which fails the search.
    EXPECT_NE(server.requests()[0].header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST(RequestSenderResponse, NoCookieIsEverStoredOrAdded) {
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        // The cookie is set on the redirect itself, so there are two chances to return it: on the
        // hop to /after, and on the later request to /again.
        if (request.target == "/login") {
            return Reply::http(302, {{"Set-Cookie", "session=abc; Path=/"}, {"Location", "/after"}});
        }
        return Reply::http(200, {{"Set-Cookie", "other=1; Path=/"}}, "in");
    });
    const auto first = sendAndWait(makeRequest("GET", server.url("/login")));
    // The value comes from /after, which shows that the redirect was followed and the header of
    // the first hop dropped.
    EXPECT_EQ(first.headers.at("Set-Cookie"), "other=1; Path=/");
    const auto second = sendAndWait(makeRequest("GET", server.url("/again")));
    EXPECT_EQ(second.error, std::nullopt);

    const auto received = server.requests();
    // The three are /login, /after and /again. Without this check the loop below could pass by
    // looking at too few requests.
    ASSERT_EQ(received.size(), 3U);
    for (const auto& request : received) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.header("Cookie"), std::nullopt);
    }
}

TEST(RequestSenderResponse, RedirectsAreFollowedAndOnlyTheFinalHeadersKept) {
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        if (request.target.starts_with("/start/")) {
            // Skips the 7 characters of /start/, so /start/302 gives the status 302.
            const std::string code = request.target.substr(7);
            return Reply::http(std::stoi(code), {{"Location", "/final"}, {"X-Hop", "first"}});
        }
        // Echoes the method and body of the last request, so one comparison shows both: GET: means
        // that the body was dropped, POST:data that it was repeated.
        return Reply::http(200, {{"X-Final", "yes"}}, request.method + ":" + request.body);
    });
    struct Case {
        std::string method;
        int code;
        std::string finalBody; // the method and body the final request carried
    };
    // All rows are sent with the body data. The GET rows still end in an empty one, because a GET
    // drops it before the first hop.
    const std::vector<Case> cases = {
        {"GET", 301, "GET:"},
        {"GET", 302, "GET:"},
        {"POST", 302, "GET:"}, // a POST becomes a GET on 301, 302 and 303
        {"POST", 303, "GET:"},
        {"POST", 307, "POST:data"},
        {"POST", 308, "POST:data"},
        // Any other method keeps its body with it, never half turned into a GET.
        {"PUT", 301, "PUT:data"},
        {"PUT", 302, "PUT:data"},
        {"PATCH", 307, "PATCH:data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.code));
        const auto response =
            sendAndWait(makeRequest(c.method, server.url("/start/" + std::to_string(c.code)), {}, "data"));
        EXPECT_EQ(response.error, std::nullopt);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, c.finalBody);
        EXPECT_EQ(response.headers.count("X-Hop"), 0U);
        EXPECT_EQ(response.headers.count("Location"), 0U);
        EXPECT_EQ(response.headers.at("X-Final"), "yes");
    }
}

TEST(RequestSenderResponse, AtMostSixteenRedirectsAndOnlyToHttp) {
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        // Has to come before the number is read, since std::stoi throws on a target without
        // leading digits.
        if (request.target == "/to-ftp") {
            return Reply::http(302, {{"Location", "ftp://127.0.0.1/file"}});
        }
        // Each path is a countdown: /16 redirects to /15 and so on down to /0, which answers, so
        // the number is exactly how many redirects are needed.
        const int left = std::stoi(request.target.substr(1));
        return left == 0 ? Reply::http(200, {}, "arrived")
                         : Reply::http(302, {{"Location", "/" + std::to_string(left - 1)}});
    });
    const auto sixteen = sendAndWait(makeRequest("GET", server.url("/16")));
    EXPECT_EQ(sixteen.error, std::nullopt);
    EXPECT_EQ(sixteen.body, "arrived");

    const auto seventeen = sendAndWait(makeRequest("GET", server.url("/17")));
    // Past the limit the send fails as a whole; the status is 0, not the 302 of the last hop. The
    // wording of the error is left open here.
    EXPECT_EQ(seventeen.status, 0);
    EXPECT_FALSE(seventeen.error.value_or("").empty());

    const auto toFtp = sendAndWait(makeRequest("GET", server.url("/to-ftp")));
    EXPECT_EQ(toFtp.status, 0);
    EXPECT_FALSE(toFtp.error.value_or("").empty());
}

// ---------------------------------------------------------------------------------------------

TEST(RequestSenderFailure, AServerThatDoesNotAnswerTimesOut) {
    LoopbackHttpServer server([](const ReceivedRequest&) { return Reply::silence(); });
    RequestSender::Options options = shortLimits();
    // Only the idle limit is shortened: the connection succeeds, and it is the missing answer that
    // has to end the send.
    options.idleTimeout = 300ms;
    const auto response = sendAndWait(makeRequest("GET", server.url("/silent")), options);
    expectFailure(response, "The request timed out.");
    // The time must cover the full idle limit, so a failure for another, quicker reason would not
    // pass.
    EXPECT_GE(response.ms, 300);
    EXPECT_EQ(server.requestCount(), 1U);
}

TEST(RequestSenderFailure, TransportFailuresAreWordedAsThePlatformWordsThem) {
    // A port bound but not listening refuses connections; held for the whole test, it cannot be taken
    // meanwhile by a server of a test running beside this one, nor by a connection's own end.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Closes the socket on each way out, including the early return of an ASSERT.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{probe};
    // The zeroed address leaves the port at 0, which asks the system to choose a free one;
    // getsockname then tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string closedPort = std::to_string(ntohs(address.sin_port));

    LoopbackHttpServer hangsUp([](const ReceivedRequest&) { return Reply::hangUp(); });
    // Promises 100 bytes and delivers 9 before the end, so the client has a status and part of a
    // body when the connection closes. That still counts as a lost connection.
    LoopbackHttpServer cutsShort([](const ReceivedRequest&) {
        return Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
    });
    // This server speaks plain HTTP, but its row uses an https URL, so the TLS handshake meets
    // bytes that are no TLS answer and fails.
    LoopbackHttpServer notTls([](const ReceivedRequest&) { return Reply::hangUp(); },
                              Reply::raw("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"));
    // A label longer than 63 bytes cannot go into a DNS query, so the lookup fails on this machine.
    const std::string unresolvable(64, 'a');

    struct Case {
        std::string url;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + closedPort + "/", "Could not connect to the server."},
        {"http://" + unresolvable + ".test/", "A server with the specified hostname could not be found."},
        {hangsUp.url("/"), "The network connection was lost."},
        {cutsShort.url("/"), "The network connection was lost."},
        {"https://127.0.0.1:" + std::to_string(notTls.port()) + "/",
         "An SSL error has occurred and a secure connection to the server cannot be made."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        expectFailure(sendAndWait(makeRequest("GET", c.url)), c.error);
    }
}

TEST(RequestSenderConcurrency, SeveralSendsRunAtOnce) {
    // Every answer waits until all four requests have arrived: only sends under way together finish.
    constexpr std::size_t kSends = 4;
    // Were the sends run one after another, the first would wait for three requests that had not
    // been started and would end in an error at the idle limit.
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        return Reply::http(200, {}, "answer to " + request.target).heldUntil(kSends);
    });
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < kSends; ++i) {
        boxes.push_back(startSend(makeRequest("GET", server.url("/" + std::to_string(i)))));
    }
    waitFor(boxes);
    for (std::size_t i = 0; i < kSends; ++i) {
        SCOPED_TRACE(i);
        // Needed although waitFor has checked the boxes, since its failure does not end this test
        // and the next lines read the value.
        ASSERT_TRUE(boxes[i]->has_value());
        EXPECT_EQ((*boxes[i])->error, std::nullopt);
        EXPECT_EQ((*boxes[i])->body, "answer to /" + std::to_string(i));
    }
}

TEST(RequestSenderLifetime, ACompletionWhoseSenderIsGoneNeverRuns) {
    LoopbackHttpServer silent([](const ReceivedRequest&) { return Reply::silence(); });
    auto server = okServer();
    struct Case {
        const char* name;
        std::string url;
        // Whether the answer is already queued on the UI thread when the sender goes.
        bool answered;
    };
    // The two rows cover both places a completion can be when its sender goes: not yet posted,
    // because the transfer still runs, and already waiting in the queue.
    const std::vector<Case> cases = {
        {"still sending", silent.url("/never"), false},
        {"answer queued", server.url("/answered"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue and the flag are declared before the sender, so on an early return they are
        // destroyed after it, and a transfer ending at that moment still finds both.
        ManualDispatcher queue;
        bool ran = false;
        auto owner = std::make_unique<RequestSender>(queue);
        // Far beyond the test's time-out: only cancelling ends the silent send.
        RequestSender::Options patient = shortLimits();
        patient.idleTimeout = 1h;
        owner->send(
            makeRequest("GET", c.url), [&ran](ComposedResponse) { ran = true; }, patient);
        if (c.answered) {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (queue.pending() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            // The queue belongs to this row alone, so exactly one entry, the answer, is expected.
            ASSERT_EQ(queue.pending(), 1U);
        } else {
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            // Waits for the request to arrive, so that the sender is destroyed in the middle of a
            // transfer and not before it began.
            while (silent.requestCount() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(silent.requestCount(), 1U) << "the send is under way";
        }
        // Cancels the transfer still waiting for an answer and joins its thread.
        owner.reset();
        // Runs whatever was queued before or during the destruction; an answer found there must
        // notice that its sender is gone.
        queue.runAll();
        EXPECT_FALSE(ran);
    }
}

// A window that sends and may close before the answer arrives.
struct ComposerWindow {
    // Written only by the completion, so it stays empty until an answer has been delivered.
    std::optional<ComposedResponse> shown;
    // Bound to this object's address, so the window has to stay where it was built. Being the last
    // member it is destroyed first, and shown still exists while the token ends.
    LifetimeToken<ComposerWindow> lifetime{*this};
};

TEST(RequestSenderLifetime, ACompletionBoundToAClosedWindowIsDroppedAndTheSenderCarriesOn) {
    auto server = okServer();
    auto window = std::make_unique<ComposerWindow>();
    // The callback gets the window as an argument from the token instead of capturing a pointer,
    // which would dangle once the window is closed.
    sender().send(makeRequest("GET", server.url("/closed")),
                  window->lifetime.bind([](ComposerWindow& self, ComposedResponse response) {
                      self.shown = std::move(response);
                  }),
                  shortLimits());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (uiQueue().pending() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Closed only after the answer was queued, so the check for a living window has to happen when
    // the completion runs, not when it is posted.
    window.reset();
    // The dropped answer still counts as one task run. The exact 1 also relies on earlier tests
    // having left nothing in the shared queue.
    EXPECT_EQ(uiQueue().runAll(), 1) << "the answer arrives and finds no window";

    // The shared sender was not destroyed with the window, so an ordinary send must still go
    // through.
    const ComposedResponse next = sendAndWait(makeRequest("GET", server.url("/next")));
    EXPECT_EQ(next.status, 200);
}

} // namespace
} // namespace quorvelin
