/*
 * Checks the JSON body state and the size label on their own, with no widget involved. A test
 * feeds JSON text through stateOf, changes mode, search text or expansion, and then reads the
 * result back as plain strings: openPaths gives the open containers, rowIds the order of the rows,
 * rowText the content of a row. The text has to be set first, because a new text resets mode and
 * expansion. The tests share no state, so their order does not matter.
 */
#include "UI/Body/JSONBodyState.h"

#include "UI/Body/SizeLabel.h"
#include "UI/Json/Utf16Text.h"

#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Disclosure = RowLine::Disclosure;

std::u16string u16(std::string_view text) {
    return utf16::fromUtf8(text);
}

// Starts from a fresh state, so the caller gets tree mode and the default expansion whenever the
// text parses. Text that does not parse, or is flagged binary here, leaves the state without a
// document.
JSONBodyState stateOf(std::string_view json, bool isBinary = false) {
    JSONBodyState state;
    state.setText(u16(json), isBinary);
    return state;
}

// Needs a parsed document, since the paths are looked up in it. Sorting makes the comparison
// independent of the order in which expanded() yields its ids.
std::vector<std::string> openPaths(const JSONBodyState& state) {
    std::vector<std::string> paths;
    for (const ContainerId id : state.expanded()) {
        paths.push_back(state.document()->pathText(id));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Each row as its node's path, with "/close" for closing rows.
std::vector<std::string> rowIds(const JSONBodyState& state) {
    std::vector<std::string> ids;
    for (const JSONBodyRow row : state.visibleRows()) {
        // The opening and closing row of one container carry the same node, so only the suffix
        // tells them apart.
        ids.push_back(state.document()->node(row.node).id() + (row.closing ? "/close" : ""));
    }
    return ids;
}

// A row as text: each line as its offset, disclosure and pieces.
std::vector<std::string> rowText(const JSONBodyState& state, JSONBodyRow row, bool narrow) {
    std::vector<std::string> lines;
    for (const RowLine& line : state.rowModel(row, narrow).lines) {
        // For example, a closed member "n" with one item reads as 17 > "n"|: |[ |1 item~| ]|,|
        // where 17 is the offset, > means closed, v would mean open and a dot no disclosure. A bar
        // ends each piece and ~ marks a small one.
        std::string text =
            std::to_string(int(line.textOffset)) + (line.disclosure == Disclosure::open     ? " v "
                                                    : line.disclosure == Disclosure::closed ? " > "
                                                                                            : " . ");
        for (const RowPiece& piece : line.pieces) {
            text += utf16::toUtf8(piece.text) + (piece.small ? "~" : "") + "|";
        }
        lines.push_back(text);
    }
    return lines;
}

// The comma goes before each item but the first, so a count of 0 still yields valid JSON.
std::string arrayOf(int count, const std::string& item) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i ? "," : "") + item;
    }
    return text + "]";
}

// Setting a text returns true when it replaces the old one and false when it is the same. Mode and
// expansion are changed first, so that a wrong reset on the same text would show.
TEST(JSONBodyState, ANewTextGoesBackToTreeWithTheDefaultExpansion) {
    JSONBodyState state = stateOf(R"({"a":{"b":{"c":1}}})");
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$", "$.a", "$.a.b"}));
    state.setMode(JSONBodyMode::pretty);
    state.collapse();

    // The same text again keeps mode and expansion.
    EXPECT_FALSE(state.setText(u16(R"({"a":{"b":{"c":1}}})"), false));
    EXPECT_EQ(state.mode(), JSONBodyMode::pretty);
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$"}));

    // A change of the binary flag alone does not parse again.
    EXPECT_FALSE(state.setText(u16(R"({"a":{"b":{"c":1}}})"), true));
    EXPECT_TRUE(state.document());

    state.setFind(u"zz");
    // The search for "zz" is still active when the new text arrives, and the object holding that
    // name is open afterwards. The array of 300 items under "y" stays closed, so the default
    // expansion does not open every container.
    EXPECT_TRUE(state.setText(u16(R"({"x":[{"zz":1}], "y":)" + arrayOf(300, "1") + "}"), false));
    EXPECT_EQ(state.mode(), JSONBodyMode::tree);
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$", "$.x", "$.x[0]"}));
}

TEST(JSONBodyState, RevealOpensOnlyWhatHoldsMatchesAndClosesNothing) {
    JSONBodyState state =
        stateOf(R"({"a":[5,6], "x0":1, "b":"10", "k0":{"z":1}, "m":{"n":{"o":"t0"}}, "q":[[1]]})");
    state.collapse();
    state.setFind(u"0");
    // Array positions are never searched; a member named with a 0 opens its container.
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$", "$.k0", "$.m", "$.m.n"}));
    // The four matches are the names x0 and k0 and the values "10" and "t0". The arrays under "a"
    // and "q" hold no match and stay closed.
    EXPECT_EQ(state.matchCount(), 4u);
    // Clearing the search resets the count but leaves open what it had revealed.
    state.setFind(u"");
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$", "$.k0", "$.m", "$.m.n"}));
    EXPECT_EQ(state.matchCount(), 0u);

    // Accents and case do not matter; every node counts, open or not.
    JSONBodyState accents = stateOf(R"({"Élan":{"deep":["ÉTÉ"]}, "x":"e"})");
    accents.collapse();
    accents.setFind(u"e");
    // The four nodes are Élan, deep, the array item ÉTÉ and the member x, whose value is "e".
    EXPECT_EQ(accents.matchCount(), 4u);
    EXPECT_EQ(openPaths(accents), (std::vector<std::string>{"$", "$.Élan", "$.Élan.deep"}));
}

TEST(JSONBodyState, TreeCountsEachNodeOnceWithinItsOwnNameOrValue) {
    using namespace std::string_literals;
    const struct {
        std::string json;
        std::u16string find;
        std::size_t count;
    } cases[] = {
        {R"({"ab":"cd","e":[1,"ab"]})", u"bc", 0}, // never across a name and its value
        {R"({"ab":"cd","e":[1,"ab"]})", u"AB", 2},
        {R"({"ab":"ab"})", u"ab", 1}, // name and value of one node: once
        {R"({"a\u0000b":"x\u0000y","c":"\u0000"})", u"\0"s, 2},
        {R"({"a\u0000b":"x"})", u"b\0x"s, 0},
        {R"({"caf\u00e9":"CAFE\u0301"})", u"cafe", 1},
        {R"(["e\u0301", "\u0301"])", u"\u0301", 0}, // folds to nothing
    };
    for (const auto& test : cases) {
        JSONBodyState state = stateOf(test.json);
        state.setFind(test.find);
        EXPECT_EQ(state.matchCount(), test.count) << test.json;
    }
}

TEST(JSONBodyState, RowsFollowTheOpenContainers) {
    JSONBodyState state = stateOf(R"({"a":[1,{"b":2}],"c":{}})");
    EXPECT_EQ(rowIds(state), (std::vector<std::string>{"$", "$.a", "$.a[0]", "$.a[1]", "$.a[1].b",
                                                       "$.a[1]/close", "$.a/close", "$.c", "$/close"}));
    // A click on a closing row closes its container.
    EXPECT_TRUE(state.toggle(state.visibleRows()[6]));
    EXPECT_EQ(rowIds(state), (std::vector<std::string>{"$", "$.a", "$.c", "$/close"}));
    // Scalars and empty containers do not toggle.
    EXPECT_FALSE(state.toggle(state.visibleRows()[2]));
    EXPECT_TRUE(state.toggle(state.visibleRows()[0]));
    EXPECT_EQ(rowIds(state), (std::vector<std::string>{"$"}));

    JSONBodyState empty = stateOf("[]");
    EXPECT_EQ(rowIds(empty), (std::vector<std::string>{"$"}));
    // An empty container takes one row with both brackets and has no closing row. It still carries
    // a disclosure mark, here the open one because the root is in the expanded set, even though it
    // cannot be toggled.
    EXPECT_EQ(rowText(empty, empty.visibleRows()[0], false), (std::vector<std::string>{"8 v []|"}));
    EXPECT_FALSE(empty.toggle(empty.visibleRows()[0]));
}

TEST(JSONBodyState, RowLimitCountsNodeRowsAndKeepsClosingRows) {
    // Up to 4000 node rows are listed, and closing rows come on top. With 3997 items there are 1 +
    // 3997 node rows and one closing row, 3999 in all. With 5000 items the node rows stop at 4000
    // and the closing row makes 4001. The limit line depends on the row count alone and appears
    // from 4000 on.
    const struct {
        int items;
        std::size_t rows;
        bool limitLine;
    } cases[] = {
        {3997, 3999, false},
        {3998, 4000, true}, // the 4000th row is the closing one: the line shows though nothing is left out
        {5000, 4001, true},
    };
    for (const auto& test : cases) {
        JSONBodyState state = stateOf(arrayOf(test.items, "1"));
        state.expandAll();
        const auto rows = state.visibleRows();
        EXPECT_EQ(rows.size(), test.rows) << test.items;
        EXPECT_TRUE(rows.back().closing);
        EXPECT_EQ(JSONBodyState::rowLimitLine(rows.size()).has_value(), test.limitLine) << test.items;
    }
    // Cut inside nested containers: every open container still closes.
    JSONBodyState nested = stateOf("[" + arrayOf(5000, "1") + ",[1]]");
    nested.expandAll();
    const auto rows = nested.visibleRows();
    ASSERT_EQ(rows.size(), 4002u);
    EXPECT_EQ(nested.document()->node(rows[4000].node).id() + "/close", "$[0]/close");
    EXPECT_EQ(nested.document()->node(rows[4001].node).id() + "/close", "$/close");
}

TEST(JSONBodyState, ExpandOpensTheFirst4000NodesAndCollapseKeepsTheRoot) {
    JSONBodyState state = stateOf(arrayOf(3998, "1") + "");
    const std::string json = "[" + arrayOf(3997, "1") + ",[[]],[[]]]";
    state.setText(u16(json), false);
    // Expansion has to come after setText, which would reset it. Node numbers 0 to 3999 are
    // covered, so $[1] is the last container to open, while $[1][0] at 4000 and $[2] after it stay
    // closed.
    state.expandAll();
    // Nodes: $ (0), $[0] (1), its 3997 items (2...3998), $[1] (3999), $[1][0] (4000), ...
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$", "$[0]", "$[1]"}));
    state.collapse();
    EXPECT_EQ(openPaths(state), (std::vector<std::string>{"$"}));
    EXPECT_EQ(rowIds(state), (std::vector<std::string>{"$", "$[0]", "$[1]", "$[2]", "$/close"}));
}

TEST(JSONBodyState, RowModels) {
    JSONBodyState state = stateOf(R"({"k":"v","n":[1],"o":{"a":1,"b":2,"c":3},"e":{},"t":true})");
    state.collapse();
    const auto rows = state.visibleRows();
    ASSERT_EQ(rows.size(), 7u);
    const struct {
        std::size_t row;
        bool narrow;
        std::vector<std::string> lines;
    } cases[] = {
        {0, false, {"8 v {|"}},
        {1, false, {"17 . \"k\"|: |\"v\"|,|"}},
        {1, true, {"15 . \"k\"|:|", "21 . \"v\"|,|"}},
        {2, false, {"17 > \"n\"|: |[ |1 item~| ]|,|"}},
        {2, true, {"15 > \"n\"|: |[ |1 item~| ]|,|"}},
        {3, false, {"17 > \"o\"|: |{ |3 keys~| }|,|"}},
        {4, false, {"17 > \"e\"|: |{}|,|"}},
        {5, false, {"17 . \"t\"|: |true|"}},
        {6, false, {"8 . }|"}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(rowText(state, rows[test.row], test.narrow), test.lines) << test.row << test.narrow;
    }
    // Rows taken before the toggle are still usable because they name a node, not a position.
    // Opening "n" adds its item at offset 8 + 2 * 9 = 26 and its closing row, which toggles
    // although it shows no disclosure.
    state.toggle(rows[2]);
    const auto open = state.visibleRows();
    EXPECT_EQ(rowText(state, open[2], false), (std::vector<std::string>{"17 v \"n\"|: |[|"}));
    EXPECT_EQ(rowText(state, open[3], false), (std::vector<std::string>{"26 . 1|"}));
    EXPECT_EQ(rowText(state, open[4], false), (std::vector<std::string>{"17 . ]|,|"}));
    EXPECT_TRUE(state.rowModel(open[4], false).toggles);
    EXPECT_FALSE(state.rowModel(open[3], false).toggles);
}

TEST(JSONBodyState, NarrowBelow200PointsOnly) {
    // A width of 0 counts as wide although it is below the limit. The 199.5 case makes sure that
    // the width is not rounded up to 200 before the comparison.
    const struct {
        double width;
        bool narrow;
    } cases[] = {{0, false}, {1, true}, {150, true}, {199.5, true}, {200, false}, {600, false}};
    for (const auto& test : cases) {
        EXPECT_EQ(JSONBodyState::isNarrow(test.width), test.narrow) << test.width;
    }
    EXPECT_EQ(JSONBodyState::indentStep(true), 7);
    EXPECT_EQ(JSONBodyState::indentStep(false), 9);
    const JSONBodyState state = stateOf("{}");
    // The first argument of controls() is the narrow flag, and it selects the shorter titles.
    EXPECT_EQ(state.controls(true, false, false, {}).expandTitle, "All");
    EXPECT_EQ(state.controls(true, false, false, {}).collapseTitle, "None");
    EXPECT_EQ(state.controls(false, false, false, {}).expandTitle, "Expand");
}

TEST(JSONBodyState, LongTextsShowTheirFirst20000Characters) {
    const std::string notJson(30000, 'a');
    JSONBodyState state = stateOf(notJson);
    ASSERT_FALSE(state.document());
    const BodyBlock raw = state.rawBlock();
    EXPECT_EQ(raw.text.text.size(), 20000u);
    EXPECT_EQ(raw.footnote, "showing first 20000 characters of 30000");
    state.setFind(u"a");
    // In a text that is not JSON, matches are counted over the whole text, also past the 20000
    // characters shown.
    EXPECT_EQ(state.matchCount(), 30000u);

    // Characters, not code units: a decomposed \u00e9 is one.
    JSONBodyState accented = stateOf(std::string(19999, 'x') + "e\xCC\x81yy");
    EXPECT_EQ(accented.rawBlock().text.text.size(), 20001u);
    EXPECT_EQ(accented.rawBlock().footnote, "showing first 20000 characters of 20002");

    const std::string json = "[\"" + std::string(29996, 'a') + "\"]";
    JSONBodyState body = stateOf(json);
    body.setFind(u"a");
    body.setMode(JSONBodyMode::raw);
    // The count depends on the mode. Raw counts in the 20000 characters shown, less the opening
    // bracket and quote: 19998. Pretty counts in the whole printed text although its block is cut,
    // and the tree counts the one node that holds the string.
    EXPECT_EQ(body.matchCount(), 19998u);
    body.setMode(JSONBodyMode::pretty);
    EXPECT_EQ(body.prettyBlock().footnote,
              "showing the first 20000 characters \u2014 switch to Tree for the rest");
    EXPECT_EQ(body.matchCount(), 29996u);
    body.setMode(JSONBodyMode::tree);
    EXPECT_EQ(body.matchCount(), 1u);
    EXPECT_FALSE(stateOf("[1]").prettyBlock().footnote);
    EXPECT_FALSE(stateOf("[1]").rawBlock().footnote);
}

TEST(JSONBodyState, ControlBar) {
    // The expected values are, in order: whether the text parsed, the expand and collapse titles,
    // the status, whether the editor is offered, the match text, whether there are matches, and
    // the size. The binary case holds valid JSON that must not be parsed, and its size comes from
    // realBytes: 5000000 / 1048576 is about 4.8. The empty case asks for the editor and does not
    // get it. Twelve items take 12 + 11 commas + 2 brackets = 25 bytes.
    const struct {
        const char* name;
        std::string text;
        bool binary;
        bool truncated;
        bool editor;
        std::u16string find;
        std::optional<std::uint64_t> realBytes;
        JSONBodyControls expected;
    } cases[] = {
        {"tree",
         "[1,2]",
         false,
         false,
         true,
         u"",
         {},
         {true, "Expand", "Collapse", {}, true, {}, false, "5 B"}},
        {"truncated but parses",
         "[1]",
         false,
         true,
         false,
         u"",
         {},
         {true, "Expand", "Collapse", {}, false, {}, false, "3 B"}},
        {"not JSON", "{x", false, false, true, u"", {}, {false, "", "", "not JSON", true, {}, false, "2 B"}},
        {"truncated",
         "{x",
         false,
         true,
         false,
         u"",
         {},
         {false, "", "", "truncated \u2014 not parseable as JSON", false, {}, false, "2 B"}},
        {"binary",
         "[1]",
         true,
         false,
         false,
         u"",
         5000000,
         {false, "", "", "not JSON", false, {}, false, "4.8 MB"}},
        {"empty", "", false, false, true, u"", {}, {false, "", "", {}, false, {}, false, "0 B"}},
        {"no matches",
         "[1]",
         false,
         false,
         false,
         u"x",
         {},
         {true, "Expand", "Collapse", {}, false, "no matches", false, "3 B"}},
        {"one match",
         "[1]",
         false,
         false,
         false,
         u"1",
         {},
         {true, "Expand", "Collapse", {}, false, "1 match", true, "3 B"}},
        {"twelve",
         arrayOf(12, "7"),
         false,
         false,
         false,
         u"7",
         {},
         {true, "Expand", "Collapse", {}, false, "12 matches", true, "25 B"}},
    };
    for (const auto& test : cases) {
        JSONBodyState state = stateOf(test.text, test.binary);
        state.setFind(test.find);
        EXPECT_EQ(state.controls(false, test.truncated, test.editor, test.realBytes), test.expected)
            << test.name;
    }
    JSONBodyState pretty = stateOf("[1]");
    pretty.setMode(JSONBodyMode::pretty);
    // Outside the tree there is nothing to expand, so the title is empty even for text that
    // parsed.
    EXPECT_EQ(pretty.controls(false, false, false, {}).expandTitle, "");
    EXPECT_EQ(modeFromTitle("Pretty"), JSONBodyMode::pretty);
    EXPECT_EQ(modeFromTitle("pretty"), std::nullopt);
}

TEST(SizeLabel, UnitsAndAFullStopWhateverTheLocale) {
    // The unit is chosen before rounding: 1048575 bytes are still below a megabyte and therefore
    // read 1024.0 KB, not 1.0 MB.
    const struct {
        std::uint64_t bytes;
        const char* label;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"},
                 {1048576, "1.0 MB"},
                 {10485760, "10.0 MB"},
                 {5000000, "4.8 MB"}};
    // The returned pointer may be overwritten by the next setlocale call, so the name is copied
    // into a string. The locale belongs to the whole process and is put back at the end. Locales
    // that are not installed are skipped.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const auto& test : cases) {
            EXPECT_EQ(sizeLabel(test.bytes), test.label) << locale;
        }
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(JSONBodyState, DeepestBodyWalksWithoutRecursion) {
    // Finding the needle in the innermost array has to open all 512 arrays around it. That gives
    // 512 opening rows, the string and 512 closing rows, 1025 in all.
    const int levels = 512;
    JSONBodyState state = stateOf(std::string(levels, '[') + "\"needle\"" + std::string(levels, ']'));
    ASSERT_TRUE(state.document());
    state.collapse();
    state.setFind(u"needle");
    EXPECT_EQ(state.expanded().size(), std::size_t(levels));
    EXPECT_EQ(state.visibleRows().size(), std::size_t(2 * levels + 1));
    EXPECT_EQ(state.matchCount(), 1u);
    state.expandAll();
    EXPECT_EQ(state.expanded().size(), std::size_t(levels));
}

} // namespace
} // namespace quorvelin
