#include "Support/Regex.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

using Groups = std::vector<std::string>;

// The same pattern searched by ICU alone, for the tests of what ICU's matchers keep and for the
// answers our own ASCII matcher must give.
std::shared_ptr<const Regex> icuOnly(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, error, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return std::make_shared<const Regex>(std::move(compiled), std::nullopt, Regex::requiredPrefixOf(pattern),
                                         Regex::requiredTextOf(pattern));
}

TEST(Regex, CompilesIcuSyntaxWithNoFlags) {
    struct Case {
        std::string pattern;
        bool compiles;
    };
    const Case cases[] = {
        {"", true},   {"abc", true},     {"(\\d+)/(\\d+)", true}, {"]", true},       {"(", false},
        {"{", false}, {"a{2,1}", false}, {"[z-a]", false},        {"\\p{L}+", true}, {"(?<name>x)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Regex::compile(c.pattern) != nullptr, c.compiles);
    }
}

TEST(Regex, FirstMatchGivesEveryGroupAndEmptyForNonParticipating) {
    struct Case {
        std::string pattern;
        std::string text;
        std::optional<Groups> groups;
    };
    const Case cases[] = {
        {"(\\d+)/(\\d+)", "https://h/a/12/34/56/78", Groups{"12/34", "12", "34"}},
        {"a(x)?b", "ab", Groups{"ab", ""}},
        {"ABC", "abc", std::nullopt},         // case-sensitive
        {"a.c", "a\nc", std::nullopt},        // "." stops at line breaks
        {"^b", "a\nb", std::nullopt},         // "^" anchors the whole text
        {"c$", "abc\n", Groups{"c"}},         // "$" also before a final line terminator
        {"é(.)", "caféx", Groups{"éx", "x"}}, // captures come back as UTF-8
        {"😀(.)", "a😀b", Groups{"😀b", "b"}},
        {"x*", "abc", Groups{""}}, // an empty match at the start counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.text);
        const auto regex = Regex::compile(c.pattern);
        ASSERT_TRUE(regex);
        EXPECT_EQ(regex->firstMatch(c.text), c.groups);
        EXPECT_EQ(regex->search(c.text), c.groups.has_value());
    }
}

TEST(Regex, PathologicalSearchCountsAsNoMatchInsteadOfHanging) {
    const auto regex = Regex::compile("(a+)+$");
    ASSERT_TRUE(regex);
    const std::string text = std::string(64, 'a') + "b";
    EXPECT_FALSE(regex->search(text));
    EXPECT_EQ(regex->firstMatch(text), std::nullopt);
    EXPECT_TRUE(regex->search("aaa"));
}

TEST(Regex, MatchRangesAreUtf8ByteOffsets) {
    const auto comma = Regex::compile(",(?=\\s*[^;,=\\s]+=)");
    ASSERT_TRUE(comma);
    const std::string value = "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2; Path=/";
    const auto ranges = comma->matchRanges(value);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(value.substr(ranges[0].first), ", b=2; Path=/");
    EXPECT_EQ(ranges[0].second - ranges[0].first, 1u);

    const auto wide = Regex::compile("x");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->matchRanges("éx😀x"), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 3}, {7, 8}}));
}

TEST(Regex, OneCompiledPatternSearchesOnManyThreads) {
    for (const auto& regex : {Regex::compile("user/(\\d+)"), icuOnly("user/(\\d+)")}) {
        ASSERT_TRUE(regex);
        std::vector<std::thread> threads;
        std::vector<int> found(8, 0);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    const auto groups = regex->firstMatch("/user/" + std::to_string(t * 1000 + i));
                    found[static_cast<std::size_t>(t)] +=
                        groups && (*groups)[1] == std::to_string(t * 1000 + i);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const int count : found) {
            EXPECT_EQ(count, 200);
        }
    }
}

// ICU's matchers are kept per thread and per pattern; none of that may leak between patterns, texts
// or threads, however many patterns come and go.
TEST(Regex, PatternsComingAndGoingNeverShareMatchers) {
    // Patterns that replace one another, often at the same address, each see only their own groups.
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        const std::string id = std::to_string(i);
        const auto regex = icuOnly("/p" + id + "/(\\w+)");
        ASSERT_TRUE(regex);
        EXPECT_EQ(regex->firstMatch("/p" + id + "/x" + id),
                  (std::vector<std::string>{"/p" + id + "/x" + id, "x" + id}));
        EXPECT_FALSE(regex->search("/p" + std::to_string(i + 1) + "/x"));
    }

    // More live patterns than a thread keeps matchers for, searched round and round.
    std::vector<std::shared_ptr<const Regex>> live;
    for (int i = 0; i < 700; ++i) {
        live.push_back(icuOnly("^k" + std::to_string(i) + "=(\\d*)$"));
        ASSERT_TRUE(live.back());
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < live.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string value = std::to_string(round * 1000 + static_cast<int>(i));
            const auto groups = live[i]->firstMatch("k" + std::to_string(i) + "=" + value);
            ASSERT_TRUE(groups);
            EXPECT_EQ((*groups)[1], value);
            EXPECT_FALSE(live[i]->search("k" + std::to_string(i + 1) + "=1"));
        }
    }
}

TEST(Regex, EachSearchSeesOnlyItsOwnText) {
    const auto regex = icuOnly("id=(\\d+)");
    ASSERT_TRUE(regex);
    const std::string longText = std::string(10000, '.') + "id=77";
    struct Case {
        std::string text;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {"id=1", "1"},   {"nothing", std::nullopt}, {longText, "77"},
        {"id=22", "22"}, {"", std::nullopt},        {std::string(64, 'a') + "id=3", "3"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.substr(0, 20));
            const RegexSubject subject(c.text);
            const auto groups = regex->firstMatch(subject);
            EXPECT_EQ(groups ? std::optional<std::string>((*groups)[1]) : std::nullopt, c.id);
            EXPECT_EQ(regex->search(subject), c.id.has_value());
        }
    }

    // A search that ran out of time leaves nothing behind for the next one on the same thread.
    const auto slow = Regex::compile("(a+)+$");
    ASSERT_TRUE(slow);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(slow->search(std::string(64, 'a') + "b"));
        EXPECT_TRUE(slow->search("aaa"));
        EXPECT_EQ(slow->matchRanges("aaa"), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}}));
    }
}

TEST(Regex, ManyPatternsOnManyThreadsKeepTheirOwnResults) {
    for (const auto compile : {&Regex::compile, &icuOnly}) {
        std::vector<std::shared_ptr<const Regex>> patterns;
        for (int p = 0; p < 40; ++p) {
            patterns.push_back(compile("/r" + std::to_string(p) + "/(\\d+)$"));
            ASSERT_TRUE(patterns.back());
        }
        std::vector<int> wrong(8, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 100; ++i) {
                    for (std::size_t p = 0; p < patterns.size(); ++p) {
                        const std::string value = std::to_string(t * 100000 + i);
                        const auto groups = patterns[p]->firstMatch("/r" + std::to_string(p) + "/" + value);
                        wrong[static_cast<std::size_t>(t)] += !groups || (*groups)[1] != value;
                        wrong[static_cast<std::size_t>(t)] +=
                            patterns[p]->search("/r" + std::to_string(p + 1) + "/1");
                    }
                    // A short-lived pattern on every thread at once.
                    const auto local = compile("^t" + std::to_string(t) + "$");
                    wrong[static_cast<std::size_t>(t)] +=
                        local == nullptr || !local->search("t" + std::to_string(t));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const int count : wrong) {
            EXPECT_EQ(count, 0);
        }
    }
}

} // namespace
} // namespace quorvelin

namespace quorvelin {
namespace {

TEST(Regex, TheTimeLimitStopsOnlyTheCatastrophic) {
    std::string entries = "{";
    while (entries.size() < 20000) {
        entries += "\"key\": \"" + std::string(40, 'v') + "\", ";
    }
    struct Case {
        const char* name;
        std::string pattern;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"fast", R"("op"\s*:\s*"login")", R"({"user":"a","op": "login"})", true},
        // Hundreds of the engine's steps: more than the limit once allowed.
        {"slow but legitimate", R"(("[a-z]+"\s*:\s*"[^"]*"\s*,?\s*)+\})", entries + "!\"k\": \"v\"}", true},
        {"catastrophic", "(a+)+$", std::string(64, 'a') + "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regex = Regex::compile(c.pattern);
        ASSERT_TRUE(regex);
        EXPECT_EQ(regex->search(c.text), c.found);
    }
}

TEST(Regex, RequiredTextIsWhatEveryMatchHolds) {
    struct Case {
        std::string pattern;
        std::string required;
    };
    const Case cases[] = {
        {R"(^https://api\.example\.com/v1/users/(\d+)$)", "https://api.example.com/v1/users/"},
        {"/users/", "/users/"},
        {"colou?r", "colo"},
        {"ab*c", "a"},
        {"ab+c", "ab"},
        {"a{2}bcd", "bcd"},
        {"(?:xy)?/orders", "/orders"},
        {"(group)after?", "afte"},
        {"items|orders", ""},    // alternation: nothing is certain
        {"(?i)users", ""},       // the flag changes how the rest reads
        {"abc(?i)defgh", "abc"}, // ... but not what came before it
        {R"(\x41bcdef)", ""},    // an escape it does not read ends the reading
        {"ab[cd]efgh", "ab"},    // so does a class
        {R"(a\.b\/c)", "a.b/c"},
        {R"(\d+/api)", "/api"},
        {"caf\xC3\xA9/menu", "caf"}, // only ASCII is taken
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Regex::requiredTextOf(c.pattern), c.required);
    }
}

TEST(Regex, RequiredPrefixIsWhatEveryTextWithAMatchStartsWith) {
    struct Case {
        std::string pattern;
        std::string prefix;
    };
    const Case cases[] = {
        {R"(^https://api\.example\.com/v1/users/(\d+)$)", "https://api.example.com/v1/users/"},
        {"/users/", ""}, // not anchored
        {"^colou?r", "colo"},
        {"^ab*c", "a"},
        {"^ab+c", "ab"},
        {"^a{2}b", ""},
        {"^ab??c", "a"},
        {"^(?:xy)/orders", ""},
        {"^(?i)users", ""},
        {"^users|^orders", ""},
        {R"(^a\.b\/c\d)", "a.b/c"},
        {R"(^\x41bc)", ""},
        {"^ab[cd]", "ab"},
        {"^ab.c", "ab"},
        {"^caf\xC3\xA9", "caf"},
        {"^$", ""},
        {"^", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Regex::requiredPrefixOf(c.pattern), c.prefix);
    }
}

// Random patterns built of `tokens` after `start`, searched in short texts of the letters URLs use;
// whatever the search finds, the quick test must not rule out. Texts often begin with part of the
// pattern's required prefix, so that prefixes are tried on both sides of their end.
struct QuickTestRun {
    int checked = 0;    // texts with a match
    int withPrefix = 0; // patterns with a required prefix
};

QuickTestRun checkQuickTestAgainstSearch(const std::vector<std::string>& tokens, const std::string& start,
                                         unsigned seed) {
    std::mt19937 random(seed);
    QuickTestRun run;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern = start;
        const int length = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) {
            pattern += tokens[random() % tokens.size()];
        }
        const auto regex = Regex::compile(pattern);
        if (!regex) {
            continue;
        }
        run.withPrefix += regex->requiredPrefix().empty() ? 0 : 1;
        for (int t = 0; t < 8; ++t) {
            std::string text = regex->requiredPrefix().substr(0, random() % 3);
            const int size = static_cast<int>(random() % 9);
            for (int i = 0; i < size; ++i) {
                text += "ab/.x1"[random() % 6];
            }
            if (regex->search(text)) {
                ++run.checked;
                EXPECT_TRUE(regex->mayMatch(text)) << pattern << " / " << text;
            }
        }
    }
    return run;
}

// The constructs URL patterns use, alternation included.
TEST(Regex, TheRequiredTextTestNeverRulesOutAMatch) {
    const QuickTestRun run =
        checkQuickTestAgainstSearch({"a", "b",   "/",    "\\.", ".", "a?",  "b*", "a+",    "(ab)", "(a|b)",
                                     "?", "\\d", "[ab]", "^",   "$", "{2}", "x",  "(?:a)", "\\/",  "ab"},
                                    "", 20261219);
    EXPECT_GT(run.checked, 1000);
}

// Anchored patterns, whose quick test also asks for the prefix.
TEST(Regex, TheRequiredPrefixTestNeverRulesOutAMatch) {
    const QuickTestRun run =
        checkQuickTestAgainstSearch({"a", "b", "/", "\\.", ".", "a?", "b*", "a+", "(ab)", "?", "\\d", "[ab]",
                                     "$", "{2}", "x", "\\/", "ab", "b??"},
                                    "^", 20261220);
    EXPECT_GT(run.checked, 1000);
    EXPECT_GT(run.withPrefix, 1000);
}

// Our own matcher takes the patterns URL rules are made of and leaves the rest to ICU.
TEST(Regex, OurAsciiMatcherTakesOnlyWhatItReadsAsIcuDoes) {
    for (const char* pattern : {"", "^https://api\\.example\\.com/v1/users/(\\d+)$", "a|b(c|d)", "(?:x)y",
                                "[^/?#]+", "[a-z0-9_.]{2,5}?", "\\w\\W\\D.", "[\\d\\-]"}) {
        SCOPED_TRACE(pattern);
        const auto regex = Regex::compile(pattern);
        ASSERT_TRUE(regex);
        EXPECT_TRUE(regex->searchesAsciiItself());
    }
    for (const char* pattern :
         {"\\s", "\\bx", "(a)*", "(a)\\1", "a*+", "a**", "[[:alpha:]]", "[a-z&&[^x]]", "[ab-]", "(?i)a",
          "(?=a)", "a{101}", "\\x41", "[a$]", "[{ab}]", "\\Qa.\\E", "^*", "é", "\\p{L}"}) {
        SCOPED_TRACE(pattern);
        if (const auto regex = Regex::compile(pattern)) {
            EXPECT_FALSE(regex->searchesAsciiItself());
        }
    }
}

// Where ICU's reading is easy to get wrong: "$" before line terminators, "." at them, lazy and greedy
// counts, the first alternative first, groups that take no part.
TEST(Regex, OurAsciiMatcherFindsWhatIcuFinds) {
    struct Case {
        std::string pattern;
        std::string text;
    };
    const Case cases[] = {
        {"c$", "abc\n"},
        {"c$", "abc\r\n"},
        {"c$", "abc\r"},
        {"c$", "abc\x0b"},
        {"c$", "abc\n\n"},
        {"\r$", "a\r\n"},
        {"\n$", "a\r\n"},
        {"$", "a\n"},
        {"a.c", "a\x0cc"},
        {"a.c", "a\x0ec"},
        {"a[^b]c", "a\nc"},
        {"a+?", "aaa"},
        {"a{2,3}", "aaaa"},
        {"a{2,3}?", "aaaa"},
        {"a{2,}", "aaaaa"},
        {"(a|ab)(c|bcd)", "abcd"},
        {"(a)|b", "b"},
        {"x*", "abc"},
        {"(a*)(a*)b", "aab"},
        {"(a*?)(a*)b", "aab"},
        {"^$", ""},
        {"a^b", "ab"},
        {"(|a)+", "a"},
        {"((a)|(b))c", "bc"},
        {"/(\\d+)/(\\w+)$", "/v1/12/ab_c"},
        {"[^a]$", "a\r\n"},
        {"\\W$", "a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.text);
        const auto ours = Regex::compile(c.pattern);
        const auto icu = icuOnly(c.pattern);
        ASSERT_TRUE(ours && icu);
        EXPECT_EQ(ours->firstMatch(c.text), icu->firstMatch(c.text));
        EXPECT_EQ(ours->search(c.text), icu->search(c.text));
    }
}

// Random patterns of the constructs our matcher takes, with a few it does not, in random texts that
// hold line terminators and the characters URLs use: every answer is ICU's.
TEST(Regex, OurAsciiMatcherAnswersAsIcuOverRandomPatterns) {
    const std::vector<std::string> tokens = {
        "a",      "b",       "1",   "/",    "\\.",   ".",       "a?",  "b*",  "a+",     "1??", "b+?",
        "a{1,2}", "b{2}",    "(a)", "(ab)", "(b|a)", "(?:a|)",  "|",   "\\d", "\\w",    "\\W", "[ab]",
        "[^a/]",  "[0-9a]+", "^",   "$",    "\\/",   "(a(b)?)", "\\s", ".*",  "[\\d]*?"};
    std::mt19937 random(20261219);
    int taken = 0;
    int found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string pattern;
        const int length = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            pattern += tokens[random() % tokens.size()];
        }
        const auto ours = Regex::compile(pattern);
        const auto icu = icuOnly(pattern);
        ASSERT_EQ(ours == nullptr, icu == nullptr) << pattern;
        if (!ours) {
            continue;
        }
        taken += ours->searchesAsciiItself() ? 1 : 0;
        for (int t = 0; t < 6; ++t) {
            std::string text;
            const int size = static_cast<int>(random() % 10);
            for (int i = 0; i < size; ++i) {
                text += "ab1_/.\n\r\x0b "[random() % 10];
            }
            const auto expected = icu->firstMatch(text);
            found += expected ? 1 : 0;
            ASSERT_EQ(ours->firstMatch(text), expected) << pattern << " / " << text;
        }
    }
    EXPECT_GT(taken, 2500);
    EXPECT_GT(found, 5000);
}

// A search that grows costly for our matcher is ICU's to finish, within ICU's own time limit.
TEST(Regex, ACostlySearchGoesOnInIcu) {
    const auto regex = Regex::compile("a*a*a*c|b");
    ASSERT_TRUE(regex);
    EXPECT_TRUE(regex->searchesAsciiItself());
    EXPECT_EQ(regex->firstMatch(std::string(60, 'a') + "b"), Groups{"b"});
}

} // namespace
} // namespace quorvelin
