/*
 * Pins how body text is laid out as JSON and how curly quotes are straightened. prettyPrinted
 * reads the text and writes it again with two-space indents, or gives nullopt when it cannot be
 * read; readsAsJson tells only whether that reading succeeds. straightenedQuotes replaces
 * characters and needs no valid JSON. The steps stay separate: curly quotes used as delimiters are
 * refused by prettyPrinted until they have been straightened.
 */
#include "UI/Common/BodyFormat.h"

#include "Support/Json.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

TEST(BodyFormat, PrettyPrintsWithSortedKeys) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"sorted keys, nested", R"({"b":1,"a":[1,2,{"d":null,"c":true}]})",
         "{\n  \"a\": [\n    1,\n    2,\n    {\n      \"c\": true,\n      \"d\": null\n    }\n  ],\n  \"b\": "
         "1\n}"},
        {"empty containers", R"({"o":{},"a":[]})", "{\n  \"a\": [],\n  \"o\": {}\n}"},
        {"upper case sorts before lower case", R"({"b":1,"B":2,"a":3})",
         "{\n  \"B\": 2,\n  \"a\": 3,\n  \"b\": 1\n}"},
        {"the last duplicate key wins", R"({"a":1,"b":2,"a":3})", "{\n  \"a\": 3,\n  \"b\": 2\n}"},
        {"duplicates inside arrays stay apart", R"([{"k":1,"k":2},{"k":3}])",
         "[\n  {\n    \"k\": 2\n  },\n  {\n    \"k\": 3\n  }\n]"},
        {"surrounding white space", " \n[1]\t ", "[\n  1\n]"},
        {"number", "42", "42"},
        {"negative zero", "-0", "-0"},
        {"string", R"("hi")", R"("hi")"},
        {"true", "true", "true"},
        {"false", "false", "false"},
        {"null", " null ", "null"},
        {"not JSON", "abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \n ", std::nullopt},
        {"trailing garbage", "{} x", std::nullopt},
        {"trailing comma", "[1,]", std::nullopt},
        {"single quotes", "{'a':1}", std::nullopt},
        {"leading zero", "01", std::nullopt},
        {"invalid UTF-8 in a string", "\"\xff\"", std::nullopt},
        {"curly quotes as delimiters", "{\u201Ca\u201D: 1}", std::nullopt},
        // The application's one JSON reader refuses what no double can hold; BodyMatcher agrees.
        {"a number beyond the double range", "1E400", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(prettyPrinted(each.text), each.expected) << each.name;
        // Both functions must agree on each row, refused input included.
        EXPECT_EQ(readsAsJson(each.text), each.expected.has_value()) << each.name;
    }
}

// Compared as text because a trip through a double would alter the value: 1.50 would lose its zero
// and 12345678901234567890123 its low digits. -1e-400 is kept although it is too small for a
// double, while 1E400 is refused above.
TEST(BodyFormat, NumbersKeepTheTextTheyWereWrittenIn) {
    for (const std::string number :
         {"12345678901234567890123", "0.12345678901234567890", "1E300", "-1e-400", "1.0", "1.50", "2e+3",
          "-9223372036854775809", "18446744073709551616", "-0.0", "0"}) {
        EXPECT_EQ(prettyPrinted(number), number);
        EXPECT_EQ(prettyPrinted("{\"n\":" + number + "}"), "{\n  \"n\": " + number + "\n}");
    }
}

TEST(BodyFormat, DigitsInsideStringsAndKeysAreNotTakenForNumbers) {
    // Each number's text must land in its own place: 3e4 and 5 sit in a string, 1-2 in a key, and
    // the quote after the escaped backslash closes its key. Sorting also writes 9 ahead of -6,
    // which was read first.
    const std::string text = R"({"1-2":"3e4 \"5\"","z":[-6,"7",8.50],"k\\":9})";
    EXPECT_EQ(prettyPrinted(text), "{\n  \"1-2\": \"3e4 \\\"5\\\"\",\n  \"k\\\\\": 9,\n  \"z\": [\n    -6,\n "
                                   "   \"7\",\n    8.50\n  ]\n}");
}

TEST(BodyFormat, StringsAreEscapedAgainAndKeepTheirCharacters) {
    EXPECT_EQ(prettyPrinted(R"(["tab\there","\u00e9","\ud83d\ude00","a/b","\u0001"])"),
              "[\n  \"tab\\there\",\n  \"\u00e9\",\n  \"\U0001F600\",\n  \"a/b\",\n  \"\\u0001\"\n]");
    // Curly quotes inside a string of valid JSON are text, and stay.
    EXPECT_EQ(prettyPrinted("{\"a\":\"\u201Cx\u2019\"}"), "{\n  \"a\": \"\u201Cx\u2019\"\n}");
}

TEST(BodyFormat, DepthIsLimited) {
    // A depth of 2 gives "[[]]".
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(prettyPrinted(nested(json::kMaxDepth)));
    EXPECT_FALSE(prettyPrinted(nested(json::kMaxDepth + 1)));
    // Very deep unclosed input must come back as a refusal, not as a stack overflow.
    EXPECT_FALSE(prettyPrinted(std::string(100000, '[')));
}

TEST(BodyFormat, StraightensTheFourCurlyQuotes) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\u201Ca\u201D", "\"a\""},
        {"\u2018b\u2019", "'b'"},
        {"{\u201Cit\u2019s\u201D: 1}", "{\"it's\": 1}"},
        {"\u201E\u00AB\u00BB", "\u201E\u00AB\u00BB"},
        {"plain \"text\"", "plain \"text\""},
        {"", ""},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(straightenedQuotes(each.text), each.expected) << each.text;
    }
}

} // namespace
} // namespace quorvelin
