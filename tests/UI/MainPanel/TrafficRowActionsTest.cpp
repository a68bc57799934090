/*
 * Checks the actions behind a traffic row's menus, first as pure functions and then against a real
 * model with fake windows and a fake clipboard. The pure tests cover what is built: the composed
 * request, the ids an action applies to and the menu items. The fixture tests cover the effects: a
 * draft or request goes into the model before a window is activated, and choosing a group item
 * either changes a group or asks for a name through a callback. The fakes record calls, so a test
 * can also prove that nothing else happened.
 */
#include "UI/MainPanel/TrafficRowActions.h"

#include "Model/AppModel.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using namespace testing;

// The URL has a query and an escaped slash, so any decoding or trimming on the way to the
// clipboard or composer would show.
TrafficEntry entry(std::string id) {
    TrafficEntry e;
    e.id = std::move(id);
    e.method = "POST";
    e.url = "https://api.example.com/v1/login?next=%2Fhome&x=1";
    e.status = 401;
    e.requestHeaders = {{"Content-Type", "application/json"}, {"X-Trace", "a b"}};
    e.requestBody = R"({"user": "ann"})";
    return e;
}

// Members are constructed in declaration order: the scheduler before the model that receives it,
// and the actions last because they are given the model, both fakes and a callback that writes to
// prompts.
class TrafficRowActionsTest : public ::testing::Test {
protected:
    TrafficRowActionsTest()
        : model(std::nullopt, scheduler)
        , actions(model, windows, pasteboard, [this](PanelState::GroupPrompt prompt, std::string name) {
            prompts.emplace_back(std::move(prompt), std::move(name));
        }) {}

    ManualScheduler scheduler;
    AppModel model;
    FakeWindowOpener windows;
    FakePasteboard pasteboard;
    // Collects what the callback receives, the kind of prompt and its initial name, in place of
    // showing one.
    std::vector<std::pair<PanelState::GroupPrompt, std::string>> prompts;
    TrafficRowActions actions;
};

TEST(TrafficRowActionsPure, ComposedRequestCopiesTheRequest) {
    // The id is passed in, so the whole result can be compared with a fixed value.
    const Uuid id = Uuid::random();
    const TrafficEntry withBody = entry("a");
    EXPECT_EQ(TrafficRowActions::composedRequest(withBody, id),
              (ComposedRequest{id, "POST", withBody.url, withBody.requestHeaders, R"({"user": "ann"})"}));
    // An entry older than the newest 40 has lost its body: the composer opens with none.
    TrafficEntry dropped = withBody;
    dropped.requestBody.reset();
    EXPECT_EQ(TrafficRowActions::composedRequest(dropped, id).body, "");
    // An empty body and a missing one lead to the same empty composer text.
    TrafficEntry empty = withBody;
    empty.requestBody = "";
    EXPECT_EQ(TrafficRowActions::composedRequest(empty, id).body, "");
}

// A row inside the selection stands for the whole selection; a row outside it stands for itself.
// With a, b and c selected, b gives all three and d gives d alone.
TEST(TrafficRowActionsPure, Targets) {
    struct Case {
        std::set<std::string> selection;
        std::string row;
        std::set<std::string> targets;
    };
    const std::vector<Case> cases = {
        {{}, "a", {"a"}},
        {{"a", "b", "c"}, "b", {"a", "b", "c"}},
        {{"a", "b", "c"}, "d", {"d"}},
        {{"a"}, "a", {"a"}},
        // Ids no longer in the log come along with the selection.
        {{"gone", "a"}, "a", {"gone", "a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrafficRowActions::targets(c.selection, c.row), c.targets) << c.row;
    }
}

// Without groups the menu is the new-group item alone, with no divider above it. The names are
// plain data here, so "&" stays single; doubling it is left to the widget menu.
TEST(TrafficRowActionsPure, MenuItems) {
    using G = GroupMenuItem::Kind;
    TrafficGroup login{Uuid::random(), "Login & Checkout", {}};
    TrafficGroup other{Uuid::random(), "Other", {}};
    EXPECT_EQ(TrafficRowActions::addToGroupItems({}),
              (std::vector<GroupMenuItem>{{G::newGroup, "New group\u2026", std::nullopt}}));
    EXPECT_EQ(TrafficRowActions::addToGroupItems({login, other}),
              (std::vector<GroupMenuItem>{{G::group, "Login & Checkout", login.id},
                                          {G::group, "Other", other.id},
                                          {G::divider, "", std::nullopt},
                                          {G::newGroup, "New group\u2026", std::nullopt}}));

    using R = RowMenuItem::Kind;
    // The number appears from two upwards; zero and one share the plain wording.
    const std::vector<std::pair<std::size_t, std::string>> titles = {
        {0, "Add to group"}, {1, "Add to group"}, {2, "Add 2 to group"}, {3, "Add 3 to group"}};
    for (const auto& [count, title] : titles) {
        EXPECT_EQ(TrafficRowActions::rowMenuItems(count),
                  (std::vector<RowMenuItem>{{R::addToGroup, title},
                                            {R::divider, ""},
                                            {R::stubRequest, "Stub this request"},
                                            {R::editAndSend, "Edit & Send\u2026"},
                                            {R::copyURL, "Copy URL"}}));
    }
}

// The order is the point: the editor window has to find the draft in the model when it is
// activated.
TEST_F(TrafficRowActionsTest, StubRequestHandsTheDraftOverBeforeOpeningTheEditor) {
    const TrafficEntry e = entry("a");
    std::vector<std::string> steps;
    windows.onActivate = [&] {
        steps.push_back(model.editingRule() ? "activate after the draft" : "activate");
    };
    actions.stubRequest(e);
    // The draft is built a second time from the same entry and compared by name and pattern.
    EXPECT_EQ(model.editingRule()->name, AppModel::draftRule(e).name);
    EXPECT_EQ(model.editingRule()->pattern, AppModel::draftRule(e).pattern);
    EXPECT_EQ(steps, std::vector<std::string>{"activate after the draft"});
    EXPECT_EQ(windows.opened, std::vector<WindowId>{WindowId::ruleEditor});
}

// Repeating the action on one entry gives equal content under a new id, and opens the composer
// again.
TEST_F(TrafficRowActionsTest, EditAndSendMakesANewRequestEachTime) {
    const TrafficEntry e = entry("a");
    windows.onActivate = [&] { EXPECT_TRUE(model.composing().has_value()); };
    actions.editAndSend(e);
    // A copy, because the second call replaces the request held by the model.
    const ComposedRequest first = *model.composing();
    EXPECT_EQ(first, TrafficRowActions::composedRequest(e, first.id));
    actions.editAndSend(e);
    EXPECT_NE(model.composing()->id, first.id);
    // Also proves that the expectation inside onActivate ran, once for each call.
    EXPECT_EQ(windows.activations, 2);
    EXPECT_EQ(windows.opened, (std::vector<WindowId>{WindowId::composer, WindowId::composer}));
}

// The text is the URL exactly as captured. The remaining checks rule out side effects: no window
// and nothing handed to the model.
TEST_F(TrafficRowActionsTest, CopyURLOnlyWritesTheClipboard) {
    actions.copyURL(entry("a"));
    EXPECT_EQ(pasteboard.text, "https://api.example.com/v1/login?next=%2Fhome&x=1");
    EXPECT_EQ(pasteboard.writes, 1);
    EXPECT_EQ(windows.activations, 0);
    EXPECT_TRUE(windows.opened.empty());
    EXPECT_FALSE(model.editingRule().has_value());
    EXPECT_FALSE(model.composing().has_value());
}

TEST_F(TrafficRowActionsTest, GroupItemsAddOrAskForANewGroup) {
    model.record(entry("a"));
    model.record(entry("b"));
    model.setSelectedTrafficIDs({"a", "b"});
    model.createGroup("Flow", {});
    const auto items = actions.addToGroupItems();
    // One group gives three items: the group, the divider and the new-group item. The assertion
    // guards the indexes used below.
    ASSERT_EQ(items.size(), std::size_t(3));

    actions.choose(items[0], {"a", "b"});
    EXPECT_EQ(model.groups()[0].entries.size(), std::size_t(2));
    EXPECT_EQ(model.selectedTrafficIDs(), (std::set<std::string>{"a", "b"}));
    // This is the divider: choosing it changes nothing and opens no prompt.
    actions.choose(items[1], {"a"});
    EXPECT_EQ(model.groups()[0].entries.size(), std::size_t(2));

    // Asking for a new group passes the ids on in the prompt, with an empty name to start from.
    actions.choose(items[2], {"a", "b"});
    ASSERT_EQ(prompts.size(), std::size_t(1));
    EXPECT_EQ(prompts[0].first, (PanelState::GroupPrompt{PanelState::CreateGroup{{"a", "b"}}}));
    EXPECT_EQ(prompts[0].second, "");
    // Nothing is made before the prompt is confirmed.
    EXPECT_EQ(model.groups().size(), std::size_t(1));
    // This overload takes the selection from the model. Both entries are selected, so the result
    // is the same whichever comes first in the log.
    EXPECT_EQ(actions.targets(model.traffic()[0]), (std::set<std::string>{"a", "b"}));
}

} // namespace
} // namespace quorvelin
