/*
 * Wraps nlohmann::json so that unusable input shows up as an absent value. Text passes a depth
 * scan and then the parser; the typed reads test a value's stored type before taking it.
 * ObjectReader applies those reads to the members of one object and gathers failures in a single
 * flag, so a caller can read several members and test ok() once at the end. It holds only a
 * pointer, so the object must outlive the reader.
 */
#include "Support/Json.h"

#include <cmath>
#include <limits>

namespace quorvelin::json {

// The parser itself is iterative, but copying, comparing and destroying values recurse,
// so depth is bounded before parsing. A linear scan that skips string contents.
bool nestsWithinLimit(std::string_view text) {
    // Bracket kinds are not matched, and a stray closer takes the depth below zero. parse() is
    // unaffected, since the parser refuses such text at the first wrong bracket.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skipping the escaped character keeps \" from ending the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The 512th open container passes, the 513th does not.
            if (++depth > kMaxDepth) {
                return false;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<Json> parse(std::string_view text) {
    if (!nestsWithinLimit(text)) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which is turned into an
    // absent one here.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string dump(const OrderedJson& value, int indent) {
    return value.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<std::int64_t> asInt64(const Json& value) {
    // is_number_integer() is also true for unsigned storage, which the parser uses for
    // non-negative numbers, so those are left to the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself is outside the range; -2^63 is inside.
        constexpr double kLimit = 9223372036854775808.0;
        // The range test must precede the cast, which is undefined for a double that does not fit.
        // 1e3 gives 1000, while 2.5 is absent.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<bool> asBool(const Json& value) {
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

std::optional<std::string> asString(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get_ref<const std::string&>();
}

std::optional<std::map<std::string, std::string>> asStringMap(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> result;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_string()) {
            // One value of another type makes the whole map absent; an empty object gives an empty
            // map.
            return std::nullopt;
        }
        result.emplace(key, item.get_ref<const std::string&>());
    }
    return result;
}

ObjectReader::ObjectReader(const Json& object)
    : m_object(&object)
    , m_ok(object.is_object()) {}

const Json* ObjectReader::member(std::string_view key) const {
    // After a failure every later member reads as absent, so values mean little until ok() has
    // been checked.
    if (!m_ok) {
        return nullptr;
    }
    const auto it = m_object->find(key);
    if (it == m_object->end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// An absent result alone does not tell a missing member from a mistyped one; only the latter
// clears m_ok.
template <typename T, typename Read>
std::optional<T> ObjectReader::read(std::string_view key, Read readValue) {
    const Json* value = member(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<T> result = readValue(*value);
    if (!result) {
        m_ok = false;
    }
    return result;
}

std::optional<std::string> ObjectReader::string(std::string_view key) {
    return read<std::string>(key, asString);
}

std::optional<std::int64_t> ObjectReader::integer(std::string_view key) {
    return read<std::int64_t>(key, asInt64);
}

std::optional<bool> ObjectReader::boolean(std::string_view key) {
    return read<bool>(key, asBool);
}

std::optional<std::map<std::string, std::string>> ObjectReader::stringMap(std::string_view key) {
    return read<std::map<std::string, std::string>>(key, asStringMap);
}

} // namespace quorvelin::json
