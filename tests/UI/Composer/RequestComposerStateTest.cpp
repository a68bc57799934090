/*
 * Drives the state behind the composer window without a window or a network. A request set on the
 * model becomes the draft and its header rows; send passes a copy to the fake sender, which holds
 * the completion until the test runs it, so a test decides what happens between sending and
 * answering. The fixture records each change signal, which lets the tests check what was announced
 * as well as what was stored. The tables at the end need no fixture, as they call functions that
 * depend only on their arguments.
 */
#include "UI/Composer/RequestComposerState.h"

#include "UI/Composer/ComposerTestSupport.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <memory>

namespace quorvelin {
namespace {

using Change = RequestComposerState::Change;
using testing::composedRequest;
using Headers = std::map<std::string, std::string>;

// Sets the byte count from the body, so two answers made from the same arguments compare equal as
// a whole.
ComposedResponse answer(std::int64_t status, std::string body = {}) {
    ComposedResponse made;
    made.status = status;
    made.body = std::move(body);
    made.bytes = std::int64_t(made.body.size());
    return made;
}

// Leaves out the row ids, which are random and cannot be written into an expected list.
std::vector<std::pair<std::string, std::string>> keysAndValues(const std::vector<HeaderRow>& rows) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const HeaderRow& row : rows) {
        pairs.emplace_back(row.key, row.value);
    }
    return pairs;
}

// The order of the members matters. The scheduler is built before the model that takes it, and the
// model, sender and windows before the state that is given them. Destruction runs backwards, so
// the connection goes first and the state goes before its services.
class ComposerFixture : public ::testing::Test {
protected:
    // The window's state, made as opening the window makes it.
    RequestComposerState& open() {
        state =
            std::make_unique<RequestComposerState>(RequestComposerState::Services{model, sender, windows});
        // Connected only after construction, so what the state does while loading its first
        // request is not recorded. The tests therefore see just the changes that follow.
        connection = state->changed.connect([this](Change change) { changes.push_back(change); });
        return *state;
    }

    testing::ManualScheduler scheduler;
    AppModel model{std::nullopt, scheduler};
    testing::FakeComposerSender sender;
    testing::FakeWindowOpener windows;
    std::unique_ptr<RequestComposerState> state;
    std::vector<Change> changes;
    Signal<Change>::Connection connection;
};

TEST_F(ComposerFixture, WithNothingToComposeStartsFromAnEmptyGetThatCannotBeSent) {
    RequestComposerState& composer = open();
    EXPECT_EQ(composer.draft().method, "GET");
    EXPECT_EQ(composer.draft().url, "");
    EXPECT_TRUE(composer.draft().headers.empty());
    EXPECT_EQ(composer.draft().body, "");
    EXPECT_TRUE(composer.headerRows().empty());
    EXPECT_FALSE(composer.response());
    EXPECT_FALSE(composer.isSending());
    EXPECT_FALSE(composer.loadedFor());
    EXPECT_FALSE(composer.canSend());

    // send checks for itself whether it may run; it does not rely on callers having asked canSend.
    composer.send();
    EXPECT_TRUE(sender.requests.empty());
}

TEST_F(ComposerFixture, SendIsOfferedOnlyForAUrlWithMoreThanBlanks) {
    RequestComposerState& composer = open();
    // Only asks whether anything is left once blanks are trimmed, not whether the text is a valid
    // URL, so "x" passes.
    const std::vector<std::pair<std::string, bool>> table = {
        {"", false},
        {" \t ", false},
        {"\u00A0\u3000\u2009", false}, // space separators are blanks too
        {" https://example.com ", true},
        {"x", true},
        {"\n", true}, // only blanks are trimmed here; the sender refuses it as no URL
    };
    for (const auto& [url, sendable] : table) {
        composer.setUrl(url);
        EXPECT_EQ(composer.canSend(), sendable) << '"' << url << '"';
    }
}

TEST_F(ComposerFixture, LoadsTheComposedRequestWithItsHeadersSortedByKey) {
    const ComposedRequest captured = composedRequest(
        "OPTIONS", "https://api.test/v1", {{"b", "1"}, {"a", "2"}, {"B", "3"}, {"Accept", "*/*"}}, "{}");
    model.setComposing(captured);
    RequestComposerState& composer = open();

    EXPECT_EQ(composer.loadedFor(), captured.id);
    // A method outside the picker's list is kept as it is.
    EXPECT_EQ(composer.draft(), captured);
    // Sorted by byte value, not alphabetically: capitals come before small letters, so "B" (66)
    // stands ahead of "a" (97).
    EXPECT_EQ(keysAndValues(composer.headerRows()),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Accept", "*/*"}, {"B", "3"}, {"a", "2"}, {"b", "1"}}));
}

TEST_F(ComposerFixture, TheSameIdKeepsTheEditsAndANewIdReplacesDraftRowsAndResponse) {
    const ComposedRequest first = composedRequest("POST", "https://a.test/", {{"X-One", "1"}});
    model.setComposing(first);
    RequestComposerState& composer = open();
    composer.setUrl("https://edited.test/");
    // Leaves a changed value, an added empty row and a response behind, so that there is something
    // of each kind to lose.
    composer.headerRows().front().value = "edited";
    composer.headerRows().emplace_back();
    composer.send();
    sender.complete(0, answer(201));
    ASSERT_TRUE(composer.response());
    // Forgets the signals of the edits and the send, so that the check below sees only what
    // setComposing causes.
    changes.clear();

    ComposedRequest sameId = composedRequest("PUT", "https://other.test/");
    // The method, URL and headers differ but the id is the same. The id alone decides whether a
    // request is new.
    sameId.id = first.id;
    model.setComposing(sameId);

    EXPECT_EQ(composer.draft().url, "https://edited.test/");
    EXPECT_EQ(composer.draft().method, "POST");
    EXPECT_EQ(keysAndValues(composer.headerRows()),
              (std::vector<std::pair<std::string, std::string>>{{"X-One", "edited"}, {"", ""}}));
    EXPECT_EQ(composer.response(), answer(201));
    EXPECT_TRUE(changes.empty());

    const ComposedRequest second = composedRequest("DELETE", "https://b.test/", {});
    model.setComposing(second);

    EXPECT_EQ(composer.loadedFor(), second.id);
    EXPECT_EQ(composer.draft(), second);
    EXPECT_TRUE(composer.headerRows().empty());
    EXPECT_FALSE(composer.response());
    // One draft change stands for the whole replacement, although the rows and the response went
    // too. A listener must refresh those as well when it receives it.
    EXPECT_EQ(changes, std::vector<Change>{Change::draft});
}

TEST_F(ComposerFixture, AnEmptiedDocumentLeavesWhatTheWindowShows) {
    const ComposedRequest shown = composedRequest("GET", "https://a.test/");
    model.setComposing(shown);
    RequestComposerState& composer = open();
    // Clearing the composed request is not a request to show an empty one, so the draft and its id
    // stay.
    model.setComposing(std::nullopt);
    EXPECT_EQ(composer.draft(), shown);
    EXPECT_EQ(composer.loadedFor(), shown.id);
}

TEST_F(ComposerFixture, SendsTheDraftAsItStandsWithTheHeaderMapBuiltFromTheRows) {
    model.setComposing(composedRequest("HEAD", " https://a.test/x?q=1 ", {}, "kept"));
    RequestComposerState& composer = open();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"A", "1"},     {"A", "2"},    // the later of two equal keys wins
        {"a", "3"},                    // keys differing in case are both passed on
        {" ", "blank"}, {"\t", "tab"}, // blank keys are dropped, values or not
        {" X ", " v "},                // what is kept goes untrimmed
        {"\n", "line"},                // a line break is not a blank
    };
    // Added in table order, which matters because the later of two equal keys wins.
    for (const auto& [key, value] : rows) {
        composer.headerRows().push_back(HeaderRow{Uuid::random(), key, value});
    }

    composer.send();

    ASSERT_EQ(sender.requests.size(), 1U);
    const ComposedRequest& sent = sender.requests.front();
    // Seven rows become four headers: the second "A" replaces the first, and the two blank keys
    // drop out.
    EXPECT_EQ(sent.headers, (Headers{{"A", "2"}, {"a", "3"}, {" X ", " v "}, {"\n", "line"}}));
    EXPECT_EQ(sent.method, "HEAD");
    // The URL goes out with its blanks; canSend trims only for its own test.
    EXPECT_EQ(sent.url, " https://a.test/x?q=1 ");
    EXPECT_EQ(sent.body, "kept");
    EXPECT_EQ(sent.id, composer.draft().id);
    // The rows stay as typed, blank and repeated ones included, and the draft's own map is untouched.
    EXPECT_EQ(keysAndValues(composer.headerRows()), rows);
    // The map was built for the outgoing copy only, so the rows remain the one place where header
    // edits live.
    EXPECT_TRUE(composer.draft().headers.empty());
}

TEST_F(ComposerFixture, ASendRunsFromWaitingToItsResponseAndOnlyOneAtATime) {
    model.setComposing(composedRequest("GET", "http://127.0.0.1:9/"));
    RequestComposerState& composer = open();
    composer.send();

    EXPECT_TRUE(composer.isSending());
    EXPECT_FALSE(composer.response());
    // The URL is still good; it is the pending send that blocks another.
    EXPECT_FALSE(composer.canSend());
    composer.send();
    EXPECT_EQ(sender.requests.size(), 1U);

    ComposedResponse failed;
    // A failed connection arrives as an ordinary response with an error text. It is shown like any
    // other and ends the sending state.
    failed.error = "Could not connect to the server.";
    failed.ms = 3;
    sender.complete(0, failed);

    EXPECT_FALSE(composer.isSending());
    EXPECT_EQ(composer.response(), failed);
    EXPECT_TRUE(composer.canSend());
    // The first change marks the start of the send, the second the arrival of the answer. The
    // refused send in between announces nothing.
    EXPECT_EQ(changes, (std::vector<Change>{Change::response, Change::response}));
}

TEST_F(ComposerFixture, AnAnswerForARequestNoLongerShownIsDropped) {
    model.setComposing(composedRequest("GET", "https://slow.test/"));
    RequestComposerState& composer = open();
    composer.send();
    ASSERT_TRUE(composer.isSending());

    const ComposedRequest next = composedRequest("POST", "https://next.test/");
    model.setComposing(next);
    // A new request frees the composer at once, without waiting for the old answer.
    EXPECT_FALSE(composer.isSending());
    EXPECT_TRUE(composer.canSend());

    // Answers the first send while the second request is showing. Taking it would put the slow
    // server's body under the wrong request.
    sender.complete(0, answer(200, "slow"));
    EXPECT_FALSE(composer.response());
    EXPECT_FALSE(composer.isSending());

    composer.send();
    // Index 1 is the second send, as the fake counts in sending order. Dropping the old answer
    // must not keep this one from arriving.
    sender.complete(1, answer(204));
    EXPECT_EQ(composer.response(), answer(204));
    EXPECT_EQ(sender.requests.at(1).url, "https://next.test/");
}

TEST_F(ComposerFixture, AnAnswerArrivingAfterTheWindowClosedIsDropped) {
    const ComposedRequest shown = composedRequest("GET", "https://slow.test/");
    model.setComposing(shown);
    open().send();
    // Destroys the state while the sender still holds its completion.
    state.reset();

    // The completion outlives the state that made it, so it must notice this and touch nothing.
    sender.complete(0, answer(200, "late"));

    // Reopened, the window starts afresh from what the model still holds.
    RequestComposerState& reopened = open();
    EXPECT_EQ(reopened.draft(), shown);
    EXPECT_FALSE(reopened.response());
    EXPECT_FALSE(reopened.isSending());
}

TEST_F(ComposerFixture, TheResponseBodyOpensAsANewDocumentTitledWithTheRequestAsItStandsNow) {
    model.setComposing(composedRequest("GET", "https://a.test/"));
    RequestComposerState& composer = open();
    // Without a response there is no body to open, so neither the model nor the windows are
    // touched.
    composer.openResponseBody();
    EXPECT_FALSE(model.viewingBody());
    EXPECT_TRUE(windows.opened.empty());

    composer.send();
    sender.complete(0, answer(200, R"({"ok":true})"));
    // Edited after the answer came: the title has to follow the draft as it is now, while the text
    // stays that of the response.
    composer.setMethod("PATCH");
    composer.setUrl("https://edited.test/");
    composer.openResponseBody();
    ASSERT_TRUE(model.viewingBody());
    // A copy, because opening again replaces the document in the model.
    const BodyDocument first = *model.viewingBody();
    composer.openResponseBody();

    EXPECT_EQ(first.title, "Response · PATCH https://edited.test/");
    EXPECT_EQ(first.text, R"({"ok":true})");
    EXPECT_EQ(first.side, BodyDocument::Side::response);
    EXPECT_FALSE(first.entry);
    EXPECT_FALSE(first.ruleID);
    // Each opening makes a new id even when title and text are unchanged, so the second is a new
    // document and not the first again.
    EXPECT_NE(model.viewingBody()->id, first.id);
    EXPECT_EQ(windows.opened, (std::vector<WindowId>{WindowId::bodyEditor, WindowId::bodyEditor}));
    EXPECT_EQ(windows.activations, 0);
}

// The body is tried as JSON first, and only if that fails are curly quotes straightened and tried
// again. If that helps, just the quotes change, with blanks and line breaks kept. An unclosed
// curly quote is still not JSON once straightened, so the body stays as typed, curly quote
// included.
TEST_F(ComposerFixture, FormatJsonPrettyPrintsStraightensOnlyTheQuotesOrLeavesTheBody) {
    const struct {
        const char* name;
        std::string body;
        std::string formatted;
    } cases[] = {
        {"JSON gets sorted keys", R"({"b":1,"a":[2]})", "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}"},
        {"a top-level scalar is its own text", " 42 ", "42"},
        {"a top-level string", R"("hi")", R"("hi")"},
        {"curly quotes straightened, the layout kept", "{ \u201Cname\u201D :\n\t\u201CIt\u2019s\u201D }",
         "{ \"name\" :\n\t\"It's\" }"},
        {"not JSON", "name=value", "name=value"},
        {"not JSON even when straightened", "\u201Cunclosed", "\u201Cunclosed"},
        {"empty", "", ""},
    };
    RequestComposerState& composer = open();
    for (const auto& each : cases) {
        composer.setBody(each.body);
        // Setting the body may announce a change of its own, so the list is emptied just before
        // formatting.
        changes.clear();
        composer.formatBody();
        EXPECT_EQ(composer.draft().body, each.formatted) << each.name;
        // A change is announced only when the text really differs: " 42 " becomes "42" and
        // signals, while "hi" in quotes is already in its final form and does not.
        EXPECT_EQ(changes,
                  each.formatted == each.body ? std::vector<Change>{} : std::vector<Change>{Change::body})
            << each.name;
    }
}

TEST(ComposerMethods, AMethodOutsideThePickersListIsOfferedLast) {
    const std::vector<std::string> listed = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};
    // A listed method adds nothing, so "PATCH" does not appear twice.
    EXPECT_EQ(RequestComposerState::methodChoices("PATCH"), listed);
    // The comparison is case-sensitive, so "get" counts as a method outside the list. The empty
    // method is offered too, so the picker can show whatever the draft holds.
    for (const std::string other : {"OPTIONS", "get", ""}) {
        std::vector<std::string> expected = listed;
        expected.push_back(other);
        EXPECT_EQ(RequestComposerState::methodChoices(other), expected) << '"' << other << '"';
    }
}

TEST(ComposerTexts, StatusTimeAndSize) {
    EXPECT_EQ(composer::statusText(0), "—");
    EXPECT_EQ(composer::statusText(200), "200");
    EXPECT_EQ(composer::statusText(12345), "12345");
    EXPECT_EQ(composer::timeText(0), "0 ms");
    EXPECT_EQ(composer::timeText(1234), "1234 ms");

    // The unit is picked from the byte count before rounding, so 1048575 bytes stay in KB:
    // 1023.999 is written as 1024.0. The last size is exactly 5.25 MB, a tie that goes to the even
    // digit and gives 5.2. Zero and negative sizes both show a dash.
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {-1, "—"},           {0, "—"},
        {1, "1 B"},          {512, "512 B"},
        {1023, "1023 B"},    {1024, "1.0 KB"},
        {1536, "1.5 KB"},    {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {5 * 1048576 + 1048576 / 4, "5.2 MB"},
    };
    for (const auto& [bytes, label] : sizes) {
        EXPECT_EQ(composer::byteLabel(bytes), label) << bytes;
    }
}

TEST(ComposerTexts, TheBodyNoteNamesExactlyGetAndHead) {
    // The match is exact, as HTTP methods are case-sensitive: "get" and "GET " with a trailing
    // blank get no note.
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"GET", "Not sent with GET."}, {"HEAD", "Not sent with HEAD."}, {"get", std::nullopt},
        {"Head", std::nullopt},        {"POST", std::nullopt},          {"OPTIONS", std::nullopt},
        {"GET ", std::nullopt},
    };
    for (const auto& [method, note] : table) {
        EXPECT_EQ(composer::bodyNote(method), note) << method;
    }
}

} // namespace
} // namespace quorvelin
