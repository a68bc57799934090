/*
 * Splits received bytes into a request head and body, and builds the head of the reply. readHead()
 * finds the blank line, checks the text before it and walks its lines, turning bad input into a
 * status; parse() builds on it and yields a request only once the whole body is there. Nothing is
 * remembered between calls, so each call reads the head again from the first byte.
 */
#include "Server/HTTPFraming.h"

#include "Support/UnicodeText.h"

#include <charconv>

namespace quorvelin {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kContentLength = "content-length:";

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// No character outside ASCII lower-cases to a letter of "content-length:", so comparing bytes
// ignoring ASCII case tells exactly whether the lower-cased line starts with it.
bool startsWithContentLength(std::string_view line) {
    if (line.size() < kContentLength.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kContentLength.size(); ++i) {
        // Only the received byte is lowered, so kContentLength itself must stay in lower case.
        if (asciiLower(line[i]) != kContentLength[i]) {
            return false;
        }
    }
    return true;
}

// An optional sign and decimal digits only, within 64 bits; anything else reads as 0. A negative
// length also counts as 0: it cannot be honoured, and must not end the process.
std::int64_t readContentLength(std::string_view value) {
    value = text::trimBlanks(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // A sign with no digits after it ends here too.
    if (value.empty() || negative) {
        return 0;
    }
    // std::from_chars accepts a minus sign itself, so without this check "+-5" would lose its plus
    // and be read as -5.
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    return error == std::errc() && end == value.data() + value.size() ? length : 0;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The second word of the request line, words being separated by runs of U+0020.
std::optional<std::string_view> secondWord(std::string_view line) {
    int index = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        // Skipping the whole run of spaces keeps empty words from being counted: "POST  /run
        // HTTP/1.1", with two spaces, still gives "/run".
        const auto start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (++index == 2) {
            return line.substr(start, end - start);
        }
        at = end;
    }
    return std::nullopt;
}

} // namespace

HTTPFraming::Head HTTPFraming::readHead(std::string_view bytes) {
    Head head;
    // The search never looks past the largest head allowed, so a long body costs nothing here.
    const std::string_view searched = bytes.substr(0, kMaxHeadBytes);
    const auto headEnd = searched.find(kHeadEnd);
    if (headEnd == std::string_view::npos) {
        // The blank line must lie wholly within the first 65536 bytes. With 65535 bytes and no
        // blank line the answer is still incomplete; with 65536 it is oversized, since more input
        // could not change the result.
        head.status = bytes.size() >= kMaxHeadBytes ? Status::oversized : Status::incomplete;
        return head;
    }
    // Stops before the blank line, so the UTF-8 check leaves the body alone and the last line has
    // no line end of its own.
    const std::string_view text = bytes.substr(0, headEnd);
    if (!text::isValidUtf8(text)) {
        head.status = Status::malformed;
        return head;
    }

    std::size_t lineStart = 0;
    bool firstLine = true;
    std::int64_t contentLength = 0;
    // The comparison includes equality so that an empty head still runs once, finds no second word
    // and is malformed. The last line moves lineStart two past the end, which stops the loop.
    while (lineStart <= text.size()) {
        auto lineEnd = text.find(kLineEnd, lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + kLineEnd.size();

        if (firstLine) {
            firstLine = false;
            const auto path = secondWord(line);
            if (!path) {
                head.status = Status::malformed;
                return head;
            }
            head.path = std::string(*path);
            continue;
        }
        // The colon is part of the match, so a name with a space before its colon sets no length.
        // When the header is repeated, the last value counts. The line is also listed among the
        // headers below.
        if (startsWithContentLength(line)) {
            contentLength = readContentLength(line.substr(kContentLength.size()));
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            head.headers.push_back(HTTPHeader{std::string(line.substr(0, colon)),
                                              std::string(trimSpacesAndTabs(line.substr(colon + 1)))});
        }
    }

    // Exactly 256 MiB still passes. A new Head is returned so that the path and headers gathered
    // so far do not go out with a refusal.
    if (contentLength > kMaxContentLength) {
        return Head{Status::oversized, {}, {}, 0, 0};
    }
    head.status = Status::complete;
    head.bodyOffset = headEnd + kHeadEnd.size();
    head.contentLength = contentLength > 0 ? static_cast<std::size_t>(contentLength) : 0;
    return head;
}

std::optional<HTTPRequest> HTTPFraming::parse(std::string_view bytes) {
    Head head = readHead(bytes);
    // The status is tested first because bodyOffset is meaningful only for a complete head. It
    // then never exceeds the input's size, so the subtraction cannot wrap around.
    if (head.status != Status::complete || bytes.size() - head.bodyOffset < head.contentLength) {
        return std::nullopt;
    }
    // The body is copied, so the request does not depend on the caller's bytes staying alive.
    // bodyRuns is left empty here.
    return HTTPRequest{std::move(head.path),
                       BodyBuffer(bytes.substr(head.bodyOffset, head.contentLength)),
                       std::move(head.headers),
                       {}};
}

// The body sent after this head must be exactly bodyLength bytes, because that is the length the
// client is told.
std::string HTTPFraming::replyHead(std::size_t bodyLength) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    head += std::to_string(bodyLength);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

} // namespace quorvelin
