/*
 * Converts traffic entries and groups of them to JSON and back, and derives display texts and
 * cookie lists from an entry's raw strings. Reading a group runs the entry reader on its list
 * elements and stops at the first failure, so a group comes back complete or not at all. Both
 * cookie lists take the same route: find the header whatever its case, cut it into one piece per
 * cookie, then parse the pieces and drop those that do not parse. Paths and cookies are worked out
 * anew on each call; the entry caches none of them.
 */
#include "Model/TrafficEntry.h"

#include "Model/Url.h"
#include "Support/IsoDate.h"
#include "Support/Json.h"
#include "Support/Regex.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unicode/unistr.h>
#include <unordered_set>

namespace quorvelin {

namespace {

// The non-empty pieces between the separators.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    // The pieces are views into the caller's text, which must outlive them.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The last piece ends at size(), which moves `start` to size() + 1 and ends the loop. For
    // "a;;b" the ranges are 0-1, 2-2 and 3-4; the empty middle one is skipped, leaving "a" and
    // "b".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::vector<CookiePair> parseCookies(const std::vector<std::string_view>& pieces) {
    std::vector<CookiePair> cookies;
    for (const std::string_view piece : pieces) {
        if (auto cookie = CookiePair::fromRawValue(piece)) {
            cookies.push_back(std::move(*cookie));
        }
    }
    return cookies;
}

// The lookahead consumes the comma alone, so the next cookie's name stays in the next piece. In
// "a=1; Expires=Wed, 09 Jun, b=2" the first comma is followed by "09" and a blank, not "=", and
// does not match; the second one does.
const Regex& setCookieSeparator() {
    // A comma followed by the name and "=" of the next cookie; a comma inside an attribute such
    // as an expiry date is not followed by "name=".
    static const std::shared_ptr<const Regex> regex = Regex::compile(R"(,(?=\s*[^;,=\s]+=))");
    return *regex;
}

} // namespace

std::string CookiePair::id() const {
    return name + "=" + value + attributes;
}

// Only the first piece must hold "="; the later ones become attributes as they stand. "sid=a=b;
// Path=/; Secure" gives the name "sid", the value "a=b" and the attributes "Path=/; Secure". An
// empty value is accepted, an empty name is not.
std::optional<CookiePair> CookiePair::fromRawValue(std::string_view raw) {
    const std::vector<std::string_view> pieces = splitDroppingEmpty(raw, ';');
    if (pieces.empty()) {
        return std::nullopt;
    }
    const std::string_view first = text::trimBlanks(pieces.front());
    const std::size_t equals = first.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    CookiePair cookie;
    cookie.name = std::string(text::trimBlanks(first.substr(0, equals)));
    if (cookie.name.empty()) {
        return std::nullopt;
    }
    // Cutting at the first "=" keeps later ones in the value. Blanks directly after that "=" stay
    // too, since only the piece as a whole was trimmed.
    cookie.value = std::string(first.substr(equals + 1));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (i > 1) {
            cookie.attributes += "; ";
        }
        cookie.attributes += text::trimBlanks(pieces[i]);
    }
    return cookie;
}

// Shows the time of day in the local time zone, without the date.
std::string TimeFormatter::format(Date date) const {
    using namespace std::chrono;
    // Floors, not truncation toward zero, so that times before 1970 keep their second.
    const auto milli = floor<milliseconds>(date);
    // Flooring twice keeps the difference within 0 to 999. One millisecond before 1970 gives -1
    // whole second and 999 milliseconds, so it prints as ".999".
    const auto whole = floor<seconds>(milli);
    const std::time_t time = static_cast<std::time_t>(whole.time_since_epoch().count());
    std::tm local{};
    // Fails when the year does not fit the broken-down time; the text is then empty.
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char buffer[48];
    if (m_milliseconds) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>((milli - whole).count()));
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    return buffer;
}

// A URL that cannot be split is returned unchanged. Path and query are decoded separately, so if
// one holds a bad escape it stays raw while the other is still decoded.
std::string TrafficEntry::path() const {
    const std::optional<UrlParts> parts = splitUrl(url);
    if (!parts) {
        return url;
    }
    std::string result = percentDecode(parts->path).value_or(parts->path);
    if (parts->query) {
        result += '?';
        result += percentDecode(*parts->query).value_or(*parts->query);
    }
    return result;
}

std::string TrafficEntry::shortPath() const {
    // The pieces and segments below are views into this string, so it has to stay a named local.
    const std::string full = path();
    const std::vector<std::string_view> pieces = splitDroppingEmpty(full, '?');
    if (pieces.empty()) {
        return {};
    }
    const std::vector<std::string_view> segments = splitDroppingEmpty(pieces.front(), '/');
    std::string result;
    // The size is tested before subtracting because it is unsigned: with one segment, 1 - 2 would
    // wrap to a huge index. "/v1/users/42" has three segments, so the loop starts at 1 and gives
    // "users/42"; "/" has none and gives an empty text.
    for (std::size_t i = segments.size() > 2 ? segments.size() - 2 : 0; i < segments.size(); ++i) {
        if (!result.empty()) {
            result += '/';
        }
        result += segments[i];
    }
    return result;
}

std::vector<CookiePair> TrafficEntry::requestCookies() const {
    const std::optional<std::string> header = headerValue("Cookie", requestHeaders);
    if (!header) {
        return {};
    }
    // The header is already cut at every ";", so each piece is one name and value, and these
    // cookies have no attributes.
    return parseCookies(splitDroppingEmpty(*header, ';'));
}

std::vector<CookiePair> TrafficEntry::responseCookies() const {
    std::optional<std::string> header = headerValue("Set-Cookie", responseHeaders);
    if (!header) {
        return {};
    }
    // The separator's ranges are byte offsets into valid UTF-8; stray bytes become U+FFFD first
    // so that the offsets and the text agree.
    if (!text::isValidUtf8(*header)) {
        std::string repaired;
        icu::UnicodeString::fromUTF8(*header).toUTF8String(repaired);
        header = std::move(repaired);
    }
    // Taken only after the repair above, because replacing the header's text would leave an
    // earlier view dangling.
    const std::string_view value = *header;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Each match ends one cookie and starts the next. "a=1; Path=/, b=2" matches at 11-12 and
    // yields "a=1; Path=/" and " b=2"; the leading blank is trimmed when the cookie is parsed.
    for (const auto& [begin, end] : setCookieSeparator().matchRanges(value)) {
        pieces.push_back(value.substr(start, begin - start));
        start = end;
    }
    // The text after the last separator, or the whole header when there was none.
    pieces.push_back(value.substr(start));
    return parseCookies(pieces);
}

const TimeFormatter& TrafficEntry::timeFormatter() {
    static const TimeFormatter formatter(false);
    return formatter;
}

const TimeFormatter& TrafficEntry::preciseTimeFormatter() {
    static const TimeFormatter formatter(true);
    return formatter;
}

// Needs id, date, method and url. Other fields without a value stay absent or become zero, false
// or an empty map.
std::optional<TrafficEntry> TrafficEntry::fromJson(const json::Json& object) {
    json::ObjectReader reader(object);
    TrafficEntry entry;
    const std::optional<std::string> id = reader.string("id");
    const std::optional<std::string> dateText = reader.string("date");
    const std::optional<std::string> method = reader.string("method");
    const std::optional<std::string> url = reader.string("url");
    entry.app = reader.string("app");
    entry.status = reader.integer("status").value_or(0);
    entry.stubbed = reader.boolean("stubbed").value_or(false);
    entry.ruleName = reader.string("ruleName");
    entry.ms = reader.integer("ms").value_or(0);
    entry.bytes = reader.integer("bytes").value_or(0);
    entry.error = reader.string("error");
    entry.requestBody = reader.string("requestBody");
    entry.forwardedTo = reader.string("forwardedTo");
    entry.requestHeaders = reader.stringMap("requestHeaders").value_or(std::map<std::string, std::string>{});
    entry.responseHeaders =
        reader.stringMap("responseHeaders").value_or(std::map<std::string, std::string>{});
    entry.responseBody = reader.string("responseBody");
    entry.responseBodyTruncated = reader.boolean("responseBodyTruncated").value_or(false);
    entry.responseBodyNote = reader.string("responseBodyNote");
    entry.requestBodyNote = reader.string("requestBodyNote");
    entry.responseBodyIsBinary = reader.boolean("responseBodyIsBinary").value_or(false);
    entry.reportSeq = reader.integer("reportSeq").value_or(0);
    // Checked once, after all the reads, so that the reader's verdict covers every field.
    if (!reader.ok() || !id || !dateText || !method || !url) {
        return std::nullopt;
    }
    const std::optional<Date> date = isodate::parse(*dateText);
    if (!date) {
        return std::nullopt;
    }
    entry.id = *id;
    entry.date = *date;
    entry.method = *method;
    entry.url = *url;
    return entry;
}

// Absent optional texts leave their key out instead of writing null, while numbers, flags and
// header maps are written even when zero, false or empty.
json::OrderedJson TrafficEntry::toJson() const {
    json::OrderedJson object = json::OrderedJson::object();
    const auto optionalText = [&object](const char* key, const std::optional<std::string>& value) {
        if (value) {
            object[key] = *value;
        }
    };
    object["id"] = id;
    object["date"] = isodate::format(date);
    object["method"] = method;
    object["url"] = url;
    optionalText("app", app);
    object["status"] = status;
    object["stubbed"] = stubbed;
    optionalText("ruleName", ruleName);
    object["ms"] = ms;
    object["bytes"] = bytes;
    optionalText("error", error);
    optionalText("requestBody", requestBody);
    optionalText("forwardedTo", forwardedTo);
    object["requestHeaders"] = requestHeaders;
    object["responseHeaders"] = responseHeaders;
    optionalText("responseBody", responseBody);
    object["responseBodyTruncated"] = responseBodyTruncated;
    optionalText("responseBodyNote", responseBodyNote);
    optionalText("requestBodyNote", requestBodyNote);
    object["responseBodyIsBinary"] = responseBodyIsBinary;
    object["reportSeq"] = reportSeq;
    return object;
}

// Appends the new entries, oldest first, after those already held. The two parts are not merged by
// date, so the group as a whole need not be in date order. Ids are compared only with the entries
// held before the call.
void TrafficGroup::add(const std::vector<TrafficEntry>& newEntries) {
    std::unordered_set<std::string_view> held;
    held.reserve(entries.size());
    for (const TrafficEntry& entry : entries) {
        held.insert(entry.id);
    }
    // Pointers into `newEntries`, so sorting moves no bodies or headers; each kept entry is copied
    // once, at the end.
    std::vector<const TrafficEntry*> kept;
    for (const TrafficEntry& entry : newEntries) {
        if (!held.contains(entry.id)) {
            kept.push_back(&entry);
        }
    }
    // Stable, so entries with the same date keep the order they were given in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TrafficEntry* a, const TrafficEntry* b) { return a->date < b->date; });
    // `held` points into `entries`, so it must not be used once appending may reallocate.
    held.clear();
    entries.reserve(entries.size() + kept.size());
    for (const TrafficEntry* entry : kept) {
        entries.push_back(*entry);
    }
}

std::optional<TrafficGroup> TrafficGroup::fromJson(const json::Json& object) {
    json::ObjectReader reader(object);
    std::optional<Uuid> id;
    // A missing id is tolerated and replaced by a random one at the end, but an id that is present
    // and not a valid UUID text fails the group.
    if (const json::Json* idValue = reader.member("id")) {
        const std::optional<std::string> text = json::asString(*idValue);
        id = text ? Uuid::parse(*text) : std::nullopt;
        if (!id) {
            return std::nullopt;
        }
    }
    std::optional<std::string> name = reader.string("name");
    std::vector<TrafficEntry> entries;
    // Without this key the group is simply empty; a value that is not an array fails it.
    if (const json::Json* list = reader.member("entries")) {
        if (!list->is_array()) {
            return std::nullopt;
        }
        entries.reserve(list->size());
        for (const json::Json& item : *list) {
            std::optional<TrafficEntry> entry = TrafficEntry::fromJson(item);
            if (!entry) {
                return std::nullopt;
            }
            entries.push_back(std::move(*entry));
        }
    }
    // Has to follow the read of the name, whose outcome it covers as well.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return TrafficGroup{id ? *id : Uuid::random(), name.value_or("Untitled"), std::move(entries)};
}

json::OrderedJson TrafficGroup::toJson() const {
    json::OrderedJson list = json::OrderedJson::array();
    for (const TrafficEntry& entry : entries) {
        list.push_back(entry.toJson());
    }
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = id.text();
    object["name"] = name;
    object["entries"] = std::move(list);
    return object;
}

// The map orders its keys case-sensitively, so a direct lookup would miss other spellings and
// every key is compared in turn. If "Cookie" and "cookie" are both present, the first in map order
// wins, here "Cookie". The result is a copy, independent of the map.
std::optional<std::string> headerValue(std::string_view name,
                                       const std::map<std::string, std::string>& headers) {
    for (const auto& [key, value] : headers) {
        if (text::equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace quorvelin
