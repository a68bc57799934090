#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// The components of one RFC 3986 URI reference, each exactly as written (still percent-encoded).
// A component that the reference does not have is absent; an empty one is present and empty
// ("https://h/x?" has an empty query, "https://h/x" none).
struct UrlParts {
    // Without the ":"; letter case as written. Absent for a relative reference.
    std::optional<std::string> scheme;
    // Everything between "//" and the path. Absent when there is no "//".
    std::optional<std::string> authority;
    // The part of the authority before "@", without it.
    std::optional<std::string> userInfo;
    // Empty without an authority. An IP literal keeps its brackets ("[::1]").
    std::string host;
    // The digits after the host's ":"; empty when there are none.
    std::string port;
    // Possibly empty; begins with "/" whenever there is an authority and a path.
    std::string path;
    // Without the "?".
    std::optional<std::string> query;
    // Without the "#".
    std::optional<std::string> fragment;

    bool operator==(const UrlParts&) const = default;
};

// Splits a URI reference (absolute, such as "https://h/a?b#c", or relative, such as "../a" or
// "?page=2") into its components. Absent when the text is not a valid RFC 3986 reference: a blank,
// a control character, raw non-ASCII, a character outside a component's allowed set, a "%" not
// followed by two hex digits, an invalid scheme, port or host (IPv6 literals are checked).
// Pure; safe on any thread.
std::optional<UrlParts> splitUrl(std::string_view text);

// Decodes every "%XX" escape; "+" stays "+". Absent when an escape is malformed or the decoded
// bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// A URL read the lenient way the platform's URL parser reads a typed string: split at the
// delimiters first, then each component that holds characters a URL may not hold is percent-encoded
// whole (a non-ASCII host is IDNA-encoded instead). Every component is as it will be sent.
struct LenientUrl {
    std::optional<std::string> scheme;
    bool hasAuthority = false;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    // Digits only.
    std::optional<std::string> port;
    bool isIpLiteral = false;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const LenientUrl&) const = default;
};

// Absent when the text cannot be read even so: an invalid scheme or port, a host that fails IDNA,
// a malformed IP literal. Pure; safe on any thread.
std::optional<LenientUrl> encodeUrlLeniently(std::string_view text);

} // namespace quorvelin
