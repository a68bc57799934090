#pragma once

#include "Support/JsonFwd.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin::json {

// Deeper input is "not JSON": nothing downstream recurses past this many nested containers.
constexpr int kMaxDepth = 512;

// Parses standard JSON text; a top-level scalar is JSON too. Absent when the text is not JSON
// or nests deeper than kMaxDepth. Never throws.
std::optional<Json> parse(std::string_view text);
// The depth test of parse(): false when the text nests deeper than kMaxDepth, whatever else it is.
bool nestsWithinLimit(std::string_view text);

// Compact (indent < 0) or pretty text. Invalid UTF-8 inside strings is replaced, so this never throws.
std::string dump(const Json& value, int indent = -1);
std::string dump(const OrderedJson& value, int indent = -1);

// Typed reads of one value. Each is absent unless the value really is of that type:
// an integer only from a number with a whole value inside the 64-bit signed range,
// a bool only from true/false, a text only from a string.
std::optional<std::int64_t> asInt64(const Json& value);
std::optional<bool> asBool(const Json& value);
std::optional<std::string> asString(const Json& value);
// An object whose values are all strings.
std::optional<std::map<std::string, std::string>> asStringMap(const Json& value);

// Reads the members of one object the way stored records are read: a member that is absent
// or null reads as absent, a member of the wrong type marks the whole read as failed.
class ObjectReader {
public:
    explicit ObjectReader(const Json& object);

    bool ok() const { return m_ok; }
    // The member, or nullptr when it is absent or null.
    const Json* member(std::string_view key) const;

    std::optional<std::string> string(std::string_view key);
    std::optional<std::int64_t> integer(std::string_view key);
    std::optional<bool> boolean(std::string_view key);
    std::optional<std::map<std::string, std::string>> stringMap(std::string_view key);
    // Marks the read failed; for checks the typed reads cannot make.
    void fail() { m_ok = false; }

private:
    template <typename T, typename Read> std::optional<T> read(std::string_view key, Read readValue);

    const Json* m_object;
    bool m_ok;
};

} // namespace quorvelin::json
