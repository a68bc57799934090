/*
 * Feeds UTF-8 text to JSONParser::parse and checks what comes back: a value that tests false when
 * the text is refused, or a document whose nodes are numbered in document order from the root.
 * Later tests build on that document, asking its root for a summary, a default set of open
 * containers and a pretty print. The print comes back as UTF-16 with role runs, so it is turned
 * back into UTF-8 before it is compared. The last test checks the UTF-16 helpers alone, including
 * the character counting that the print limit is measured in.
 */
#include "UI/Json/JSONParser.h"
#include "UI/Json/Utf16Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::string_literals;
using Kind = JSONNode::Kind;

std::string utf8(std::u16string_view text) {
    return utf16::toUtf8(text);
}

// The default limit is too high for these texts to reach. The complete flag is dropped here, so
// tests that care about cutting call pretty themselves.
std::string printed(const JSONDocument& document, std::uint64_t limit = UINT64_MAX) {
    return utf8(document.root().pretty(limit).text.text);
}

// Gives a chain of arrays with an empty one innermost: nested(3) is "[[[]]]", whose deepest node
// has depth 2 because the root counts as depth 0.
std::string nested(int levels) {
    return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
}

// Every node in document order, as "id key kind depth inArray isLast literal".
std::vector<std::string> describe(const JSONDocument& document) {
    // Indexed by the integer value of the kind, so the names must stay in the order of
    // JSONNode::Kind, and a new kind needs an entry here or the lookup reads past the end.
    static const char* const kKinds[] = {"object", "array", "string", "number", "bool", "null"};
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < document.nodeCount(); ++i) {
        const JSONNode node = document.node(i);
        // The root has no key and shows "-", while an array item shows its index as its key.
        // Containers have an empty literal, so their lines end in a space that the expected texts
        // must keep.
        lines.push_back(node.id() + " " + node.key().value_or("-") + " " + kKinds[int(node.kind())] + " " +
                        std::to_string(node.depth()) + (node.inArray() ? " item" : " -") +
                        (node.isLast() ? " last " : " more ") + std::string(node.literal()));
    }
    return lines;
}

// A document is one value with optional space, tab, CR or LF around it. A byte order mark, form
// feed or no-break space is not skipped, and a second value, a trailing comma or a comment refuses
// the whole text.
TEST(JSONParser, RefusesWhatIsNotOneDocument) {
    // The no-break space case is split into two literals because a hex escape takes every hex
    // digit that follows: "\xA01" would be a single escape. The last two entries are about depth,
    // and the 100000 open brackets must end in a refusal, not in an exhausted stack.
    const std::vector<std::string> refused = {
        "",
        " \r\n\t",
        "\xEF\xBB\xBF{}",
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "{\"a\" 1}",
        "[1 2]",
        "1 2",
        "True",
        "\f1",
        "\xC2\xA0"
        "1",
        "-",
        "+",
        ".",
        "1e",
        "e5",
        "1+2",
        "1.2.3",
        "0x10",
        "12abc",
        "[12abc]",
        "--1",
        "1e+",
        "\"\\x\"",
        "\"\\u-001\"",
        "\"\\u-0a0\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\uD800\\u12\"",
        "\"abc",
        "\"\\",
        "[",
        "{",
        "{\"a\":}",
        "{\"a\"}",
        "[,1]",
        "{,}",
        "[]]",
        "nul",
        "tru",
        "nulll",
        "// c\n1",
        "[1]x",
        "\xff",
        "[\xff]",
        "{\"a\":1 \"b\":2}",
        "{1:2}",
        "[\"a\":1]",
        "NaN",
        "Infinity",
        "'a'",
        nested(514),
        std::string(100000, '['),
    };
    for (const std::string& text : refused) {
        // Cut to 40 bytes because one case is 100000 bytes long and would flood the failure
        // message.
        EXPECT_FALSE(JSONParser::parse(text)) << "accepted: " << text.substr(0, 40);
    }
}

// The parser is wider than the JSON grammar here: a leading plus, leading zeros and a point
// without digits on one side all pass. It keeps the spelling instead of a converted value, since a
// double would turn 1e400 into infinity and lose digits of the 30-digit integer.
TEST(JSONParser, ReadsNumbersAsWrittenAndPrintsThemUnchanged) {
    const std::vector<std::string> numbers = {
        "0",    "+1",    "01",   "007",      ".5",
        "5.",   "-.5",   "1E+3", "1e-3",     "-0",
        "-000", "1e400", "3.14", "-1.5e+10", "123456789012345678901234567890"};
    for (const std::string& text : numbers) {
        // The blanks around the number show that they do not end up in the literal, which must
        // equal the bare text.
        const auto document = JSONParser::parse(" " + text + "\t\r\n");
        ASSERT_TRUE(document) << text;
        EXPECT_EQ(document->root().kind(), Kind::number) << text;
        EXPECT_EQ(document->root().literal(), text);
        EXPECT_EQ(printed(*document), text + "\n");
    }
}

// Bad text inside a string is repaired with the replacement character, while a bad byte outside a
// string, as in "[\xff]", refuses the document. Raw control characters such as a tab or newline
// are also accepted inside the quotes.
TEST(JSONParser, DecodesStrings) {
    // These three bytes are U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        std::string json;
        std::string decoded;
    } cases[] = {
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD800")", replacement},
        {R"("\uD800\u0041")", replacement + "A"},
        {R"("\uDC00")", replacement},
        {R"("\uD800\uD83D\uDE00")", replacement + "\xF0\x9F\x98\x80"},
        {R"("\uD800\n")", replacement + "\n"},
        {R"("\u+041")", "A"},
        {R"("\u-000")", "\0"s},
        {R"("a\u0000b")", "a\0b"s},
        {R"("\u00e9\u00C9\u20AC")", "\xC3\xA9\xC3\x89\xE2\x82\xAC"},
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {"\"a\tb\nc\x01\"", "a\tb\nc\x01"},
        {"\"\xff\"", replacement},
        {"\"\xC3\"", replacement},
        {"\"\xE2\x82x\"", replacement + "x"},
        {"\"\xED\xA0\x80\"", replacement + replacement + replacement},
        {"\"\xC3\xA9\xF0\x9F\x98\x80\"", "\xC3\xA9\xF0\x9F\x98\x80"},
        {R"("")", ""},
    };
    for (const auto& test : cases) {
        const auto document = JSONParser::parse(test.json);
        ASSERT_TRUE(document) << test.json;
        EXPECT_EQ(document->root().kind(), Kind::string) << test.json;
        // Both sides carry their length, so the cases with an embedded NUL are compared to the
        // end. The s suffix on those literals is what keeps the bytes after the NUL.
        EXPECT_EQ(document->root().literal(), test.decoded) << test.json;
    }
}

// Nodes come parent first, then children in written order. A repeated member name keeps both
// nodes, and they get the same id text, so an id does not identify a node.
TEST(JSONParser, BuildsPathsKeysAndLastMarks) {
    const auto document = JSONParser::parse(R"( {"x":[{"y":null}], "a":true, "a":false, "s":"t", "e":{}} )");
    ASSERT_TRUE(document);
    // The last mark is relative to siblings: "$.x[0].y" is last in its object although four more
    // nodes follow it in the document.
    EXPECT_EQ(describe(*document), (std::vector<std::string>{
                                       "$ - object 0 - last ",
                                       "$.x x array 1 - more ",
                                       "$.x[0] 0 object 2 item last ",
                                       "$.x[0].y y null 3 - last null",
                                       "$.a a bool 1 - more true",
                                       "$.a a bool 1 - more false",
                                       "$.s s string 1 - more t",
                                       "$.e e object 1 - last ",
                                   }));
    // Counts direct children, with both "a" members included. The two nodes below "x" are not
    // counted.
    EXPECT_EQ(document->root().childCount(), 5u);
}

// A container id stands for the path text and not for the node, so whatever is stored under an id,
// such as an open state, applies to each container that spells the same path.
TEST(JSONParser, EqualPathTextsShareOneContainerId) {
    const auto document = JSONParser::parse(R"({"a":{"b":[]}, "a.b":[], "a":{}, "x[0]":{}, "x":[{}]})");
    ASSERT_TRUE(document);
    std::vector<JSONNode> containers;
    for (std::uint32_t i = 0; i < document->nodeCount(); ++i) {
        // Every value in this document is an object or array, so the index in this list equals the
        // node number.
        containers.push_back(document->node(i));
    }
    // $ $.a $.a.b $.a.b $.a $.x[0] $.x $.x[0]
    ASSERT_EQ(containers.size(), 8u);
    // Node 2 is member "b" inside "a" and node 3 is a member literally named "a.b". Both spell
    // "$.a.b".
    EXPECT_EQ(containers[2].containerId(), containers[3].containerId());
    EXPECT_EQ(containers[1].containerId(), containers[4].containerId());
    // Here a member named "x[0]" meets the first item of the array "x".
    EXPECT_EQ(containers[5].containerId(), containers[7].containerId());
    EXPECT_NE(containers[1].containerId(), containers[2].containerId());
    EXPECT_EQ(document->pathText(containers[5].containerId()), "$.x[0]");
}

// The cap is on the depth of a node, with the root at 0, so kMaxDepth + 1 nested arrays are the
// most that fit: the innermost one then sits exactly at kMaxDepth.
TEST(JSONParser, NestingStopsAtTheCap) {
    const auto atCap = JSONParser::parse(nested(JSONParser::kMaxDepth + 1));
    ASSERT_TRUE(atCap);
    // In a single chain each level adds one node, so the node number equals its depth.
    EXPECT_EQ(atCap->node(std::uint32_t(JSONParser::kMaxDepth)).depth(), JSONParser::kMaxDepth);
    // Printing has to cope with the deepest document that parsing lets through.
    EXPECT_EQ(atCap->root().pretty().complete, true);
    EXPECT_FALSE(JSONParser::parse(nested(JSONParser::kMaxDepth + 2)));
}

TEST(JSONParser, DeepBodyWithLongNamesStaysLinearInMemory) {
    // 500 levels of objects whose member names are 2000 bytes: about 1 MB of body. Full paths per
    // node would need some 250 MB.
    const std::string name(2000, 'n');
    std::string body;
    for (int i = 0; i < 500; ++i) {
        body += "{\"" + name + "\":";
    }
    body += "1" + std::string(500, '}');
    const auto document = JSONParser::parse(body);
    ASSERT_TRUE(document);
    // The body is 500 * 2004 + 1 + 500 = 1002501 bytes, so the bound is about 4 MB. Storing whole
    // paths would exceed it some sixty times over.
    EXPECT_LT(document->footprint(), 4 * body.size());
    // Node 499 is the innermost object, 499 names below the root. Its id is "$" plus 499 times a
    // dot and a 2000-byte name, so the full path can still be built on request.
    EXPECT_EQ(document->node(499).id().size(), 1 + 499 * (name.size() + 1));

    // Wide too: many containers under a deep chain.
    std::string wide = nested(400).substr(0, 400);
    // The text so far is 400 open brackets, so these arrays become siblings inside the 400th.
    for (int i = 0; i < 50000; ++i) {
        wide += "[],";
    }
    // The final item is added without a comma, since a trailing comma would be refused.
    wide += "[]" + std::string(400, ']');
    const auto wideDocument = JSONParser::parse(wide);
    ASSERT_TRUE(wideDocument);
    // The text is 150802 bytes and holds 50401 arrays, so the bound leaves roughly 190 bytes for
    // each, whatever its depth.
    EXPECT_LT(wideDocument->footprint(), 64 * wide.size());
}

// The singular is used for exactly one child, so zero takes the plural. Values that are not
// containers have an empty summary.
TEST(JSONNode, Summaries) {
    const struct {
        const char* json;
        const char* summary;
    } cases[] = {
        {"{}", "{ 0 keys }"},
        {R"({"a":1})", "{ 1 key }"},
        {R"({"a":1,"b":2,"c":3})", "{ 3 keys }"},
        {"[]", "[ 0 items ]"},
        {"[0]", "[ 1 item ]"},
        {"[1,2]", "[ 2 items ]"},
        {"1", ""},
        {"\"x\"", ""},
        {"null", ""},
    };
    for (const auto& test : cases) {
        const auto document = JSONParser::parse(test.json);
        ASSERT_TRUE(document) << test.json;
        EXPECT_EQ(document->root().summary(), test.summary) << test.json;
    }
}

// Only quote, backslash, newline, return and tab get a short escape. Other characters below 0x20
// take the four-digit lowercase form, even backspace and form feed, while slash, 0x7f and
// non-ASCII text pass through as they are.
TEST(JSONNode, Quotes) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", R"("")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t", R"("\n\r\t")"},
        {"\b\f\x1b\x01\x1f", R"("\u0008\u000c\u001b\u0001\u001f")"},
        {"\0"s, R"("\u0000")"},
        {"/\x7f\xC3\xA9\xF0\x9F\x98\x80", "\"/\x7f\xC3\xA9\xF0\x9F\x98\x80\""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(JSONNode::quote(test.text), test.quoted);
    }
}

TEST(JSONNode, DefaultExpansionWithinTheBudget) {
    // Builds an object with numbered names: members(2, "1") is {"k0":1,"k1":1}.
    auto members = [](int count, const std::string& value) {
        std::string text = "{";
        for (int i = 0; i < count; ++i) {
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
        }
        return text + "}";
    };
    std::string items300 = "[";
    for (int i = 0; i < 300; ++i) {
        items300 += i ? ",0" : "0";
    }
    items300 += "]";
    // With a budget of 200 rows, the root opens even when its own 250 children exceed it, and its
    // small children then stay shut. In the second case the root costs 1 + 3 rows, the 300 items
    // of "a" do not fit, and the 5 of "b" bring the total to 9. A plain value as root is listed as
    // well.
    const struct {
        std::string json;
        std::vector<std::string> expanded;
    } cases[] = {
        {members(250, "{\"a\":1}"), {"$"}},
        {"{\"a\":" + items300 + ",\"b\":" + members(5, "1") + ",\"c\":1}", {"$", "$.b"}},
        // A container too big is skipped; a later, smaller one still opens. Empty ones open too.
        {"[" + items300 + ",[1,2],[],{}]", {"$", "$[1]", "$[2]", "$[3]"}},
        // Breadth first: both children of the root before any grandchild.
        {"[[[1,2,3]],[4]]", {"$", "$[0]", "$[1]", "$[0][0]"}},
        {"[]", {"$"}},
        {"7", {"$"}},
    };
    for (const auto& test : cases) {
        const auto document = JSONParser::parse(test.json);
        ASSERT_TRUE(document) << test.json.substr(0, 60);
        std::vector<std::string> expanded;
        for (const ContainerId id : JSONNode::defaultExpansion(document->root(), 200)) {
            expanded.push_back(document->pathText(id));
        }
        // Only the set of opened paths is compared. Sorting both sides removes the order in which
        // the ids are returned.
        std::sort(expanded.begin(), expanded.end());
        std::vector<std::string> expected = test.expanded;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expanded, expected) << test.json.substr(0, 60);
    }
    // The budget counts the root's row and its children's rows: [[1,2,3]] needs 2 + 3 rows.
    const auto small = JSONParser::parse("[[1,2,3]]");
    // Reaching the budget exactly is allowed, so 5 opens the inner array and 4 leaves just the
    // root.
    EXPECT_EQ(JSONNode::defaultExpansion(small->root(), 5).size(), 2u);
    EXPECT_EQ(JSONNode::defaultExpansion(small->root(), 4).size(), 1u);
}

// Each level indents by two spaces, an empty container stays on one line and the text ends in a
// newline. Numbers keep their spelling, but strings are quoted again from their decoded text, so
// "\/" comes out as a plain slash.
TEST(JSONNode, PrintsByteForByte) {
    const struct {
        std::string json;
        std::string pretty;
    } cases[] = {
        {"  {}  ", "{}\n"},
        {"[]", "[]\n"},
        {"\"a\\u0001\\/\"", "\"a\\u0001/\"\n"},
        {R"({"a":[1,"x\n",true,null,{}],"b":{"c":-0.5e3},"e":[], "q\"":+1})", "{\n"
                                                                              "  \"a\": [\n"
                                                                              "    1,\n"
                                                                              "    \"x\\n\",\n"
                                                                              "    true,\n"
                                                                              "    null,\n"
                                                                              "    {}\n"
                                                                              "  ],\n"
                                                                              "  \"b\": {\n"
                                                                              "    \"c\": -0.5e3\n"
                                                                              "  },\n"
                                                                              "  \"e\": [],\n"
                                                                              "  \"q\\\"\": +1\n"
                                                                              "}\n"},
        {"[[[]]]", "[\n  [\n    []\n  ]\n]\n"},
        {R"({"a":1,"a":2})", "{\n  \"a\": 1,\n  \"a\": 2\n}\n"},
    };
    for (const auto& test : cases) {
        const auto document = JSONParser::parse(test.json);
        ASSERT_TRUE(document) << test.json;
        const auto result = document->root().pretty();
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(utf8(result.text.text), test.pretty) << test.json;
    }
}

// Member names get the plain text role and string values their own, although both are quoted.
// Neighbouring pieces with one role are joined, so the brace, newline and indent form a single
// run, and the runs together cover the whole output.
TEST(JSONNode, PrintsWithRoles) {
    const auto document = JSONParser::parse(R"({"k":"v","n":1,"t":true})");
    ASSERT_TRUE(document);
    const RoleText text = document->root().pretty().text;
    std::vector<std::pair<std::string, TextRole>> runs;
    for (const RoleRun& run : text.runs) {
        // Start and length count UTF-16 code units, so the slice must be taken before the
        // conversion to UTF-8.
        runs.emplace_back(utf8(std::u16string_view(text.text).substr(run.start, run.length)), run.role);
    }
    using R = TextRole;
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, TextRole>>{
                        {"{\n  ", R::muted},
                        {"\"k\"", R::text},
                        {": ", R::muted},
                        {"\"v\"", R::jsonString},
                        {",\n  ", R::muted},
                        {"\"n\"", R::text},
                        {": ", R::muted},
                        {"1", R::jsonNumber},
                        {",\n  ", R::muted},
                        {"\"t\"", R::text},
                        {": ", R::muted},
                        {"true", R::jsonLiteral},
                        {"\n}\n", R::muted},
                    }));
}

TEST(JSONNode, PrintingStopsAfterThePieceThatPassesTheLimit) {
    const auto member = JSONParser::parse(R"({"a":1})");
    // The limit is checked after a piece is written, so even zero yields the first piece, "{" with
    // its newline.
    const auto limitZero = member->root().pretty(0);
    EXPECT_FALSE(limitZero.complete);
    EXPECT_EQ(utf8(limitZero.text.text), "{\n");

    // Pieces "[\n" "  " "\"é\"" "\n" "]" "\n": 2 + 2 + 3 + 1 + 1 + 1 user-perceived characters, with
    // the é decomposed (two code units, one character).
    const auto decomposed = JSONParser::parse("[\"e\xCC\x81\"]");
    // The running totals are 2, 4, 7, 8, 9 and 10. Limit 4 is reached but not passed by the
    // indent, so the string is still written; limit 3 stops at the indent. With limit 9 only the
    // final newline passes it, so the text is whole yet reported as incomplete.
    const struct {
        std::uint64_t limit;
        bool complete;
        std::string text;
    } cases[] = {
        {10, true, "[\n  \"e\xCC\x81\"\n]\n"},
        {9, false, "[\n  \"e\xCC\x81\"\n]\n"},
        {6, false, "[\n  \"e\xCC\x81\""},
        {4, false, "[\n  \"e\xCC\x81\""},
        {3, false, "[\n  "},
    };
    for (const auto& test : cases) {
        const auto result = decomposed->root().pretty(test.limit);
        EXPECT_EQ(result.complete, test.complete) << test.limit;
        EXPECT_EQ(utf8(result.text.text), test.text) << test.limit;
    }
}

// The characters are a, b, CR LF, e with its accent, the emoji and x: six for a reader but nine
// code units. A prefix must not split the middle three.
TEST(Utf16Text, GraphemePrefixes) {
    const std::u16string text = u"ab\r\ne\u0301\U0001F600x";
    EXPECT_EQ(utf16::graphemeCount(text), 6u);
    // Entry n is the length of the first n characters: 4 for three of them, as CR LF takes two
    // units. Asking for seven of six gives the full length, 9.
    const std::size_t lengths[] = {0, 1, 2, 4, 6, 8, 9, 9};
    for (std::size_t count = 0; count < std::size(lengths); ++count) {
        EXPECT_EQ(utf16::graphemePrefixLength(text, count), lengths[count]) << count;
    }
    EXPECT_EQ(utf16::fromUtf8("a\xff\xC3\xA9\xF0\x9F\x98\x80"), u"a\uFFFD\u00E9\U0001F600");
    // Surrogates cannot be written as universal character names in a literal, so they are put in
    // as single code units around a valid pair.
    const std::u16string loneSurrogates =
        std::u16string{u'a', char16_t(0xD800), u'b'} + u"\U0001F600" + std::u16string(1, char16_t(0xDC00));
    // The literal is broken before the b because b is a hex digit and would be drawn into the
    // escape.
    EXPECT_EQ(utf16::toUtf8(loneSurrogates), "a\xEF\xBF\xBD"
                                             "b\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

} // namespace
} // namespace quorvelin
