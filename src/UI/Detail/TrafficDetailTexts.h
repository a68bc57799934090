#pragma once

#include "Model/TrafficEntry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvelin {

// The texts and decisions of the detail pane of one captured request, as pure functions of the
// entry and the pane's geometry; the widget only shows what these give.
struct TrafficDetailTexts {
    // The title bar: the short path, else the URL's host, else nothing.
    static std::string title(const TrafficEntry& entry);
    // "—" before a status is known, else the status in decimal (negative ones with their sign).
    static std::string status(const TrafficEntry& entry);
    // The rule that answered a stubbed request ("stubbed" when unnamed); none for other requests.
    static std::optional<std::string> ruleLabel(const TrafficEntry& entry);
    // "—" below 1 ms, else "245 ms".
    static std::string duration(std::int64_t ms);
    // "—" below 1 byte; "512 B"; "%.1f KB" below 1 MiB; "%.1f MB". The unit is chosen before rounding.
    static std::string byteLabel(std::int64_t bytes);
    // What the overview's copy button copies: the URL, a blank and the precise capture time.
    static std::string copyURLText(const TrafficEntry& entry);
    // Whether either body is there to search (present and not empty).
    static bool hasBody(const TrafficEntry& entry);
    // Header lines in the order of their names' code points after canonical composition (upper-case
    // ASCII before lower-case).
    static std::vector<std::pair<std::string, std::string>>
    orderedHeaders(const std::map<std::string, std::string>& headers);

    // What stands in a side's body block.
    enum class BodyBlock { body, noRequestBody, stillInFlight, noResponseBody, noLongerKept };
    static BodyBlock requestBlock(const TrafficEntry& entry);
    static BodyBlock responseBlock(const TrafficEntry& entry);
    // The line shown for a block that is not a body; empty for `body`.
    static std::string blockLine(BodyBlock block);
    // "truncated at capture — N B on the wire" under a truncated response body; none otherwise.
    static std::optional<std::string> truncationLine(const TrafficEntry& entry);

    // The widths of the Request and Response columns in a pane `paneWidth` wide (the 9-point split
    // handle between them), for the request share `fraction`.
    struct Columns {
        double request = 0;
        double response = 0;
        bool operator==(const Columns&) const = default;
    };
    static constexpr double kHandleWidth = 9;
    static Columns columns(double paneWidth, double fraction);
};

} // namespace quorvelin
