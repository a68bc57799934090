/*
 * Tests isodate::format and isodate::parse over tables of dates and texts: exact output, accepted
 * offsets, refused forms and the round trip between the two. A Date counts from the start of 1970
 * and can hold fractions of a second and earlier moments, while the text holds whole seconds, so
 * formatting loses the fraction.
 */
#include "Support/IsoDate.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The sum is counted in nanoseconds, and 64 bits of those reach about 292 years either side of
// 1970, so day has to stay roughly between 1678 and 2262.
Date at(sys_days day, nanoseconds time) {
    return Date{day.time_since_epoch() + time};
}

TEST(IsoDate, FormatsUtcWithWholeSeconds) {
    struct Case {
        Date date;
        std::string text;
    };
    // The last case is the final midnight a signed 64-bit count of nanoseconds can hold; it runs
    // out at 23:47:16 that same day.
    const std::vector<Case> cases = {
        {Date{}, "1970-01-01T00:00:00Z"},
        {at(2024y / 2 / 29, 12h + 34min + 56s + 999999999ns), "2024-02-29T12:34:56Z"},
        {at(1999y / 12 / 31, 23h + 59min + 59s + 500ms), "1999-12-31T23:59:59Z"},
        // Before 1970 the fraction still rounds down, to the earlier second.
        {Date{-500ms}, "1969-12-31T23:59:59Z"},
        {at(1700y / 1 / 1, 0s), "1700-01-01T00:00:00Z"},
        {at(2262y / 4 / 11, 0s), "2262-04-11T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isodate::format(c.date), c.text);
    }
}

TEST(IsoDate, ParsesUtcAndNumericOffsets) {
    const Date leapDay = at(2024y / 2 / 29, 12h + 34min + 56s);
    struct Case {
        std::string text;
        Date date;
    };
    // The moment is the written time minus the offset: 14:34:56+02:00 and 07:04:56-05:30 are both
    // 12:34:56 UTC, and 01:34:56+13:00 on 1 March falls back to 29 February.
    const std::vector<Case> cases = {
        {"2024-02-29T12:34:56Z", leapDay},
        {"2024-02-29T14:34:56+02:00", leapDay},
        {"2024-02-29T07:04:56-05:30", leapDay},
        {"2024-02-29T12:34:56+00:00", leapDay},
        {"2024-02-29T12:34:56-00:00", leapDay},
        {"2024-03-01T01:34:56+13:00", leapDay},
        {"2000-02-29T00:00:00Z", at(2000y / 2 / 29, 0s)},
        {"1970-01-01T00:00:00Z", Date{}},
        {"1969-12-31T23:59:59Z", Date{-1s}},
        {"1970-01-01T00:00:00+23:59", Date{-(23h + 59min)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isodate::parse(c.text), c.date);
    }
}

TEST(IsoDate, RejectsEveryOtherForm) {
    // The offset's limits are tested from both sides: +23:59 is taken above, while +24:00 and
    // +02:60 are refused here.
    const char* invalid[] = {
        "",
        "garbage",
        "2024-02-29T12:34:56.123Z", // fractional seconds
        "2024-02-29T12:34:56.5+02:00",
        "2024-02-29T12:34:56,5Z",
        "2024-02-29T12:34:56", // no zone
        "2024-02-29 12:34:56Z",
        "2024-02-29t12:34:56Z",
        "2024-02-29T12:34:56z",
        "2024-02-29T12:34:56ZZ",
        " 2024-02-29T12:34:56Z",
        "20240229T123456Z",
        "2024-2-29T12:34:56Z",
        "2024-02-29T12:34Z",
        "2024-02-29",
        "2023-02-29T00:00:00Z", // not a leap year
        "1900-02-29T00:00:00Z", // century, not a leap year
        "2024-04-31T00:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z",
        "2024-01-00T00:00:00Z",
        "2024-02-29T24:00:00Z",
        "2024-02-29T12:60:00Z",
        "2024-02-29T12:00:60Z", // leap seconds are not taken
        "2024-02-29T12:34:56+0200",
        "2024-02-29T12:34:56+02",
        "2024-02-29T12:34:56+24:00",
        "2024-02-29T12:34:56+02:60",
        "2024-02-29T12:34:56*02:00",
        "2024-02-29T12:34:56+02-00",
        "-024-02-29T12:34:56Z",
        "2024-02-29T1a:34:56Z",
        // well-formed, but outside the moments a Date can hold
        "9999-12-31T23:59:59Z",
        "1000-01-01T00:00:00Z",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        // An impossible moment gives no date at all, not one carried into the next month or
        // clamped to the range.
        EXPECT_EQ(isodate::parse(text), std::nullopt);
    }
}

TEST(IsoDate, RoundTripsWholeSeconds) {
    // 03:14:08 on 19 January 2038 is second 2147483648, one more than a signed 32-bit count can
    // hold.
    const Date dates[] = {Date{}, at(2024y / 2 / 29, 23h + 59min + 59s), at(1969y / 7 / 20, 20h + 17min),
                          at(2038y / 1 / 19, 3h + 14min + 8s), Date{-1s}};
    for (const Date date : dates) {
        const std::string text = isodate::format(date);
        SCOPED_TRACE(text);
        EXPECT_EQ(isodate::parse(text), date);
    }
    // 10:00:01.750 is written as 10:00:01Z, so the 750 ms do not come back.
    EXPECT_EQ(isodate::parse(isodate::format(at(2024y / 5 / 6, 10h + 1s + 750ms))),
              at(2024y / 5 / 6, 10h + 1s));
}

} // namespace
} // namespace quorvelin
