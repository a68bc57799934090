#include "Support/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

using Groups = std::vector<std::string>;

TEST(Regex, CompilesIcuSyntaxWithNoFlags) {
    struct Case {
        std::string pattern;
        bool compiles;
    };
    const Case cases[] = {
        {"", true},        {"abc", true}, {"(\\d+)/(\\d+)", true}, {"]", true},
        {"(", false},      {"{", false},  {"a{2,1}", false},       {"[z-a]", false},
        {"\\p{L}+", true}, {"(?<name>x)", true},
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
        {"ABC", "abc", std::nullopt},           // case-sensitive
        {"a.c", "a\nc", std::nullopt},          // "." stops at line breaks
        {"^b", "a\nb", std::nullopt},           // "^" anchors the whole text
        {"c$", "abc\n", Groups{"c"}},           // "$" also before a final line terminator
        {"é(.)", "caféx", Groups{"éx", "x"}},  // captures come back as UTF-8
        {"😀(.)", "a😀b", Groups{"😀b", "b"}},
        {"x*", "abc", Groups{""}},              // an empty match at the start counts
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
    const auto regex = Regex::compile("user/(\\d+)");
    ASSERT_TRUE(regex);
    std::vector<std::thread> threads;
    std::vector<int> found(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto groups = regex->firstMatch("/user/" + std::to_string(t * 1000 + i));
                found[static_cast<std::size_t>(t)] += groups && (*groups)[1] == std::to_string(t * 1000 + i);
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

} // namespace
} // namespace quorvelin
