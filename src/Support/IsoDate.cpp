/*
 * Converts between clock instants and fixed-width date-time text. Since every field sits at a
 * known position, parse() tests length and separators first, then reads digits by index, checks
 * ranges, and only then does calendar arithmetic with the chrono types. The two directions share
 * no state and never consult the machine's time zone.
 */
#include "Support/IsoDate.h"

#include <cstdint>
#include <cstdio>

namespace quorvelin::isodate {

namespace {

using namespace std::chrono;

// Reads `width` decimal digits at `pos`; -1 unless they all are digits.
int digits(std::string_view text, std::size_t pos, std::size_t width) {
    // The caller must already know that `pos + width` lies within the text, as no bound is checked
    // here.
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string format(Date date) {
    // floor rounds toward the past where a cast would round toward zero: half a second before 1970
    // becomes 1969-12-31 23:59:59, and the time of day stays non-negative.
    const auto seconds = floor<std::chrono::seconds>(date);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day ymd{days};
    const hh_mm_ss<std::chrono::seconds> time{seconds - days};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

std::optional<Date> parse(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss then "Z" (20 characters) or "+hh:mm" / "-hh:mm" (25).
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const int y = digits(text, 0, 4);
    const int mo = digits(text, 5, 2);
    const int d = digits(text, 8, 2);
    const int h = digits(text, 11, 2);
    const int mi = digits(text, 14, 2);
    const int s = digits(text, 17, 2);
    // Month and day need only the sign test here, before their casts to unsigned; ymd.ok() catches
    // 0, 13 or 31 April. Second 60 is refused.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        return std::nullopt;
    }
    int offsetMinutes = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') {
            return std::nullopt;
        }
    } else {
        const char sign = text[19];
        const int oh = digits(text, 20, 2);
        const int om = digits(text, 23, 2);
        if ((sign != '+' && sign != '-') || text[22] != ':' || oh < 0 || oh > 23 || om < 0 || om > 59) {
            return std::nullopt;
        }
        // "+05:30" gives 330 and is subtracted below, so 12:00:00+05:30 becomes 06:30:00Z.
        offsetMinutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    // Whole seconds since the epoch fit easily in 64 bits for four-digit years; Date's own
    // (nanosecond) range is narrower, so check against it before converting.
    const std::int64_t total = static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86400 +
                               h * 3600 + mi * 60 + s - static_cast<std::int64_t>(offsetMinutes) * 60;
    using Tick = Date::duration;
    // The cast drops the fraction toward zero, so both limits lie inside Tick's range and the
    // final conversion cannot overflow.
    constexpr std::int64_t kMax = duration_cast<std::chrono::seconds>(Tick::max()).count();
    constexpr std::int64_t kMin = duration_cast<std::chrono::seconds>(Tick::min()).count();
    if (total > kMax || total < kMin) {
        return std::nullopt;
    }
    return Date{duration_cast<Tick>(std::chrono::seconds{total})};
}

} // namespace quorvelin::isodate
