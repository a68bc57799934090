/*
 * Pins down the pure functions of TrafficPaneLayout with literal inputs and expected results, so
 * layout choice, list height and texts are checked without building any UI.
 */
#include "UI/MainPanel/TrafficPaneLayout.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using Kind = TrafficPaneLayout::Kind;

TrafficEntry entry(std::string id, std::string url = "https://api.example.com/v1/users/42") {
    TrafficEntry made;
    made.id = std::move(id);
    made.method = "GET";
    made.url = std::move(url);
    return made;
}

TEST(TrafficPaneLayout, TheSelectionChoosesTheLayout) {
    // "a" sits at indexes 0 and 2, so a lookup from the front would give 0 where the table expects
    // 2.
    const std::deque<TrafficEntry> traffic = {entry("a"), entry("b"), entry("a"), entry("c")};
    struct Case {
        std::set<std::string> selected;
        TrafficPaneLayout layout;
    };
    // Expected layouts hold the kind, the index into traffic and the selected count; a single
    // missing id falls back to the list, while several ids count in full, missing ones included.
    const std::vector<Case> cases = {
        {{}, {Kind::listAlone, 0, 0}},
        {{"b"}, {Kind::detail, 1, 0}},
        // The same id twice in the log: the newest.
        {{"a"}, {Kind::detail, 2, 0}},
        {{"gone"}, {Kind::listAlone, 0, 0}},
        {{"a", "b"}, {Kind::selection, 0, 2}},
        {{"a", "gone", "also gone"}, {Kind::selection, 0, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrafficPaneLayout::choose(traffic, c.selected), c.layout);
    }
}

TEST(TrafficPaneLayout, ListHeightKeepsNinetyPointsAndLeavesOneHundredTwenty) {
    EXPECT_DOUBLE_EQ(TrafficPaneLayout::listHeight(600, 0.5), 300);
    // Half is 100 and leaving 120 would allow just 80, so the 90 minimum wins over both.
    EXPECT_DOUBLE_EQ(TrafficPaneLayout::listHeight(200, 0.5), 90);
    EXPECT_DOUBLE_EQ(TrafficPaneLayout::listHeight(1000, 0.85), 850);
    // The share asks for 255, but 300 - 120 caps it at 180.
    EXPECT_DOUBLE_EQ(TrafficPaneLayout::listHeight(300, 0.85), 180);
    EXPECT_DOUBLE_EQ(TrafficPaneLayout::listHeight(0, 0.5), 90);
}

TEST(TrafficPaneLayout, TextsOfTheSelectionBarAndTheBodyWindowTitle) {
    EXPECT_EQ(TrafficPaneLayout::selectionText(3), "3 selected");
    EXPECT_EQ(TrafficPaneLayout::bodyTitle(entry("a"), BodyDocument::Side::response),
              "Response \u00B7 GET users/42");
    // With no path in the URL, the host takes its place in the title.
    TrafficEntry post = entry("p", "https://api.example.com");
    post.method = "POST";
    EXPECT_EQ(TrafficPaneLayout::bodyTitle(post, BodyDocument::Side::request),
              "Request \u00B7 POST api.example.com");
    // An empty URL still leaves the space after the method.
    post.url = "";
    EXPECT_EQ(TrafficPaneLayout::bodyTitle(post, BodyDocument::Side::request), "Request \u00B7 POST ");
}

} // namespace
} // namespace quorvelin
