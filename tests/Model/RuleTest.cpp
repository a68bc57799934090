/*
 * Pins down Rule as a value: its defaults, its equality, its JSON form in both directions and its
 * one-line summary. Most tables pair an input or an expected text with an Edit, a function that
 * changes a default Rule, so each row states just what differs from the defaults. Equality is
 * checked field by field because the decoding and round-trip tests rely on it to notice a wrong
 * field.
 */
#include "Model/Rule.h"

#include "Support/Json.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Edit = std::function<void(Rule&)>;

// Text that is not JSON at all fails the test here, so in a passing run an empty result means that
// Rule::fromJson refused a well-formed value.
std::optional<Rule> decode(const std::string& text) {
    const auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? Rule::fromJson(*value) : std::nullopt;
}

// Each field set here differs from its default, so one that is lost in a round trip cannot be
// hidden by the default taking its place. The quotes, the backslash and the non-ASCII letter also
// put string escaping to work.
Rule fullRule() {
    Rule rule;
    rule.enabled = false;
    rule.name = "Login \xC3\xA9";
    rule.method = "POST";
    rule.pattern = "/users/(\\d+)";
    rule.status = -3;
    rule.headers = {{"X-A", "1"}, {"Content-Type", "text/plain"}};
    rule.body = "{\"id\":$1}";
    rule.delayMs = 250;
    rule.failCode = -1009;
    rule.hits = 42;
    rule.bodyPattern = "{\"op\":\"login\"}";
    rule.forwards = true;
    rule.rewriteURL = "https://staging/$1";
    rule.requestHeaders = {{"Authorization", "Bearer x"}};
    return rule;
}

TEST(Rule, DefaultsAreTheInitialRule) {
    const Rule a;
    const Rule b;
    EXPECT_NE(a.id, b.id);
    // The groups have 8, 4 and 4 characters with hyphens at 8 and 13, so index 14 is the first
    // digit of the third group, which holds the version.
    EXPECT_EQ(a.id.text()[14], '4'); // a random version-4 identifier
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.method, "ANY");
    EXPECT_EQ(a.pattern, "");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers, (std::map<std::string, std::string>{{"Content-Type", "application/json"}}));
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(a.delayMs, 0);
    EXPECT_EQ(a.failCode, 0);
    EXPECT_EQ(a.hits, 0);
    EXPECT_EQ(a.bodyPattern, "");
    EXPECT_FALSE(a.forwards);
    EXPECT_EQ(a.rewriteURL, "");
    EXPECT_TRUE(a.requestHeaders.empty());
}

TEST(Rule, EqualityCoversEveryField) {
    // One edit for each of the fifteen fields. A new field needs a row here, since nothing else in
    // this test would notice that equality ignores it. The "any" row shows that methods compare by
    // exact case, and the "requestHeaders" row that a name with an empty value already counts as a
    // difference.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"id", [](Rule& r) { r.id = Uuid::random(); }},
        {"enabled", [](Rule& r) { r.enabled = false; }},
        {"name", [](Rule& r) { r.name = "n"; }},
        {"method", [](Rule& r) { r.method = "any"; }},
        {"pattern", [](Rule& r) { r.pattern = "p"; }},
        {"status", [](Rule& r) { r.status = 201; }},
        {"headers", [](Rule& r) { r.headers["Content-Type"] = "text/plain"; }},
        {"body", [](Rule& r) { r.body = "b"; }},
        {"delayMs", [](Rule& r) { r.delayMs = 1; }},
        {"failCode", [](Rule& r) { r.failCode = 1; }},
        {"hits", [](Rule& r) { r.hits = 1; }},
        {"bodyPattern", [](Rule& r) { r.bodyPattern = "x"; }},
        {"forwards", [](Rule& r) { r.forwards = true; }},
        {"rewriteURL", [](Rule& r) { r.rewriteURL = "u"; }},
        {"requestHeaders", [](Rule& r) { r.requestHeaders["A"] = ""; }},
    };
    const Rule original;
    // A copy keeps the id; two separately built default rules would differ.
    EXPECT_EQ(original, Rule(original));
    for (const auto& [field, edit] : edits) {
        SCOPED_TRACE(field);
        Rule changed = original;
        edit(changed);
        EXPECT_NE(changed, original);
    }
}

TEST(Rule, DecodingTakesDefaultsAndFailsOnAnyMalformedKey) {
    const std::string lowerId = "5b1e0c8e-3f0a-4c1d-9e2b-7a6f4d3c2b1a";
    struct Case {
        std::string text;
        bool decodes;
        Edit expected; // applied to a default rule; the id is compared separately
    };
    const Edit none = [](Rule&) {};
    // A key that is absent or null takes its default, and unknown keys are ignored. Numbers count
    // by value: 200.0 and 2e2 are both 200, while 200.5 has a fraction, and 1e19 and
    // 9223372036854775808 exceed the 64-bit maximum, the latter by one. Null is not accepted as a
    // header value inside the map. An id needs its hyphens and takes no braces. One bad key
    // refuses the whole rule.
    const std::vector<Case> cases = {
        {"{}", true, none},
        {R"({"status":null,"name":null,"headers":null,"id":null})", true, none},
        {R"({"status":200.0})", true, none},
        {R"({"status":2e2})", true, none},
        {R"({"status":-5,"delayMs":9223372036854775807,"failCode":-9223372036854775808})", true,
         [](Rule& r) {
             r.status = -5;
             r.delayMs = 9223372036854775807;
             // The macro is needed because the digits after the minus sign would not fit a signed
             // 64-bit literal by themselves.
             r.failCode = INT64_MIN;
         }},
        {R"({"headers":{}})", true, [](Rule& r) { r.headers.clear(); }},
        {R"({"headers":{"X":"1"},"requestHeaders":{"A":"b"}})", true,
         [](Rule& r) {
             // A decoded map replaces the default one and is not merged with it, so Content-Type
             // is gone.
             r.headers = {{"X", "1"}};
             r.requestHeaders = {{"A", "b"}};
         }},
        {R"({"status":201,"unknown":[1,{"x":null}]})", true, [](Rule& r) { r.status = 201; }},
        {R"({"enabled":false,"forwards":true,"method":"get"})", true,
         [](Rule& r) {
             r.enabled = false;
             r.forwards = true;
             r.method = "get";
         }},
        {R"({"status":200.5})", false, none},
        {R"({"status":"200"})", false, none},
        {R"({"status":1e19})", false, none},
        {R"({"hits":9223372036854775808})", false, none},
        {R"({"delayMs":true})", false, none},
        {R"({"enabled":1})", false, none},
        {R"({"forwards":"true"})", false, none},
        {R"({"name":5})", false, none},
        {R"({"headers":{"a":1}})", false, none},
        {R"({"headers":{"a":null}})", false, none},
        {R"({"headers":[]})", false, none},
        {R"({"requestHeaders":"x"})", false, none},
        {R"({"id":"xyz"})", false, none},
        {R"({"id":5})", false, none},
        {R"({"id":"{5B1E0C8E-3F0A-4C1D-9E2B-7A6F4D3C2B1A}"})", false, none},
        {R"({"id":"5B1E0C8E3F0A4C1D9E2B7A6F4D3C2B1A"})", false, none},
        {"[]", false, none},
        {"null", false, none},
        {"\"rule\"", false, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto rule = decode(c.text);
        ASSERT_EQ(rule.has_value(), c.decodes);
        if (rule) {
            Rule expected;
            c.expected(expected);
            // Both rules drew their own random id where the text gave none, so the id is copied
            // before the comparison.
            expected.id = rule->id;
            EXPECT_EQ(*rule, expected);
        }
    }

    // Absent ids are fresh each time; a lower-case id is read and written back in upper case.
    EXPECT_NE(decode("{}")->id, decode("{}")->id);
    const auto withId = decode(R"({"id":")" + lowerId + R"("})");
    ASSERT_TRUE(withId);
    EXPECT_EQ(withId->id.text(), "5B1E0C8E-3F0A-4C1D-9E2B-7A6F4D3C2B1A");
    EXPECT_EQ(withId->toJson()["id"], "5B1E0C8E-3F0A-4C1D-9E2B-7A6F4D3C2B1A");
}

TEST(Rule, EncodingWritesAllFifteenKeysInOrderAndRoundTrips) {
    const std::vector<std::string> keys = {
        "id",      "enabled",  "name", "method",      "pattern",  "status",     "headers",       "body",
        "delayMs", "failCode", "hits", "bodyPattern", "forwards", "rewriteURL", "requestHeaders"};
    for (const Rule& rule : {Rule(), fullRule()}) {
        const json::OrderedJson encoded = rule.toJson();
        std::vector<std::string> written;
        // Iteration follows the order in which the keys were written, so the comparison below
        // checks order as well as presence.
        for (auto it = encoded.begin(); it != encoded.end(); ++it) {
            written.push_back(it.key());
        }
        EXPECT_EQ(written, keys);
        // Going through text, and not straight from the JSON value, brings escaping and number
        // formatting into the check.
        const auto reread = json::parse(json::dump(encoded));
        ASSERT_TRUE(reread);
        EXPECT_EQ(Rule::fromJson(*reread), rule);
    }

    Rule empty;
    // Empty headers must be written as {} and not left out: a missing key would be read back as
    // the default Content-Type header.
    empty.headers.clear();
    // A fixed id, because a random one would make the expected text differ on each run.
    empty.id = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
    EXPECT_EQ(json::dump(empty.toJson()),
              R"({"id":"00000000-0000-4000-8000-00000000000A","enabled":true,"name":"","method":"ANY",)"
              R"("pattern":"","status":200,"headers":{},"body":"","delayMs":0,"failCode":0,"hits":0,)"
              R"("bodyPattern":"","forwards":false,"rewriteURL":"","requestHeaders":{}})");
}

TEST(Rule, SummaryJoinsMethodPatternAndAction) {
    struct Case {
        Edit edit;
        std::string summary;
    };
    // The method is left out only when it is exactly "ANY": "any" is shown, and an empty method
    // leaves its separating space in front. A nonzero failCode wins over forwarding, so the row
    // with 7 shows no arrow. Forwarding names the rewrite URL with "$1" unfilled, or "server" when
    // that is empty, and without forwarding the rewrite URL has no effect.
    const std::vector<Case> cases = {
        {[](Rule&) {}, "no pattern"},
        {[](Rule& r) { r.method = "any"; }, "any no pattern"},
        {[](Rule& r) { r.method = ""; }, " no pattern"},
        {[](Rule& r) {
             r.method = "GET";
             r.pattern = "/users/(\\d+)";
             r.failCode = -1009;
         },
         "GET /users/(\\d+)  \u2715 -1009"},
        {[](Rule& r) {
             r.failCode = 7;
             r.forwards = true;
             r.rewriteURL = "https://x";
         },
         "no pattern  \u2715 7"},
        {[](Rule& r) {
             r.method = "POST";
             r.pattern = "login";
             r.forwards = true;
         },
         "POST login  \u2192 server"},
        {[](Rule& r) {
             r.pattern = "a";
             r.forwards = true;
             r.rewriteURL = "https://staging/$1";
         },
         "a  \u2192 https://staging/$1"},
        {[](Rule& r) { r.rewriteURL = "https://ignored"; }, "no pattern"},
    };
    for (const auto& c : cases) {
        Rule rule;
        c.edit(rule);
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(rule.summary(), c.summary);
    }
}

} // namespace
} // namespace quorvelin
