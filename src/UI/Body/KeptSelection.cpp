/*
 * Carries a caret or selection over to a replaced text by cutting it at the new end, then snapping
 * both bounds back to cluster starts.
 */
#include "UI/Body/KeptSelection.h"

#include "UI/Json/FindMatches.h"

#include <algorithm>

namespace quorvelin {

std::optional<TextRange> keptSelection(TextRange range, std::u16string_view newText) {
    const std::size_t size = newText.size();
    if (range.location > size) {
        return std::nullopt;
    }
    // Subtracting before comparing keeps the sum from overflowing: location 8, length 5 in 10
    // units ends at 10.
    const std::size_t end = range.location + std::min(range.length, size - range.location);
    const std::size_t start = clusterStart(newText, range.location);
    return TextRange{start, clusterStart(newText, end) - start};
}

} // namespace quorvelin
