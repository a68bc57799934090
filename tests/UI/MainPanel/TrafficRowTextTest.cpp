/*
 * Checks the display rules of the traffic list as plain values, without creating a widget. Tables
 * of cases pair an input with the expected result: an entry with its row texts, line heights with
 * a row height, a scale factor with column widths, and a sort order plus a clicked key with the
 * next sort order. Rows and header depend on the same column functions, so a changed width or gap
 * has to be carried through the layout numbers here.
 */
#include "UI/MainPanel/TrafficRowText.h"

#include "UI/MainPanel/TrafficColumns.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Key = TrafficSort::Key;
using Column = TrafficColumns::Column;

// A capture at 09:05:03 local time today.
Date localMorning() {
    // Starts from the current date and replaces the time of day, so the expected text is the same
    // in any time zone.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // Lets mktime work out whether daylight saving time applies; a fixed value could shift the
    // result by an hour.
    local.tm_isdst = -1;
    // The extra 999 ms show that the seconds are cut and not rounded: the text has to stay
    // 09:05:03.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(999);
}

// Every case starts from one complete entry and changes what it is about, so a failure points to
// one rule.
TEST(TrafficRowText, TextsOfOneEntry) {
    struct Case {
        const char* name;
        TrafficEntry entry;
        TrafficRowText row;
    };
    TrafficEntry base;
    base.date = localMorning();
    base.method = "GET";
    base.url = "https://api.example.com/v1/users/42?full=1";
    base.app = "Shop";
    base.status = 200;
    base.ms = 153;
    // Works on a copy, so a change made for one case does not reach the next.
    const auto with = [&base](auto change) {
        TrafficEntry e = base;
        change(e);
        return e;
    };
    // Values in field order. The path is the last two segments, "users/42", without the version
    // prefix and the query; the missing value is the rule line, set for a stubbed entry with a
    // rule name.
    const TrafficRowText plain{false,      "09:05:03",   "Shop",   "Shop", "GET",
                               "users/42", std::nullopt, "153 ms", "200"};
    const auto row = [&plain](auto change) {
        TrafficRowText r = plain;
        change(r);
        return r;
    };
    // Shown when the app is missing altogether. An app reported as an empty string is kept empty,
    // in the cell and in the tooltip.
    const std::string notReported = "App not reported \u2014 QuorvelinKit older than 1.1.0";
    // Zero and negative durations both become a dash, but for the status just zero does: -1009 is
    // shown as it is. A URL without path segments falls back to its host, and an empty URL to
    // empty text.
    const std::vector<Case> cases = {
        {"plain", base, plain},
        {"no app", with([](TrafficEntry& e) { e.app.reset(); }), row([&](TrafficRowText& r) {
             r.app = "\u2014";
             r.appTooltip = notReported;
         })},
        {"empty app", with([](TrafficEntry& e) { e.app = ""; }), row([](TrafficRowText& r) {
             r.app = "";
             r.appTooltip = "";
         })},
        {"markup in the app stays text", with([](TrafficEntry& e) { e.app = "<b>x</b> & y"; }),
         row([](TrafficRowText& r) { r.app = r.appTooltip = "<b>x</b> & y"; })},
        {"waiting for its response", with([](TrafficEntry& e) {
             e.ms = 0;
             e.status = 0;
         }),
         row([](TrafficRowText& r) { r.duration = r.status = "\u2014"; })},
        {"1 ms", with([](TrafficEntry& e) { e.ms = 1; }),
         row([](TrafficRowText& r) { r.duration = "1 ms"; })},
        {"negative ms", with([](TrafficEntry& e) { e.ms = -5; }),
         row([](TrafficRowText& r) { r.duration = "\u2014"; })},
        {"odd status", with([](TrafficEntry& e) { e.status = -1009; }),
         row([](TrafficRowText& r) { r.status = "-1009"; })},
        {"stubbed with a rule", with([](TrafficEntry& e) {
             e.stubbed = true;
             e.ruleName = "Users";
         }),
         row([](TrafficRowText& r) {
             r.stubbed = true;
             r.ruleLine = "Users";
         })},
        {"path of a slash shows the host", with([](TrafficEntry& e) { e.url = "https://h.com/"; }),
         row([](TrafficRowText& r) { r.path = "h.com"; })},
        {"no path shows the host", with([](TrafficEntry& e) { e.url = "https://h.com"; }),
         row([](TrafficRowText& r) { r.path = "h.com"; })},
        {"one segment", with([](TrafficEntry& e) { e.url = "https://h.com/login"; }),
         row([](TrafficRowText& r) { r.path = "login"; })},
        {"empty URL", with([](TrafficEntry& e) { e.url = ""; }), row([](TrafficRowText& r) { r.path = ""; })},
        {"long method", with([](TrafficEntry& e) { e.method = "PROPFIND"; }),
         row([](TrafficRowText& r) { r.method = "PROPFIND"; })},
    };
    for (const auto& c : cases) {
        // Compares whole rows, so a change that leaks into another field fails too; the name tells
        // which case it was.
        EXPECT_EQ(TrafficRowText::of(c.entry), c.row) << c.name;
    }
}

// Without a rule the height is the path line plus 6, but at least 22: a line of 16 gives 22 and
// one of 17 gives 23. With a rule it is both lines plus 7, but at least 32: 14 + 11 gives 32, 14 +
// 12 gives 33 and 26 + 22 gives 55.
TEST(TrafficRowHeight, KeepsTheBaseHeightsUntilTheTextNeedsMore) {
    struct Case {
        bool rule;
        double pathLine;
        double ruleLine;
        double height;
    };
    const std::vector<Case> cases = {
        // Line heights of the two fonts at 100 %, then at 200 %.
        {false, 13, 11, 22}, {true, 13, 11, 32}, {false, 16, 14, 22}, {false, 17, 14, 23},
        {false, 26, 22, 32}, {true, 26, 22, 55}, {true, 14, 11, 32},  {true, 14, 12, 33},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TrafficRowHeight::fitting(c.rule, c.pathLine, c.ruleLine), c.height)
            << c.rule << " " << c.pathLine << " " << c.ruleLine;
    }
}

// Scaled text needs wider columns, while the bar stays 2 wide at any of these factors. At 0.75 the
// 50 of the time column becomes 37.5, so widths are not rounded.
TEST(TrafficColumns, WidthsScaleButTheBarDoesNot) {
    struct Case {
        double factor;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {1.0, {2, 50, 84, 36, 58, 30}},
        {2.0, {2, 100, 168, 72, 116, 60}},
        {0.75, {2, 37.5, 63, 27, 43.5, 22.5}},
    };
    for (const auto& c : cases) {
        std::vector<double> widths;
        for (const Column column : TrafficColumns::kAll) {
            // The path column has no fixed width and is skipped, which leaves six widths for the
            // seven columns.
            if (const auto width = TrafficColumns::width(column, c.factor)) {
                widths.push_back(*width);
            }
        }
        EXPECT_EQ(widths, c.widths) << c.factor;
        EXPECT_FALSE(TrafficColumns::width(Column::path, c.factor).has_value());
    }
}

// Leading columns are placed from the left edge and trailing ones from the right; the path gets
// what remains. At 500 the status starts at 500 - 8 - 30 = 462 and the duration at 462 - 6 - 58 =
// 398. The path then runs from 204 to 398 - 16 = 382, which is 178.
TEST(TrafficColumns, LayoutOfARow) {
    using Span = TrafficColumns::Span;
    // 8 inset, 2 bar, 6, 50, 6, 84, 6, 36, 6, path, 6 + 4 + 6, 58, 6, 30, 8.
    EXPECT_EQ(TrafficColumns::layout(500, 1.0),
              (std::array<Span, 7>{Span{8, 2}, Span{16, 50}, Span{72, 84}, Span{162, 36}, Span{204, 178},
                                   Span{398, 58}, Span{462, 30}}));
    // Too narrow: the path has no room and the trailing columns move right instead of overlapping.
    const auto narrow = TrafficColumns::layout(100, 1.0);
    // The width stops at zero and does not turn negative; the path keeps its usual start.
    EXPECT_EQ(narrow[4], (Span{204, 0}));
    // 16 is the space between path and duration, 6 + 4 + 6.
    EXPECT_EQ(narrow[5].x, 204 + 16);
    EXPECT_EQ(narrow[6].x, 204 + 16 + 58 + 6);
    const auto large = TrafficColumns::layout(1000, 2.0);
    // At factor 2 the column widths double, but the inset, the bar and the gaps do not: the time
    // column still starts at 8 + 2 + 6 = 16.
    EXPECT_EQ(large[1], (Span{16, 100}));
    EXPECT_EQ(large[6], (Span{1000 - 8 - 60, 60}));
    EXPECT_EQ(large[5], (Span{1000 - 8 - 60 - 6 - 116, 116}));
}

// The path column is headed "URL" and sorts by the url key, so column and key names differ there.
// The trailing flag is set for the two columns placed from the right.
TEST(TrafficColumns, TitlesTooltipsAndArrows) {
    struct Case {
        Column column;
        std::string title;
        Key key;
        bool trailing;
        std::string tooltip;
    };
    const std::vector<Case> cases = {
        {Column::time, "Time", Key::time, false, "Sort by time"},
        {Column::app, "App", Key::app, false, "Sort by app"},
        {Column::method, "Method", Key::method, false, "Sort by method"},
        {Column::path, "URL", Key::url, false, "Sort by url"},
        {Column::duration, "Duration", Key::duration, true, "Sort by duration"},
        {Column::status, "Status", Key::status, true, "Sort by status"},
    };
    for (const auto& c : cases) {
        const auto title = TrafficColumns::title(c.column);
        // Stops before the optional is dereferenced below.
        ASSERT_TRUE(title.has_value()) << c.title;
        EXPECT_EQ(*title, (TrafficColumns::Title{c.title, c.key, c.trailing}));
        EXPECT_EQ(TrafficColumns::tooltip(*title), c.tooltip);
    }
    // The bar has no heading, and with it no key to sort by.
    EXPECT_FALSE(TrafficColumns::title(Column::bar).has_value());
    EXPECT_EQ(TrafficColumns::arrowSymbol(true), "chevron.up");
    EXPECT_EQ(TrafficColumns::arrowSymbol(false), "chevron.down");
}

// Clicking the current key flips its direction. Clicking another key ignores the old direction and
// starts with that key's own: true for app, method and url, false for time, duration and status.
// From status/false, a click on app gives app/true; from app/true, a click on status gives
// status/false.
TEST(TrafficColumns, HeaderClicks) {
    struct Case {
        TrafficSort current;
        Key clicked;
        TrafficSort next;
    };
    const std::vector<Case> cases = {
        {{Key::time, false}, Key::time, {Key::time, true}},
        {{Key::time, true}, Key::time, {Key::time, false}},
        {{Key::status, false}, Key::app, {Key::app, true}},
        {{Key::status, false}, Key::method, {Key::method, true}},
        {{Key::status, false}, Key::url, {Key::url, true}},
        {{Key::app, true}, Key::duration, {Key::duration, false}},
        {{Key::app, true}, Key::status, {Key::status, false}},
        {{Key::app, true}, Key::time, {Key::time, false}},
        {{Key::url, true}, Key::url, {Key::url, false}},
        {{Key::duration, false}, Key::duration, {Key::duration, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrafficColumns::clicked(c.current, c.clicked), c.next);
    }
}

} // namespace
} // namespace quorvelin
