#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvelin {

// A caret (length 0) or selection in UTF-16 code units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    bool operator==(const TextRange&) const = default;
};

// Where the editor's caret or selection goes when its whole text is replaced from outside by
// `newText`: a range that starts within the new text stays, cut to fit, with both bounds moved back
// to the start of the character (grapheme cluster) they fall into, so that typing there never splits
// a surrogate pair or an accent from its letter; a range that starts beyond the end is dropped.
std::optional<TextRange> keptSelection(TextRange range, std::u16string_view newText);

} // namespace quorvelin
