#include "Model/BodyMatcher.h"

#include "Support/UnicodeText.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

// ASCII text is its own NFC form, which spares the ICU round trip for most keys and strings.
std::string nfcForm(std::string_view text) {
    return text::isAscii(text) ? std::string(text) : text::nfc(text);
}

// `nfcPattern` is in NFC already.
bool canonicallyEqual(const std::string& actual, const std::string& nfcPattern) {
    if (actual == nfcPattern) {
        return true;
    }
    return !text::isAscii(actual) && text::nfc(actual) == nfcPattern;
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

struct JsonBodyShape::Node {
    // By key in NFC.
    std::unordered_map<std::string, std::unique_ptr<Node>> members;
    // Set where some pattern holds an array: every element is then kept, for the count, each as its
    // element patterns look at it.
    std::unique_ptr<Node> elements;

    void add(const BodyMatcher::JsonPattern& pattern);
};

void JsonBodyShape::Node::add(const BodyMatcher::JsonPattern& pattern) {
    using Type = BodyMatcher::JsonPattern::Type;
    if (pattern.type == Type::object) {
        for (std::size_t i = 0; i < pattern.keys.size(); ++i) {
            std::unique_ptr<Node>& member = members[pattern.keys[i]];
            if (!member) {
                member = std::make_unique<Node>();
            }
            member->add(pattern.values[i]);
        }
    } else if (pattern.type == Type::array) {
        if (!elements) {
            elements = std::make_unique<Node>();
        }
        for (const BodyMatcher::JsonPattern& element : pattern.values) {
            elements->add(element);
        }
    }
}

JsonBodyShape::JsonBodyShape()
    : m_root(std::make_unique<Node>()) {}
JsonBodyShape::~JsonBodyShape() = default;
JsonBodyShape::JsonBodyShape(JsonBodyShape&&) noexcept = default;
JsonBodyShape& JsonBodyShape::operator=(JsonBodyShape&&) noexcept = default;

void JsonBodyShape::add(const BodyMatcher& matcher) {
    if (matcher.m_json) {
        m_root->add(*matcher.m_json);
    }
}

namespace {

// Builds the value json::parse would give, but with only the members and elements a shape names:
// everything else is scanned and checked by the parser and dropped. Containers that are dropped keep
// their place as empty ones, so types still compare; an array the shape looks into keeps every element.
class ShapedReader {
public:
    using Node = JsonBodyShape::Node;
    using Json = json::Json;

    explicit ShapedReader(const Node& root)
        : m_nextNode(&root) {}

    Json take() { return std::move(m_root); }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
    bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& key) {
        if (m_skipping > 0) {
            return true;
        }
        const Node* object = m_open.back().node;
        const Node* member = object == nullptr ? nullptr : find(*object, key);
        if (member == nullptr) {
            m_dropNext = true;
            return true;
        }
        // A repeated key takes its last value, as json::parse gives it.
        m_slot = &(*m_open.back().value)[key];
        m_nextNode = member;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        Json* value;
        const Node* node; // what of it is kept; null: nothing inside
    };

    static const Node* find(const Node& object, const std::string& key) {
        if (const auto exact = object.members.find(key); exact != object.members.end()) {
            return exact->second.get();
        }
        if (text::isAscii(key)) {
            return nullptr;
        }
        const auto equivalent = object.members.find(text::nfc(key));
        return equivalent == object.members.end() ? nullptr : equivalent->second.get();
    }

    // Where the value being read goes, or null when it is dropped.
    Json* place(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& container = *m_open.back().value;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    // Whether the value now starting is dropped, with what is kept of it when it is not.
    bool dropping(const Node*& node) {
        if (m_skipping > 0) {
            return true;
        }
        if (m_dropNext) {
            m_dropNext = false;
            return true;
        }
        if (!m_open.empty() && m_open.back().value->is_array()) {
            const Node* array = m_open.back().node;
            if (array == nullptr || !array->elements) {
                return true;
            }
            node = array->elements.get();
        } else {
            node = m_nextNode;
        }
        return false;
    }

    bool scalar(Json value) {
        const Node* node = nullptr;
        if (!dropping(node)) {
            place(std::move(value));
        }
        return true;
    }

    bool open(Json container) {
        const Node* node = nullptr;
        if (dropping(node)) {
            ++m_skipping;
            return true;
        }
        m_open.push_back(Open{place(std::move(container)), node});
        return true;
    }

    bool close() {
        if (m_skipping > 0) {
            --m_skipping;
        } else {
            m_open.pop_back();
        }
        return true;
    }

    Json m_root;
    std::vector<Open> m_open;
    Json* m_slot = nullptr;
    const Node* m_nextNode;
    bool m_dropNext = false;
    // How many containers deep inside a dropped one the reader is.
    int m_skipping = 0;
};

std::optional<json::Json> parseShaped(std::string_view text, const JsonBodyShape& shape) {
    if (!json::nestsWithinLimit(text)) {
        return std::nullopt;
    }
    ShapedReader reader(shape.root());
    if (!json::Json::sax_parse(text.begin(), text.end(), &reader)) {
        return std::nullopt;
    }
    return reader.take();
}

} // namespace

BodySubject::BodySubject(std::optional<std::string_view> body, const JsonBodyShape* shape)
    : m_text(body)
    , m_shape(shape) {}

const json::Json* BodySubject::parsed() {
    if (!m_parseTried) {
        m_parseTried = true;
        if (m_text) {
            m_parsed = m_shape != nullptr ? parseShaped(*m_text, *m_shape) : json::parse(*m_text);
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
            if (!text::isAscii(it.key())) {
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
        auto shape = std::make_shared<JsonBodyShape>();
        shape->add(*this);
        m_shape = std::move(shape);
        return;
    }
    m_regex = Regex::compile(pattern);
    m_kind = m_regex ? Kind::regex : Kind::invalid;
}

bool BodyMatcher::matches(const std::optional<std::string_view>& body) const {
    BodySubject subject(body, m_shape.get());
    return matches(subject);
}

bool BodyMatcher::matches(BodySubject& body) const {
    switch (m_kind) {
    case Kind::any:
        return true;
    case Kind::invalid:
        return false;
    case Kind::regex:
        // The text a match must hold is ASCII, which the conversion for the search keeps as it is.
        return m_regex->mayMatch(body.text().value_or(std::string_view())) &&
               m_regex->search(body.searchable());
    case Kind::json: {
        const json::Json* parsed = body.parsed();
        return parsed != nullptr && m_json->heldBy(*parsed, body);
    }
    }
    return false;
}

} // namespace quorvelin
