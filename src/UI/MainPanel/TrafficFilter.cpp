/*
 * Selects and orders the traffic entries to show. A query is split at white space into terms, each
 * classed once as a status, a status class or text, and an entry must match them all.
 * visibleTraffic() filters first and keeps the incoming order, because the sort takes its time
 * order and the order of ties from the position in the deque rather than from a timestamp.
 */
#include "UI/MainPanel/TrafficFilter.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <functional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace quorvelin {

namespace {

std::vector<std::string> tokens(std::string_view query) {
    std::vector<std::string> result;
    std::string current;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
    const auto length = static_cast<std::int32_t>(query.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        // Advances offset past one character and sets c negative for an ill-formed sequence, which
        // is why the sign is tested before the white space lookup.
        U8_NEXT(bytes, offset, length, c);
        // A byte that is not UTF-8 is no white space; it stays in its token.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (!current.empty()) {
                result.push_back(std::move(current));
                // A moved-from string has no specified content, so it is emptied before the next
                // token starts.
                current.clear();
            }
            continue;
        }
        // Copies the source bytes instead of encoding c again, so ill-formed bytes reach the token
        // unchanged.
        current.append(query.substr(std::size_t(start), std::size_t(offset - start)));
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A token of exactly three characters that is a decimal integer with at most one leading sign.
std::optional<std::int64_t> statusNumber(std::string_view token) {
    if (token.size() != 3) {
        return std::nullopt;
    }
    std::string_view digits = token;
    bool negative = false;
    // The sign counts towards the three characters: "404" gives 404 and "-12" gives -12, while
    // "+404" was already turned away by its length.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (!std::all_of(digits.begin(), digits.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool lowerContains(const std::optional<std::string>& field, std::string_view needle) {
    return field && contains(text::toLower(*field), needle);
}

bool matchesTerm(const TrafficFilter::Term& term, const TrafficEntry& entry) {
    switch (term.kind) {
    case TrafficFilter::Term::Kind::status:
        // A number is also looked for in the URL, so 404 finds an entry with status 200 whose URL
        // contains "404". The search uses the parsed number, so "+42" looks for "42".
        return entry.status == term.number || contains(entry.url, std::to_string(term.number));
    case TrafficFilter::Term::Kind::statusClass:
        // Integer division truncates toward zero, so negative statuses fall in class 0.
        return entry.status / 100 == term.number;
    case TrafficFilter::Term::Kind::text:
        // The term is already in lower case, so only the fields are lowered here. The method must
        // equal the whole term, while the other fields need only contain it: "get" matches the
        // method GET, but "ge" does not.
        return contains(text::toLower(entry.url), term.text) || text::toLower(entry.method) == term.text ||
               lowerContains(entry.app, term.text) || lowerContains(entry.ruleName, term.text) ||
               lowerContains(entry.error, term.text);
    }
    return false;
}

// `entries` ordered by a key made once per entry; ties keep their incoming order.
template <typename Key>
std::vector<TrafficEntry> stableSorted(std::vector<const TrafficEntry*> entries,
                                       const std::function<Key(const TrafficEntry&)>& key, bool ascending) {
    // Sorts pairs of key and pointer, so costly keys are not made again at each comparison and
    // entries are copied only once the order is known. The pointers must stay valid until then.
    std::vector<std::pair<Key, const TrafficEntry*>> keyed;
    keyed.reserve(entries.size());
    for (const TrafficEntry* entry : entries) {
        keyed.emplace_back(key(*entry), entry);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands rather than reversing the result, which would also reverse
        // ties. With durations 5, 9, 5 the two fives keep their incoming order in both directions.
        return ascending ? a.first < b.first : b.first < a.first;
    });
    std::vector<TrafficEntry> result;
    result.reserve(keyed.size());
    for (const auto& item : keyed) {
        result.push_back(*item.second);
    }
    return result;
}

std::vector<const TrafficEntry*> newestFirst(const std::deque<TrafficEntry>& traffic) {
    std::vector<const TrafficEntry*> result;
    result.reserve(traffic.size());
    // Walks from the back, where the newest entries are expected. The pointers refer into the
    // deque, which must not change while they are in use.
    for (auto it = traffic.rbegin(); it != traffic.rend(); ++it) {
        result.push_back(&*it);
    }
    return result;
}

// UTF-8 bytes of the composed form order as its code points do.
std::string textKey(std::string_view value) {
    return text::nfc(value);
}

} // namespace

TrafficFilter::TrafficFilter(std::string_view query) {
    for (const std::string& token : tokens(query)) {
        // Lowered before it is classed, so "5XX" is taken as a status class too.
        std::string lower = text::toLower(token);
        if (const auto number = statusNumber(lower)) {
            // "404" becomes the status 404, "5xx" the class 5, which covers 500 to 599, and "40x"
            // stays plain text.
            m_terms.push_back(Term{Term::Kind::status, *number, {}});
        } else if (lower.size() == 3 && isAsciiDigit(lower[0]) && lower[1] == 'x' && lower[2] == 'x') {
            m_terms.push_back(Term{Term::Kind::statusClass, lower[0] - '0', {}});
        } else {
            m_terms.push_back(Term{Term::Kind::text, 0, std::move(lower)});
        }
    }
}

bool TrafficFilter::matches(const TrafficEntry& entry) const {
    // An empty or blank query leaves no terms, and all_of over none is true, so every entry
    // matches.
    return std::all_of(m_terms.begin(), m_terms.end(),
                       [&entry](const Term& term) { return matchesTerm(term, entry); });
}

std::vector<TrafficEntry> TrafficSort::apply(const std::deque<TrafficEntry>& traffic) const {
    switch (key) {
    case Key::time:
        // Compares no timestamps: the deque is taken as running from oldest to newest, and
        // descending just reads it backwards.
        if (ascending) {
            return {traffic.begin(), traffic.end()};
        }
        return {traffic.rbegin(), traffic.rend()};
    case Key::app: {
        // Entries without an app are set aside, so they come last in both directions, newest
        // first, and the key function can dereference the app.
        std::vector<const TrafficEntry*> withApp;
        std::vector<const TrafficEntry*> withoutApp;
        for (const TrafficEntry* entry : newestFirst(traffic)) {
            (entry->app ? withApp : withoutApp).push_back(entry);
        }
        std::vector<TrafficEntry> result = stableSorted<std::string>(
            std::move(withApp), [](const TrafficEntry& e) { return textKey(text::toLower(*e.app)); },
            ascending);
        for (const TrafficEntry* entry : withoutApp) {
            result.push_back(*entry);
        }
        return result;
    }
    case Key::method:
        // Starts from newest first, so entries with equal keys show the newest on top even in an
        // ascending sort.
        return stableSorted<std::string>(
            newestFirst(traffic), [](const TrafficEntry& e) { return textKey(e.method); }, ascending);
    case Key::url:
        return stableSorted<std::string>(
            newestFirst(traffic), [](const TrafficEntry& e) { return textKey(e.url); }, ascending);
    case Key::duration:
        return stableSorted<std::int64_t>(
            newestFirst(traffic), [](const TrafficEntry& e) { return e.ms; }, ascending);
    case Key::status:
        return stableSorted<std::int64_t>(
            newestFirst(traffic), [](const TrafficEntry& e) { return e.status; }, ascending);
    }
    return {};
}

std::vector<TrafficEntry> visibleTraffic(const std::deque<TrafficEntry>& traffic, std::string_view query,
                                         const TrafficSort& sort) {
    const TrafficFilter filter(query);
    // Holds copies in their incoming order, in the container type that apply() takes.
    std::deque<TrafficEntry> kept;
    for (const TrafficEntry& entry : traffic) {
        if (filter.matches(entry)) {
            kept.push_back(entry);
        }
    }
    return sort.apply(kept);
}

} // namespace quorvelin
