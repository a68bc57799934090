#pragma once

#include "UI/Json/JSONNode.h"

#include <optional>
#include <string_view>

namespace quorvelin {

// The lenient reader behind the body views; files and wire messages never go through it. Stateless.
class JSONParser {
public:
    JSONParser() = delete;

    // Deeper nesting is refused: the root has depth 0, and no value may lie deeper than this.
    static constexpr int kMaxDepth = 512;

    // The whole of `text` (UTF-8) as one document, or nothing when it is not one: no position, no
    // reason. Whitespace is space, tab, line feed and carriage return only; numbers are any run of
    // digits, signs, "." and "e"/"E" that reads as a decimal number and keep their text; invalid
    // UTF-8 inside a string reads as U+FFFD.
    static std::optional<JSONDocument> parse(std::string_view text);
};

} // namespace quorvelin
