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
#include <unicode/ustring.h>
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

// Appends `c` decomposed, without its nonspacing and enclosing marks.
void appendDecomposed(UChar32 c, const icu::Normalizer2& nfd, std::u16string& out) {
    icu::UnicodeString decomposed;
    if (!nfd.getDecomposition(c, decomposed)) {
        if (!isMark(c)) {
            appendCodePoint(out, c);
        }
        return;
    }
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 part = decomposed.char32At(i);
        i += U16_LENGTH(part);
        if (!isMark(part)) {
            appendCodePoint(out, part);
        }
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
    if (index == cluster.size()) {
        if (!u_hasBinaryProperty(first, UCHAR_CHANGES_WHEN_CASEFOLDED)) {
            appendDecomposed(first, nfd, out);
            return;
        }
        // Full folding of one code point gives at most three.
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(folded, 8, cluster.data(), int32_t(cluster.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) {
            for (int32_t i = 0; i < length;) {
                UChar32 c = 0;
                U16_NEXT(folded, i, length, c);
                appendDecomposed(c, nfd, out);
            }
            return;
        }
    }
    icu::UnicodeString scratch(cluster.data(), int32_t(cluster.size()));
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

// Whether the cluster rules always break between a character of class `before` and one of class
// `after`, whatever came earlier: true unless CR LF, a Hangul syllable, an extending or spacing
// mark, a joiner, a prefix or a flag pair could hold them together.
bool alwaysBreaksBetween(int32_t before, int32_t after) {
    switch (before) {
    case U_GCB_CR:
    case U_GCB_PREPEND:
    case U_GCB_ZWJ:
    case U_GCB_REGIONAL_INDICATOR:
    case U_GCB_L:
    case U_GCB_V:
    case U_GCB_T:
    case U_GCB_LV:
    case U_GCB_LVT:
        return false;
    default:
        break;
    }
    return after != U_GCB_EXTEND && after != U_GCB_ZWJ && after != U_GCB_SPACING_MARK;
}

int32_t clusterBreakClass(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// ICU's grapheme cluster iterator over a text that it does not copy; `get()` is null when ICU
// cannot make one or the text is too long for its offsets.
class Clusters {
public:
    explicit Clusters(std::u16string_view text) {
        if (text.size() >= std::size_t(std::numeric_limits<int32_t>::max())) {
            return;
        }
        UErrorCode status = U_ZERO_ERROR;
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        utext_openUChars(&m_text, text.data(), int64_t(text.size()), &status);
        if (U_SUCCESS(status)) {
            m_iterator->setText(&m_text, status);
        }
        if (U_FAILURE(status)) {
            m_iterator.reset();
        }
    }
    ~Clusters() {
        m_iterator.reset();
        utext_close(&m_text);
    }
    Clusters(const Clusters&) = delete;
    Clusters& operator=(const Clusters&) = delete;

    icu::BreakIterator* get() const { return m_iterator.get(); }

private:
    std::unique_ptr<icu::BreakIterator> m_iterator;
    UText m_text = UTEXT_INITIALIZER;
};

// Folds `text` cluster by cluster. Empty when ICU cannot split it.
FoldedText fold(std::u16string_view text) {
    FoldedText result;
    const icu::Normalizer2* nfd = decomposition();
    const Clusters iterator(text);
    icu::BreakIterator* const clusters = iterator.get();
    if (nfd == nullptr || clusters == nullptr) {
        return result;
    }
    result.folded.reserve(text.size());
    result.sourceStarts.reserve(text.size() + 1);
    result.foldedStarts.reserve(text.size() + 1);
    const std::size_t size = text.size();
    std::size_t position = 0;
    while (position < size) {
        // The common case first: an ASCII character followed by another is a cluster of its own,
        // unless it is the CR of a CR LF.
        while (position + 1 < size && text[position] < 0x80 && text[position + 1] < 0x80 &&
               text[position] != u'\r') {
            const char16_t c = text[position];
            result.sourceStarts.push_back(std::uint32_t(position));
            result.foldedStarts.push_back(std::uint32_t(result.folded.size()));
            result.folded.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
            ++position;
        }
        if (position == size) {
            break;
        }
        // Most other neighbours always have a boundary between them (two ASCII characters but CR LF,
        // two letters); only the rest needs the iterator, which is slow to move about.
        std::size_t next = position;
        UChar32 c = 0;
        U16_NEXT(text.data(), next, size, c);
        if (next < size) {
            std::size_t after = next;
            UChar32 following = 0;
            U16_NEXT(text.data(), after, size, following);
            const bool certain =
                c < 0x80 && following < 0x80
                    ? c != u'\r'
                    : alwaysBreaksBetween(clusterBreakClass(c), clusterBreakClass(following));
            if (!certain) {
                const int32_t boundary = clusters->following(int32_t(position));
                next = boundary == icu::BreakIterator::DONE ? size : std::size_t(boundary);
            }
        }
        result.sourceStarts.push_back(std::uint32_t(position));
        result.foldedStarts.push_back(std::uint32_t(result.folded.size()));
        appendFolded(text.substr(position, next - position), *nfd, result.folded);
        position = next;
    }
    result.sourceStarts.push_back(std::uint32_t(size));
    result.foldedStarts.push_back(std::uint32_t(result.folded.size()));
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

std::size_t clusterStart(std::u16string_view text, std::size_t position) {
    if (position == 0 || position >= text.size()) {
        return position;
    }
    const Clusters iterator(text);
    if (icu::BreakIterator* clusters = iterator.get()) {
        if (clusters->isBoundary(int32_t(position))) {
            return position;
        }
        // isBoundary() left the iterator on the next boundary; preceding() would first move a
        // position inside a surrogate pair to the pair's start and then skip that boundary.
        const int32_t before = clusters->previous();
        if (before != icu::BreakIterator::DONE) {
            return std::size_t(before);
        }
    }
    // Without the break rules, at least never between the halves of a surrogate pair.
    return U16_IS_TRAIL(text[position]) && U16_IS_LEAD(text[position - 1]) ? position - 1 : position;
}

std::size_t countMatches(std::u16string_view text, std::u16string_view findText) {
    std::size_t count = 0;
    forEachMatch(text, findText, [&](const FindMatch&) { ++count; });
    return count;
}

} // namespace quorvelin
