/*
 * Checks the rules that turn a captured entry into the detail pane's texts, and the arithmetic of
 * its two columns, without creating a widget. Tests start from the bare entry of entryAt(), set
 * the fields a rule depends on and compare the result with literal values. The column and drag
 * tests work on plain numbers.
 */
#include "UI/Detail/TrafficDetailTexts.h"

#include "UI/Common/SplitFraction.h"

#include <ctime>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using Texts = TrafficDetailTexts;
using Block = TrafficDetailTexts::BodyBlock;

// The entry has no status, error or bodies, which the functions below treat as a request still in
// flight.
TrafficEntry entryAt(std::string url) {
    TrafficEntry entry;
    entry.id = "t";
    entry.method = "GET";
    entry.url = std::move(url);
    return entry;
}

TEST(TrafficDetailTexts, TitleFallsBackFromShortPathToHostToNothing) {
    // A path is cut to its last two segments without the query, so ".../v2/users/42?x=1" gives
    // "users/42". With no path, or only "/", the host stands in; without a host the remaining text
    // is used, and "urn:" leaves nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://api.example.com/v2/users/42?x=1", "users/42"},
        {"https://api.example.com", "api.example.com"},
        {"https://api.example.com/", "api.example.com"},
        {"mailto:someone", "someone"},
        {"not a url", "not a url"},
        {"", ""},
        {"urn:", ""},
    };
    for (const auto& [url, title] : cases) {
        EXPECT_EQ(Texts::title(entryAt(url)), title) << url;
    }
}

TEST(TrafficDetailTexts, StatusRuleDurationAndSize) {
    TrafficEntry entry = entryAt("https://h/a");
    EXPECT_EQ(Texts::status(entry), "\u2014");
    entry.status = -1009;
    EXPECT_EQ(Texts::status(entry), "-1009");
    entry.status = 204;
    EXPECT_EQ(Texts::status(entry), "204");

    entry.ruleName = "Login stub";
    // A rule name alone shows nothing: the label depends on `stubbed`. A stubbed entry without a
    // name falls back to "stubbed".
    EXPECT_FALSE(Texts::ruleLabel(entry));
    entry.stubbed = true;
    EXPECT_EQ(Texts::ruleLabel(entry), "Login stub");
    entry.ruleName.reset();
    EXPECT_EQ(Texts::ruleLabel(entry), "stubbed");

    EXPECT_EQ(Texts::duration(0), "\u2014");
    EXPECT_EQ(Texts::duration(-5), "\u2014");
    EXPECT_EQ(Texts::duration(245), "245 ms");

    // The unit is chosen before rounding. 1048575 is one byte short of a megabyte, so it stays in
    // KB, and 1023.999 rounds to "1024.0 KB". Zero and negative counts show a dash.
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {0, "\u2014"},    {-1, "\u2014"},         {512, "512 B"},      {1023, "1023 B"},    {1024, "1.0 KB"},
        {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5242880, "5.0 MB"},
    };
    for (const auto& [bytes, label] : sizes) {
        EXPECT_EQ(Texts::byteLabel(bytes), label) << bytes;
    }
}

TEST(TrafficDetailTexts, CopyURLTextIsTheUrlAndThePreciseTimeHeldInWholeMilliseconds) {
    TrafficEntry entry = entryAt("https://h/a?b=1");
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 19;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // Leaves it to mktime() to work out daylight saving, so the local time reads 09:05:03 in
    // whatever zone the test runs. The month counts from 0, and the 7 ms must be padded to ".007".
    local.tm_isdst = -1;
    entry.date = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
    EXPECT_EQ(Texts::copyURLText(entry), "https://h/a?b=1 09:05:03.007");
}

// One header writes its first letter as "E" plus a combining accent, the other as a single
// character. Compared in composed form both start with U+00C9, so "c" before "t" decides. Compared
// raw, the plain "E" would put the first one between "Content-Type" and "X-Id". Names come back in
// their own spelling.
TEST(TrafficDetailTexts, HeadersAreOrderedByCodePointAfterComposition) {
    const std::map<std::string, std::string> headers = {
        {"accept", "*/*"},  {"X-Id", "7"},      {"Content-Type", "application/json"},
        {"E\u0301tag", ""}, {"\u00C9cho", "1"}, {"Zeta", "z"}};
    std::vector<std::string> names;
    for (const auto& [name, value] : Texts::orderedHeaders(headers)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "X-Id", "Zeta", "accept", "\u00C9cho",
                                               "E\u0301tag"}));
}

TEST(TrafficDetailTexts, WhatStandsInEachBodyBlock) {
    struct Case {
        const char* name;
        TrafficEntry entry;
        Block request;
        Block response;
    };
    // Applies one change to a fresh entry, so no case inherits fields from another.
    auto make = [](auto change) {
        TrafficEntry entry = entryAt("https://h/a");
        change(entry);
        return entry;
    };
    const std::vector<Case> cases = {
        {"in flight", make([](TrafficEntry&) {}), Block::noRequestBody, Block::stillInFlight},
        {"failed", make([](TrafficEntry& e) { e.error = ""; }), Block::noRequestBody, Block::noResponseBody},
        {"no content", make([](TrafficEntry& e) { e.status = 204; }), Block::noRequestBody,
         Block::noResponseBody},
        {"empty bodies", make([](TrafficEntry& e) {
             // An empty string counts as no body, not as a body of length zero.
             e.status = 200;
             e.requestBody = "";
             e.responseBody = "";
         }),
         Block::noRequestBody, Block::noResponseBody},
        {"bodies", make([](TrafficEntry& e) {
             e.status = 200;
             e.requestBody = "{}";
             e.responseBody = "ok";
         }),
         Block::body, Block::body},
        {"dropped from an older entry", make([](TrafficEntry& e) {
             // The body is gone but its traces remain: a byte count for the response and a note
             // for the request. These tell a dropped body from one that never existed.
             e.status = 200;
             e.bytes = 2048;
             e.requestBodyNote = "Decoded as Latin-1.";
         }),
         Block::noLongerKept, Block::noLongerKept},
        {"dropped binary", make([](TrafficEntry& e) {
             // Here the binary flag is the only trace left of the response body. The request has
             // none, so its block reports no body.
             e.status = 200;
             e.responseBodyIsBinary = true;
         }),
         Block::noRequestBody, Block::noLongerKept},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts::requestBlock(c.entry), c.request) << c.name;
        EXPECT_EQ(Texts::responseBlock(c.entry), c.response) << c.name;
    }
    EXPECT_EQ(Texts::blockLine(Block::noLongerKept),
              "Body no longer kept (only the newest 40 requests keep bodies).");
    EXPECT_EQ(Texts::blockLine(Block::stillInFlight), "Still in flight.");
}

TEST(TrafficDetailTexts, TruncationLineOnlyUnderATruncatedBody) {
    TrafficEntry entry = entryAt("https://h/a");
    entry.status = 200;
    entry.bytes = 1048576;
    entry.responseBody = "{";
    EXPECT_FALSE(Texts::truncationLine(entry));
    entry.responseBodyTruncated = true;
    // The count is given in plain bytes, not as "1.0 MB", so the exact size on the wire stays
    // readable.
    EXPECT_EQ(Texts::truncationLine(entry), "truncated at capture \u2014 1048576 B on the wire");
    EXPECT_TRUE(Texts::hasBody(entry));
    entry.responseBody = "";
    EXPECT_FALSE(Texts::hasBody(entry));
}

TEST(TrafficDetailTexts, ColumnsKeepSeventySixPointsEachOrSplitEvenlyWhenNarrow) {
    struct Case {
        double width;
        double fraction;
        Texts::Columns columns;
    };
    // The divider takes 9 points: 1009 leaves 1000, split 500 and 500. At 209 a share of 0.15
    // would be 30 of 200, so it is raised to 76 and the other side gets 124. At 160 the remaining
    // 151 cannot hold two times 76, so each side gets 75.5.
    const std::vector<Case> cases = {
        {1009, 0.5, {500, 500}}, {1009, 0.15, {150, 850}},  {209, 0.15, {76, 124}}, {209, 0.85, {124, 76}},
        {161, 0.15, {76, 76}},   {160, 0.15, {75.5, 75.5}}, {9, 0.5, {0, 0}},       {0, 0.5, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts::columns(c.width, c.fraction), c.columns) << c.width << " " << c.fraction;
    }
}

TEST(SplitFraction, DragsFromTheStartAndStopsAtTheLimits) {
    // The pointer's distance is divided by the width and added to the starting fraction: 0.5 - 400
    // / 1000 is 0.1, which stops at 0.15, just as 1.5 stops at 0.85. A width of zero or less
    // returns the starting fraction, which avoids the division.
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.5, -400, 1000), 0.15);
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.5, -350, 1000), 0.15);
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.5, 100, 1000), 0.6);
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.6, 900, 1000), 0.85);
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.3, 50, 0), 0.3);
    EXPECT_DOUBLE_EQ(draggedSplitFraction(0.3, 50, -10), 0.3);
}

} // namespace
} // namespace quorvelin
