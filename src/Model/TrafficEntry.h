#pragma once

#include "Support/JsonFwd.h"
#include "Support/Uuid.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

using Date = std::chrono::system_clock::time_point;

// One cookie of a Cookie or Set-Cookie header.
struct CookiePair {
    std::string name;
    std::string value;
    // The cookie's attributes joined by "; "; empty when there are none.
    std::string attributes;

    // name + "=" + value + attributes. Not unique: different cookies can share it.
    std::string id() const;
    // Parses one cookie such as "a=1; Path=/". Absent without "=" in the first piece or with an empty name.
    static std::optional<CookiePair> fromRawValue(std::string_view raw);

    bool operator==(const CookiePair&) const = default;
};

// Wall-clock time of day in the current time zone, "HH:mm:ss" or "HH:mm:ss.SSS".
// Milliseconds are truncated, never rounded. Stateless once made; safe on any thread.
class TimeFormatter {
public:
    explicit TimeFormatter(bool milliseconds)
        : m_milliseconds(milliseconds) {}

    std::string format(Date date) const;

private:
    bool m_milliseconds;
};

// One intercepted request and, once known, its response. A plain value.
struct TrafficEntry {
    std::string id;
    Date date;
    std::string method;
    std::string url;
    std::optional<std::string> app;
    std::int64_t status = 0;
    bool stubbed = false;
    std::optional<std::string> ruleName;
    std::int64_t ms = 0;
    std::int64_t bytes = 0;
    std::optional<std::string> error;
    std::optional<std::string> requestBody;
    std::optional<std::string> forwardedTo;
    std::map<std::string, std::string> requestHeaders;
    std::map<std::string, std::string> responseHeaders;
    std::optional<std::string> responseBody;
    bool responseBodyTruncated = false;
    std::optional<std::string> responseBodyNote;
    std::optional<std::string> requestBodyNote;
    bool responseBodyIsBinary = false;
    std::int64_t reportSeq = 0;

    bool operator==(const TrafficEntry&) const = default;

    // The percent-decoded path, then "?" and the decoded query when the URL has one (an empty one
    // too); never the fragment. A component that does not decode to UTF-8 stays as written; a URL
    // that is not a valid reference gives the whole URL.
    std::string path() const;
    // The last two non-empty segments of the first non-empty "?"-piece of path(), joined by "/";
    // may be empty.
    std::string shortPath() const;
    // From the request header Cookie (any letter case); empty when there is none.
    std::vector<CookiePair> requestCookies() const;
    // From the response header Set-Cookie (any letter case), several cookies folded into one value
    // cut apart at the commas that start a new cookie.
    std::vector<CookiePair> responseCookies() const;

    // "HH:mm:ss"; made once, safely under concurrent first use.
    static const TimeFormatter& timeFormatter();
    // "HH:mm:ss.SSS"; made once, safely under concurrent first use.
    static const TimeFormatter& preciseTimeFormatter();

    // Absent when a required key ("id", "date" as ISO-8601 text, "method", "url") is missing or
    // null, or any present key has the wrong type. Other keys are ignored.
    static std::optional<TrafficEntry> fromJson(const json::Json& object);
    // Keys in field order; the optional texts only when present; "date" as ISO-8601 UTC text.
    json::OrderedJson toJson() const;
};

// A named list of copies of entries, in the user's order.
struct TrafficGroup {
    Uuid id = Uuid::random();
    std::string name;
    std::vector<TrafficEntry> entries;

    bool operator==(const TrafficGroup&) const = default;

    // Appends, oldest first (a stable sort by date), the given entries whose id the group does not
    // hold yet; the given list is not de-duplicated against itself.
    void add(const std::vector<TrafficEntry>& newEntries);

    // "id" (absent or null: a fresh UUID), "name" (absent or null: "Untitled"), "entries" (absent or
    // null: none). Absent when the id is not UUID text, a key has the wrong type or an entry fails.
    static std::optional<TrafficGroup> fromJson(const json::Json& object);
    json::OrderedJson toJson() const;
};

// A header value looked up ignoring letter case (text::equalsIgnoringCase); absent when none.
std::optional<std::string> headerValue(std::string_view name,
                                       const std::map<std::string, std::string>& headers);

} // namespace quorvelin
