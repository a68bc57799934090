#pragma once

#include "Support/Base64.h"
#include "Support/Json.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// One JSON object from a request body, read with json::parse's rules (RFC 8259, at most
// json::kMaxDepth levels, an optional UTF-8 byte order mark first) but without building a value for
// the strings of its own members: those are checked in one fast pass and kept as views into the
// text, so a body whose bulk is one long base64 string costs about one scan of it. Nested members
// are parsed with json::parse. A duplicated key takes its last value, as json::parse does.
class WireObject {
public:
    // Absent unless `text` is one JSON object with nothing but white space after it. The views the
    // object gives out point into `text`, which must outlive it. `runs`, when given, indexes `text`
    // and spares the scan of long base64 strings.
    static std::optional<WireObject> read(std::string_view text, const base64::RunIndex* runs = nullptr);

    // Absent when the key is missing or holds another type than asked for; an integer only from a
    // number with a whole value inside the 64-bit signed range, a map only from an object whose
    // values are all strings.
    std::optional<std::string_view> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::map<std::string, std::string>> stringMap(std::string_view key) const;
    // The first `limit` bytes (all, when fewer) that a string member decodes to, when the whole string
    // is base64 as base64::decode takes it (padded, no white space, zero pad bits); absent otherwise.
    // Only that prefix is decoded; the rest is checked at the speed of a scan.
    std::optional<std::string> base64(std::string_view key, std::size_t limit) const;

private:
    // A string's text, unescaped. `raw` views the input when the string had no escapes; otherwise
    // `unescaped` holds it.
    struct Text {
        std::string_view raw;
        std::optional<std::string> unescaped;
        // How many bytes of `raw` from its start are base64 symbols, when the reading looked for them.
        std::size_t base64Symbols = 0;

        std::string taken() { return unescaped ? std::move(*unescaped) : std::string(raw); }
    };
    struct Member {
        std::string key;
        // A string member.
        bool isString = false;
        Text text;
        // An object whose values are all strings, read directly.
        std::optional<std::map<std::string, std::string>> strings;
        // Any other member.
        json::Json value;
    };
    class Reader;

    const Member* find(std::string_view key) const;

    std::vector<Member> m_members;
};

} // namespace quorvelin
