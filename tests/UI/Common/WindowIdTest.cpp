/*
 * Checks that windowIdText and windowIdFromText agree in both directions.
 */
#include "UI/Common/WindowId.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

TEST(WindowId, EachIdHasOneTextAndReadsBackFromIt) {
    const std::vector<std::pair<WindowId, std::string_view>> table = {
        {WindowId::ruleEditor, "rule-editor"},
        {WindowId::composer, "composer"},
        {WindowId::bodyEditor, "body-editor"},
        {WindowId::about, "about"},
    };
    // A new id added to kAllWindowIds fails here until the table has a row for it.
    ASSERT_EQ(table.size(), kAllWindowIds.size());
    for (const auto& [id, text] : table) {
        EXPECT_EQ(windowIdText(id), text);
        EXPECT_EQ(windowIdFromText(text), id);
    }
    // Matching is exact: capitals, a blank for the hyphen or a trailing blank give no id.
    for (const std::string_view other : {"", "Rule-editor", "rule editor", "about ", "panel"}) {
        EXPECT_FALSE(windowIdFromText(other)) << other;
    }
}

} // namespace
} // namespace quorvelin
