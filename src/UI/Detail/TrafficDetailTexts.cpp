/*
 * Turns a captured entry into the strings and choices its detail pane shows, without touching any
 * widget or keeping state. Missing values become a dash, an empty string or no value, so the
 * caller can decide what to hide. The body functions first sort a side into a block kind, which is
 * then turned into its line of text, and the column function divides the pane's width.
 */
#include "UI/Detail/TrafficDetailTexts.h"

#include "Model/Url.h"
#include "Support/UnicodeText.h"
#include "UI/Body/SizeLabel.h"

#include <algorithm>

namespace quorvelin {

namespace {

constexpr const char* kDash = "\u2014";
constexpr double kMinimumColumn = 76;

bool presentAndNotEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

std::string TrafficDetailTexts::title(const TrafficEntry& entry) {
    if (std::string shortPath = entry.shortPath(); !shortPath.empty()) {
        return shortPath;
    }
    if (const auto parts = splitUrl(entry.url); parts && parts->authority) {
        return parts->host;
    }
    return {};
}

std::string TrafficDetailTexts::status(const TrafficEntry& entry) {
    return entry.status == 0 ? kDash : std::to_string(entry.status);
}

std::optional<std::string> TrafficDetailTexts::ruleLabel(const TrafficEntry& entry) {
    if (!entry.stubbed) {
        return std::nullopt;
    }
    // Only a missing name falls back to the word; a name that is present but empty is returned
    // empty.
    return entry.ruleName.value_or("stubbed");
}

std::string TrafficDetailTexts::duration(std::int64_t ms) {
    return ms < 1 ? kDash : std::to_string(ms) + " ms";
}

std::string TrafficDetailTexts::byteLabel(std::int64_t bytes) {
    // The test comes before the cast, since a negative count would turn into a huge unsigned one.
    return bytes < 1 ? kDash : sizeLabel(std::uint64_t(bytes));
}

std::string TrafficDetailTexts::copyURLText(const TrafficEntry& entry) {
    return entry.url + " " + TrafficEntry::preciseTimeFormatter().format(entry.date);
}

bool TrafficDetailTexts::hasBody(const TrafficEntry& entry) {
    return presentAndNotEmpty(entry.requestBody) || presentAndNotEmpty(entry.responseBody);
}

std::vector<std::pair<std::string, std::string>>
TrafficDetailTexts::orderedHeaders(const std::map<std::string, std::string>& headers) {
    // The composed name serves only as the sort key; the pair returned holds the name as it was
    // captured.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> keyed;
    keyed.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        // UTF-8 byte order is code point order.
        keyed.push_back({text::nfc(name), {name, value}});
    }
    // Names that become equal once composed keep the order the map had them in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> ordered;
    ordered.reserve(keyed.size());
    for (auto& each : keyed) {
        ordered.push_back(std::move(each.second));
    }
    return ordered;
}

TrafficDetailTexts::BodyBlock TrafficDetailTexts::requestBlock(const TrafficEntry& entry) {
    if (presentAndNotEmpty(entry.requestBody)) {
        return BodyBlock::body;
    }
    // The log drops the bodies of older entries and keeps their notes: a note without a body means
    // there was one.
    if (!entry.requestBody && entry.requestBodyNote) {
        return BodyBlock::noLongerKept;
    }
    // A request body that is present but empty ends here too, even when it has a note.
    return BodyBlock::noRequestBody;
}

TrafficDetailTexts::BodyBlock TrafficDetailTexts::responseBlock(const TrafficEntry& entry) {
    if (presentAndNotEmpty(entry.responseBody)) {
        return BodyBlock::body;
    }
    // Tested before the traces of a dropped body, so an unanswered entry is not reported as one
    // whose body was discarded. A failed one, with status 0 and an error, goes on to the checks
    // below.
    if (entry.status == 0 && !entry.error) {
        return BodyBlock::stillInFlight;
    }
    // With no body held, 512 counted bytes show that there was one, while 0 bytes with no note and
    // no binary flag mean there was none.
    if (!entry.responseBody && (entry.bytes > 0 || entry.responseBodyNote || entry.responseBodyIsBinary)) {
        return BodyBlock::noLongerKept;
    }
    return BodyBlock::noResponseBody;
}

std::string TrafficDetailTexts::blockLine(BodyBlock block) {
    switch (block) {
    case BodyBlock::body:
        return {};
    case BodyBlock::noRequestBody:
        return "No request body.";
    case BodyBlock::stillInFlight:
        return "Still in flight.";
    case BodyBlock::noResponseBody:
        return "No response body.";
    case BodyBlock::noLongerKept:
        return "Body no longer kept (only the newest 40 requests keep bodies).";
    }
    return {};
}

std::optional<std::string> TrafficDetailTexts::truncationLine(const TrafficEntry& entry) {
    if (!presentAndNotEmpty(entry.responseBody) || !entry.responseBodyTruncated) {
        return std::nullopt;
    }
    return "truncated at capture \u2014 " + std::to_string(entry.bytes) + " B on the wire";
}

TrafficDetailTexts::Columns TrafficDetailTexts::columns(double paneWidth, double fraction) {
    const double shared = std::max(paneWidth - kHandleWidth, 0.0);
    // Two minimum columns need 152 points. A pane of 109 shares 100, so each side gets 50.
    if (shared < 2 * kMinimumColumn) {
        return {shared / 2, shared / 2};
    }
    // A pane of 809 shares 800: a fraction of 0.3 gives 240 and 560, while 0.05 gives 40, which is
    // raised to 76 and leaves 724.
    const double request = std::min(std::max(fraction * shared, kMinimumColumn), shared - kMinimumColumn);
    return {request, shared - request};
}

} // namespace quorvelin
