/*
 * Compares two log rows under the chosen column and direction. showsBefore() selects the column,
 * textKey() makes text comparable, and byKey() orders two keys and falls back on log position when
 * they are equal. A row never shows before itself, as sorting requires.
 */
#include "UI/MainPanel/TrafficOrder.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace quorvelin {

namespace {

// The composed form, whose UTF-8 bytes order as its code points do; ASCII is its own composed form,
// which spares the normaliser on the common case.
std::string textKey(std::string_view text, bool lowerCased) {
    if (text::isAscii(text)) {
        std::string key(text);
        if (lowerCased) {
            std::transform(key.begin(), key.end(), key.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        }
        return key;
    }
    // Lower-casing comes first, so the finished key is in composed form.
    return text::nfc(lowerCased ? text::toLower(text) : std::string(text));
}

template <typename T> bool byKey(const T& a, const T& b, bool ascending, std::size_t aRow, std::size_t bRow) {
    if (a != b) {
        return ascending ? a < b : b < a;
    }
    // The direction is ignored here: of two equal statuses at rows 3 and 7, row 7 shows first
    // either way.
    return aRow > bRow;
}

} // namespace

bool TrafficOrder::showsBefore(const TrafficSort& sort, const TrafficEntry& a, std::size_t aRow,
                               const TrafficEntry& b, std::size_t bRow) {
    using Key = TrafficSort::Key;
    switch (sort.key) {
    case Key::time:
        return sort.ascending ? aRow < bRow : aRow > bRow;
    case Key::app:
        // Entries without an app go last in both directions, newest first among themselves.
        if (a.app.has_value() != b.app.has_value()) {
            return a.app.has_value();
        }
        if (!a.app) {
            return aRow > bRow;
        }
        return byKey(textKey(*a.app, true), textKey(*b.app, true), sort.ascending, aRow, bRow);
    case Key::method:
        return byKey(textKey(a.method, false), textKey(b.method, false), sort.ascending, aRow, bRow);
    case Key::url:
        return byKey(textKey(a.url, false), textKey(b.url, false), sort.ascending, aRow, bRow);
    case Key::duration:
        return byKey(a.ms, b.ms, sort.ascending, aRow, bRow);
    case Key::status:
        return byKey(a.status, b.status, sort.ascending, aRow, bRow);
    }
    return false;
}

} // namespace quorvelin
