#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvelin {

// One occurrence of a find text, in UTF-16 code units of the searched text.
struct FindMatch {
    std::size_t start = 0;
    std::size_t length = 0;

    bool operator==(const FindMatch&) const = default;
};

// The one matching rule of every body view's find: case- and diacritic-insensitive, with no
// locale, left to right and without overlap ("aaa" holds one "aa"). A match covers whole grapheme
// clusters of `text`, so "e" finds "e\u0301" with its accent. An empty find text, or one that
// folds to nothing (a lone combining accent), has no matches. One linear pass; any thread.
std::vector<FindMatch> findMatches(std::u16string_view text, std::u16string_view findText);

// The number of matches findMatches() would return, without collecting them.
std::size_t countMatches(std::u16string_view text, std::u16string_view findText);

// `position` moved back to the start of the grapheme cluster of `text` that it falls into;
// unchanged on a cluster boundary and at or beyond the end.
std::size_t clusterStart(std::u16string_view text, std::size_t position);

} // namespace quorvelin
