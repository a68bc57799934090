/*
 * Feeds damaged, oversized and random input to the stub service and checks that it gives a reply
 * the protocol allows or closes without one. Two tests write raw bytes to the fixture's listening
 * port, one posts very large or deeply nested documents, and the last calls handle() directly.
 * Each test ends by running the queued tasks and then checking the shared model, since replies
 * alone would not show a damaged log or groups file. The random generators use fixed seeds, so a
 * failing iteration number points to the same input on the next run.
 */
#include "Model/Store.h"
#include "Server/StubService.h"
#include "Server/StubServiceTestSupport.h"
#include "Support/Base64.h"
#include "Support/Json.h"
#include "Support/Uuid.h"

#include <gtest/gtest.h>
#include <random>

namespace quorvelin {
namespace {

using nlohmann::json;
using testing::InAppClient;
using testing::RawHttpClient;
using testing::ReadEnd;
using testing::StubReply;

// A reply the protocol allows: one of the two fixed bodies, or a decision with a trace id.
bool isProtocolReply(const std::string& body) {
    if (body == StubService::kPassthroughReply || body == StubService::kEmptyReply) {
        return true;
    }
    // The full qualification is needed because the using-declaration above makes plain json mean
    // the nlohmann type here.
    const auto parsed = quorvelin::json::parse(body);
    if (!parsed || !parsed->is_object() || !parsed->contains("traceId") ||
        !(*parsed)["traceId"].is_string()) {
        return false;
    }
    // A missing action becomes the empty string, which matches none of the four names and so is
    // refused.
    const std::string action = parsed->value("action", "");
    return action == "passthrough" || action == "stub" || action == "fail" || action == "forward";
}

// Sends `bytes`, ends the output, and reads what comes back.
StubReply sendAndEnd(std::uint16_t port, std::string_view bytes) {
    RawHttpClient client;
    StubReply reply;
    if (!client.connect(port)) {
        return reply;
    }
    client.send(bytes);
    // Ending the output tells the service that no more bytes will come, so a request shorter than
    // it announced can be given up instead of awaited.
    client.shutdownSend();
    testing::RawReply raw = client.readUntilClosed();
    reply.end = raw.end;
    reply.bytes = std::move(raw.bytes);
    const std::size_t headEnd = reply.bytes.find("\r\n\r\n");
    // The body is set only when the whole reply equals the expected framing rebuilt around it. A
    // wrong header or stray bytes therefore leave body empty but bytes filled, which callers treat
    // as a failure.
    if (headEnd != std::string::npos &&
        reply.bytes == InAppClient::replyBytes(reply.bytes.substr(headEnd + 4))) {
        reply.body = reply.bytes.substr(headEnd + 4);
    }
    return reply;
}

class StubServiceFuzz : public testing::StubServiceFixture {
protected:
    // The log and the groups file agree with what the protocol allows after the tasks ran.
    void expectConsistentModel() {
        // Must come first: the checks below read what the queued tasks leave behind.
        dispatcher.runAll();
        EXPECT_LE(model->traffic().size(), AppModel::kTrafficLimit);
        for (const TrafficEntry& entry : model->traffic()) {
            EXPECT_TRUE(Uuid::parse(entry.id)) << entry.id;
        }
        // With no groups, nothing is claimed about the file, not even that it exists.
        if (!model->groups().empty()) {
            EXPECT_EQ(testing::readFile(groupsFile), Store::encodeGroups(model->groups()));
        }
    }
};

TEST_F(StubServiceFuzz, RandomAndTruncatedRequestsAreAnsweredOrClosedWithoutReply) {
    model->setRules({Rule()});
    const std::string valid = RawHttpClient::postRequest(
        service->port(), "/resolve",
        InAppClient::resolveBody({"POST", "https://api.test/x", {}, "hello", "Demo"}));
    std::mt19937 random(1234);
    int answered = 0;
    for (int iteration = 0; iteration < 150; ++iteration) {
        SCOPED_TRACE(iteration);
        std::string request;
        bool mayAnswer = true;
        switch (iteration % 3) {
        // The length runs from 0 to size - 1, so at least the last body byte is missing.
        case 0:
            // Cut short: never complete, so never answered.
            request = valid.substr(0, random() % valid.size());
            mayAnswer = false;
            break;
        // One to four bytes are overwritten. A write may hit the same place twice or put back the
        // same value, so the request can still be valid and an answer is permitted.
        case 1:
            request = valid;
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                request[random() % request.size()] = static_cast<char>(random() % 256);
            }
            break;
        default:
            // The request line is 24 characters long, so the prefix ranges from nothing to the
            // whole line, followed by up to 599 random bytes.
            request = std::string("POST /resolve HTTP/1.1\r\n").substr(0, random() % 25);
            for (std::size_t n = random() % 600; n > 0; --n) {
                request += static_cast<char>(random() % 256);
            }
            break;
        }
        const StubReply reply = sendAndEnd(service->port(), request);
        if (reply.body) {
            EXPECT_TRUE(mayAnswer);
            EXPECT_TRUE(isProtocolReply(*reply.body)) << *reply.body;
            ++answered;
        } else {
            // No accepted body must mean no bytes at all, so a partial or badly framed reply fails
            // here. The service must also end the connection itself rather than leave the client
            // waiting.
            EXPECT_TRUE(reply.bytes.empty()) << reply.bytes.substr(0, 200);
            EXPECT_NE(reply.end, ReadEnd::timedOut);
        }
    }
    // Keeps the test from passing when every request is simply dropped.
    EXPECT_GT(answered, 0) << "some flipped requests still frame";
    expectConsistentModel();
}

TEST_F(StubServiceFuzz, ContentLengthsAtTheBounds) {
    enum class Expect { noReply, passthrough, decision };
    const struct {
        const char* name;
        // Kept as text so that signs and numbers beyond 64 bits reach the header unchanged.
        std::string length;
        Expect expect;
    } cases[] = {
        {"above 256 MiB", "268435457", Expect::noReply},
        {"far above", "9223372036854775807", Expect::noReply},
        {"256 MiB announced, two bytes sent", "268435456", Expect::noReply},
        {"negative counts as zero", "-5", Expect::passthrough},
        {"not a 64-bit number counts as zero", "99999999999999999999", Expect::passthrough},
        {"a plus sign", "+2", Expect::decision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is always the two bytes {}. With "+2" they are read as an empty object and get
        // a decision; a length counted as zero leaves an empty body, which gets the passthrough
        // reply.
        const std::string request =
            "POST /resolve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + c.length + "\r\n\r\n{}";
        const StubReply reply = sendAndEnd(service->port(), request);
        switch (c.expect) {
        case Expect::noReply:
            EXPECT_TRUE(reply.bytes.empty());
            EXPECT_NE(reply.end, ReadEnd::timedOut);
            break;
        case Expect::passthrough:
            EXPECT_EQ(reply.body, std::string(StubService::kPassthroughReply));
            break;
        case Expect::decision:
            EXPECT_FALSE(traceIdOf(reply).empty()) << reply.bytes;
            break;
        }
    }
    expectConsistentModel();
}

TEST_F(StubServiceFuzz, DeepAndHugeBodies) {
    // The object adds one level to the 600 arrays. The accepted case below has 511 arrays plus the
    // object, 512 levels in all.
    const std::string deep = R"({"headers":)" + std::string(600, '[') + std::string(600, ']') + "}";
    EXPECT_EQ(post("/resolve", deep).body, std::string(StubService::kPassthroughReply));
    // Never closed, and deep enough to exhaust the stack of a parser that recursed once per
    // bracket without a limit.
    const std::string deeper = R"({"x":)" + std::string(200000, '[');
    EXPECT_EQ(post("/resolve", deeper).body, std::string(StubService::kPassthroughReply));
    const std::string deepButAllowed =
        R"({"url":"u","x":)" + std::string(511, '[') + std::string(511, ']') + "}";
    EXPECT_FALSE(traceIdOf(post("/resolve", deepButAllowed)).empty());

    // Megabytes of body: only the first 32000 bytes are kept from a request, all of a response.
    const std::string big(12 << 20, 'r');
    const std::string traceId = traceIdOf(resolve({"POST", "https://api.test/upload", {}, big, {}}));
    // Stops here because the lines below dereference the log entry found by this id.
    ASSERT_FALSE(traceId.empty());
    EXPECT_EQ(logged(traceId)->requestBody, std::string(StubService::kRequestBodyLimit, 'r'));
    const std::string response(6 << 20, 's');
    EXPECT_EQ(report({traceId, 1, 200, {}, {}, {}, {}, response, {}}).body,
              std::string(StubService::kEmptyReply));
    EXPECT_EQ(logged(traceId)->responseBody, response);

    // The 4 MiB of 'A' is a multiple of four and the tail adds four more, so the length is right
    // and only the '!' in the last group is invalid. Decoding fails after megabytes of good input.
    const std::string badBase64 = R"({"traceId":")" + traceId + R"(","status":500,"responseBody":")" +
                                  std::string(4 << 20, 'A') + "!AAA" + R"("})";
    post("/report", badBase64);
    // The report still takes effect: the status changes from 200 to 500, while the undecodable
    // body leaves the earlier response in place.
    EXPECT_EQ(logged(traceId)->status, 500);
    EXPECT_EQ(logged(traceId)->responseBody, response);
    expectConsistentModel();
}

// A random JSON value of the kinds a careless or hostile peer sends.
json randomValue(std::mt19937& random, const std::vector<std::string>& ids) {
    switch (random() % 13) {
    case 0:
        // The two addresses contain the patterns of the forward and fail rules set by the test
        // below.
        return std::vector<std::string>{"text", "https://api.test/forward",
                                        "https://api.test/fail"}[random() % 3];
    case 1:
        return "";
    case 2:
        // Cast to signed before subtracting, giving -100 to 499; unsigned arithmetic would wrap
        // instead of going negative.
        return static_cast<std::int64_t>(random() % 600) - 100;
    case 3:
        return 1e300;
    case 4:
        return 200.5;
    case 5:
        return random() % 2 == 0;
    case 6:
        return nullptr;
    case 7:
        return json{{"Content-Type", "text/plain; charset=windows-1252"}};
    case 8:
        return json{{"A", 1}};
    case 9:
        return json::array({1, "x"});
    case 10:
        // The explicit length of 12 keeps the bytes after the embedded NUL, where a plain C string
        // would stop at 6. The bytes E9 and FF are not valid UTF-8 here.
        return base64::encode(std::string("caf\xE9 \xFF\0 body", 12));
    case 11:
        return "YQ==\n";
    default:
        // Earlier ids let a report reach an existing entry, perhaps one in a saved group. The
        // empty check also avoids a modulo by zero.
        return ids.empty() ? std::string("none") : ids[random() % ids.size()];
    }
}

// Straight into handle(), no socket: random members under the protocol's keys, sometimes cut or
// spliced, with saved groups that the reports may reach.
TEST_F(StubServiceFuzz, RandomDocumentsThroughHandle) {
    Rule forward;
    forward.pattern = "forward";
    forward.forwards = true;
    forward.requestHeaders = {{"X-Via", "$0"}};
    Rule fail;
    fail.pattern = "fail";
    fail.failCode = -1001;
    model->setRules({forward, fail, Rule()});
    // Shares the fixture's model and dispatcher, so the final consistency check covers what these
    // calls change.
    StubService direct(model->engine(), *model, dispatcher);
    // Members of requests and reports are mixed on purpose, so either path can receive the other's
    // keys.
    const char* const keys[] = {"method",       "url",
                                "headers",      "body",
                                "app",          "traceId",
                                "seq",          "status",
                                "ms",           "bytes",
                                "error",        "responseHeaders",
                                "responseBody", "responseBodyTruncated"};
    std::vector<std::string> ids;
    std::mt19937 random(99);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        SCOPED_TRACE(iteration);
        json document = json::object();
        // Up to seven draws; a repeated key overwrites the earlier value.
        for (std::size_t n = random() % 8; n > 0; --n) {
            document[keys[random() % std::size(keys)]] = randomValue(random, ids);
        }
        std::string body = quorvelin::json::dump(document);
        // One document in five is cut, possibly to nothing. Of the rest, one in five gains a stray
        // structural character, so about 64% stay whole.
        if (random() % 5 == 0) {
            body.resize(random() % (body.size() + 1));
        } else if (random() % 5 == 0) {
            body.insert(random() % (body.size() + 1), 1, "{}[],:\"\\"[random() % 8]);
        }
        const std::string path = random() % 2 == 0 ? "/resolve" : "/report";
        const std::string reply = direct.handle(HTTPRequest{path, body, {}, {}});
        ASSERT_TRUE(isProtocolReply(reply)) << reply;
        // A report gets the empty reply whatever its content, even when it does not parse.
        if (path == "/report") {
            EXPECT_EQ(reply, StubService::kEmptyReply);
        }
        // Runs this document's tasks before its id is grouped or reused by a later one.
        dispatcher.runAll();
        if (const auto object = quorvelin::json::parse(reply); object && object->contains("traceId")) {
            ids.push_back((*object)["traceId"].get<std::string>());
            // True at the 1st, 51st, 101st id and so on, so groups build up while reports keep
            // arriving.
            if (ids.size() % 50 == 1) {
                model->createGroup("group", {ids.back()});
            }
        }
    }
    EXPECT_FALSE(ids.empty());
    // A second group needs 51 ids, which shows that many documents got a real decision. Having
    // groups also makes the final check compare the groups file.
    EXPECT_GE(model->groups().size(), 2u);
    expectConsistentModel();
}

} // namespace
} // namespace quorvelin
