/*
 * Exercises the state behind the body editor without any window. A document is set on the model
 * and loaded into the state, the text is edited, and an action then formats it, copies it or
 * passes it on. Results are read back from the model, which holds the rule or request being
 * edited, and from fakes that record opened windows and clipboard writes. The fixture shares one
 * model and state within a test, so edits and problems carry over from step to step unless another
 * document is loaded.
 */
#include "UI/Body/BodyEditorState.h"

#include "Model/AppModel.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <memory>

namespace quorvelin {
namespace {

using testing::FakePasteboard;
using testing::FakeWindowOpener;
using testing::ManualScheduler;

// Returns the same values on each call, so tests can call it again to work out what an action
// should have taken from the entry.
TrafficEntry capturedEntry() {
    TrafficEntry entry;
    entry.id = "e1";
    entry.method = "POST";
    entry.url = "https://api.example.com/v1/login?next=%2Fhome";
    entry.requestHeaders = {{"Content-Type", "application/json"}, {"X-Trace", "7"}};
    entry.requestBody = R"({"user":"ada"})";
    entry.status = 200;
    return entry;
}

// Each call draws a new id, so two documents with equal text still count as different ones. A
// rule's body gets no captured entry, since it does not come from traffic.
BodyDocument document(std::string text, BodyDocument::Side side = BodyDocument::Side::response) {
    BodyDocument made;
    made.id = Uuid::random();
    made.title = "Response \u00B7 POST v1/login";
    made.text = std::move(text);
    made.side = side;
    if (side != BodyDocument::Side::rule) {
        made.entry = capturedEntry();
    }
    return made;
}

class BodyEditorStateTest : public ::testing::Test {
protected:
    // The model has to hold the document before the load, because load takes no argument and reads
    // what the model is showing.
    BodyEditorState& show(const BodyDocument& shown) {
        model.setViewingBody(shown);
        state.load();
        return state;
    }

    ManualScheduler scheduler;
    AppModel model{std::nullopt, scheduler};
    FakeWindowOpener windows;
    FakePasteboard pasteboard;
    // Members are built in declaration order and destroyed in reverse, so the state comes last:
    // what it is given exists before it and outlives it.
    BodyEditorState state{{model, windows, pasteboard}};
};

TEST(BodyEditorStateTexts, ByteLabelChoosesTheUnitBeforeRounding) {
    // The byte count alone picks the unit: 1048575 is one short of a megabyte, so it stays in KB
    // and rounds up to "1024.0 KB". Bytes are counted, not characters: 1022 letters plus a
    // two-byte é make 1024, hence "1.0 KB".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "0 B"},
        {std::string(1023, 'a'), "1023 B"},
        {std::string(1024, 'a'), "1.0 KB"},
        {std::string(1536, 'a'), "1.5 KB"},
        {std::string(1048575, 'a'), "1024.0 KB"},
        {std::string(1048576, 'a'), "1.0 MB"},
        {std::string(1022, 'a') + "\u00E9", "1.0 KB"},
        {std::string(1572864, 'a'), "1.5 MB"},
    };
    for (const auto& [text, label] : cases) {
        // Prints the size on failure, as the text itself can be over a megabyte long.
        EXPECT_EQ(BodyEditorState::byteLabel(text), label) << text.size();
    }
}

TEST(BodyEditorStateTexts, SideLabelActionAndTitle) {
    using Kind = BodyEditorState::SideAction::Kind;
    EXPECT_EQ(BodyEditorState::sideLabel(BodyDocument::Side::request), "REQUEST BODY");
    EXPECT_EQ(BodyEditorState::sideLabel(BodyDocument::Side::response), "RESPONSE BODY");
    EXPECT_EQ(BodyEditorState::sideLabel(BodyDocument::Side::rule), "RULE \u00B7 RESPONSE BODY");

    const auto response = BodyEditorState::sideAction(document("x"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->kind, Kind::stub);
    EXPECT_EQ(response->title, "Use as stub\u2026");
    EXPECT_EQ(response->toolTip, "New rule for this request, answering with the text above");
    EXPECT_FALSE(response->commandReturn);

    const auto request = BodyEditorState::sideAction(document("x", BodyDocument::Side::request));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, Kind::compose);
    EXPECT_EQ(request->title, "Send with this body\u2026");
    EXPECT_EQ(request->toolTip, "Open the composer with this request and the text above as its body");

    const auto rule = BodyEditorState::sideAction(document("x", BodyDocument::Side::rule));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->kind, Kind::applyToRule);
    EXPECT_EQ(rule->title, "Apply to rule");
    EXPECT_TRUE(rule->commandReturn);

    // A composed request's response body has no captured entry, so no action.
    BodyDocument composedAnswer = document("x");
    composedAnswer.entry.reset();
    EXPECT_FALSE(BodyEditorState::sideAction(composedAnswer));
    composedAnswer.side = BodyDocument::Side::request;
    EXPECT_FALSE(BodyEditorState::sideAction(composedAnswer));

    EXPECT_EQ(BodyEditorState::windowTitle(std::nullopt), "Body");
    EXPECT_EQ(BodyEditorState::windowTitle(document("x")), "Response \u00B7 POST v1/login");
}

TEST_F(BodyEditorStateTest, LoadsJsonPrettyAndOtherTextsVerbatim) {
    // Loading with no document in the model must be harmless and leave the state empty.
    state.load();
    EXPECT_FALSE(state.loadedFor());
    EXPECT_EQ(state.text(), "");

    // Pretty printing keeps the key order and the number as written, 1.50 and not 1.5, and ends
    // with a newline. Text that does not parse, such as the cut-off object, is left exactly as it
    // came.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"token":"abc","n":1.50})", "{\n  \"token\": \"abc\",\n  \"n\": 1.50\n}\n"},
        {"pong", "pong"},
        {"", ""},
        {"{\"a\":", "{\"a\":"},
    };
    for (const auto& [text, loaded] : cases) {
        const BodyDocument shown = document(text);
        show(shown);
        EXPECT_EQ(state.text(), loaded) << text;
        EXPECT_EQ(state.loadedFor(), shown.id);
    }
}

TEST_F(BodyEditorStateTest, TheSameDocumentKeepsTheEditsAndANewOneReplacesThem) {
    const BodyDocument first = document("pong");
    show(first);
    state.setText("pong, edited");
    state.setFind("edit");
    // Formatting text that is not JSON sets the problem line, so there are now three things to
    // keep: text, search term and problem.
    state.format();
    ASSERT_TRUE(state.problem());

    // Assigned again, or taken away and given back: still the user's edits.
    show(first);
    model.setViewingBody(std::nullopt);
    // This load finds no document, and the edits have to survive it for the same id to find them
    // again.
    state.load();
    show(first);
    EXPECT_EQ(state.text(), "pong, edited");
    EXPECT_EQ(state.find(), "edit");
    EXPECT_TRUE(state.problem());

    // The fresh id marks another document, so text, search term and problem all start over.
    show(document("ping"));
    EXPECT_EQ(state.text(), "ping");
    EXPECT_EQ(state.find(), "");
    EXPECT_FALSE(state.problem());
}

TEST_F(BodyEditorStateTest, FormatPrettyPrintsStraightensQuotesOrSaysItCannot) {
    struct Case {
        std::string text;
        std::string after;
        bool problem;
    };
    const std::vector<Case> cases = {
        {R"({"a":[1,2]})", "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n", false},
        // Typographic quotes around keys and strings, as a text field may have substituted them.
        {"{\u201Cname\u201D:\u201Cada\u2019s\u201D}", "{\n  \"name\": \"ada's\"\n}\n", false},
        {"{\"name\":\"ada", "{\"name\":\"ada", true},
        // Curly quotes that fail for another reason stay curly.
        {"{\u201Cname\u201D:}", "{\u201Cname\u201D:}", true},
        // Inside a valid string they are content and stay.
        {"{\"q\":\"\u201Chi\u201D\"}", "{\n  \"q\": \"\u201Chi\u201D\"\n}\n", false},
    };
    for (const auto& c : cases) {
        // Loading a new document for each case clears the problem left by the one before, which
        // would otherwise spoil the cases that expect none.
        show(document("seed"));
        state.setText(c.text);
        state.format();
        EXPECT_EQ(state.text(), c.after) << c.text;
        EXPECT_EQ(state.problem(),
                  c.problem ? std::optional<std::string>(BodyEditorState::kNotJson) : std::nullopt)
            << c.text;
    }

    // A successful format that changes nothing leaves an earlier problem line; typing clears it.
    show(document("{\"a\":1}"));
    state.setText("not json");
    state.format();
    state.setText("{\n  \"a\": 1\n}\n");
    EXPECT_FALSE(state.problem());
    state.setText("x");
    state.format();
    ASSERT_TRUE(state.problem());
    state.setText("{\n  \"a\": 1\n}\n");
    EXPECT_FALSE(state.problem());
}

TEST_F(BodyEditorStateTest, UseAsStubHandsTheDraftRuleWithTheEditedBodyToTheRuleEditor) {
    show(document(R"({"ok":true})"));
    state.setText(R"({"ok":false})");
    state.performSideAction();

    ASSERT_TRUE(model.editingRule());
    Rule expected = AppModel::draftRule(capturedEntry());
    // The id is copied from the actual rule to take it out of the comparison; the other compared
    // fields must match a draft made from the same entry, apart from the edited body.
    expected.id = model.editingRule()->id;
    expected.body = R"({"ok":false})";
    EXPECT_EQ(*model.editingRule(), expected);
    // The draft is only handed to the editor and does not join the model's rules at this point.
    EXPECT_TRUE(model.rules().empty());
    EXPECT_EQ(windows.opened, std::vector<WindowId>{WindowId::ruleEditor});
}

TEST_F(BodyEditorStateTest, SendWithThisBodyHandsANewRequestToTheComposer) {
    ComposedRequest earlier;
    earlier.url = capturedEntry().url;
    // A request for the same URL is already in the composer, so the differing id below shows that
    // a new request replaced it instead of the old one being reused.
    model.setComposing(earlier);
    show(document(R"({"user":"ada"})", BodyDocument::Side::request));
    state.setText(R"({"user":"grace"})");
    state.performSideAction();

    ASSERT_TRUE(model.composing());
    const ComposedRequest& sent = *model.composing();
    EXPECT_NE(sent.id, earlier.id);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, capturedEntry().url);
    EXPECT_EQ(sent.headers, capturedEntry().requestHeaders);
    EXPECT_EQ(sent.body, R"({"user":"grace"})");
    EXPECT_EQ(windows.opened, std::vector<WindowId>{WindowId::composer});
}

TEST_F(BodyEditorStateTest, ApplyToRuleOnlyWhileThatRuleIsOpenInTheEditor) {
    Rule open;
    open.name = "Login stub";
    open.body = "old";
    BodyDocument ruleBody = document("old", BodyDocument::Side::rule);
    // This id is what links the document to the rule open in the editor.
    ruleBody.ruleID = open.id;

    // No rule open, another rule open, a document without its rule: the problem line only.
    Rule other;
    BodyDocument withoutRule = ruleBody;
    withoutRule.ruleID.reset();
    const std::vector<std::pair<std::optional<Rule>, BodyDocument>> refused = {
        {std::nullopt, ruleBody}, {other, ruleBody}, {open, withoutRule}};
    for (const auto& [editing, shown] : refused) {
        model.setEditingRule(editing);
        show(shown);
        state.setText("new");
        state.performSideAction();
        EXPECT_EQ(state.problem(), std::optional<std::string>(BodyEditorState::kRuleNotOpen));
        EXPECT_EQ(model.editingRule(), editing);
        // The fake collects openings over all passes, so an empty list means that no refusal so
        // far has opened a window.
        EXPECT_TRUE(windows.opened.empty());
    }

    // Applying leaves the problem line as it was.
    model.setEditingRule(open);
    // The problem still stands from the last refused pass, and the editor text is still "new".
    ASSERT_TRUE(state.problem());
    // Called directly with the linked document, because the one being shown is the copy without a
    // rule id, which the side action would refuse again.
    state.applyToRule(ruleBody);
    Rule applied = open;
    applied.body = "new";
    EXPECT_EQ(model.editingRule(), applied);
    // Exactly one opening is recorded, the one made by the successful apply.
    EXPECT_EQ(windows.opened, std::vector<WindowId>{WindowId::ruleEditor});
    EXPECT_TRUE(state.problem());
}

TEST_F(BodyEditorStateTest, CopyPutsTheEditedTextOnTheClipboard) {
    show(document("pong"));
    state.setText("pong \u2014 edited");
    state.copy();
    EXPECT_EQ(pasteboard.text, "pong \u2014 edited");
    // The count shows that a single copy writes to the clipboard once.
    EXPECT_EQ(pasteboard.writes, 1);
}

} // namespace
} // namespace quorvelin
