#include "Model/BodyMatcher.h"

#include "Support/UnicodeText.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ASCII text is its own NFC form, which spares the ICU round trip for most keys and strings.
std::string nfcForm(std::string_view text) {
    return isAscii(text) ? std::string(text) : text::nfc(text);
}

// `nfcPattern` is in NFC already.
bool canonicallyEqual(const std::string& actual, const std::string& nfcPattern) {
    if (actual == nfcPattern) {
        return true;
    }
    return !isAscii(actual) && text::nfc(actual) == nfcPattern;
}

// A JSON number in the form it was read, so that values compare exactly: 2^53 + 1 differs from 2^53.
struct Number {
    enum class Form { signedInteger, unsignedInteger, floating };
    Form form = Form::signedInteger;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;

    static Number of(const json::Json& value) {
        Number n;
        if (value.is_number_unsigned()) {
            n.form = Form::unsignedInteger;
            n.u = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            n.form = Form::signedInteger;
            n.i = value.get<std::int64_t>();
        } else {
            n.form = Form::floating;
            n.d = value.get<double>();
        }
        return n;
    }
};

bool integerEqualsFloating(const Number& integer, double d) {
    constexpr double kTwo63 = 9223372036854775808.0;
    constexpr double kTwo64 = 18446744073709551616.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwo63 || d >= kTwo64) {
        return false;
    }
    if (d < 0) {
        return integer.form == Number::Form::signedInteger && integer.i == static_cast<std::int64_t>(d);
    }
    const auto whole = static_cast<std::uint64_t>(d);
    if (integer.form == Number::Form::unsignedInteger) {
        return integer.u == whole;
    }
    return integer.i >= 0 && static_cast<std::uint64_t>(integer.i) == whole;
}

bool numbersEqual(const Number& a, const Number& b) {
    using Form = Number::Form;
    if (a.form == Form::floating && b.form == Form::floating) {
        return a.d == b.d;
    }
    if (a.form == Form::floating) {
        return integerEqualsFloating(b, a.d);
    }
    if (b.form == Form::floating) {
        return integerEqualsFloating(a, b.d);
    }
    const auto asUnsigned = [](const Number& n, std::uint64_t& out) {
        if (n.form == Form::unsignedInteger) {
            out = n.u;
            return true;
        }
        if (n.i < 0) {
            return false;
        }
        out = static_cast<std::uint64_t>(n.i);
        return true;
    };
    if (a.form == Form::signedInteger && b.form == Form::signedInteger) {
        return a.i == b.i;
    }
    std::uint64_t ua = 0;
    std::uint64_t ub = 0;
    return asUnsigned(a, ua) && asUnsigned(b, ub) && ua == ub;
}

} // namespace

// The JSON body pattern with its keys and strings in NFC, read once when the pattern is compiled.
// Equivalent keys of one pattern object stay separate requirements.
struct BodyMatcher::JsonPattern {
    enum class Type { object, array, string, number, boolean, null };
    Type type = Type::null;
    std::string text;
    bool boolean = false;
    Number number;
    std::vector<std::string> keys;
    std::vector<JsonPattern> values;

    // `value` nests at most json::kMaxDepth levels, which bounds this recursion.
    static JsonPattern from(const json::Json& value) {
        JsonPattern node;
        switch (value.type()) {
        case json::Json::value_t::object:
            node.type = Type::object;
            node.keys.reserve(value.size());
            node.values.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                node.keys.push_back(nfcForm(it.key()));
                node.values.push_back(from(it.value()));
            }
            break;
        case json::Json::value_t::array:
            node.type = Type::array;
            node.values.reserve(value.size());
            for (const auto& element : value) {
                node.values.push_back(from(element));
            }
            break;
        case json::Json::value_t::string:
            node.type = Type::string;
            node.text = nfcForm(value.get_ref<const std::string&>());
            break;
        case json::Json::value_t::boolean:
            node.type = Type::boolean;
            node.boolean = value.get<bool>();
            break;
        case json::Json::value_t::number_integer:
        case json::Json::value_t::number_unsigned:
        case json::Json::value_t::number_float:
            node.type = Type::number;
            node.number = Number::of(value);
            break;
        default:
            node.type = Type::null;
            break;
        }
        return node;
    }

    // The subset test: whether `actual` holds this pattern. Recurses no deeper than the pattern.
    bool heldBy(const json::Json& actual, BodySubject& body) const {
        switch (type) {
        case Type::object:
            if (!actual.is_object()) {
                return false;
            }
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const json::Json* member = body.member(actual, keys[i]);
                if (member == nullptr || !values[i].heldBy(*member, body)) {
                    return false;
                }
            }
            return true;
        case Type::array:
            if (!actual.is_array() || actual.size() != values.size()) {
                return false;
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (!values[i].heldBy(actual[i], body)) {
                    return false;
                }
            }
            return true;
        case Type::string:
            return actual.is_string() && canonicallyEqual(actual.get_ref<const std::string&>(), text);
        case Type::number:
            return actual.is_number() && numbersEqual(Number::of(actual), number);
        case Type::boolean:
            return actual.is_boolean() && actual.get<bool>() == boolean;
        case Type::null:
            return actual.is_null();
        }
        return false;
    }
};

BodySubject::BodySubject(std::optional<std::string_view> body)
    : m_text(body) {}

const json::Json* BodySubject::parsed() {
    if (!m_parseTried) {
        m_parseTried = true;
        if (m_text) {
            m_parsed = json::parse(*m_text);
        }
    }
    return m_parsed ? &*m_parsed : nullptr;
}

const RegexSubject& BodySubject::searchable() {
    if (!m_searchable) {
        m_searchable.emplace(m_text.value_or(std::string_view()));
    }
    return *m_searchable;
}

const json::Json* BodySubject::member(const json::Json& object, const std::string& nfcKey) {
    const auto exact = object.find(nfcKey);
    if (exact != object.end()) {
        return &*exact;
    }
    auto [index, isNew] = m_keyIndex.try_emplace(&object);
    if (isNew) {
        // An ASCII key that is not the exact key cannot be equivalent to it; only the others need NFC.
        // Keys are visited in the object's order, and the first of equivalent keys is kept.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isAscii(it.key())) {
                index->second.try_emplace(text::nfc(it.key()), &it.value());
            }
        }
    }
    const auto found = index->second.find(nfcKey);
    return found == index->second.end() ? nullptr : found->second;
}

BodyMatcher::BodyMatcher(std::string_view pattern)
    : m_kind(Kind::invalid) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(pattern);
    if (trimmed.empty()) {
        m_kind = Kind::any;
        return;
    }
    if (const auto value = json::parse(trimmed)) {
        m_kind = Kind::json;
        m_json = std::make_shared<const JsonPattern>(JsonPattern::from(*value));
        return;
    }
    m_regex = Regex::compile(pattern);
    m_kind = m_regex ? Kind::regex : Kind::invalid;
}

bool BodyMatcher::matches(const std::optional<std::string_view>& body) const {
    BodySubject subject(body);
    return matches(subject);
}

bool BodyMatcher::matches(BodySubject& body) const {
    switch (m_kind) {
    case Kind::any:
        return true;
    case Kind::invalid:
        return false;
    case Kind::regex:
        return m_regex->search(body.searchable());
    case Kind::json: {
        const json::Json* parsed = body.parsed();
        return parsed != nullptr && m_json->heldBy(*parsed, body);
    }
    }
    return false;
}

} // namespace quorvelin
