/*
 * Reads URI references in two ways over one shared table of character classes. The strict reader
 * cuts a reference from the front, checks each component as it is cut and gives nothing at the
 * first one that fails. The lenient reader first cuts at the delimiters and then checks the
 * pieces; when a piece holds what it may not, the whole text is written anew with such pieces
 * encoded, and that text is cut again. Components come back still percent-encoded, and decoding is
 * a separate step. The one thing kept between calls is the ICU transcoder, made on first use.
 */
#include "Model/Url.h"

#include "Support/Hex.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unicode/uidna.h>

namespace quorvelin {

namespace {

// Bounds both the UTF-8 host handed to ICU and the buffer for its ASCII form. A longer result
// makes ICU report an overflow, which idnaEncode turns into an absent host.
constexpr std::int32_t kMaxHostLength = 2048;

// The character classes of RFC 3986, shared by the strict reader and the lenient encoder. Bytes of
// 0x80 and above belong to none of them.
constexpr bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool isSubDelim(char c) {
    // The view's length leaves out the literal's terminating NUL, so a NUL byte is not taken for a
    // delimiter.
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

enum class CharSet {
    scheme,
    userInfo, // also the address inside an IP literal's brackets, and IPvFuture's tail
    host,
    zoneId,
    path,
    pathFirstSegment,
    query, // also the fragment
};

// "%" is in none of the sets. validComponent therefore has to recognise escapes before it asks
// here, and percentEncode turns a "%" into "%25".
constexpr bool allowedIn(char c, CharSet set) {
    const bool pchar = isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
    switch (set) {
    case CharSet::scheme:
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    case CharSet::userInfo:
        return isUnreserved(c) || isSubDelim(c) || c == ':';
    case CharSet::host:
        return isUnreserved(c) || isSubDelim(c);
    case CharSet::zoneId:
        return isUnreserved(c);
    case CharSet::path:
        return pchar || c == '/';
    case CharSet::pathFirstSegment:
        return (pchar || c == '/') && c != ':';
    case CharSet::query:
        return pchar || c == '/' || c == '?';
    }
    return false;
}

// Whether every character belongs to `set` or is part of a well-formed "%XX" escape.
bool validComponent(std::string_view text, CharSet set) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two more characters. In "a%4" the "%" is at 1 and 1 + 2 reaches the
            // size 3, so the text fails before anything past its end is read.
            if (i + 2 >= text.size()) {
                return false;
            }
            if (hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0) {
                return false;
            }
            // Steps over the two digits; the loop's own increment passes the "%".
            i += 2;
        } else if (!allowedIn(c, set)) {
            return false;
        }
    }
    return true;
}

// Every byte outside `set`, "%" included, becomes "%XX".
std::string percentEncode(std::string_view text, CharSet set) {
    std::string out;
    // The worst case is three characters for each byte, so the string grows no further.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        if (allowedIn(c, set)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // A plain char may be signed, so a byte such as 0xC3 has to become unsigned before it
            // is split into hex digits. Non-ASCII text is encoded byte by byte: "é" in UTF-8 gives
            // "%C3%A9".
            appendHexByte(out, static_cast<unsigned char>(c), HexCase::upper);
        }
    }
    return out;
}

// A letter first, then letters, digits, "+", "-" or ".": "a+b" passes and "9p" fails. The empty
// test has to come before front().
bool validScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char c) { return allowedIn(c, CharSet::scheme); });
}

// One to four hex digits. Leading zeros are fine here, unlike in an IPv4 octet.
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
        // At most three digits keeps the value below 1000, so the sum cannot overflow. "0" passes
        // but "01" does not, and "1.2.3." fails because its last octet is empty.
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
    // A side is empty when "::" stands at that end, as on the left of "::1". Without this case the
    // empty piece would count as malformed.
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
    // Refuses a second gap, as in "1::2::3". ":::" gets past this test, but its right side is ":"
    // and the empty piece there gives -1.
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
    // Needs at least one hex digit, then the dot, then at least one more character. For "v1.a" the
    // digits stop at 2, which is below 4 - 1 = 3, so there is still a character to check.
    if (i == 1 || i >= text.size() - 1 || text[i] != '.') {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1, text.end(),
                       [](char c) { return allowedIn(c, CharSet::userInfo); });
}

// Fills the user info, host and port of `parts`. It may fail after the user info has been stored,
// so the caller must drop `parts` when this gives false.
bool splitAuthority(std::string_view authority, UrlParts& parts) {
    std::string_view rest = authority;
    // Cuts at the first "@". A second one ends up in the host or the port, neither of which allows
    // it, so "a@b@h" is refused.
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        if (!validComponent(userInfo, CharSet::userInfo)) {
            return false;
        }
        parts.userInfo = std::string(userInfo);
        rest.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view afterHost;
    // A bracketed host is handled first because its own colons would otherwise be taken for the
    // start of a port.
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
        if (!validComponent(host, CharSet::host)) {
            return false;
        }
    }
    if (!afterHost.empty()) {
        if (afterHost.front() != ':') {
            return false;
        }
        afterHost.remove_prefix(1);
        // No digit at all is accepted, so "h:" and "h" both give an empty port; only the stored
        // authority still tells them apart.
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

// The lenient reader: split at the delimiters first, check the components afterwards.

bool isAllDigits(std::string_view text) {
    // True for an empty text as well, which lets "[::1]:" through with a port that is present but
    // empty.
    return std::all_of(text.begin(), text.end(), isDigit);
}

// Cuts at the last "@", unlike the strict reader, so "a@b@h" gives the user "a@b" and the host
// "h"; the "@" left in the user is encoded later. The first ":" before that "@" separates user and
// password, so a password may itself hold colons.
bool splitAuthorityLeniently(std::string_view authority, LenientUrl& pieces) {
    std::size_t hostStart = 0;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (const auto colon = userInfo.find(':'); colon != std::string_view::npos) {
            pieces.user = std::string(userInfo.substr(0, colon));
            pieces.password = std::string(userInfo.substr(colon + 1));
        } else {
            pieces.user = std::string(userInfo);
        }
        hostStart = at + 1;
    }
    std::size_t hostEnd = authority.size();
    const std::string_view rest = authority.substr(hostStart);
    const auto bracket = rest.find(']');
    // Without a closing bracket the text is treated as an ordinary host. "[::1" is then cut at its
    // first ":" into the host "[" and the port ":1", and fails the digit test.
    if (!rest.empty() && rest.front() == '[' && bracket != std::string_view::npos) {
        pieces.isIpLiteral = true;
        hostEnd = hostStart + bracket + 1;
        if (hostEnd != authority.size()) {
            // Only a port may follow the closing bracket, so "[::1]x" is refused.
            if (authority[hostEnd] != ':') {
                return false;
            }
            pieces.port = std::string(authority.substr(hostEnd + 1));
        }
    } else if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        hostEnd = hostStart + colon;
        // A ":" with nothing after it leaves the port absent and is not part of the host either.
        if (hostEnd + 1 != authority.size()) {
            pieces.port = std::string(authority.substr(hostEnd + 1));
        }
    }
    pieces.host = std::string(authority.substr(hostStart, hostEnd - hostStart));
    return !pieces.port || isAllDigits(*pieces.port);
}

// Splits at the delimiters only; no component is checked here beyond the scheme and the port.
std::optional<LenientUrl> splitAtDelimiters(std::string_view text) {
    LenientUrl pieces;
    std::size_t index = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            if (i != 0) {
                if (!validScheme(text.substr(0, i))) {
                    return std::nullopt;
                }
                pieces.scheme = std::string(text.substr(0, i));
                index = i + 1;
            }
            break;
        }
        // "[", "]" and "@" before any ":" mean an authority without a scheme, not a scheme.
        if (c == '/' || c == '?' || c == '#' || c == '[' || c == ']' || c == '@') {
            break;
        }
    }

    if (text.substr(index).starts_with("//")) {
        index += 2;
        // A failed search gives npos, the largest value, so taking the minimum turns it into the
        // end of the text.
        const auto end = std::min(text.find_first_of("/?#", index), text.size());
        pieces.hasAuthority = true;
        const std::string_view authority = text.substr(index, end - index);
        if (authority.empty()) {
            pieces.host = std::string();
        } else if (!splitAuthorityLeniently(authority, pieces)) {
            return std::nullopt;
        }
        index = end;
    }

    const auto pathEnd = std::min(text.find_first_of("?#", index), text.size());
    pieces.path = std::string(text.substr(index, pathEnd - index));
    index = pathEnd;
    if (index < text.size() && text[index] == '?') {
        const auto hash = text.find('#', index + 1);
        if (hash == std::string_view::npos) {
            pieces.query = std::string(text.substr(index + 1));
            return pieces;
        }
        pieces.query = std::string(text.substr(index + 1, hash - index - 1));
        index = hash;
    }
    if (index < text.size() && text[index] == '#') {
        // Takes all that is left, further "#" characters included. They are outside the allowed
        // set, so the later check has the fragment encoded and they become "%23".
        pieces.fragment = std::string(text.substr(index + 1));
    }
    return pieces;
}

// Needs a host that still has both brackets, as `isIpLiteral` promises. Apart from the zone rule
// it tests characters only, not the number or length of the address pieces.
bool isValidIpLiteral(std::string_view host) {
    const std::string_view inner = host.substr(1, host.size() - 2);
    const auto percent = inner.find('%');
    const auto addressIsValid = [](std::string_view address) {
        return std::all_of(address.begin(), address.end(),
                           [](char c) { return allowedIn(c, CharSet::userInfo); });
    };
    if (percent == std::string_view::npos) {
        return addressIsValid(inner);
    }
    // The zone delimiter must be written "%25".
    return inner.substr(percent).starts_with("%25") && addressIsValid(inner.substr(0, percent)) &&
           validComponent(inner.substr(percent + 3), CharSet::zoneId);
}

bool isValidHost(std::string_view host, bool ipLiteral) {
    return ipLiteral ? isValidIpLiteral(host) : validComponent(host, CharSet::host);
}

// Called for a literal that failed isValidIpLiteral, so one without a "%" cannot be repaired and
// gives nothing. Otherwise everything from the first "%" up to the closing bracket is encoded:
// "[fe80::1%en0]" becomes "[fe80::1%25en0]".
std::optional<std::string> encodeIpLiteral(std::string_view host) {
    const auto percent = host.find('%');
    if (percent == std::string_view::npos) {
        if (!isValidIpLiteral(host)) {
            return std::nullopt;
        }
        return std::string(host);
    }
    return std::string(host.substr(0, percent)) +
           percentEncode(host.substr(percent, host.size() - 1 - percent), CharSet::zoneId) + "]";
}

// The static is initialised once, also when several threads arrive together. A failure to open is
// kept as well, so every later call then gives null.
const UIDNA* idna() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* made =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                UIDNA_NONTRANSITIONAL_TO_ASCII,
                            &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return instance;
}

// The ASCII (punycode) form of a host name; absent when any IDNA check fails.
std::optional<std::string> idnaEncode(std::string_view host) {
    const UIDNA* transcoder = idna();
    // The size has to be tested before it is narrowed to the 32-bit length ICU takes.
    if (transcoder == nullptr || host.empty() || host.size() > static_cast<std::size_t>(kMaxHostLength)) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(kMaxHostLength), '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(transcoder, host.data(), static_cast<std::int32_t>(host.size()), out.data(),
                               kMaxHostLength, &info, &status);
    // ICU reports faulty labels in `info.errors` while the status still says success, so both must
    // be looked at.
    if (U_FAILURE(status) || info.errors != 0 || length <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Only the first segment of a path without a leading "/" has its ":" encoded, because the rebuilt
// text is split again. "[a:b" becomes "%5Ba%3Ab" and is read as a path; with the ":" left in,
// "%5Ba" would be tested as a scheme and the URL refused.
std::string encodePath(std::string_view path) {
    const auto slash = path.find('/');
    if (slash == 0) {
        return percentEncode(path, CharSet::path);
    }
    if (slash == std::string_view::npos) {
        return percentEncode(path, CharSet::pathFirstSegment);
    }
    return percentEncode(path.substr(0, slash), CharSet::pathFirstSegment) +
           percentEncode(path.substr(slash), CharSet::path);
}

// A port as a number again, as the platform writes it back ("080" → "80"); absent when it does not fit.
std::optional<std::string> normalisedPort(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        // Tested before each step so that value * 10 + 9 stays within INT64_MAX.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return std::to_string(value);
}

} // namespace

std::optional<UrlParts> splitUrl(std::string_view text) {
    // The splitting of RFC 3986 Appendix B:
    // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    UrlParts parts;
    // What is still unread. Each step below removes its component from the front, so the order of
    // the steps is the order of the parts in a reference.
    std::string_view rest = text;

    const std::size_t schemeEnd = rest.find_first_of(":/?#");
    // A ":" ends a scheme only when it comes before any "/", "?" or "#": "a/b:c" has none. A
    // leading ":" is not a scheme either, and the test for relative paths below refuses it.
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
    if (!validComponent(path, CharSet::path)) {
        return std::nullopt;
    }
    // A relative path's first segment cannot hold ":", or it would read as a scheme.
    if (!parts.scheme && !parts.authority &&
        path.substr(0, path.find('/')).find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    parts.path = std::string(path);
    rest.remove_prefix(path.size());

    // The path ran up to the first "?" or "#", so `rest` is now empty or begins with one of the
    // two.
    if (!rest.empty() && rest.front() == '?') {
        rest.remove_prefix(1);
        const std::string_view query = rest.substr(0, rest.find('#'));
        if (!validComponent(query, CharSet::query)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest.remove_prefix(query.size());
    }
    if (!rest.empty() && rest.front() == '#') {
        rest.remove_prefix(1);
        // A second "#" is outside the fragment's allowed set, so it fails here.
        if (!validComponent(rest, CharSet::query)) {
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
        // A digit beyond the end counts as -1, like a character that is not a hex digit, so "%4"
        // at the end is malformed.
        const int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked once on the whole result, since one character may take several escapes: "%C3%A9" is
    // valid and "%C3" alone is not. Name lookup before "::" ignores variables, so this means the
    // namespace and not the parameter.
    if (!text::isValidUtf8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<LenientUrl> encodeUrlLeniently(std::string_view text) {
    auto pieces = splitAtDelimiters(text);
    if (!pieces) {
        return std::nullopt;
    }
    const bool userBad = pieces->user && !validComponent(*pieces->user, CharSet::userInfo);
    const bool passwordBad = pieces->password && !validComponent(*pieces->password, CharSet::userInfo);
    const bool hostBad = pieces->host && !isValidHost(*pieces->host, pieces->isIpLiteral);
    const bool pathBad = !validComponent(pieces->path, CharSet::path);
    const bool queryBad = pieces->query && !validComponent(*pieces->query, CharSet::query);
    const bool fragmentBad = pieces->fragment && !validComponent(*pieces->fragment, CharSet::query);
    // With nothing to encode, the first split is returned and the port keeps its spelling, such as
    // "080".
    if (!userBad && !passwordBad && !hostBad && !pathBad && !queryBad && !fragmentBad) {
        return pieces;
    }

    std::string rebuilt;
    // A component as it was, or encoded whole when it holds what it may not.
    const auto add = [&rebuilt](const std::string& component, bool bad, CharSet set) {
        // An escape inside a bad component is encoded again: the query "a%20b c" becomes
        // "a%2520b%20c".
        rebuilt += bad ? percentEncode(component, set) : component;
    };
    if (pieces->scheme) {
        rebuilt += *pieces->scheme;
        rebuilt += ':';
    }
    if (pieces->hasAuthority) {
        rebuilt += "//";
    }
    if (pieces->user) {
        add(*pieces->user, userBad, CharSet::userInfo);
        if (pieces->password) {
            rebuilt += ':';
            add(*pieces->password, passwordBad, CharSet::userInfo);
        }
        rebuilt += '@';
    }
    if (pieces->host) {
        if (!hostBad) {
            rebuilt += *pieces->host;
        } else if (pieces->isIpLiteral) {
            const auto encoded = encodeIpLiteral(*pieces->host);
            if (!encoded) {
                return std::nullopt;
            }
            rebuilt += *encoded;
        } else {
            const auto encoded = idnaEncode(*pieces->host);
            // ICU is opened without its STD3 option and so lets ASCII such as a blank through.
            // Testing the result against the host set refuses "a b.c".
            if (!encoded || !isValidHost(*encoded, false)) {
                return std::nullopt;
            }
            rebuilt += *encoded;
        }
    }
    if (pieces->port) {
        // An empty port, or one that does not fit, is left out together with its ":", so "[::1]:"
        // is rebuilt as "[::1]".
        if (const auto port = normalisedPort(*pieces->port)) {
            rebuilt += ':';
            rebuilt += *port;
        }
    }
    rebuilt += pathBad ? encodePath(pieces->path) : pieces->path;
    if (pieces->query) {
        rebuilt += '?';
        add(*pieces->query, queryBad, CharSet::query);
    }
    if (pieces->fragment) {
        rebuilt += '#';
        add(*pieces->fragment, fragmentBad, CharSet::query);
    }
    return splitAtDelimiters(rebuilt);
}

} // namespace quorvelin
