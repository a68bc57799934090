#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvelin {

// The colour roles of printed JSON; views map them to their theme's colours.
enum class TextRole { text, muted, jsonString, jsonNumber, jsonLiteral };

// A span of a role text, in UTF-16 code units.
struct RoleRun {
    std::size_t start = 0;
    std::size_t length = 0;
    TextRole role = TextRole::text;
    bool operator==(const RoleRun&) const = default;
};

// UTF-16 text (what the views show) with one colour role per run; runs are in order, do not overlap
// and cover the text.
struct RoleText {
    std::u16string text;
    std::vector<RoleRun> runs;
    bool operator==(const RoleText&) const = default;
};

} // namespace quorvelin
