/*
 * Checks findMatches and countMatches on UTF-16 text: letter case and accents are ignored, a hit
 * covers whole grapheme clusters, and its offsets refer to the original text, not to a folded
 * form. A table of hand-worked rows states the rule. Long runs, a mixed text and random texts then
 * test it where folding changes lengths or clusters join in unexpected ways. The random test takes
 * its cluster boundaries straight from ICU, so the results are held against a source outside the
 * two functions.
 */
#include "UI/Json/FindMatches.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::string_literals;

// Expected matches are {start, length} in UTF-16 code units, so an emoji outside the BMP counts as
// two. The find text comes before the searched text here, the reverse of the argument order in the
// calls below.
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
        // Ties the count to the list, so the two functions can't drift apart on any row.
        EXPECT_EQ(countMatches(c.text, c.find), c.matches.size());
    }
}

TEST(FindMatches, LongTextsAreSearchedWhole) {
    // The shape that makes a naive search quadratic: a long run that almost matches everywhere.
    const std::u16string text(100000, u'a');
    // The text holds no b, yet a naive search would compare 5001 units at each of 95,000 starts,
    // about 475 million comparisons.
    const std::u16string almost = std::u16string(5000, u'a') + u"b";
    EXPECT_EQ(countMatches(text, almost), 0U);
    EXPECT_EQ(countMatches(text, u"A"), text.size());
    // The added accent joins the last a into one cluster, so the count stays at 100,000.
    EXPECT_EQ(countMatches(text + u"\u0301", u"a"), text.size());

    // Both sides fold to a plain a, so the whole run matches as well as the final letter.
    const std::vector<FindMatch> tail = findMatches(text + u"\u00C4", u"a\u0308");
    ASSERT_EQ(tail.size(), text.size() + 1);
    // The last match has length 1, the size of the composed letter in the text, although the find
    // text takes two units.
    EXPECT_EQ(tail.back(), (FindMatch{text.size(), 1}));
}

TEST(FindMatches, MixedTextMapsBackToItsOwnOffsets) {
    // Every cluster of a mixed text found by itself, one at a time, at its own offset.
    const std::vector<std::u16string> clusters = {u"a",      u"\u00E9", u"e\u0301", u"\U0001F600", u"\r\n",
                                                  u"\u4E2D", u"\u00DF", u"Z",       u"\u0130",     u"\uFB01"};
    std::u16string text;
    std::vector<std::size_t> offsets;
    for (const auto& cluster : clusters) {
        // Taken before the cluster is appended, so it is the cluster's start. The bar after each
        // cluster keeps neighbours apart: the first offsets are 0, 2, 4, 7 and 10.
        offsets.push_back(text.size());
        text += cluster;
        text += u"|";
    }
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<FindMatch> matches = findMatches(text, clusters[i] + u"|");
        const FindMatch own{offsets[i], clusters[i].size() + 1};
        // Looks for membership, not equality, because clusters can fold alike: searching for
        // U+00E9 and a bar finds {2, 2} and also {4, 3}, the decomposed form.
        EXPECT_NE(std::find(matches.begin(), matches.end(), own), matches.end());
    }
}

// The grapheme cluster boundaries of `text` as ICU's iterator finds them.
std::vector<std::size_t> clusterBoundaries(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries independent of the machine's default locale.
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Must stay alive and unchanged while the iterator walks over it.
    const icu::UnicodeString string(text.data(), int32_t(text.size()));
    clusters->setText(string);
    std::vector<std::size_t> boundaries;
    // Offsets come out ascending, both ends included: "a\r\n" gives 0, 1, 3. Empty text gives just
    // 0.
    for (int32_t at = clusters->first(); at != icu::BreakIterator::DONE; at = clusters->next()) {
        boundaries.push_back(std::size_t(at));
    }
    return boundaries;
}

TEST(FindMatches, MatchesStartAndEndOnClusterBoundaries) {
    // Pieces that the cluster rules join in every way: CR LF, accents, joiners, skin tones, flags,
    // Hangul jamo, a virama, a spacing mark, a prefix, a ligature and a sharp s.
    const std::vector<std::u16string> pieces = {
        u"a",      u"A",      u"e",          u"\u0301",     u"\u00E9",     u"\r",
        u"\n",     u"\u200D", u"\U0001F468", u"\U0001F3FD", u"\U0001F1E9", u"\U0001F1EA",
        u"\u1100", u"\u1161", u"\u11A8",     u"\uAC00",     u"\u0915",     u"\u094D",
        u"\u0903", u"\u0600", u"\uFB01",     u"\u00DF",     u"s",          u" "};
    // A fixed seed repeats the same texts on the same standard library, so the traced round number
    // is enough to find a failing one again.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    // Length 0 is included; its single boundary forms no pair, so the cluster loop is skipped.
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[piece(random)];
        }
        const std::vector<std::size_t> boundaries = clusterBoundaries(text);
        // The binary search relies on the ascending order of clusterBoundaries.
        auto isBoundary = [&](std::size_t at) {
            return std::binary_search(boundaries.begin(), boundaries.end(), at);
        };
        SCOPED_TRACE(round);
        // Neighbouring boundaries enclose one cluster, which is then searched for in the text it
        // came from.
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
            const std::u16string cluster = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
            const std::vector<FindMatch> matches = findMatches(text, cluster);
            // Carries the end of the last match forward, which proves order and absence of overlap
            // together; touching matches are allowed.
            std::size_t previousEnd = 0;
            for (const FindMatch& match : matches) {
                EXPECT_TRUE(isBoundary(match.start));
                EXPECT_TRUE(isBoundary(match.start + match.length));
                EXPECT_GE(match.start, previousEnd);
                // An empty match on a boundary would pass the three checks above, so length needs
                // its own.
                EXPECT_GT(match.length, 0U);
                previousEnd = match.start + match.length;
            }
            // A cluster finds itself unless it is nothing but a mark (which folds to nothing).
            const auto kind =
                u_charType(icu::UnicodeString(cluster.data(), int32_t(cluster.size())).char32At(0));
            // U+0903, a spacing mark, and U+200D, a format character, aren't exempt and must be
            // found even when they stand alone.
            if (kind != U_NON_SPACING_MARK && kind != U_ENCLOSING_MARK) {
                EXPECT_FALSE(matches.empty());
            }
        }
    }
}

} // namespace
} // namespace quorvelin
