/*
 * Runs RuleEngine through its whole cycle: update() hands it a switch and an ordered rule list,
 * match() returns a copy of the first rule that passes with captures filled in, and takeHits()
 * drains the counts that matching leaves behind. Small hand-written tables cover choice and
 * substitution, while random lists are compared with a plain reference walk. The remaining tests
 * cover text growth, expressions that backtrack heavily, and matching while another thread
 * replaces the rules. Rules are told apart by their random ids, so a copy stands for the same rule
 * as its source.
 */
#include "Model/RuleEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

// The fields not set here keep their defaults, so the rule is enabled and gets a fresh random id.
// Two calls with equal arguments therefore give rules that the hit counts keep apart.
Rule makeRule(std::string pattern, std::string method = "ANY", std::string bodyPattern = "") {
    Rule rule;
    rule.pattern = std::move(pattern);
    rule.method = std::move(method);
    rule.bodyPattern = std::move(bodyPattern);
    return rule;
}

// Works on its own copy, which keeps the id of the rule passed in.
Rule disabled(Rule rule) {
    rule.enabled = false;
    return rule;
}

// The view points into the string inside the argument, so that optional must outlive every use of
// the result. An absent body stays absent and does not turn into an empty one.
std::optional<std::string_view> view(const std::optional<std::string>& body) {
    return body ? std::optional<std::string_view>(*body) : std::nullopt;
}

TEST(RuleEngine, FirstRuleThatPassesEveryTestWins) {
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        std::string method;
        std::string url;
        std::optional<std::string> body;
        // Index into rules of the expected winner, or nullopt when no rule may catch the request.
        std::optional<std::size_t> winner;
    };
    const std::string url = "https://api.example.com/v1/users/12";
    const std::optional<std::string> noBody;
    // A URL pattern that does not compile catches everything, but such a body pattern catches
    // nothing, not even the identical text "(". A JSON body pattern allows extra keys, so
    // {"op":"login"} catches a body that also has "user", and it refuses a missing body, which the
    // regex "^$" accepts. In the case mapping row the sharp s becomes SS in upper case, which
    // makes the method equal STRASSE; its literal is split because the following "e" is a hex
    // digit and would otherwise extend the escape.
    const std::vector<Case> cases = {
        {"no rules", {}, "GET", url, noBody, std::nullopt},
        {"earlier of two wins", {makeRule("users"), makeRule("v1")}, "GET", url, noBody, 0},
        {"disabled skipped", {disabled(makeRule("users")), makeRule("v1")}, "GET", url, noBody, 1},
        {"nothing catches", {makeRule("orders"), disabled(makeRule(""))}, "GET", url, noBody, std::nullopt},
        {"ANY", {makeRule("", "ANY")}, "DELETE", url, noBody, 0},
        {"any", {makeRule("", "any")}, "PATCH", url, noBody, 0},
        {"Any", {makeRule("", "Any")}, "get", url, noBody, 0},
        {"empty method", {makeRule("", "")}, "OPTIONS", url, noBody, 0},
        {"POST catches post", {makeRule("", "POST")}, "post", url, noBody, 0},
        {"get catches GET", {makeRule("", "get")}, "GET", url, noBody, 0},
        {"GET misses POST", {makeRule("", "GET"), makeRule("", "POST")}, "POST", url, noBody, 1},
        {"long methods differ past their eighth byte",
         {makeRule("", "PROPFINDX"), makeRule("", "propfindy")},
         "PROPFINDY",
         url,
         noBody,
         1},
        {"a method longer than eight bytes",
         {makeRule("", "PROPFIND")},
         "PROPFINDX",
         url,
         noBody,
         std::nullopt},
        {"full case mapping",
         {makeRule("", "stra\xC3\x9F"
                       "e")},
         "STRASSE",
         url,
         noBody,
         0},
        {"searched anywhere", {makeRule("users/\\d")}, "GET", url, noBody, 0},
        {"anchored", {makeRule("^users"), makeRule("^https:")}, "GET", url, noBody, 1},
        {"case-sensitive", {makeRule("USERS")}, "GET", url, noBody, std::nullopt},
        {"uncompilable pattern catches all", {makeRule("(")}, "GET", url, noBody, 0},
        {"json body needs a body",
         {makeRule("", "ANY", R"({"op":"login"})"), makeRule("", "ANY", "^$")},
         "POST",
         url,
         noBody,
         1},
        {"json bodies read for each rule",
         {makeRule("", "ANY", R"({"op":"logout"})"), makeRule("", "ANY", R"({"op":"login"})")},
         "POST",
         url,
         R"({"op":"login","user":"a"})",
         1},
        {"regex body then json body",
         {makeRule("", "ANY", "logout"), makeRule("", "ANY", "login"), makeRule("", "ANY", "{}")},
         "POST",
         url,
         R"({"op":"login"})",
         1},
        {"invalid body never matches", {makeRule("", "ANY", "("), makeRule("")}, "POST", url, "(", 1},
        {"url then body",
         {makeRule("orders", "ANY", "login"), makeRule("users", "ANY", "x")},
         "POST",
         url,
         "login",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps pending hits from leaking into the next one.
        RuleEngine engine;
        engine.update(true, c.rules);
        const auto result = engine.match(c.method, c.url, view(c.body));
        // A mismatch ends the test here, so result holds a rule whenever winner does further down.
        ASSERT_EQ(result.has_value(), c.winner.has_value());
        const auto hits = engine.takeHits();
        if (!c.winner) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        EXPECT_EQ(result->id, c.rules[*c.winner].id);
        // Comparing the whole map also proves that rules passed over on the way got no entry, not
        // even one of zero.
        EXPECT_EQ(hits, (std::unordered_map<Uuid, std::int64_t>{{c.rules[*c.winner].id, 1}}));
    }
}

// The quick tests before the search (method bytes, required prefix and text) never change which rule
// wins: random rule lists against a plain walk that searches every pattern.
TEST(RuleEngine, TheQuickTestsNeverChangeTheWinner) {
    const std::vector<std::string> tokens = {"a",   "b", "/", "\\.", ".",  "a?",    "b*",   "a+",   "(ab)",
                                             "\\d", "$", "x", "\\/", "ab", "(a|b)", "[ab]", "users"};
    const std::vector<std::string> methods = {"ANY", "GET", "get", "POST", "PROPFINDX", "PROPFINDY", ""};
    // The fixed seed makes a failing round repeatable. Taking remainders of the raw output keeps
    // the sequence the same across standard libraries, which the library's distributions do not
    // promise.
    std::mt19937 random(20261219);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    int matched = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Rule> rules;
        for (int r = 0, count = 1 + static_cast<int>(random() % 12); r < count; ++r) {
            std::string pattern = random() % 2 == 0 ? "^" : "";
            // Takes zero to four tokens, so a pattern may be empty or just "^". Optional pieces
            // matter most here: "^a?b" also catches "b", so treating "a" as a required prefix
            // would lose a match.
            for (int i = 0, length = static_cast<int>(random() % 5); i < length; ++i) {
                pattern += pick(tokens);
            }
            Rule rule = makeRule(pattern, pick(methods));
            rule.enabled = random() % 5 != 0;
            rules.push_back(rule);
        }
        RuleEngine engine;
        engine.update(true, rules);
        for (int t = 0; t < 10; ++t) {
            std::string url;
            for (int i = 0, size = static_cast<int>(random() % 9); i < size; ++i) {
                // The literal has six characters, so the index 0 to 5 stays clear of its
                // terminating zero.
                url += "ab/.x1"[random() % 6];
            }
            // The letters above cannot spell "users", so without this prefix that token could
            // never match.
            if (random() % 4 == 0) {
                url = "users/" + url;
            }
            const std::string method = pick(methods);
            std::optional<std::size_t> expected;
            // The reference walk: it stops at the first enabled rule whose method and URL both
            // pass, with no shortcut before the regex search.
            for (std::size_t i = 0; i < rules.size() && !expected; ++i) {
                const Rule& rule = rules[i];
                std::string wanted = rule.method;
                // Byte-wise upper-casing is enough because the methods listed above are plain
                // ASCII; it could not reproduce the sharp s case of the previous test.
                std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::toupper);
                std::string asked = method;
                std::transform(asked.begin(), asked.end(), asked.begin(), ::toupper);
                const bool methodPasses = wanted.empty() || wanted == "ANY" || wanted == asked;
                const auto regex = Regex::compile(rule.pattern);
                // An empty or uncompilable pattern passes every URL, as in the table of the
                // previous test.
                const bool urlPasses = rule.pattern.empty() || !regex || regex->search(url);
                if (rule.enabled && methodPasses && urlPasses) {
                    expected = i;
                }
            }
            // None of these rules has a body pattern, so the callback that supplies the body can
            // report none.
            const auto decided = engine.decide(method, url, [] { return std::nullopt; });
            ASSERT_EQ(decided.has_value(), expected.has_value()) << method << " " << url;
            if (decided) {
                ++matched;
                EXPECT_EQ(decided->rule().id, rules[*expected].id) << method << " " << url;
            }
        }
    }
    // Of the 3000 requests, more than 500 must have a winner. Otherwise the comparison could pass
    // while mostly agreeing on no match.
    EXPECT_GT(matched, 500);
}

TEST(RuleEngine, SubstitutesCapturesIntoTheReturnedCopy) {
    struct Case {
        std::string pattern;
        std::string url;
        std::string text;
        std::string expected;
    };
    // Eleven groups are the fewest that make both "$10" and "$11" real references.
    const std::string eleven = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)";
    // Groups are replaced from the highest number down to "$0". With eleven groups "$10" thus
    // becomes "j" before "$1" is looked for, while with two groups "$12" is "$1" followed by a 2:
    // "12" and "2" give "122". A group that took no part gives empty text, and a number beyond the
    // last group stays as written. Without a usable pattern "$0" is the whole URL and "$1" stays.
    // In the "BA" row "$2" gives "B$1", whose "$1" then becomes "A".
    const std::vector<Case> cases = {
        {"(\\d+)/(\\d+)", "https://h/a/12/34", "$2-$1 [$0]", "34-12 [12/34]"},
        {"", "https://h/x", "$0 $1", "https://h/x $1"},
        {"(", "https://h/x", "$0 $1", "https://h/x $1"},
        {"a(x)?b", "https://h/ab", "[$1]", "[]"},
        {eleven, "abcdefghijk", "$10 $11 $1 $0", "j k a abcdefghijk"},
        {"(\\d+)/(\\d+)", "https://h/12/34", "$12", "122"},
        {"(\\d+)/(\\d+)", "https://h/12/34", "$3 $9 $", "$3 $9 $"},
        {"(\\d+)", "https://h/7", "$$1$", "$7$"},
        {"(\\d+)", "https://h/7", "no dollar", "no dollar"},
        // Capture text holding "$k" with a lower k is substituted again; "$0" inside capture 1 is not
        // reached before step 0, so it takes the whole match.
        {"/([^/]*)/([^/]*)$", "https://h/A/B$1", "$2", "BA"},
        {"/([^/]*)/([^/]*)$", "https://h/A$2/B", "$1", "A$2"},
        {"/([^/]*)/([^/]*)$", "https://h/$0/B", "$1", "/$0/B"},
        {"/(\\w+)$", "https://h/\xC3\xA9t\xC3\xA9", "[$1]", "[\xC3\xA9t\xC3\xA9]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.url + " " + c.text);
        Rule rule = makeRule(c.pattern);
        rule.body = c.text;
        RuleEngine engine;
        engine.update(true, {rule});
        const auto result = engine.match("GET", c.url, std::nullopt);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, c.expected);
    }
}

TEST(RuleEngine, SubstitutionThatWouldGrowATextBeyondSixteenMebibytesStopsBeforeThatStep) {
    // Each group's text is "$0" repeated, and the whole match is long: without a bound the repeated
    // substitution would build a text of hundreds of megabytes from one request.
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += "$0";
    }
    Rule rule = makeRule("/([^/]*)/([^/]*)$");
    rule.body = "$2";
    RuleEngine engine;
    engine.update(true, {rule});
    const auto result = engine.match("GET", "https://h/" + many + "/" + many, std::nullopt);
    ASSERT_TRUE(result);
    // Step 2 gave 6000 bytes; step 0 would give 3000 copies of a 12002-byte match and is not made.
    EXPECT_EQ(result->body, many);

    // Growth under the bound is made as usual.
    Rule small = makeRule("/([^/]*)$");
    small.body = "$1";
    engine.update(true, {small});
    const auto grown = engine.match("GET", "https://h/$0$0", std::nullopt);
    ASSERT_TRUE(grown);
    // Step 1 turns "$1" into "$0$0", then step 0 puts the match "/$0$0" in place of each. The "$0"
    // inside the inserted text is not replaced again.
    EXPECT_EQ(grown->body, "/$0$0/$0$0");
}

TEST(RuleEngine, SubstitutesOnlyBodyHeaderValuesRewriteUrlAndRequestHeaderValues) {
    Rule rule = makeRule("/users/(\\d+)");
    rule.name = "user $1";
    rule.body = "{\"id\":$1}";
    rule.headers = {{"X-$1", "v$1"}, {"Content-Type", "application/json"}};
    rule.rewriteURL = "https://staging/u/$1";
    rule.requestHeaders = {{"X-User-$1", "$1"}, {"Plain", "text"}};
    // As a regex the empty alternative after "|" matches even without a body, so the rule still
    // wins while its body pattern holds a "$1" that must come back unchanged.
    rule.bodyPattern = "$1|";
    rule.hits = 7;
    RuleEngine engine;
    engine.update(true, {rule});
    for (int i = 0; i < 3; ++i) {
        const auto result = engine.match("GET", "https://h/users/12", std::nullopt);
        ASSERT_TRUE(result);
        Rule expected = rule;
        expected.body = "{\"id\":12}";
        expected.headers = {{"X-$1", "v12"}, {"Content-Type", "application/json"}};
        expected.rewriteURL = "https://staging/u/12";
        expected.requestHeaders = {{"X-User-$1", "12"}, {"Plain", "text"}};
        // The compiled hit count, not the counts made since.
        EXPECT_EQ(*result, expected);
    }
    // Pending hits start from zero and not from the rule's own 7, so the result is 3 and not 10.
    EXPECT_EQ(engine.takeHits().at(rule.id), 3);
}

TEST(RuleEngine, PendingHits) {
    const Rule first = makeRule("one");
    const Rule second = makeRule("two");
    RuleEngine engine;
    // Before the first update the engine has no rules and matches nothing.
    EXPECT_FALSE(engine.match("GET", "https://h/one", std::nullopt));
    engine.update(true, {first, second});
    EXPECT_TRUE(engine.takeHits().empty());

    engine.match("GET", "https://h/one", std::nullopt);
    engine.match("GET", "https://h/one", std::nullopt);
    engine.match("GET", "https://h/two", std::nullopt);
    engine.match("GET", "https://h/zzz", std::nullopt);
    // The "zzz" request matched no rule and adds no entry. Taking the hits also clears them, as
    // the next line checks.
    EXPECT_EQ(engine.takeHits(), (std::unordered_map<Uuid, std::int64_t>{{first.id, 2}, {second.id, 1}}));
    EXPECT_TRUE(engine.takeHits().empty());

    // Switched off: nothing matches and nothing is counted, but what is pending stays.
    engine.match("GET", "https://h/one", std::nullopt);
    engine.update(false, {first, second});
    EXPECT_FALSE(engine.match("GET", "https://h/one", std::nullopt));
    EXPECT_FALSE(engine.match("GET", "https://h/two", std::nullopt));
    engine.update(true, {first, second});

    // Counts survive an update, even one that drops their rule.
    engine.match("GET", "https://h/two", std::nullopt);
    engine.update(true, {first});
    EXPECT_FALSE(engine.match("GET", "https://h/two", std::nullopt));
    // The hit on first dates from before the switch-off and the one on second from just before it
    // was dropped. The three failed matches in between and after added nothing.
    EXPECT_EQ(engine.takeHits(), (std::unordered_map<Uuid, std::int64_t>{{first.id, 1}, {second.id, 1}}));
}

TEST(RuleEngine, CatastrophicUrlExpressionGivesNoMatchInsteadOfHanging) {
    // A run of 64 letters can be split between the nested repeats in exponentially many ways, and
    // the "b" at the end makes each one fail. The search must end as no match so that the walk
    // reaches the fallback.
    const Rule catastrophic = makeRule("(a+)+$");
    const Rule fallback = makeRule("");
    RuleEngine engine;
    engine.update(true, {catastrophic, fallback});
    const auto result = engine.match("GET", "https://h/" + std::string(64, 'a') + "b", std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, fallback.id);
    // Shows that the same rule does work on an ordinary URL; a rule that never matched would also
    // pass the check above.
    const auto plain = engine.match("GET", "https://h/aaa", std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, catastrophic.id);

    Rule body = makeRule("", "ANY", "(a+)+$");
    engine.update(true, {body, fallback});
    // The empty URL pattern leaves the decision to the body. The joined string is a temporary that
    // lives until the end of this statement, long enough for the view passed to match().
    const auto bodyResult = engine.match("POST", "https://h/", std::string(64, 'a') + "b");
    ASSERT_TRUE(bodyResult);
    EXPECT_EQ(bodyResult->id, fallback.id);
}

TEST(RuleEngine, MatchesOnManyThreadsWhileTheRulesChange) {
    constexpr int kThreads = 4;
    constexpr int kMatchesPerThread = 2000;
    // Every list ends in a rule that catches the request, so every match counts exactly once.
    const std::vector<std::vector<Rule>> lists = {
        {makeRule("orders"), makeRule("users/(\\d+)", "GET")},
        {makeRule("", "ANY", R"({"a":1})")},
        {disabled(makeRule("")), makeRule("", "POST"), makeRule("v1", "ANY", "\"a\":1")},
    };
    RuleEngine engine;
    engine.update(true, lists[0]);

    // Counts the workers still matching; the main thread keeps swapping rules until it reaches
    // zero.
    std::atomic<int> running{kThreads};
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda refers to locals of this test, so the threads must be joined before it
        // returns. Workers only count misses, and the checks wait until after the joins, because
        // leaving early with a joinable thread would terminate the program.
        threads.emplace_back([&] {
            const std::string body = R"({"a":1,"b":[2]})";
            for (int i = 0; i < kMatchesPerThread; ++i) {
                if (!engine.match("GET", "https://h/v1/users/7", std::string_view(body))) {
                    misses.fetch_add(1);
                }
            }
            running.fetch_sub(1);
        });
    }
    std::int64_t total = 0;
    std::size_t round = 0;
    while (running.load() > 0) {
        // The increment comes first, so the lists follow in the order 1, 2, 0, 1 and so on.
        engine.update(true, lists[++round % lists.size()]);
        for (const auto& [id, count] : engine.takeHits()) {
            total += count;
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Collects hits made after the last drain in the loop. It has to follow the joins, when no
    // worker can add more.
    for (const auto& [id, count] : engine.takeHits()) {
        total += count;
    }
    EXPECT_EQ(misses.load(), 0);
    // 4 threads with 2000 matches each must give exactly 8000: a hit lost during an update lowers
    // the sum, and one handed out twice raises it.
    EXPECT_EQ(total, std::int64_t{kThreads} * kMatchesPerThread);
}

} // namespace
} // namespace quorvelin
