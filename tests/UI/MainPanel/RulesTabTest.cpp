/*
 * Checks the list's rule logic without any widget: the texts of a row, the copy made by duplicate,
 * and switching a rule on or off by id. The first two are plain functions of a Rule; the last
 * works on an AppModel built with a manual scheduler and no rules file.
 */
#include "UI/MainPanel/RulesTab.h"

#include "Model/AppModel.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

Rule rule(std::string name, bool enabled, std::int64_t hits) {
    Rule r;
    r.name = std::move(name);
    r.enabled = enabled;
    r.hits = hits;
    r.method = "GET";
    r.pattern = "/users/(\\d+)";
    return r;
}

TEST(RulesTab, RowTexts) {
    struct Case {
        Rule rule;
        RulesTab::Row expected;
    };
    // Zero hits give no count at all, while 1234 is printed without a separator. An empty name
    // becomes "Untitled", but two spaces are kept as a name.
    const std::vector<Case> cases = {
        {rule("Login", true, 0), {true, "Login", "GET /users/(\\d+)", 1.0, std::nullopt}},
        {rule("Login", true, 1), {true, "Login", "GET /users/(\\d+)", 1.0, "1"}},
        {rule("", false, 1234), {false, "Untitled", "GET /users/(\\d+)", 0.45, "1234"}},
        {rule("  ", true, 0), {true, "  ", "GET /users/(\\d+)", 1.0, std::nullopt}},
        {rule("A & B", true, 0), {true, "A & B", "GET /users/(\\d+)", 1.0, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RulesTab::row(c.rule), c.expected) << c.rule.name;
    }
}

TEST(RulesTab, DuplicateCopiesEverythingButIdNameAndHits) {
    // Gives nearly every field a value of its own, so one that duplicate forgets shows up in the
    // comparison.
    Rule source = rule("Login", false, 7);
    source.status = 503;
    source.headers = {{"X", "1"}};
    source.body = "{}";
    source.delayMs = 300;
    source.failCode = -1009;
    source.bodyPattern = "a";
    source.forwards = true;
    source.rewriteURL = "https://other";
    source.requestHeaders = {{"Y", "2"}};

    const Rule copy = RulesTab::duplicate(source);
    EXPECT_NE(copy.id, source.id);
    Rule expected = source;
    expected.id = copy.id;
    expected.name = "Login copy";
    expected.hits = 0;
    EXPECT_EQ(copy, expected);
    // Each call draws a new id, even for the same source.
    EXPECT_NE(RulesTab::duplicate(source).id, copy.id);
    // The suffix is added to the stored name, not to "Untitled".
    EXPECT_EQ(RulesTab::duplicate(rule("", true, 0)).name, " copy");
}

TEST(RulesTab, SetEnabledChangesTheStoredRuleByIdOnly) {
    testing::ManualScheduler scheduler;
    AppModel model(std::nullopt, scheduler);
    const Rule drawn = rule("drawn", true, 2);
    model.setRules({rule("other", true, 0), drawn});
    // Changed in the model after the row copied it.
    Rule meanwhile = drawn;
    meanwhile.name = "renamed";
    meanwhile.status = 418;
    model.upsert(meanwhile);

    RulesTab::setEnabled(model, drawn.id, false);
    // The rule's later name and status survive, since the id alone is taken from the older copy.
    Rule expected = meanwhile;
    expected.enabled = false;
    EXPECT_EQ(model.rules()[1], expected);
    EXPECT_TRUE(model.rules()[0].enabled);

    const auto before = model.rules();
    RulesTab::setEnabled(model, Uuid::random(), false);
    EXPECT_EQ(model.rules(), before) << "an unknown id adds nothing";
}

} // namespace
} // namespace quorvelin
