#include "UI/Json/FindMatches.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::u16string find;
    std::u16string text;
    std::vector<FindMatch> matches;
};

TEST(FindMatches, FollowsTheMatchingRule) {
    const std::vector<Case> cases = {
        {"empty find text", u"", u"abc", {}},
        {"empty text", u"x", u"", {}},
        {"both empty", u"", u"", {}},
        {"plain", u"b", u"abc", {{1, 1}}},
        {"letter case", u"JSON", u"a json Json", {{2, 4}, {7, 4}}},
        {"accents and case", u"e", u"\u00C9lan, \u00E9t\u00E9", {{0, 1}, {6, 1}, {8, 1}}},
        {"accented find text", u"\u00C9T\u00C9", u"ete", {{0, 3}}},
        {"halves without overlap", u"AA", u"aaaa", {{0, 2}, {2, 2}}},
        {"no overlap", u"AA", u"aaa", {{0, 2}}},
        {"match at the very end", u"x", u"xax", {{0, 1}, {2, 1}}},
        {"after a false start", u"aab", u"aaab", {{1, 3}}},
        {"repeating find text", u"abab", u"ababab", {{0, 4}}},
        {"composed find, decomposed text", u"\u00E9", u"cafe\u0301", {{3, 2}}},
        {"decomposed find, composed text", u"e\u0301", u"caf\u00E9", {{3, 1}}},
        {"a match takes the accent along", u"e", u"e\u0301e", {{0, 2}, {2, 1}}},
        {"lone combining accent", u"\u0301", u"cafe\u0301", {}},
        {"accent that folds to nothing, alone", u"\u0301", u"\u0301", {}},
        {"leading lone accent stays outside", u"a", u"\u0301a", {{1, 1}}},
        {"zero-width space not in the text", u"\u200B", u"abc", {}},
        {"sharp s folds to ss", u"\u00DF", u"STRASSE", {{4, 2}}},
        {"ss finds sharp s", u"ss", u"Stra\u00DFe", {{4, 1}}},
        {"ligature as a whole", u"fi", u"\uFB01le", {{0, 1}}},
        {"never half a ligature", u"f", u"\uFB01", {}},
        {"capital I with dot", u"i", u"\u0130", {{0, 1}}},
        {"Hangul syllable and its jamo", u"\uD55C", u"\u1112\u1161\u11AB", {{0, 3}}},
        {"emoji", u"\U0001F44D", u"x\U0001F44Dy", {{1, 2}}},
        {"emoji with skin tone is one character", u"\U0001F44D", u"a\U0001F44D\U0001F3FDb", {}},
        {"whole emoji with skin tone", u"\U0001F44D\U0001F3FD", u"a\U0001F44D\U0001F3FDb", {{1, 4}}},
        {"family sequence is one character",
         u"\U0001F468",
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
         {}},
        {"flag is one character", u"\U0001F1E9", u"\U0001F1E9\U0001F1EA", {}},
        {"CR LF is one character", u"\r", u"a\r\nb", {}},
        {"embedded NUL", u"\0"s, u"a\0b"s, {{1, 1}}},
        {"no match", u"xyz", u"abc", {}},
        {"find text longer than the text", u"abcd", u"abc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findMatches(c.text, c.find), c.matches);
        EXPECT_EQ(countMatches(c.text, c.find), c.matches.size());
    }
}

TEST(FindMatches, LongTextsAreSearchedWhole) {
    // The shape that makes a naive search quadratic: a long run that almost matches everywhere.
    const std::u16string text(100000, u'a');
    const std::u16string almost = std::u16string(5000, u'a') + u"b";
    EXPECT_EQ(countMatches(text, almost), 0U);
    EXPECT_EQ(countMatches(text, u"A"), text.size());
    EXPECT_EQ(countMatches(text + u"\u0301", u"a"), text.size());

    const std::vector<FindMatch> tail = findMatches(text + u"\u00C4", u"a\u0308");
    ASSERT_EQ(tail.size(), text.size() + 1);
    EXPECT_EQ(tail.back(), (FindMatch{text.size(), 1}));
}

TEST(FindMatches, MixedTextMapsBackToItsOwnOffsets) {
    // Every cluster of a mixed text found by itself, one at a time, at its own offset.
    const std::vector<std::u16string> clusters = {u"a",      u"\u00E9", u"e\u0301", u"\U0001F600", u"\r\n",
                                                  u"\u4E2D", u"\u00DF", u"Z",       u"\u0130",     u"\uFB01"};
    std::u16string text;
    std::vector<std::size_t> offsets;
    for (const auto& cluster : clusters) {
        offsets.push_back(text.size());
        text += cluster;
        text += u"|";
    }
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<FindMatch> matches = findMatches(text, clusters[i] + u"|");
        const FindMatch own{offsets[i], clusters[i].size() + 1};
        EXPECT_NE(std::find(matches.begin(), matches.end(), own), matches.end());
    }
}

} // namespace
} // namespace quorvelin
