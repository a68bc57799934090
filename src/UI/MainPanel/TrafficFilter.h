#pragma once

#include "Model/TrafficEntry.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// The Traffic tab's search query, split into terms that an entry must all match. Pure code with no
// UI in it; a new filter is made from the query text whenever one is needed.
class TrafficFilter {
public:
    struct Term {
        enum class Kind {
            // A whole status number; also found in the URL as its decimal text.
            status,
            // A status class by its leading digit, 0 to 9.
            statusClass,
            // A lower-cased piece of text looked for in the URL, method, app, rule name and error.
            text,
        };
        Kind kind = Kind::text;
        std::int64_t number = 0;
        std::string text;

        bool operator==(const Term&) const = default;
    };

    // Splits at every Unicode white space character and classifies each lower-cased token: three
    // characters of an optionally signed decimal number give a status, a digit and "xx" a status
    // class, anything else a text term. Never fails; text that is not UTF-8 stays a text term.
    explicit TrafficFilter(std::string_view query);

    // In query order, duplicates kept.
    const std::vector<Term>& terms() const { return m_terms; }
    // True when every term matches (true without terms).
    bool matches(const TrafficEntry& entry) const;

private:
    std::vector<Term> m_terms;
};

// The traffic list's column order.
struct TrafficSort {
    enum class Key { time, app, method, url, duration, status };

    Key key = Key::time;
    bool ascending = false;

    bool operator==(const TrafficSort&) const = default;

    // A new list in display order from `traffic` in log order (oldest first). Every key but time
    // starts from the newest-first list and sorts stably, so equal keys always show newest first;
    // time only keeps or reverses the log order.
    std::vector<TrafficEntry> apply(const std::deque<TrafficEntry>& traffic) const;
};

// The entries of `traffic` that pass the query, in the order of `sort`.
std::vector<TrafficEntry> visibleTraffic(const std::deque<TrafficEntry>& traffic, std::string_view query,
                                         const TrafficSort& sort);

} // namespace quorvelin
