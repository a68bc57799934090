#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// A small backtracking matcher for the part of ICU's pattern syntax that URL patterns mostly use, over
// ASCII text only: literal characters, ".", \d \D \w \W, classes of plain characters and ranges,
// quantifiers on one character, groups (capturing or "(?:"), alternation, "^" and "$". Over ASCII text
// it finds what ICU finds with no flags: the same leftmost match, the same first-alternative-first
// choices, the same groups. It spares a search the conversion to UTF-16 and ICU's engine, whose code
// is large beside a search this small. Patterns outside that part do not compile here, and a search
// that grows costly gives up; both are for ICU to answer.
class AsciiRegex {
public:
    static std::optional<AsciiRegex> compile(std::string_view pattern);

    enum class Outcome { found, notFound, gaveUp };

    // The first match in `text`, which must be ASCII. When found and `groups` is given, it gets the
    // texts of groups 0 to the last, the empty text for a group that took no part.
    Outcome firstMatch(std::string_view text, std::vector<std::string>* groups) const;

    // Steps of the matcher a search may take before it gives up: far more than a URL pattern needs,
    // and some tens of microseconds.
    static constexpr int kStepLimit = 50'000;

private:
    enum class Op : std::uint8_t { byte, set, any, split, jump, save, start, end, match };
    struct Instruction {
        Op op;
        char byte = 0;
        // A set's index; a save's slot; the first choice of a split, the target of a jump.
        std::int32_t x = 0;
        // The second choice of a split.
        std::int32_t y = 0;
    };
    using Set = std::array<std::uint64_t, 2>;
    struct Parser;

    std::vector<Instruction> m_code;
    std::vector<Set> m_sets;
    std::int32_t m_groups = 0;
    bool m_anchored = false;
};

} // namespace quorvelin
