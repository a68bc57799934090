#pragma once

#include "Server/BodyBuffer.h"
#include "Support/Base64.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// One header line of a request head, split at its first colon: the name exactly as sent, the value
// with spaces and tabs trimmed from both ends.
struct HTTPHeader {
    std::string name;
    std::string value;

    bool operator==(const HTTPHeader&) const = default;
};

// One framed request. `path` is the second word of the request line as sent (query and fragment
// kept, nothing decoded); `body` holds exactly Content-Length bytes; `headers` lists every header
// line that has a colon, in order, for callers that judge where a request comes from. `bodyRuns`
// notes the body's long runs of base64 symbols where the server found them as the body arrived; it
// may be empty, and two requests compare by the other fields.
struct HTTPRequest {
    std::string path;
    BodyBuffer body;
    std::vector<HTTPHeader> headers;
    base64::RunIndex bodyRuns;

    bool operator==(const HTTPRequest& other) const {
        return path == other.path && body == other.body && headers == other.headers;
    }
};

// The request framing and the fixed reply head: pure functions over bytes, safe on any thread.
class HTTPFraming {
public:
    // A head whose blank line does not end within this many bytes is refused.
    static constexpr std::size_t kMaxHeadBytes = std::size_t{64} * 1024;
    // A larger Content-Length is refused; a negative one counts as 0.
    static constexpr std::int64_t kMaxContentLength = 256LL * 1024 * 1024;

    enum class Status {
        incomplete, // no blank line yet: more bytes may complete the head
        malformed,  // the head is complete but never frames (not UTF-8, or a request line of one word)
        oversized,  // over kMaxHeadBytes or kMaxContentLength: the connection is to be dropped
        complete,   // the head is read; the request is complete once the body area holds contentLength
    };

    struct Head {
        Status status = Status::incomplete;
        // The fields below are set only when status is complete.
        std::string path;
        std::vector<HTTPHeader> headers;
        std::size_t bodyOffset = 0; // where the body starts, just after CR LF CR LF
        std::size_t contentLength = 0;
    };

    // Reads the head at the start of `bytes`. Never fails; bad input gives a status.
    static Head readHead(std::string_view bytes);

    // The request that `bytes` (everything received so far) starts with, or nothing while it is
    // incomplete or when it never frames. Bytes beyond the body are ignored.
    static std::optional<HTTPRequest> parse(std::string_view bytes);

    // "HTTP/1.1 200 OK", the JSON content type, the body's length and "Connection: close", then the
    // blank line: the head of every reply.
    static std::string replyHead(std::size_t bodyLength);
};

} // namespace quorvelin
