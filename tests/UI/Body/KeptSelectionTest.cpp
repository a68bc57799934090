/*
 * Checks how a selection is carried over to a changed text. A table pairs each old range, a start
 * and a length, with a new text and the range expected from keptSelection, or nullopt where the
 * selection is dropped. Both numbers count UTF-16 units, so an end can land inside a character.
 */
#include "UI/Body/KeptSelection.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

TEST(KeptSelection, FitsTheRangeIntoTheNewText) {
    struct Case {
        const char* name;
        TextRange range;
        std::u16string newText;
        std::optional<TextRange> kept;
    };
    const std::u16string ten = u"0123456789";
    // An end inside a character moves back to its start: the emoji fills units 9 and 10, so {2,
    // 8}, ending at 10, ends at 9 and becomes {2, 7}.
    const std::vector<Case> cases = {
        {"caret within", {10, 0}, ten + u"ab", TextRange{10, 0}},
        {"caret at the very end", {10, 0}, ten, TextRange{10, 0}},
        {"selection cut to fit", {2, 8}, u"abcde", TextRange{2, 3}},
        {"caret beyond the end is dropped", {10, 0}, u"abcd", std::nullopt},
        {"selection starting beyond the end is dropped", {6, 2}, u"abcd", std::nullopt},
        {"empty new text keeps a caret at 0", {0, 4}, u"", TextRange{0, 0}},
        {"caret inside a surrogate pair", {10, 0}, u"012345678\U0001F600x", TextRange{9, 0}},
        {"selection ends inside a surrogate pair", {2, 8}, u"012345678\U0001F600", TextRange{2, 7}},
        {"caret between letter and accent", {2, 0}, u"ae\u0301z", TextRange{1, 0}},
        {"caret inside a flag", {3, 0}, u"a\U0001F1E9\U0001F1EA", TextRange{1, 0}},
        {"caret between CR and LF", {2, 0}, u"a\r\nb", TextRange{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptSelection(c.range, c.newText), c.kept);
    }
}

} // namespace
} // namespace quorvelin
