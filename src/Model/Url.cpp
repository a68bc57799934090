#include "Model/Url.h"

#include "Support/Hex.h"
#include "Support/UnicodeText.h"

#include <cstddef>

namespace quorvelin {

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

bool isPchar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

// Whether every character is either allowed by `allowed` or part of a well-formed "%XX" escape.
template <typename Allowed> bool validComponent(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) {
                return false;
            }
            if (hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0) {
                return false;
            }
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool validH16(std::string_view piece) {
    if (piece.empty() || piece.size() > 4) {
        return false;
    }
    for (const char c : piece) {
        if (hexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

// dec-octet: 0-255 without leading zeros.
bool validIpv4(std::string_view text) {
    int octets = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view octet = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (octet.empty() || octet.size() > 3 || (octet.size() > 1 && octet.front() == '0')) {
            return false;
        }
        int value = 0;
        for (const char c : octet) {
            if (!isDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
        ++octets;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return octets == 4;
}

// Counts the 16-bit pieces of one side of an IPv6 address; an IPv4 tail (allowed only where
// `ipv4Tail` is set) counts as two. -1 when the side is malformed.
int ipv6Pieces(std::string_view side, bool ipv4Tail) {
    if (side.empty()) {
        return 0;
    }
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = side.find(':', start);
        const bool last = colon == std::string_view::npos;
        const std::string_view piece = side.substr(start, last ? colon : colon - start);
        if (last && ipv4Tail && piece.find('.') != std::string_view::npos) {
            if (!validIpv4(piece)) {
                return -1;
            }
            count += 2;
        } else if (validH16(piece)) {
            ++count;
        } else {
            return -1;
        }
        if (last) {
            return count;
        }
        start = colon + 1;
    }
}

bool validIpv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        return ipv6Pieces(text, true) == 8;
    }
    const std::string_view left = text.substr(0, gap);
    const std::string_view right = text.substr(gap + 2);
    if (right.find("::") != std::string_view::npos) {
        return false;
    }
    const int leftCount = ipv6Pieces(left, false);
    const int rightCount = ipv6Pieces(right, true);
    // "::" stands for at least one zero piece.
    return leftCount >= 0 && rightCount >= 0 && leftCount + rightCount <= 7;
}

// IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool validIpvFuture(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) {
        return false;
    }
    std::size_t i = 1;
    while (i < text.size() && hexDigitValue(text[i]) >= 0) {
        ++i;
    }
    if (i == 1 || i >= text.size() - 1 || text[i] != '.') {
        return false;
    }
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
            return false;
        }
    }
    return true;
}

bool splitAuthority(std::string_view authority, UrlParts& parts) {
    std::string_view rest = authority;
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        if (!validComponent(userInfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) {
            return false;
        }
        parts.userInfo = std::string(userInfo);
        rest.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view afterHost;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view literal = rest.substr(1, close - 1);
        if (!validIpv6(literal) && !validIpvFuture(literal)) {
            return false;
        }
        host = rest.substr(0, close + 1);
        afterHost = rest.substr(close + 1);
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        afterHost = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        if (!validComponent(host, [](char c) { return isUnreserved(c) || isSubDelim(c); })) {
            return false;
        }
    }
    if (!afterHost.empty()) {
        if (afterHost.front() != ':') {
            return false;
        }
        afterHost.remove_prefix(1);
        for (const char c : afterHost) {
            if (!isDigit(c)) {
                return false;
            }
        }
        parts.port = std::string(afterHost);
    }
    parts.host = std::string(host);
    return true;
}

} // namespace

std::optional<UrlParts> splitUrl(std::string_view text) {
    // The splitting of RFC 3986 Appendix B:
    // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    UrlParts parts;
    std::string_view rest = text;

    const std::size_t schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 && rest[schemeEnd] == ':') {
        const std::string_view scheme = rest.substr(0, schemeEnd);
        if (!validScheme(scheme)) {
            return std::nullopt;
        }
        parts.scheme = std::string(scheme);
        rest.remove_prefix(schemeEnd + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        const std::string_view authority = rest.substr(0, end);
        if (!splitAuthority(authority, parts)) {
            return std::nullopt;
        }
        parts.authority = std::string(authority);
        rest.remove_prefix(authority.size());
    }

    const std::size_t pathEnd = rest.find_first_of("?#");
    const std::string_view path = rest.substr(0, pathEnd);
    if (!validComponent(path, [](char c) { return isPchar(c) || c == '/'; })) {
        return std::nullopt;
    }
    // A relative path's first segment cannot hold ":", or it would read as a scheme.
    if (!parts.scheme && !parts.authority &&
        path.substr(0, path.find('/')).find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    parts.path = std::string(path);
    rest.remove_prefix(path.size());

    const auto queryOrFragment = [](char c) { return isPchar(c) || c == '/' || c == '?'; };
    if (!rest.empty() && rest.front() == '?') {
        rest.remove_prefix(1);
        const std::string_view query = rest.substr(0, rest.find('#'));
        if (!validComponent(query, queryOrFragment)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest.remove_prefix(query.size());
    }
    if (!rest.empty() && rest.front() == '#') {
        rest.remove_prefix(1);
        // A second "#" is outside the fragment's allowed set, so it fails here.
        if (!validComponent(rest, queryOrFragment)) {
            return std::nullopt;
        }
        parts.fragment = std::string(rest);
    }
    return parts;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!text::isValidUtf8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace quorvelin
