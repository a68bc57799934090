#pragma once

#include "Support/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvelin {

// The document of the request composer: a request the user edits and sends. Every builder gives it
// a fresh id, by which the composer tells a new hand-off from the request it has already loaded.
struct ComposedRequest {
    Uuid id = Uuid::random();
    // Sent exactly as written: not trimmed, not upper-cased.
    std::string method;
    // As the user wrote it; the sender trims and parses it.
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;

    bool operator==(const ComposedRequest&) const = default;
};

// What sending a ComposedRequest produced: an answer (whatever its status) or a failure in `error`.
struct ComposedResponse {
    // 0 when no HTTP response came back.
    std::int64_t status = 0;
    // Whole milliseconds from the hand-off to the answer or the failure, truncated.
    std::int64_t ms = 0;
    // Length of the received body after content decoding; 0 on failure.
    std::int64_t bytes = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    std::optional<std::string> bodyNote;
    bool bodyIsBinary = false;
    // One line of text; absent when an answer came back.
    std::optional<std::string> error;

    bool operator==(const ComposedResponse&) const = default;
};

} // namespace quorvelin
