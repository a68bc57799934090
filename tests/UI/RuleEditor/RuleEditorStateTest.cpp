/*
 * These tests drive RuleEditorState without widgets: they edit the draft and its header rows
 * directly, call an operation such as save, formatBody or openBodyEditor, and read the outcome
 * back. Data enters through AppModel's editing rule, is worked on as a draft plus two lists of
 * rows, and returns to the model when the draft is saved or handed to the body window. The fixture
 * keeps a real model on a temporary rules.json, while the window opener and the dismissal are
 * replaced by recorders. Several tests loop over a table of cases on one shared state, so each
 * pass has to begin with loadDraft to drop what the previous case left.
 */
#include "UI/RuleEditor/RuleEditorState.h"

#include "Model/AppModel.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using Headers = std::map<std::string, std::string>;

// Members are initialized in declaration order and destroyed in reverse. The home directory has to
// exist before storeFile() is called for the model, and the model, the window recorder and the
// counter have to outlive the state that uses them.
class RuleEditorStateTest : public ::testing::Test {
protected:
    std::filesystem::path storeFile() const { return home.path() / "rules.json"; }

    testing::TempHome home;
    testing::ManualScheduler scheduler;
    AppModel model{storeFile(), scheduler};
    testing::FakeWindowOpener windows;
    int dismissals = 0;
    // The callback stands for closing the editor window. Counting its calls lets a test tell a
    // refused save (0) from an accepted one (1).
    RuleEditorState state{{model, windows, [this] { ++dismissals; }}};
};

// The header keys are chosen to pin the sort order. The map compares bytes, so upper case comes
// before lower case and the rows read Content-Type, X-B, a-low; a sort that ignored case would put
// a-low first.
Rule storedRule() {
    Rule rule;
    rule.name = "stations";
    rule.pattern = "/json/stations";
    rule.headers = {{"X-B", "2"}, {"Content-Type", "application/json"}, {"a-low", "3"}};
    rule.requestHeaders = {{"Authorization", "Bearer x"}};
    rule.body = "[]";
    return rule;
}

// Keeps the order of the rows, so a comparison with its result checks the sorting as well as the
// content.
std::vector<std::string> keysOf(const std::vector<HeaderRow>& rows) {
    std::vector<std::string> keys;
    for (const HeaderRow& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

// With no editing rule set, each loadDraft builds another rule with its own id, so two unsaved
// drafts can't be taken for the same rule. The find text belongs to the editor and not to the
// draft, which is why it survives the load.
TEST_F(RuleEditorStateTest, WithoutAnEditingRuleTheDraftIsANewDefaultRule) {
    state.find() = "kept";
    state.loadDraft();
    const Rule first = state.draft();
    EXPECT_EQ(first.method, "ANY");
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(first.pattern.empty());
    ASSERT_EQ(state.headerRows().size(), 1u);
    EXPECT_EQ(state.headerRows()[0].key, "Content-Type");
    EXPECT_EQ(state.headerRows()[0].value, "application/json");
    EXPECT_TRUE(state.requestHeaderRows().empty());
    EXPECT_EQ(state.find(), "kept");

    state.loadDraft();
    EXPECT_NE(state.draft().id, first.id);
}

TEST_F(RuleEditorStateTest, LoadsTheEditingRuleWithSortedRowsWheneverItChanges) {
    int loads = 0;
    const auto connection = state.loaded.connect([&] { ++loads; });
    state.loadDraft();
    // The fresh draft's body is not JSON, so this leaves a problem showing. Loading another rule
    // has to clear it.
    state.formatBody();
    ASSERT_TRUE(state.problem());

    const Rule rule = storedRule();
    model.setEditingRule(rule);
    // One load came from the explicit loadDraft and one from setEditingRule, which reaches the
    // state before it returns.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(state.draft(), rule);
    EXPECT_EQ(keysOf(state.headerRows()), (std::vector<std::string>{"Content-Type", "X-B", "a-low"}));
    EXPECT_EQ(keysOf(state.requestHeaderRows()), (std::vector<std::string>{"Authorization"}));
    EXPECT_FALSE(state.problem());

    // A rule without response headers is edited with the default row, and saved with it.
    Rule bare = storedRule();
    // A new id makes this a different rule, so the whole draft is loaded again instead of being
    // merged field by field.
    bare.id = Uuid::random();
    bare.headers.clear();
    model.setEditingRule(bare);
    ASSERT_EQ(state.headerRows().size(), 1u);
    EXPECT_EQ(state.headerRows()[0].key, "Content-Type");
    // The default row is a real row and not just a hint on the screen, so an untouched
    // Content-Type ends up in the saved map.
    state.save();
    EXPECT_EQ(model.rules().back().headers, (Headers{{"Content-Type", "application/json"}}));
}

// Blankness is only a test and never trims what is stored: " /api" is saved with its leading
// space. The body pattern may be blank, JSON or a regular expression, so only text that is none of
// these is refused, such as "[". When both patterns are bad, the URL pattern's problem is the one
// reported.
TEST_F(RuleEditorStateTest, SaveRefusesWhatTheEngineCouldNotUse) {
    const struct {
        const char* name;
        std::string pattern;
        std::string bodyPattern;
        std::optional<std::string_view> problem;
    } cases[] = {
        {"blank pattern", " \t ", "", RuleEditorState::kPatternMissing},
        {"ideographic space is blank", "\u3000", "", RuleEditorState::kPatternMissing},
        {"unbalanced parenthesis", "(", "", RuleEditorState::kPatternInvalid},
        {"leading blank is kept", " /api", "", std::nullopt},
        {"bare number is JSON", "/a", "42", std::nullopt},
        {"blank body pattern", "/a", " \n ", std::nullopt},
        {"valid expression", "/a", "\"op\":\\s*\"login\"", std::nullopt},
        {"lone bracket", "/a", "[", RuleEditorState::kBodyPatternInvalid},
        {"open group", "/a", "a(", RuleEditorState::kBodyPatternInvalid},
        {"pattern is checked first", "(", "[", RuleEditorState::kPatternInvalid},
    };
    for (const auto& each : cases) {
        model.setEditingRule(std::nullopt);
        model.setRules({});
        dismissals = 0;
        // A refused save leaves the editing rule empty, so assigning nullopt again need not count
        // as a change. The explicit load is what guarantees a new draft without the previous
        // problem.
        state.loadDraft();
        state.draft().pattern = each.pattern;
        state.draft().bodyPattern = each.bodyPattern;
        state.save();
        // A refusal must have no side effects: nothing stored, no editing rule set and the window
        // still open, so the user can correct the text.
        if (each.problem) {
            EXPECT_EQ(state.problem(), std::string(*each.problem)) << each.name;
            EXPECT_TRUE(model.rules().empty()) << each.name;
            EXPECT_FALSE(model.editingRule()) << each.name;
            EXPECT_EQ(dismissals, 0) << each.name;
        } else {
            EXPECT_FALSE(state.problem()) << each.name;
            ASSERT_EQ(model.rules().size(), 1u) << each.name;
            EXPECT_EQ(model.rules()[0].pattern, each.pattern) << each.name;
            EXPECT_EQ(dismissals, 1) << each.name;
        }
    }
}

// The hit count differs on purpose between the stored rule (7) and the copy being edited (0).
// Traffic may be counted while the editor is open, so saving an older copy must not turn the count
// back.
TEST_F(RuleEditorStateTest, SaveStoresTheRowsAsMapsAndEveryHiddenField) {
    Rule rule = storedRule();
    rule.hits = 7;
    model.upsert(rule);
    rule.hits = 0;
    rule.forwards = true;
    rule.rewriteURL = "https://staging.example.com/$1";
    model.setEditingRule(rule);

    // This is a reference to the state's own rows, so the changes below are edits to the draft,
    // with no further call needed before save.
    auto& rows = state.headerRows();
    rows.clear();
    // Duplicate keys collapse to the last value, so A becomes 2, while "a" stays a separate key
    // because the map is case sensitive. Rows whose key is a space or U+3000 are dropped, but a
    // line feed counts as a key and is kept.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"A", "1"}, {"A", "2"}, {"a", "3"}, {" ", "x"}, {"\n", "y"}, {"\u3000", "z"}}) {
        rows.push_back(HeaderRow{Uuid::random(), key, value});
    }
    state.requestHeaderRows().push_back(HeaderRow{Uuid::random(), "X-Extra", "on"});
    state.save();

    ASSERT_EQ(model.rules().size(), 1u);
    const Rule& saved = model.rules()[0];
    EXPECT_EQ(saved.headers, (Headers{{"A", "2"}, {"a", "3"}, {"\n", "y"}}));
    EXPECT_EQ(saved.requestHeaders, (Headers{{"Authorization", "Bearer x"}, {"X-Extra", "on"}}));
    // A forwarding rule keeps its stub body, and the model keeps the stored hit count.
    EXPECT_EQ(saved.body, "[]");
    EXPECT_EQ(saved.rewriteURL, "https://staging.example.com/$1");
    EXPECT_EQ(saved.hits, 7);
    // The editing rule takes the draft as it was, still with 0 hits; only the entry in the rule
    // list carries the 7.
    Rule expectedEditing = saved;
    expectedEditing.hits = 0;
    EXPECT_EQ(model.editingRule(), expectedEditing);
    EXPECT_EQ(dismissals, 1);

    // A second model on the same file shows that the rule is on disk already. Nothing in this test
    // runs the scheduler, so the write can't be waiting for it.
    AppModel reloaded(storeFile(), scheduler);
    ASSERT_EQ(reloaded.rules().size(), 1u);
    EXPECT_EQ(reloaded.rules()[0].headers, saved.headers);
}

// The body is parsed as it stands first, and double curly quotes are replaced only if that fails;
// this is why curly quotes inside a valid string survive. If the straightened text still doesn't
// parse, as with the single curly quotes around x, the body keeps its original characters. Numbers
// are carried as text, so 23 digits come out unchanged where a double would round them.
TEST_F(RuleEditorStateTest, FormatJson) {
    const struct {
        const char* name;
        std::string body;
        std::string expectedBody;
        std::optional<std::string_view> problem;
    } cases[] = {
        {"JSON is sorted and the old problem cleared", R"({"b":1,"a":[1,2]})",
         "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}", std::nullopt},
        {"curly quotes are straightened", "{\u201Ca\u201D: \u2018x\u2019}", "{\u201Ca\u201D: \u2018x\u2019}",
         RuleEditorState::kBodyNotJson},
        {"curly quotes only fault", "{\u201Ca\u201D: 1}", "{\n  \"a\": 1\n}",
         RuleEditorState::kQuotesStraightened},
        {"curly quotes inside valid JSON stay", "{\"a\": \"\u201Cquoted\u201D\"}",
         "{\n  \"a\": \"\u201Cquoted\u201D\"\n}", std::nullopt},
        {"not JSON", "abc", "abc", RuleEditorState::kBodyNotJson},
        {"empty", "", "", RuleEditorState::kBodyNotJson},
        {"scalar", "42", "42", std::nullopt},
        {"string scalar", "\"s\"", "\"s\"", std::nullopt},
        {"null", "null", "null", std::nullopt},
        {"huge numbers keep their digits", R"({"n":12345678901234567890123,"f":0.12345678901234567890})",
         "{\n  \"f\": 0.12345678901234567890,\n  \"n\": 12345678901234567890123\n}", std::nullopt},
        {"duplicate keys: the last wins", R"({"a":1,"a":2})", "{\n  \"a\": 2\n}", std::nullopt},
    };
    for (const auto& each : cases) {
        state.loadDraft();
        state.save(); // leaves "Add a URL pattern…" showing
        ASSERT_TRUE(state.problem());
        // The refused save stored nothing, so the passes need no reset of the model, and the draft
        // is still the one to edit.
        state.draft().body = each.body;
        state.formatBody();
        EXPECT_EQ(state.draft().body, each.expectedBody) << each.name;
        EXPECT_EQ(state.problem(), each.problem ? std::optional<std::string>(*each.problem) : std::nullopt)
            << each.name;
    }
}

// A warning needs a stub rule, a body that is neither blank nor JSON, and a Content-Type row
// naming a JSON type. Key and value are compared without regard to case, but the key is not
// trimmed, so "Content-Type " doesn't count. Single curly quotes get the plain text because Format
// JSON would not straighten them.
TEST_F(RuleEditorStateTest, BodyWarning) {
    const std::string curly =
        "Not valid JSON \u2014 it contains curly quotes (\u201C \u201D). Hit Format JSON to "
        "straighten them.";
    const std::string plain = "Not valid JSON. That's fine if it's deliberate.";
    const struct {
        const char* name;
        std::string key;
        std::string value;
        std::string body;
        bool forwards;
        std::optional<std::string> expected;
    } cases[] = {
        {"curly quotes", "Content-Type", "application/json", "{\u201Ca\u201D:1}", false, curly},
        {"single curly quotes only", "Content-Type", "application/json", "{\u2018a\u2019:1}", false, plain},
        {"lower-case key, vendor type", "content-type", "application/vnd.api+json", "x", false, plain},
        {"upper-case value", "Content-Type", "APPLICATION/JSON", "x", false, plain},
        {"valid JSON", "Content-Type", "application/json", " {\"a\":1}\n", false, std::nullopt},
        {"blank body", "Content-Type", "application/json", " \n\t", false, std::nullopt},
        {"forwarding", "Content-Type", "application/json", "x", true, std::nullopt},
        {"not a JSON type", "Content-Type", "text/plain", "x", false, std::nullopt},
        {"key with a trailing blank", "Content-Type ", "application/json", "x", false, std::nullopt},
    };
    for (const auto& each : cases) {
        state.loadDraft();
        // The first row has "json" as its value under another key, so a check that looked at
        // values alone would warn in the text/plain case and fail there.
        state.headerRows() = {HeaderRow{Uuid::random(), "X-Other", "json"},
                              HeaderRow{Uuid::random(), each.key, each.value}};
        state.draft().body = each.body;
        state.draft().forwards = each.forwards;
        EXPECT_EQ(state.bodyWarning(), each.expected) << each.name;
    }
}

// JSON is tried before the regular expression: 42 is valid as both and is announced as JSON. Blank
// text means no body condition, so it is not bad.
TEST_F(RuleEditorStateTest, BodyPatternHintTellsWhatSaveWillMakeOfIt) {
    const struct {
        std::string bodyPattern;
        std::string_view hintStart;
        bool bad;
    } cases[] = {
        {"", "Optional. Paste the JSON fields", false},
        {" \n\t", "Optional. Paste the JSON fields", false},
        {"{\"op\": \"login\"}", "Matching as JSON:", false},
        {"42", "Matching as JSON:", false},
        {"op=login", "Matching as a regular expression", false},
        {"[", "Neither valid JSON nor a valid regular expression", true},
    };
    for (const auto& each : cases) {
        state.loadDraft();
        state.draft().bodyPattern = each.bodyPattern;
        // Only the start is compared, since the text after it may depend on the pattern.
        EXPECT_TRUE(state.bodyPatternHint().starts_with(each.hintStart)) << each.bodyPattern;
        EXPECT_EQ(state.bodyPatternIsBad(), each.bad) << each.bodyPattern;
    }
}

TEST_F(RuleEditorStateTest, DeleteActsAtOnceEvenOnANeverSavedRule) {
    const Rule stored = storedRule();
    model.upsert(stored);
    Rule fresh;
    model.setEditingRule(fresh);
    // The fresh rule's id is not in the list, so nothing is removed, yet the editing rule is
    // cleared and the window dismissed just as for a stored one.
    state.deleteRule();
    EXPECT_EQ(model.rules(), std::vector<Rule>{stored});
    EXPECT_FALSE(model.editingRule());
    EXPECT_EQ(dismissals, 1);

    model.setEditingRule(stored);
    state.deleteRule();
    EXPECT_TRUE(model.rules().empty());
    EXPECT_EQ(dismissals, 2);
}

// Opening the body window writes the draft, with its rows turned into maps, to the model's editing
// rule but not to the rule list. The user can go on in the other window without having saved.
TEST_F(RuleEditorStateTest, TheEditorButtonHandsTheDraftToTheBodyWindow) {
    Rule rule = storedRule();
    rule.name = "";
    model.setEditingRule(rule);
    // A row with a blank key is lost on the way to the model, so the headers compared below equal
    // the original ones.
    state.headerRows().push_back(HeaderRow{Uuid::random(), " ", "dropped"});
    state.draft().body = "{\"edited\": true}";
    state.openBodyEditor();

    ASSERT_TRUE(model.viewingBody());
    const BodyDocument document = *model.viewingBody();
    EXPECT_EQ(document.title, "Rule \u00B7 Untitled");
    EXPECT_EQ(document.text, "{\"edited\": true}");
    EXPECT_EQ(document.side, BodyDocument::Side::rule);
    EXPECT_FALSE(document.entry);
    EXPECT_EQ(document.ruleID, rule.id);
    EXPECT_EQ(windows.opened, std::vector<WindowId>{WindowId::bodyEditor});
    EXPECT_EQ(windows.activations, 0);
    ASSERT_TRUE(model.editingRule());
    EXPECT_EQ(model.editingRule()->headers, storedRule().headers);
    EXPECT_EQ(model.editingRule()->body, "{\"edited\": true}");
    EXPECT_TRUE(model.rules().empty());

    // Only an empty name becomes "Untitled". Two spaces are used as they are, which gives three
    // spaces after the dot. A second opening also makes a document with a new id.
    state.draft().name = "  ";
    state.openBodyEditor();
    EXPECT_EQ(model.viewingBody()->title, "Rule \u00B7   ");
    EXPECT_NE(model.viewingBody()->id, document.id);
}

// The body window's Apply assigns the rule it was given with the new body; edits made in the editor
// since then must survive.
TEST_F(RuleEditorStateTest, ASameRuleChangeTakesOnlyTheFieldsThatChanged) {
    model.setEditingRule(storedRule());
    // This puts the draft into the model, which sets the baseline that later changes are compared
    // with. The three edits below exist only in the state.
    state.openBodyEditor();
    state.draft().status = 404;
    state.draft().name = "edited";
    state.headerRows().push_back(HeaderRow{Uuid::random(), "X-New", "1"});

    // The copy still has the old status and name. They equal the baseline, so they count as
    // unchanged and the draft keeps 404 and "edited"; only the body differs and is taken over.
    Rule applied = *model.editingRule();
    applied.body = "{\"from\": \"body window\"}";
    model.setEditingRule(applied);
    EXPECT_EQ(state.draft().body, applied.body);
    EXPECT_EQ(state.draft().status, 404);
    EXPECT_EQ(state.draft().name, "edited");
    EXPECT_EQ(keysOf(state.headerRows()),
              (std::vector<std::string>{"Content-Type", "X-B", "a-low", "X-New"}));

    // A map that came in changed replaces its rows; the other map's rows stay.
    state.requestHeaderRows().clear();
    // The headers differ from the baseline, so their rows are rebuilt and the unsaved X-New is
    // lost. The request headers came in unchanged, so the cleared rows stay cleared.
    applied.headers = {{"X-Only", "1"}};
    model.setEditingRule(applied);
    EXPECT_EQ(keysOf(state.headerRows()), (std::vector<std::string>{"X-Only"}));
    EXPECT_TRUE(state.requestHeaderRows().empty());
    EXPECT_EQ(state.draft().status, 404);

    // Another rule replaces everything.
    Rule other = storedRule();
    // With another id no field is merged: the status goes back from 404 and the cleared
    // Authorization row returns.
    other.id = Uuid::random();
    model.setEditingRule(other);
    EXPECT_EQ(state.draft(), other);
    EXPECT_EQ(keysOf(state.requestHeaderRows()), (std::vector<std::string>{"Authorization"}));
}

// A captured or imported value may lie outside the fixed lists. It is appended at the end so that
// a picker can show it, and the match is exact: "get" is added although GET is listed.
TEST(RuleEditorChoices, ValuesOutsideTheListsAreOfferedToo) {
    const std::vector<std::string> listed{"ANY", "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
    EXPECT_EQ(RuleEditorState::methodChoices("POST"), listed);
    for (const std::string extra : {"OPTIONS", "get", ""}) {
        auto expected = listed;
        expected.push_back(extra);
        EXPECT_EQ(RuleEditorState::methodChoices(extra), expected) << extra;
    }

    const auto failures = RuleEditorState::failureChoices(0);
    ASSERT_EQ(failures.size(), 6u);
    EXPECT_EQ(failures[0], (RuleEditorState::FailureChoice{"None", 0}));
    EXPECT_EQ(failures[5], (RuleEditorState::FailureChoice{"TLS failed (-1200)", -1200}));
    // This code is listed already, so the count stays at six; -1003 is not, so it becomes the
    // seventh entry with a generic label.
    EXPECT_EQ(RuleEditorState::failureChoices(-1001).size(), 6u);
    const auto withExtra = RuleEditorState::failureChoices(-1003);
    ASSERT_EQ(withExtra.size(), 7u);
    EXPECT_EQ(withExtra.back(), (RuleEditorState::FailureChoice{"Code -1003", -1003}));
}

// The argument is the rule's forwards flag: false describes a stub, true a forwarded request.
TEST(RuleEditorChoices, ActionCaptions) {
    EXPECT_EQ(RuleEditorState::actionCaption(false), "Answered here without touching the network.");
    EXPECT_EQ(RuleEditorState::actionCaption(true),
              "Sent on to the real server with the changes below applied. "
              "Status and body come back from the server.");
}

} // namespace
} // namespace quorvelin
