#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// "Format JSON" of the editors' body texts. The reader is strict JSON with top-level scalars allowed;
// where an object repeats a key, the last one wins. Number texts are kept exactly as written, so no
// number is ever rounded or reformatted.

// The text pretty-printed (two-space indent, the keys of every object sorted by Unicode scalar value),
// or none when it is not JSON or nests deeper than json::kMaxDepth. A top-level scalar is written as
// itself.
std::optional<std::string> prettyPrinted(std::string_view text);

// Whether the text reads as JSON by the same reader.
bool readsAsJson(std::string_view text);

// The curly double quotes (U+201C, U+201D) made straight (U+0022) and the curly single quotes (U+2018,
// U+2019) made apostrophes (U+0027), over the whole text.
std::string straightenedQuotes(std::string_view text);

} // namespace quorvelin
