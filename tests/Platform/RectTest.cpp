/*
 * Checks the text form of rectangles in both directions, and their intersection. Writing yields
 * one fixed form, while reading accepts nearly anything and picks out numbers.
 */
#include "Platform/Rect.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

TEST(Rect, TextRoundTripsInTheStoredForm) {
    struct Case {
        Rect rect;
        std::string text;
    };
    // Negative zero is written as "0", and the round trip still holds because both zeros compare
    // equal.
    const std::vector<Case> cases = {
        {{464, 410, 1024, 780}, "{{464, 410}, {1024, 780}}"},
        {{-436.5, 0.25, 1024, 620}, "{{-436.5, 0.25}, {1024, 620}}"},
        {{0, -0.0, 0.1, 1e21}, "{{0, 0}, {0.1, 1e+21}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rectText(c.rect), c.text);
        EXPECT_EQ(rectFromText(c.text), c.rect);
    }
}

// Numbers fill x, y, width and height in turn; missing ones stay 0 and those after the fourth are
// ignored. A lone "-" or "." is no number, so "{{-, 1}, {., 2}}" gives x 1 and y 2.
TEST(Rect, ReadsLenientlyTakingTheFirstFourNumbersInOrder) {
    struct Case {
        std::string text;
        Rect rect;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"garbage", {}},
        {"{{10, 20}}", {10, 20, 0, 0}},
        {"{{1,2},{3,4}}", {1, 2, 3, 4}},
        {"  { { -5 , +6.5 } , { .5 , 7e2 } }  ", {-5, 6.5, 0.5, 700}},
        {"{{1, 2}, {3, 4}} {{9, 9}, {9, 9}}", {1, 2, 3, 4}},
        {"x=3 y=-4 w=500 h=600 extra=1", {3, -4, 500, 600}},
        // A number past the double range is skipped whole, not read in pieces.
        {"{{1e999, 1}, {2, 3}}", {1, 2, 3, 0}},
        {"{{-, 1}, {., 2}}", {1, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rectFromText(c.text), c.rect);
    }
}

TEST(Rect, IntersectionNeedsAPositiveArea) {
    // The overlap runs from 50 to 100 across and from 60 to 100 down, hence 50 by 40.
    EXPECT_EQ(intersection({0, 0, 100, 100}, {50, 60, 100, 100}), (Rect{50, 60, 50, 40}));
    EXPECT_EQ(intersection({0, 0, 100, 100}, {100, 0, 10, 10}), std::nullopt); // edges only touch
    EXPECT_EQ(intersection({0, 0, 100, 100}, {200, 200, 10, 10}), std::nullopt);
}

} // namespace
} // namespace quorvelin
