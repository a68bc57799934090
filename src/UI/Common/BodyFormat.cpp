/*
 * Reads a body text as strict JSON into a tree of values and writes that tree out again, indented
 * and with sorted keys. The parser's events drive a builder that holds the open containers on a
 * stack, while a cursor follows along in the source to copy number texts as written. The two must
 * stay in step, so string tokens move the cursor as well. Checking a text runs the same reader and
 * drops the tree. Straightening quotes is a separate pass over the bytes that knows nothing of
 * JSON.
 */
#include "UI/Common/BodyFormat.h"

#include "Support/Json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

// A parsed document that keeps every scalar's text: numbers as written, literals as themselves,
// strings decoded (they are escaped again when printed).
struct Value {
    // The kind decides which field counts: `text` for literal and string, `elements` for array,
    // `members` for object; the others stay empty.
    enum class Kind { literal, string, array, object };

    Kind kind = Kind::literal;
    std::string text;
    std::vector<Value> elements;
    // Sorted by key, one member per key, once the object is complete.
    std::vector<std::pair<std::string, Value>> members;
};

// Builds a Value from nlohmann's event parser. Integers reach the handler only as binary values (and
// "-0" as 0), so every number's text is taken from the source instead: the events arrive in document
// order, and a number token is the only place outside a string where "-" or a digit can occur.
class Builder {
public:
    using Json = json::Json;

    // Keeps a view, not a copy: the source must outlive the builder and be the same text the
    // parser reads, or the cursor would copy wrong numbers.
    explicit Builder(std::string_view source)
        : m_source(source) {}

    // Moves the tree out, so it is meant to be taken once, after a parse that succeeded.
    std::optional<Value> result() { return std::move(m_root); }

    bool null() { return add(literal("null")); }
    bool boolean(bool value) { return add(literal(value ? "true" : "false")); }
    bool number_integer(Json::number_integer_t) { return add(literal(nextNumberText())); }
    bool number_unsigned(Json::number_unsigned_t) { return add(literal(nextNumberText())); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return add(literal(nextNumberText())); }
    bool string(Json::string_t& text) {
        // The key and string events carry no position: step over the token so its digits are not taken
        // for a number.
        skipString();
        return add(Value{Value::Kind::string, std::move(text), {}, {}});
    }
    // JSON text has no binary values; false would stop the parse.
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value::Kind::object); }
    bool key(Json::string_t& key) {
        skipString();
        // The key waits in the open object's frame until add() receives the value that belongs to
        // it.
        m_frames.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::Kind::array); }
    bool end_array() { return close(); }
    // Stopping here makes sax_parse return false, which read() turns into no value.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        Value value;
        std::string key;
    };

    static Value literal(std::string text) { return Value{Value::Kind::literal, std::move(text), {}, {}}; }

    bool open(Value::Kind kind) {
        // Counts the containers already open, so exactly kMaxDepth may nest and the next one ends
        // the parse. This also bounds the recursion in write().
        if (m_frames.size() >= static_cast<std::size_t>(json::kMaxDepth)) {
            return false;
        }
        m_frames.push_back(Frame{Value{kind, {}, {}, {}}, {}});
        return true;
    }

    bool close() {
        // The finished container leaves the stack before add() runs, so that add() sees the
        // enclosing container on top, or an empty stack when this was the root.
        Value value = std::move(m_frames.back().value);
        m_frames.pop_back();
        if (value.kind == Value::Kind::object) {
            sortKeepingLastOfEachKey(value.members);
        }
        return add(std::move(value));
    }

    bool add(Value value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame& parent = m_frames.back();
        if (parent.value.kind == Value::Kind::array) {
            parent.value.elements.push_back(std::move(value));
        } else {
            // The key can be moved away because the next member's key event sets it again before
            // its value arrives.
            parent.value.members.emplace_back(std::move(parent.key), std::move(value));
        }
        return true;
    }

    static void sortKeepingLastOfEachKey(std::vector<std::pair<std::string, Value>>& members) {
        // Stability keeps repeats of a key in document order, so the last of a run is the last one
        // written. From b:1, a:2, b:3 comes a:2, b:1, b:3, and the loop below keeps a:2, b:3.
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        std::vector<std::pair<std::string, Value>> kept;
        kept.reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Compares only with the following member, which has not been moved from yet.
            if (i + 1 == members.size() || members[i + 1].first != members[i].first) {
                kept.push_back(std::move(members[i]));
            }
        }
        members = std::move(kept);
    }

    // Moves the cursor past the next string token.
    void skipString() {
        m_cursor = m_source.find('"', m_cursor);
        if (m_cursor == std::string_view::npos) {
            m_cursor = m_source.size();
            return;
        }
        for (++m_cursor; m_cursor < m_source.size(); ++m_cursor) {
            if (m_source[m_cursor] == '\\') {
                ++m_cursor;
            } else if (m_source[m_cursor] == '"') {
                ++m_cursor;
                return;
            }
        }
    }

    std::string nextNumberText() {
        constexpr std::string_view kStart = "-0123456789";
        constexpr std::string_view kBody = "-+.eE0123456789";
        // Commas, brackets, blanks and the words true, false and null hold no start character, so
        // the search passes over them. In [true, -1.50] it stops at "-" and copies "-1.50",
        // leaving the cursor on "]". The clamps turn a failed search into an empty text at the
        // end.
        const std::size_t begin = std::min(m_source.find_first_of(kStart, m_cursor), m_source.size());
        const std::size_t end = std::min(m_source.find_first_not_of(kBody, begin), m_source.size());
        m_cursor = end;
        return std::string(m_source.substr(begin, end - begin));
    }

    std::string_view m_source;
    std::size_t m_cursor = 0;
    std::vector<Frame> m_frames;
    std::optional<Value> m_root;
};

std::optional<Value> read(std::string_view text) {
    Builder builder(text);
    // By default sax_parse also demands the end of the input, so text left over after the first
    // value makes it fail.
    if (!json::Json::sax_parse(text.begin(), text.end(), &builder)) {
        return std::nullopt;
    }
    return builder.result();
}

void writeString(std::string& out, const std::string& text) {
    // The parser has checked the UTF-8, so nothing is replaced here.
    out += json::dump(json::Json(text));
}

void writeIndent(std::string& out, std::size_t depth) {
    out += '\n';
    // Two spaces per level: depth 2 gives a line feed and four spaces.
    out.append(depth * 2, ' ');
}

void write(std::string& out, const Value& value, std::size_t depth) {
    switch (value.kind) {
    case Value::Kind::literal:
        out += value.text;
        return;
    case Value::Kind::string:
        writeString(out, value.text);
        return;
    case Value::Kind::array:
        if (value.elements.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < value.elements.size(); ++i) {
            // The comma goes before each element but the first, so none trails before the closing
            // bracket.
            out += i == 0 ? "" : ",";
            writeIndent(out, depth + 1);
            write(out, value.elements[i], depth + 1);
        }
        writeIndent(out, depth);
        out += ']';
        return;
    case Value::Kind::object:
        if (value.members.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            out += i == 0 ? "" : ",";
            writeIndent(out, depth + 1);
            writeString(out, value.members[i].first);
            out += ": ";
            write(out, value.members[i].second, depth + 1);
        }
        writeIndent(out, depth);
        out += '}';
        return;
    }
}

} // namespace

std::optional<std::string> prettyPrinted(std::string_view text) {
    const std::optional<Value> value = read(text);
    if (!value) {
        return std::nullopt;
    }
    std::string out;
    // Half as much again is only a first guess at the room for indentation; the string still grows
    // when it needs more.
    out.reserve(text.size() + text.size() / 2);
    write(out, *value, 0);
    return out;
}

bool readsAsJson(std::string_view text) {
    return read(text).has_value();
}

std::string straightenedQuotes(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, char>, 4> kCurly{{
        {"\u201C", '"'},
        {"\u201D", '"'},
        {"\u2018", '\''},
        {"\u2019", '\''},
    }};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto curly = std::find_if(kCurly.begin(), kCurly.end(), [&](const auto& pair) {
            // Comparing at byte positions is enough: in valid UTF-8 the bytes of one character
            // never begin inside another, so a match is a whole quote.
            return text.substr(i).starts_with(pair.first);
        });
        if (curly != kCurly.end()) {
            out += curly->second;
            i += curly->first.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace quorvelin
