#include "UI/Body/KeptSelection.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace quorvelin {

namespace {

// Moves `position` back to the start of the grapheme cluster it falls into.
std::size_t clusterStart(std::u16string_view text, std::size_t position, icu::BreakIterator* clusters) {
    if (position == 0 || position >= text.size()) {
        return position;
    }
    if (clusters != nullptr) {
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

} // namespace

std::optional<TextRange> keptSelection(TextRange range, std::u16string_view newText) {
    const std::size_t size = newText.size();
    if (range.location > size) {
        return std::nullopt;
    }
    std::size_t start = range.location;
    std::size_t end = start + std::min(range.length, size - start);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters;
    UText utext = UTEXT_INITIALIZER;
    if (size < std::size_t(std::numeric_limits<int32_t>::max())) {
        clusters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        utext_openUChars(&utext, newText.data(), int64_t(size), &status);
        if (U_SUCCESS(status)) {
            clusters->setText(&utext, status);
        }
        if (U_FAILURE(status)) {
            clusters.reset();
        }
    }
    start = clusterStart(newText, start, clusters.get());
    end = clusterStart(newText, end, clusters.get());
    clusters.reset();
    utext_close(&utext);
    return TextRange{start, end - start};
}

} // namespace quorvelin
