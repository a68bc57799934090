#include "Support/UnicodeText.h"

#include <gtest/gtest.h>
#include <string>

namespace quorvelin::text {
namespace {

TEST(UnicodeText, StrictUtf8Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text that is longer than eight bytes", true},
        {std::string("\x00\x01\x02", 3), true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x98\x80", true},  // 😀
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xEF\xBB\xBFtext", true},  // a byte-order mark is a character
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3", false},             // truncated
        {"abcdefgh\xE2\x82", false}, // truncated after an ASCII run
        {"\x80", false},             // lone continuation
        {"\xFF", false},
        {"\xC3\x28", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
    // A character or a stray byte at every place of the blocks the ASCII runs are read in.
    for (std::size_t at = 0; at <= 70; ++at) {
        SCOPED_TRACE(at);
        const std::string ascii(at, 'a');
        EXPECT_TRUE(isValidUtf8(ascii + "\xC3\xA9" + std::string(70 - at, 'b')));
        EXPECT_FALSE(isValidUtf8(ascii + "\xFF" + std::string(70 - at, 'b')));
        EXPECT_FALSE(isValidUtf8(ascii + "\xC3"));
    }
}

TEST(UnicodeText, CutLengthNeverSplitsACharacter) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc", 5, 3},
        {"abcdef", 4, 4},
        {"ab\xC3\xA9", 3, 2},    // inside é
        {"ab\xC3\xA9x", 4, 4},   // right after é
        {"a\xE2\x82\xAC", 2, 1}, // inside € after its lead
        {"a\xE2\x82\xAC", 3, 1},
        {"a\xF0\x9F\x98\x80", 4, 1}, // inside 😀, three bytes in
        {"a\xF0\x9F\x98\x80z", 5, 5},
        {"a\x80\x80\x80\x80\x80", 4, 4}, // not UTF-8: cut where asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " at " + std::to_string(c.limit));
        EXPECT_EQ(utf8CutLength(c.bytes, c.limit), c.expected);
    }
}

TEST(UnicodeText, CaseMappingIsLocaleFree) {
    EXPECT_EQ(toUpper("get"), "GET");
    EXPECT_EQ(toUpper("straße"), "STRASSE");
    EXPECT_EQ(toUpper("istanbul"), "ISTANBUL");
    EXPECT_EQ(toLower("ISTANBUL"), "istanbul");
    EXPECT_EQ(toLower("ÉCOLE"), "école");
    EXPECT_EQ(toUpper(""), "");
}

TEST(UnicodeText, NfcMakesCanonicalEquivalentsEqual) {
    EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(nfc("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(nfc("plain"), "plain");
    EXPECT_NE(nfc("E\xCC\x81"), nfc("\xC3\xA9")); // still case-sensitive
}

TEST(UnicodeText, CaseInsensitiveEquality) {
    EXPECT_TRUE(equalsIgnoringCase("Content-Type", "content-type"));
    EXPECT_TRUE(equalsIgnoringCase("COOKIE", "cookie"));
    EXPECT_TRUE(equalsIgnoringCase("ÉTÉ", "été"));
    EXPECT_FALSE(equalsIgnoringCase("Cookie", "Cookies"));
    EXPECT_FALSE(equalsIgnoringCase("a-b", "a_b"));
    // Folding can change the length outside ASCII: the Kelvin sign is "k", the ligature "ff".
    EXPECT_TRUE(equalsIgnoringCase("\xE2\x84\xAA", "k"));
    EXPECT_TRUE(equalsIgnoringCase("\xEF\xAC\x80", "FF"));
    EXPECT_FALSE(equalsIgnoringCase("\xEF\xAC\x80", "F"));
}

TEST(UnicodeText, TrimmingByUnicodeClasses) {
    struct Case {
        std::string text;
        std::string whitespaceTrimmed;
        std::string blanksTrimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b", "a b"},
        {"\t\n x \r\n", "x", "\n x \r\n"},
        {"\xC2\xA0x\xE3\x80\x80", "x", "x"},     // no-break space, ideographic space
        {"\xE2\x80\xA8x", "x", "\xE2\x80\xA8x"}, // line separator: a line break, not a blank
        {"   ", "", ""},
        {"", "", ""},
        {"x\xC3\xA9", "x\xC3\xA9", "x\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.whitespaceTrimmed);
        EXPECT_EQ(trimBlanks(c.text), c.blanksTrimmed);
    }
}

} // namespace
} // namespace quorvelin::text
