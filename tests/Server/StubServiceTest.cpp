/*
 * Checks what a StubService replies over its socket and what it then logs in the app model. Most
 * tests set rules on the model, send a request through the fixture and compare the reply with the
 * resulting TrafficEntry. Changes reach the model through tasks run by a manual dispatcher, so a
 * test that uses `client` directly must call settle() before it reads the log, while the fixture's
 * own resolve, report, post and sendRaw are followed by reads at once. Hit counts take a separate
 * path and arrive when the scheduler fires. The later tests run a second service or several client
 * threads to check order, completeness and shutdown.
 */
#include "Server/StubService.h"

#include "Model/BodyDecoder.h"
#include "Model/Store.h"
#include "Server/StubServiceTestSupport.h"
#include "Support/Base64.h"
#include "Support/Json.h"
#include "Support/Uuid.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace quorvelin {
namespace {

using nlohmann::json;
using testing::InAppClient;
using testing::ManualDispatcher;
using testing::ReportCall;
using testing::ResolveCall;
using testing::StubReply;
using Headers = std::map<std::string, std::string>;

// The whole reply as it stands on the wire. Comparing it with StubReply::bytes catches a
// difference outside the JSON body too.
const std::string kPassthroughBytes = InAppClient::replyBytes(StubService::kPassthroughReply);
const std::string kEmptyBytes = InAppClient::replyBytes(StubService::kEmptyReply);

// Builds a rule from Rule's own defaults. `change` runs last, so it may override anything set
// before it, and fields it leaves alone keep their defaults.
Rule rule(const std::string& name, const std::string& pattern,
          const std::function<void(Rule&)>& change = {}) {
    Rule r;
    r.name = name;
    r.pattern = pattern;
    // Calling an empty std::function throws, so a rule without changes must skip the call.
    if (change) {
        change(r);
    }
    return r;
}

// The entry a /resolve logs when no rule decides anything.
TrafficEntry passedThrough(const ResolveCall& call) {
    // Absent values get the log's fallbacks: a call with neither method nor URL is expected as GET
    // with an empty URL and no headers.
    TrafficEntry entry;
    entry.method = call.method.value_or("GET");
    entry.url = call.url.value_or("");
    entry.app = call.app;
    entry.requestHeaders = call.headers.value_or(Headers());
    if (call.body) {
        // No content type is given to the decoder here, so the expectation does not suit a call
        // whose headers name a charset for its body.
        const BodyDecoder::Decoded decoded = BodyDecoder::decode(*call.body, std::nullopt);
        entry.requestBody = decoded.text;
        entry.requestBodyNote = decoded.note;
    }
    return entry;
}

class StubServiceTest : public testing::StubServiceFixture {};

TEST_F(StubServiceTest, ResolveAnswersAndLogsEachDecision) {
    // One decision: the rules in force, the call, the exact reply and the log entry. `entry` edits
    // the passed-through entry into the expected one; left empty, it means that the request is
    // logged as passed through.
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        bool stubbing;
        ResolveCall call;
        json reply; // without its trace id
        std::function<void(TrafficEntry&)> entry;
    };
    // The trailing 42 is what the capture groups below pick up.
    const ResolveCall user{"POST", "https://api.test/v1/users/42", Headers{{"Accept", "*/*"}}, std::nullopt,
                           "Demo"};
    const std::vector<Case> cases = {
        {"an object with no keys", {}, true, ResolveCall{}, {{"action", "passthrough"}}, {}},
        {"no rule matches", {rule("other", "/orders/")}, true, user, {{"action", "passthrough"}}, {}},
        {"stubbing switched off", {rule("users", "/users/")}, false, user, {{"action", "passthrough"}}, {}},
        {"a stub with capture groups",
         {rule("user", R"(/users/(\d+)$)",
               [](Rule& r) {
                   // Against the user call, (\d+) captures 42, so X-Id becomes "42" and the body
                   // becomes {"id":42}. The reply carries that body as base64, while the log holds
                   // it as plain text.
                   r.status = 201;
                   r.headers = {{"Content-Type", "application/json"}, {"X-Id", "$1"}};
                   r.body = R"({"id":$1})";
                   r.delayMs = 250;
               })},
         true,
         user,
         {{"action", "stub"},
          {"status", 201},
          {"headers", {{"Content-Type", "application/json"}, {"X-Id", "42"}}},
          {"body", base64::encode(R"({"id":42})")},
          {"delayMs", 250}},
         [](TrafficEntry& e) {
             e.stubbed = true;
             e.ruleName = "user";
             e.status = 201;
             e.ms = 250;
             // The size counts the body before base64: {"id":42} is 9 bytes, though its encoded
             // form in the reply has 12 characters.
             e.bytes = 9;
             e.responseHeaders = {{"Content-Type", "application/json"}, {"X-Id", "42"}};
             e.responseBody = R"({"id":42})";
         }},
        {"a stub with an empty body and no name",
         {rule("", "/users/", [](Rule& r) { r.headers = {}; })},
         true,
         user,
         {{"action", "stub"}, {"status", 200}, {"headers", json::object()}, {"body", ""}, {"delayMs", 0}},
         [](TrafficEntry& e) {
             // Body size and time are not set here, so the entry must keep its defaults for them
             // when the stub has an empty body and no delay.
             e.stubbed = true;
             e.ruleName = "stub";
             e.status = 200;
             e.responseBody = "";
         }},
        {"a failure code wins over forwarding; no name reads stub",
         {rule("", "/users/",
               [](Rule& r) {
                   // The rule asks for both a failure and a forward. The reply must carry no URL,
                   // and the entry's forwardedTo must stay unset.
                   r.failCode = -1009;
                   r.forwards = true;
                   r.rewriteURL = "https://elsewhere.test/";
                   r.delayMs = 100;
               })},
         true,
         user,
         {{"action", "fail"}, {"failCode", -1009}, {"delayMs", 100}},
         [](TrafficEntry& e) {
             e.stubbed = true;
             e.ruleName = "stub";
             e.ms = 100;
             e.error = "forced failure -1009";
         }},
        {"a forward with neither rewrite nor headers",
         {rule("", "/users/", [](Rule& r) { r.forwards = true; })},
         true,
         user,
         {{"action", "forward"}, {"delayMs", 0}},
         [](TrafficEntry& e) {
             // An unnamed forward is logged as "forward", unlike an unnamed stub or failure, which
             // reads "stub". With no rewrite and no headers, the reply leaves out those keys
             // instead of sending them empty.
             e.stubbed = true;
             e.ruleName = "forward";
         }},
        {"a forward with a rewrite and headers",
         {rule("to staging", R"(/users/(\d+))",
               [](Rule& r) {
                   r.forwards = true;
                   r.rewriteURL = "https://staging.test/users/$1";
                   r.requestHeaders = {{"X-User", "$1"}};
                   r.delayMs = 5;
               })},
         true,
         user,
         {{"action", "forward"},
          {"delayMs", 5},
          {"url", "https://staging.test/users/42"},
          {"headers", {{"X-User", "42"}}}},
         [](TrafficEntry& e) {
             // The X-User header appears in the reply but not in the entry, whose request headers
             // stay those the client sent.
             e.stubbed = true;
             e.ruleName = "to staging";
             e.ms = 5;
             e.forwardedTo = "https://staging.test/users/42";
         }},
        {"the first enabled rule that matches",
         {rule("off", "/users/", [](Rule& r) { r.enabled = false; }), rule("orders", "/orders/"),
          rule("first", "/users/", [](Rule& r) { r.failCode = 1; }), rule("second", "/users/")},
         true,
         user,
         {{"action", "fail"}, {"failCode", 1}, {"delayMs", 0}},
         [](TrafficEntry& e) {
             // The disabled rule matches the URL as well but is passed over, "orders" does not
             // match, and "second" comes too late.
             e.stubbed = true;
             e.ruleName = "first";
             e.error = "forced failure 1";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setStubbingEnabled(c.stubbing);
        model->setRules(c.rules);
        // The entry's time cannot be predicted, so it is bracketed by clock readings taken on both
        // sides of the request.
        const auto before = std::chrono::system_clock::now();
        const StubReply reply = resolve(c.call);
        const auto after = std::chrono::system_clock::now();

        json answer = reply.object();
        ASSERT_TRUE(answer.is_object()) << reply.bytes;
        const std::string traceId = traceIdOf(reply);
        ASSERT_TRUE(Uuid::parse(traceId));
        // Parsing accepts the id and text() writes it in its standard form, so equality shows that
        // the reply already used that form.
        EXPECT_EQ(traceId, Uuid::parse(traceId)->text()) << "upper case";
        // The id differs from run to run. With it removed the rest is compared as a whole, so an
        // unexpected extra key fails the case too.
        answer.erase("traceId");
        EXPECT_EQ(answer, c.reply);

        ASSERT_FALSE(model->traffic().empty());
        // The log is not emptied between cases, and new entries go to its end, so the last one
        // belongs to this case.
        const TrafficEntry& entry = model->traffic().back();
        TrafficEntry expected = passedThrough(c.call);
        if (c.entry) {
            c.entry(expected);
        }
        expected.id = traceId;
        // The time is copied over so that the comparison covers the remaining fields; the two
        // checks after it test the time itself.
        expected.date = entry.date;
        EXPECT_EQ(entry, expected);
        EXPECT_GE(entry.date, before);
        EXPECT_LE(entry.date, after);
    }
    // One entry per case over the whole run: a request logged twice would pass the checks on the
    // last entry but fail here.
    EXPECT_EQ(model->traffic().size(), cases.size());
}

// Rules may carry any bytes; the reply is still JSON, with U+FFFD for what is not UTF-8, and the log
// keeps the rule's own text.
TEST_F(StubServiceTest, RepliesAreJsonWhateverTheRulesHold) {
    // U+FFFD written in UTF-8.
    const std::string replaced = "\xEF\xBF\xBD";
    model->setRules({rule("bad \xFF", "/stub",
                          [](Rule& r) {
                              // The lone lead byte in the name and the invalid byte in the value
                              // must each become one replacement character.
                              r.headers = {{"X-\xC3", "v\xFF"}};
                          }),
                     rule("", "/forward", [](Rule& r) {
                         r.forwards = true;
                         r.rewriteURL = "https://elsewhere.test/\xFF";
                         // 0xC3 opens a two-byte character but "(" cannot continue it, so just the
                         // first byte is replaced and the parenthesis survives.
                         r.requestHeaders = {{"X-Via", "\xC3("}};
                     })});
    const StubReply stub = resolve({"GET", "https://api.test/stub", {}, {}, {}});
    EXPECT_EQ(stub.object().value("headers", json::object()), (json{{"X-" + replaced, "v" + replaced}}));
    const StubReply forward = resolve({"GET", "https://api.test/forward", {}, {}, {}});
    EXPECT_EQ(forward.object().value("url", ""), "https://elsewhere.test/" + replaced);
    EXPECT_EQ(forward.object().value("headers", json::object()), (json{{"X-Via", replaced + "("}}));
    EXPECT_EQ(model->traffic().front().ruleName, "bad \xFF");
    EXPECT_EQ(model->traffic().back().forwardedTo, "https://elsewhere.test/\xFF");
}

TEST_F(StubServiceTest, HitCountsReachTheRulesWithTheFold) {
    model->setRules({rule("users", "/users/"), rule("orders", "/orders/")});
    const ResolveCall user{"GET", "https://api.test/users/1", {}, {}, {}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(traceIdOf(resolve(user)).empty());
    }
    // Neither of these reaches the engine.
    const std::string body = R"({"url":"https://api.test/users/1"})";
    // The request is written by hand because it needs an Origin header, which gets it refused
    // before its body counts as a match.
    sendRaw("POST /resolve HTTP/1.1\r\nOrigin: https://evil.test\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
    post("/resolve", "[]");
    EXPECT_EQ(model->rules()[0].hits, 0) << "hits wait for the fold";

    // Firing the scheduler folds the engine's counts into the rules. Five requests were sent, but
    // the refused one and the one whose body is an array add nothing, which leaves 3.
    scheduler.fireAll();
    EXPECT_EQ(model->rules()[0].hits, 3);
    EXPECT_EQ(model->rules()[1].hits, 0);
}

TEST_F(StubServiceTest, FixedRepliesAreExactAndLogNothing) {
    // An empty pattern matches any URL, so a request that wrongly got as far as the rules would be
    // answered with a stub and counted as a hit.
    model->setRules({rule("everything", "")});
    const std::string readable = R"({"url":"https://api.test/"})";
    // Paths must match exactly, including letter case and the lack of a query. Bodies fail in
    // several ways: `{"url":"x"} trailing` starts with a readable object, and the 600 nested
    // arrays are valid JSON, yet both get the passthrough reply.
    const struct {
        std::string path;
        std::string body;
        const std::string& reply;
    } cases[] = {
        {"/resolve/", readable, kPassthroughBytes},
        {"/Resolve", readable, kPassthroughBytes},
        {"/resolve?x=1", readable, kPassthroughBytes},
        {"/", readable, kPassthroughBytes},
        {"/report/", R"({"traceId":"x"})", kPassthroughBytes},
        {"/resolve", "", kPassthroughBytes},
        {"/resolve", "[]", kPassthroughBytes},
        {"/resolve", R"("text")", kPassthroughBytes},
        {"/resolve", "42", kPassthroughBytes},
        {"/resolve", "{", kPassthroughBytes},
        {"/resolve", "not json", kPassthroughBytes},
        {"/resolve", R"({"url":"x"} trailing)", kPassthroughBytes},
        {"/resolve", R"({"headers":)" + std::string(600, '[') + std::string(600, ']') + "}",
         kPassthroughBytes},
        {"/report", "", kEmptyBytes},
        {"/report", "[]", kEmptyBytes},
        {"/report", "{}", kEmptyBytes},
        {"/report", R"({"traceId":5})", kEmptyBytes},
        {"/report", "nope", kEmptyBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.substr(0, 40));
        // Posting through the client itself leaves any posted task in the dispatcher, where the
        // next check can see it.
        EXPECT_EQ(client->post(c.path, c.body).bytes, c.reply);
        EXPECT_EQ(dispatcher.pending(), 0u) << "nothing is posted";
    }
    scheduler.fireAll();
    EXPECT_TRUE(model->traffic().empty());
    // The hit count is read after the fold, since before it a zero would prove nothing.
    EXPECT_EQ(model->rules()[0].hits, 0);
}

TEST_F(StubServiceTest, RequestsFromWebPagesAreAnsweredAsAStrayPath) {
    model->setRules({rule("users", "/users/")});
    const std::string body = R"({"url":"https://api.test/users/1"})";
    const std::string port = std::to_string(service->port());
    // Each `headLines` goes between the request line and Content-Length, so a header in it must
    // end with its own line break. `refused` means the fixed passthrough reply and no log entry;
    // otherwise the request must reach the "users" rule.
    const struct {
        const char* name;
        std::string headLines;
        bool refused;
    } cases[] = {
        {"an Origin header", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.test\r\n", true},
        {"an Origin of null, any letter case", "origin: null\r\n", true},
        {"an empty Origin", "Origin:\r\n", true},
        {"another host", "Host: evil.test:" + port + "\r\n", true},
        {"a name that ends like localhost", "Host: localhost.evil.test\r\n", true},
        {"localhost with a dot", "Host: localhost.:" + port + "\r\n", true},
        {"another loopback address", "Host: 127.0.0.2:" + port + "\r\n", true},
        {"another IPv6 address", "Host: [::2]:" + port + "\r\n", true},
        {"a port that is not a number", "Host: localhost:http\r\n", true},
        {"a good Host, then a bad one", "Host: localhost\r\nHOST: evil.test\r\n", true},
        // Names and hosts outside ASCII compare as Unicode case folding has it: a long s folds to s.
        {"Host with a long s", "Ho\u017Ft: evil.test\r\n", true},
        {"a name outside ASCII that folds onto none of ours", "Ori\u017Fin: x\r\n", false},
        {"localhost with a long s", "Host: localho\u017Ft\r\n", false},
        {"a host outside ASCII", "Host: l\u00F6calhost\r\n", true},
        {"no Host at all", "", false},
        {"127.0.0.1 with the port", "Host: 127.0.0.1:" + port + "\r\n", false},
        {"localhost without a port", "Host: localhost\r\n", false},
        {"localhost in capitals", "Host: LOCALHOST:1\r\n", false},
        {"the IPv6 loopback", "Host: [::1]:" + port + "\r\n", false},
        {"the IPv6 loopback without a port", "host: [::1]\r\n", false},
        {"other headers of a browser-free client", "User-Agent: Demo/1 CFNetwork\r\nReferer: x\r\n", false},
    };
    // Counts the accepted cases so far. Comparing it with the log after each request shows at once
    // which refused case was logged or which accepted one was not.
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string request = "POST /resolve HTTP/1.1\r\n" + c.headLines +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const StubReply reply = sendRaw(request);
        if (c.refused) {
            EXPECT_EQ(reply.bytes, kPassthroughBytes);
        } else {
            // The body's URL matches the rule, so "stub" shows that the request was read and
            // decided, not merely answered.
            EXPECT_EQ(reply.object().value("action", ""), "stub") << reply.bytes;
            ++logged;
        }
        EXPECT_EQ(model->traffic().size(), logged);
    }
    scheduler.fireAll();
    // Nine of the 21 cases are accepted, so the rule must show nine hits; a refused request that
    // still consulted the engine would raise the count.
    EXPECT_EQ(model->rules()[0].hits, static_cast<std::int64_t>(logged));
    // The method is never looked at.
    EXPECT_FALSE(traceIdOf(sendRaw("GET /resolve HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")).empty());
}

TEST_F(StubServiceTest, RequestBodiesAreCutDecodedAndLogged) {
    // In windows-1252 the last byte is an accented e, but on its own it is not valid UTF-8, so the
    // decoded text depends on which charset the service picks.
    const std::string windows1252 = "caf\xE9";
    // The accented character takes the 32000th and 32001st bytes, so a plain cut at 32000 would
    // leave half of it. The expected body is the 31999 letters before it.
    std::string accentAtTheCut = std::string(31999, 'a') + "\xC3\xA9" + std::string(8000, 'b');
    // Exactly 32000 bytes, ending in half a character. Nothing is cut here, so the broken end must
    // stay and must not be trimmed as if the cut had caused it.
    std::string exactlyAtTheLimit = std::string(31999, 'a') + "\xC3";
    // `bytes` and `contentType` are what the decoder should be given, and `headers` what the entry
    // should show. A header map that cannot be read gives neither headers nor charset, though the
    // body beside it is still logged.
    const struct {
        const char* name;
        std::string requestJson;
        std::optional<std::string> bytes; // what is decoded; none: no body
        std::optional<std::string> contentType;
        Headers headers;
    } cases[] = {
        {"an empty body is a body", R"({"body":""})", std::string(), std::nullopt, {}},
        {"unpadded base64 is no body", R"({"body":"YQ"})", std::nullopt, std::nullopt, {}},
        {"a line break is no body", R"({"body":"YQ==\n"})", std::nullopt, std::nullopt, {}},
        {"a body that is not a string is no body", R"({"body":5})", std::nullopt, std::nullopt, {}},
        {"a lower-case content-type key still gives the charset",
         InAppClient::resolveBody(
             {"POST", "u", Headers{{"content-type", "text/plain; charset=windows-1252"}}, windows1252, {}}),
         windows1252, "text/plain; charset=windows-1252",
         Headers{{"content-type", "text/plain; charset=windows-1252"}}},
        {"a header map with one number counts as no map",
         R"({"headers":{"Content-Type":"text/plain; charset=windows-1252","X":1},"body":")" +
             base64::encode(windows1252) + R"("})",
         windows1252,
         std::nullopt,
         {}},
        {"a long body is cut at 32000 bytes",
         InAppClient::resolveBody({{}, {}, {}, std::string(40000, 'x'), {}}),
         std::string(32000, 'x'),
         std::nullopt,
         {}},
        {"a cut inside a character moves back to its start",
         InAppClient::resolveBody({{}, {}, {}, accentAtTheCut, {}}),
         std::string(31999, 'a'),
         std::nullopt,
         {}},
        {"a body of exactly 32000 bytes is not cut",
         InAppClient::resolveBody({{}, {}, {}, exactlyAtTheLimit, {}}),
         exactlyAtTheLimit,
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string traceId = traceIdOf(post("/resolve", c.requestJson));
        ASSERT_FALSE(traceId.empty());
        const std::optional<TrafficEntry> entry = logged(traceId);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->requestHeaders, c.headers);
        // An unreadable body must not cost the request its entry: the entry exists, with neither
        // body nor note.
        if (!c.bytes) {
            EXPECT_FALSE(entry->requestBody);
            EXPECT_FALSE(entry->requestBodyNote);
            continue;
        }
        // The expected text comes from the same decoder, so this test covers the cut and the
        // choice of charset, not the decoding itself.
        const BodyDecoder::Decoded decoded = BodyDecoder::decode(*c.bytes, c.contentType);
        EXPECT_EQ(entry->requestBody, decoded.text);
        EXPECT_EQ(entry->requestBodyNote, decoded.note);
    }
    EXPECT_FALSE(
        logged(traceIdOf(post("/resolve", InAppClient::resolveBody({{}, {}, {}, accentAtTheCut, {}}))))
            ->requestBodyNote)
        << "still UTF-8, so no note";
}

TEST_F(StubServiceTest, BodyPatternsSeeOnlyTheFirst32000Bytes) {
    // With an empty URL pattern, the body pattern alone decides.
    model->setRules({rule("needle", "", [](Rule& r) { r.bodyPattern = "NEEDLE"; })});
    // The needle starts at offset 31000 and ends before the limit, although the body as a whole is
    // longer than 32000 bytes. In the late body it starts at 35000, beyond what the rule is shown.
    const std::string early = std::string(31000, 'a') + "NEEDLE" + std::string(9000, 'a');
    const std::string late = std::string(35000, 'a') + "NEEDLE";
    EXPECT_EQ(resolve({{}, {}, {}, early, {}}).object().value("action", ""), "stub");
    EXPECT_EQ(resolve({{}, {}, {}, late, {}}).object().value("action", ""), "passthrough");
    // A rule with a body pattern does not match a request that has no body.
    EXPECT_EQ(resolve({{}, {}, {}, std::nullopt, {}}).object().value("action", ""), "passthrough");
}

TEST_F(StubServiceTest, AReportCompletesTheEntryAndTheCopiesInGroups) {
    const std::string traceId = traceIdOf(resolve({"GET", "https://api.test/menu", {}, {}, {}}));
    ASSERT_FALSE(traceId.empty());
    // The groups are made before the report arrives, so they hold the entry in its unfinished
    // state and the report has to reach those copies as well.
    model->createGroup("saved", {traceId});
    model->createGroup("also saved", {traceId});
    model->createGroup("other", {});

    const std::string body = "caf\xE9";
    const Headers headers{{"content-type", "text/plain; charset=windows-1252"}};
    // The values in order are trace id, seq, status, milliseconds, bytes, error, headers, body and
    // the truncation flag. The lower-case header name must still supply the charset.
    const StubReply reply =
        report({traceId, 1, 200, 35, 4, std::nullopt, headers, body, std::optional<bool>(true)});
    EXPECT_EQ(reply.bytes, kEmptyBytes);

    const BodyDecoder::Decoded decoded = BodyDecoder::decode(body, "text/plain; charset=windows-1252");
    const TrafficEntry entry = *logged(traceId);
    EXPECT_EQ(entry.reportSeq, 1);
    EXPECT_EQ(entry.status, 200);
    EXPECT_EQ(entry.ms, 35);
    EXPECT_EQ(entry.bytes, 4);
    EXPECT_EQ(entry.responseHeaders, headers);
    EXPECT_EQ(entry.responseBody, decoded.text);
    EXPECT_EQ(entry.responseBodyNote, decoded.note);
    EXPECT_EQ(entry.responseBodyIsBinary, decoded.isBinary);
    EXPECT_TRUE(entry.responseBodyTruncated);
    // Whole entries are compared, so a copy that misses one reported field fails. The third group
    // stays empty because a report completes copies and adds none.
    EXPECT_EQ(model->groups()[0].entries, std::vector<TrafficEntry>{entry});
    EXPECT_EQ(model->groups()[1].entries, std::vector<TrafficEntry>{entry});
    EXPECT_TRUE(model->groups()[2].entries.empty());
    // Completing a group's entry must also reach the groups file, or the saved copy would lack its
    // response.
    const auto saved = testing::readFile(groupsFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, Store::encodeGroups(model->groups()));
}

TEST_F(StubServiceTest, ReportValuesAreReadByTheWireRules) {
    // The stub gives the entry a status, size, headers and body before the report comes, so a case
    // can tell a value that was cleared from one that was left alone.
    model->setRules({rule("stub", "/stubbed", [](Rule& r) { r.body = "stub body"; })});
    // `members` is pasted into the JSON as written, which keeps spellings such as 200.0 and 1e1
    // that a JSON writer might change. `expected` edits the entry as it stands after an empty
    // report.
    struct Case {
        const char* name;
        std::string members; // after "traceId"
        std::function<void(TrafficEntry&)> expected;
    };
    // 9223372036854775808 is one more than a signed 64-bit integer can hold. An unusable seq does
    // not block the report: its status applies and the entry's reportSeq stays as it was.
    const std::vector<Case> cases = {
        {"nothing but the id clears status, time, size and error", "", {}},
        {"whole numbers as floating point count", R"("status":200.0,"ms":1e1,"bytes":3)",
         [](TrafficEntry& e) {
             e.status = 200;
             e.ms = 10;
             e.bytes = 3;
         }},
        {"fractions, texts and out-of-range numbers count as absent",
         R"("status":200.5,"ms":"10","bytes":9223372036854775808)",
         {}},
        {"an unreadable seq means no ordering test", R"("seq":1e30,"status":201)",
         [](TrafficEntry& e) { e.status = 201; }},
        {"seq as text counts as absent", R"("seq":"3","status":202)",
         [](TrafficEntry& e) { e.status = 202; }},
        {"an empty error clears", R"("error":"")", {}},
        {"an error text is kept", R"("error":"offline")", [](TrafficEntry& e) { e.error = "offline"; }},
        {"headers with a number in them are no headers", R"("responseHeaders":{"A":"b","C":1})", {}},
        {"bad base64 leaves the body, the rest applies", R"("status":204,"responseBody":"@@@@")",
         [](TrafficEntry& e) { e.status = 204; }},
        {"a truncation flag alone does not touch the body", R"("responseBodyTruncated":true)", {}},
        {"a truncation flag of 1 counts as false", R"("responseBody":"eA==","responseBodyTruncated":1)",
         [](TrafficEntry& e) {
             // "eA==" is the letter x. The number 1 is not the JSON value true, so the flag ends
             // up false.
             e.responseBody = "x";
             e.responseBodyTruncated = false;
         }},
        {"an escaped slash in base64", R"("responseBody":"\/w==")",
         [](TrafficEntry& e) {
             // JSON turns \/ into a plain slash, and "/w==" is the single byte 0xFF. The body must
             // therefore be read after unescaping, not from the raw text.
             const BodyDecoder::Decoded decoded = BodyDecoder::decode("\xFF", std::nullopt);
             e.responseBody = decoded.text;
             e.responseBodyNote = decoded.note;
             e.responseBodyIsBinary = decoded.isBinary;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string traceId = traceIdOf(resolve({"GET", "https://api.test/stubbed", {}, {}, {}}));
        TrafficEntry expected = *logged(traceId);
        // A report replaces status, size and time even when it leaves them out, so a bare trace id
        // sets them to 0. Headers and body stay as the stub logged them unless the report brings
        // readable ones.
        expected.status = 0;
        expected.bytes = 0;
        expected.ms = 0;
        if (c.expected) {
            c.expected(expected);
        }
        // The comma is added just when members follow, since a trailing comma would make the
        // report unreadable.
        const std::string members = c.members.empty() ? "" : "," + c.members;
        EXPECT_EQ(post("/report", R"({"traceId":")" + traceId + "\"" + members + "}").bytes, kEmptyBytes);
        EXPECT_EQ(*logged(traceId), expected);
    }
}

TEST_F(StubServiceTest, ReportsAreOrderedBySeqAndNeedALoggedEntry) {
    const std::string traceId = traceIdOf(resolve({"GET", "https://api.test/a", {}, {}, {}}));
    // The later report comes first. The one with seq 1 then arrives late and must change nothing,
    // so status 202 and seq 2 remain.
    report({traceId, 2, 202, {}, {}, {}, {}, {}, {}});
    report({traceId, 1, 201, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(logged(traceId)->status, 202);
    EXPECT_EQ(logged(traceId)->reportSeq, 2);
    report({traceId, std::nullopt, 299, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(logged(traceId)->status, 299) << "a report without seq always applies";

    // A report for an id that was not logged gets the usual empty reply and must not create an
    // entry.
    const std::string unknown = Uuid::random().text();
    EXPECT_EQ(report({unknown, 1, 200, {}, {}, {}, {}, {}, {}}).bytes, kEmptyBytes);
    EXPECT_FALSE(logged(unknown));
}

TEST_F(StubServiceTest, AReportFindsItsEntryBeforeTheUiThreadHasRun) {
    // Both calls go through the client without settling, so the report is sent while its entry is
    // still on the way to the model.
    const StubReply resolved = client->resolve({"GET", "https://api.test/a", {}, {}, {}});
    const std::string traceId = traceIdOf(resolved);
    client->report({traceId, 1, 201, {}, {}, {}, {}, std::string("done"), {}});
    // The reply is sent before the log entry is built, so the task may not be posted yet when the
    // client returns.
    ASSERT_TRUE(waitForTask());
    EXPECT_EQ(dispatcher.pending(), 1u) << "one wake-up of the UI thread for all that gathers meanwhile";
    EXPECT_TRUE(model->traffic().empty()) << "nothing is waited for";
    settle();
    EXPECT_EQ(logged(traceId)->status, 201);
    EXPECT_EQ(logged(traceId)->responseBody, "done");
}

// While the UI thread is away, every change gathers behind one posted task; they reach the model in
// the order the requests were handled, and none is lost when more arrive while a batch runs.
TEST_F(StubServiceTest, ChangesReachTheModelInBatchesInRequestOrder) {
    std::vector<std::string> ids;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 30; ++i) {
            // The URL differs per request, though the order is checked by trace id.
            const std::string url = "https://api.test/" + std::to_string(round) + "/" + std::to_string(i);
            const std::string id = traceIdOf(client->resolve({"GET", url, {}, {}, {}}));
            ASSERT_FALSE(id.empty());
            // Every other entry is completed right away, before the UI thread has seen it.
            if (i % 2 == 0) {
                // The status encodes the position in the round, so a report applied to the wrong
                // entry shows up in the final check.
                client->report({id, 1, 200 + i, {}, {}, {}, {}, {}, {}});
            }
            ids.push_back(id);
        }
        // Waiting first matters: without it the count could be read before the log's work has
        // posted anything.
        ASSERT_TRUE(waitForTask());
        EXPECT_EQ(dispatcher.pending(), 1u) << "round " << round;
        // Each batch is taken whole; the next round gathers a new one.
        settle();
    }
    ASSERT_EQ(model->traffic().size(), ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const TrafficEntry& entry = model->traffic()[k];
        EXPECT_EQ(entry.id, ids[k]);
        // A round has 30 requests, so the remainder gives back the position in it. Entry 64 is
        // position 4 of the third round and has status 204, while entry 61 is position 1, had no
        // report and keeps 0.
        const int i = static_cast<int>(k % 30);
        EXPECT_EQ(entry.status, i % 2 == 0 ? 200 + i : 0) << k;
    }
}

// The server answers first and builds the log entry afterwards; handle() does both at once. Over many
// requests of every kind, both log the same entries, trace id and time aside.
TEST_F(StubServiceTest, AnsweringFirstLogsWhatHandlingAtOnceLogs) {
    model->setRules({
        rule("json body", "/login$", [](Rule& r) { r.bodyPattern = R"({"op":"login"})"; }),
        rule("regex body", "/search",
             [](Rule& r) {
                 r.bodyPattern = R"(q=\w+)";
                 r.body = "found $0";
             }),
        rule("", R"(/users/(\d+))",
             [](Rule& r) {
                 r.headers = {{"X-User", "$1"}, {"Content-Type", "text/plain"}};
                 r.body = "user \"$1\"\n";
             }),
        rule("away", "/forward/(.*)",
             [](Rule& r) {
                 r.forwards = true;
                 r.rewriteURL = "https://other.test/$1";
                 r.requestHeaders = {{"X-From", "$0"}};
             }),
        rule("", "/fail", [](Rule& r) { r.failCode = -1001; }),
    });
    // The second service has its own dispatcher and sink, so its changes stay out of the model's
    // log. It shares the engine and therefore the rules, and it is not started, because handle()
    // needs no port.
    ManualDispatcher directDispatcher;
    testing::RecordingSink direct;
    StubService atOnce(model->engine(), direct, directDispatcher);

    // Six paths and five bodies have no common factor, so the 60 requests below use each pairing
    // of path and body exactly twice.
    const std::vector<std::string> paths = {"/login",       "/search", "/users/7",
                                            "/forward/a/b", "/fail",   "/none"};
    const std::vector<std::optional<std::string>> bodies = {
        std::nullopt, std::string(R"({"op":"login","user":"x"})"), std::string("q=shoes&page=2"),
        std::string("caf\xE9"), std::string(40000, 'z')};
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 60; ++i) {
        // Method and content type repeat with the path, because 6 is divisible by 3 and by 2:
        // /login, for one, goes out as POST with application/json each time.
        ResolveCall call{
            i % 3 == 0 ? "POST" : "GET", "https://api.test" + paths[i % paths.size()],
            Headers{{"content-type", i % 2 ? "text/plain; charset=windows-1252" : "application/json"}},
            bodies[i % bodies.size()], i % 4 == 0 ? std::optional<std::string>("Demo") : std::nullopt};
        ids.push_back(traceIdOf(client->resolve(call)));
        // The same JSON the client posts is handed over directly, so a difference in the log can
        // come only from the way it was handled.
        atOnce.handle(HTTPRequest{"/resolve", InAppClient::resolveBody(call), {}, {}});
    }
    settle();
    directDispatcher.runAll();
    ASSERT_EQ(direct.entries.size(), ids.size());
    ASSERT_EQ(model->traffic().size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        TrafficEntry served = model->traffic()[i];
        TrafficEntry handled = direct.entries[i];
        EXPECT_EQ(served.id, ids[i]);
        // The model keeps bodies for its newest kBodiesKept entries, while the recording sink
        // keeps them all. For older entries the bodies are removed from the expectation; the notes
        // stay and are still compared.
        if (i + AppModel::kBodiesKept < ids.size()) {
            // The log has since dropped the bodies of all but its newest entries.
            handled.requestBody.reset();
            handled.responseBody.reset();
        }
        // The two services draw their own ids and times, so these are made equal before comparing.
        handled.id = served.id;
        handled.date = served.date;
        EXPECT_EQ(served, handled);
    }
}

TEST_F(StubServiceTest, ConcurrentClientsAreEachAnsweredAndLogged) {
    // The body repeats the number from the URL, which ties each reply to its own request.
    model->setRules({rule("users", R"(/users/(\d+))", [](Rule& r) { r.body = "$1"; })});
    constexpr int kClients = 16;
    constexpr int kEach = 20;
    // The outer vector is sized before the threads start and each thread appends to its own
    // element, so no lock is needed.
    std::vector<std::vector<std::string>> ids(kClients);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            const InAppClient own(service->port());
            for (int i = 0; i < kEach; ++i) {
                // Each number is used once across the clients: client 3's request 5 sends 65. A
                // reply delivered to the wrong client therefore carries the wrong body.
                const std::string n = std::to_string(t * kEach + i);
                const StubReply reply = own.resolve({"GET", "https://api.test/users/" + n, {}, {}, {}});
                const json answer = reply.object();
                // The object test comes first because value() throws on other JSON types, and an
                // exception leaving a thread's function would end the process.
                if (!answer.is_object() || answer.value("body", "") != base64::encode(n)) {
                    ++wrong;
                }
                ids[static_cast<std::size_t>(t)].push_back(answer.is_object() ? answer.value("traceId", "")
                                                                              : "");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
    settle();
    std::set<std::string> unique;
    for (const auto& list : ids) {
        for (const std::string& id : list) {
            // A repeated id would shrink the set below 320, and an empty one, kept for a failed
            // reply, would not be found in the log.
            unique.insert(id);
            EXPECT_TRUE(logged(id)) << id;
        }
    }
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kClients * kEach));
    EXPECT_EQ(model->traffic().size(), static_cast<std::size_t>(kClients * kEach));
}

TEST_F(StubServiceTest, AListenerThatCannotBeMadeIsReportedInsideStart) {
    testing::ErrorLog second;
    StubService other(model->engine(), *model, dispatcher);
    // The first service already holds this port. The callback's result is read without waiting, so
    // the failure has to be reported before start() returns.
    other.start(service->port(), [&](const std::optional<std::string>& error) { second.record(error); });
    ASSERT_EQ(second.reports().size(), 1u) << "before start returns";
    ASSERT_TRUE(second.reports().front());
    EXPECT_FALSE(second.reports().front()->empty());
    EXPECT_FALSE(traceIdOf(resolve({})).empty()) << "the first service still answers";
}

// The service may go while requests are on their way: each gets a whole, well-formed reply or none,
// and whatever was answered with a trace id is in the log.
TEST_F(StubServiceTest, RequestsInFlightWhileTheServiceGoes) {
    std::atomic<bool> stop = false;
    std::atomic<int> malformed = 0;
    std::mutex mutex;
    std::vector<std::string> answered;
    std::vector<std::thread> threads;
    // The port is copied up front because the service pointer is reset while the clients are still
    // using the port.
    const std::uint16_t port = service->port();
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const InAppClient own(port);
            while (!stop) {
                const StubReply reply = own.resolve({"GET", "https://api.test/", {}, {}, {}});
                if (!reply.body) {
                    // No bytes at all is an allowed outcome once the service is going. A
                    // connection closed after part of a reply is not, because the client must
                    // never see half an answer.
                    if (!reply.bytes.empty() && reply.end == testing::ReadEnd::closed) {
                        ++malformed;
                    }
                    continue;
                }
                // The empty reply is whole and well formed but carries no trace id, so there is
                // nothing to look for in the log.
                if (*reply.body == StubService::kEmptyReply) {
                    continue;
                }
                const std::string id = traceIdOf(reply);
                if (id.empty()) {
                    ++malformed;
                }
                // The main thread reads the list's size while the clients add to it, so both sides
                // take this lock.
                const std::lock_guard lock(mutex);
                answered.push_back(id);
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto answeredCount = [&] {
        const std::lock_guard lock(mutex);
        return answered.size();
    };
    // Waits until 20 requests have been answered, so that the service goes while it is busy. The
    // deadline keeps a service that does not answer from hanging the test.
    while (answeredCount() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The clients are told to stop only after the service is gone, so requests keep coming
    // throughout its destruction.
    service.reset();
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(malformed, 0);
    // The dispatcher outlives the service, and tasks still queued in it must run correctly without
    // the service. They bring the last answered requests into the model before the log is checked.
    dispatcher.runAll();
    for (const std::string& id : answered) {
        EXPECT_TRUE(logged(id)) << id;
    }
}

} // namespace
} // namespace quorvelin
