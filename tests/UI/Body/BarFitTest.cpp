/*
 * Runs a table of bars through the width fitting and compares the resulting widths. Each item
 * gives its natural width and its shortest, and the spacing between items is taken from the
 * available width first.
 */
#include "UI/Body/BarFit.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

TEST(BarFit, ShortensTheWidestFirstAndNeverBelowTheShortest) {
    struct Case {
        const char* name;
        std::vector<BarItem> items;
        int spacing;
        int available;
        std::vector<int> widths;
    };
    // A control that keeps its width, and two that can be shortened to 20.
    const std::vector<BarItem> bar = {{100, 100}, {60, 20}, {40, 20}};
    // With spacing 8, three items need 100 + 60 + 40 + 16 = 216. At 161 without spacing, 61 points
    // remain for two items, so each gets 30 and one is left over. In the 70-point case the first
    // stops at 50 and the second goes down to 20.
    const std::vector<Case> cases = {
        {"nothing to lay out", {}, 8, 0, {}},
        {"room to spare", bar, 0, 500, {100, 60, 40}},
        {"exactly the natural widths, spacing included", bar, 8, 216, {100, 60, 40}},
        {"one point short", bar, 8, 215, {100, 59, 40}},
        {"the widest down to the next widest", bar, 0, 180, {100, 40, 40}},
        {"then both together", bar, 0, 160, {100, 30, 30}},
        {"an odd point is left to the flexible space", bar, 0, 161, {100, 30, 30}},
        {"all at their shortest", bar, 0, 140, {100, 20, 20}},
        {"not even the shortest fit", bar, 8, 10, {100, 20, 20}},
        {"one stops at its shortest, the other goes on", {{60, 50}, {40, 10}}, 0, 70, {50, 20}},
        {"controls that keep their width are never cut", {{30, 30}, {30, 30}}, 8, 40, {30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitBar(c.items, c.spacing, c.available), c.widths);
    }
}

} // namespace
} // namespace quorvelin
