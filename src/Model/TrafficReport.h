#pragma once

#include "Model/BodyDecoder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvelin {

// What the in-app library reported about the real response to a logged request.
struct TrafficReport {
    std::string traceId;
    // Absent: applied without an ordering test.
    std::optional<std::int64_t> seq;
    std::int64_t status = 0;
    std::int64_t ms = 0;
    std::int64_t bytes = 0;
    // Absent or empty: the entry's error is cleared.
    std::optional<std::string> error;
    // Absent or empty: the entry's response headers stay.
    std::optional<std::map<std::string, std::string>> responseHeaders;
    // Absent: the entry's response body, its note and both flags stay.
    std::optional<BodyDecoder::Decoded> responseBody;
    bool responseBodyTruncated = false;

    bool operator==(const TrafficReport&) const = default;
};

} // namespace quorvelin
