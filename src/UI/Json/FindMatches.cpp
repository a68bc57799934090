#include "UI/Json/FindMatches.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace quorvelin {

namespace {

// A text folded for comparison, cluster by cluster, with the way back to the original offsets.
struct FoldedText {
    std::u16string folded;
    // Where each grapheme cluster starts in the original text and in `folded`; one more entry
    // for the end of both. A cluster that folds to nothing has two equal folded starts.
    std::vector<std::uint32_t> sourceStarts;
    std::vector<std::uint32_t> foldedStarts;
};

const icu::Normalizer2* decomposition() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? nfd : nullptr;
    }();
    return instance;
}

bool isMark(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

void appendCodePoint(std::u16string& out, UChar32 c) {
    if (U_IS_BMP(c)) {
        out.push_back(char16_t(c));
    } else {
        out.push_back(char16_t(U16_LEAD(c)));
        out.push_back(char16_t(U16_TRAIL(c)));
    }
}

// Appends the comparison form of one grapheme cluster: full case folding without a locale, then
// canonical decomposition with the nonspacing and enclosing marks left out. Canonically
// equivalent spellings ("é" and "e\u0301") fold alike.
void appendFolded(std::u16string_view cluster, const icu::Normalizer2& nfd, std::u16string& out) {
    if (cluster.size() == 1 && cluster[0] < 0x80) {
        const char16_t c = cluster[0];
        out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
        return;
    }
    std::size_t index = 0;
    UChar32 first = 0;
    U16_NEXT(cluster.data(), index, cluster.size(), first);
    icu::UnicodeString scratch;
    if (index == cluster.size() && !u_hasBinaryProperty(first, UCHAR_CHANGES_WHEN_CASEFOLDED) &&
        !nfd.getDecomposition(first, scratch)) {
        if (!isMark(first)) {
            appendCodePoint(out, first);
        }
        return;
    }
    scratch.setTo(cluster.data(), int32_t(cluster.size()));
    scratch.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd.normalize(scratch, status);
    const icu::UnicodeString& folded = U_SUCCESS(status) ? decomposed : scratch;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (!isMark(c)) {
            appendCodePoint(out, c);
        }
    }
}

// Folds `text` cluster by cluster. Empty when ICU cannot split it or it is too long to index.
FoldedText fold(std::u16string_view text) {
    FoldedText result;
    const icu::Normalizer2* nfd = decomposition();
    if (nfd == nullptr || text.size() >= std::numeric_limits<std::int32_t>::max()) {
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, text.data(), int64_t(text.size()), &status);
    if (U_SUCCESS(status)) {
        clusters->setText(&utext, status);
    }
    if (U_FAILURE(status)) {
        utext_close(&utext);
        return result;
    }
    result.folded.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t position = 0;
    while (position < size) {
        // Two ASCII characters always have a cluster boundary between them, except CR LF; only
        // the rest needs the break rules (marks, joiners, flags, Hangul).
        std::size_t next = position + 1;
        const char16_t c = text[position];
        const bool plain =
            c < 0x80 && (next == size || (text[next] < 0x80 && !(c == u'\r' && text[next] == u'\n')));
        if (!plain) {
            const int32_t boundary = clusters->following(int32_t(position));
            next = boundary == icu::BreakIterator::DONE ? size : std::size_t(boundary);
        }
        result.sourceStarts.push_back(std::uint32_t(position));
        result.foldedStarts.push_back(std::uint32_t(result.folded.size()));
        appendFolded(text.substr(position, next - position), *nfd, result.folded);
        position = next;
    }
    result.sourceStarts.push_back(std::uint32_t(size));
    result.foldedStarts.push_back(std::uint32_t(result.folded.size()));
    utext_close(&utext);
    return result;
}

// Calls `onMatch` with each match, left to right. Knuth-Morris-Pratt over the folded text keeps it
// linear; a candidate that would cut a cluster is passed over as the search goes on.
template <typename OnMatch>
void forEachMatch(std::u16string_view text, std::u16string_view findText, OnMatch&& onMatch) {
    if (text.empty() || findText.empty()) {
        return;
    }
    const std::u16string needle = fold(findText).folded;
    if (needle.empty()) {
        return;
    }
    const FoldedText haystack = fold(text);
    const std::u16string& folded = haystack.folded;
    const std::size_t length = needle.size();
    if (folded.size() < length) {
        return;
    }

    std::vector<std::size_t> fallback(length, 0);
    for (std::size_t i = 1, k = 0; i < length; ++i) {
        while (k > 0 && needle[i] != needle[k]) {
            k = fallback[k - 1];
        }
        if (needle[i] == needle[k]) {
            ++k;
        }
        fallback[i] = k;
    }

    const auto& foldedStarts = haystack.foldedStarts;
    const auto& sourceStarts = haystack.sourceStarts;
    const std::size_t clusterCount = foldedStarts.size() - 1;
    // The cluster a candidate starts with and the one it ends in; both only move forward.
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        while (matched > 0 && folded[i] != needle[matched]) {
            matched = fallback[matched - 1];
        }
        if (folded[i] == needle[matched]) {
            ++matched;
        }
        if (matched < length) {
            continue;
        }
        const std::size_t end = i + 1;
        const std::size_t start = end - length;
        while (foldedStarts[first] < start) {
            ++first;
        }
        // Clusters that fold to nothing (a lone accent) stay outside the match.
        while (first < clusterCount && foldedStarts[first] == start && foldedStarts[first + 1] == start) {
            ++first;
        }
        while (foldedStarts[last + 1] < end) {
            ++last;
        }
        if (foldedStarts[first] == start && foldedStarts[last + 1] == end) {
            onMatch(FindMatch{sourceStarts[first], sourceStarts[last + 1] - sourceStarts[first]});
            matched = 0;
        } else {
            matched = fallback[matched - 1];
        }
    }
}

} // namespace

std::vector<FindMatch> findMatches(std::u16string_view text, std::u16string_view findText) {
    std::vector<FindMatch> matches;
    forEachMatch(text, findText, [&](const FindMatch& match) { matches.push_back(match); });
    return matches;
}

std::size_t countMatches(std::u16string_view text, std::u16string_view findText) {
    std::size_t count = 0;
    forEachMatch(text, findText, [&](const FindMatch&) { ++count; });
    return count;
}

} // namespace quorvelin
