#include "Server/WireObject.h"

#include "Support/Base64.h"
#include "Support/ByteLanes.h"
#include "Support/Hex.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace quorvelin {

namespace {

using lanes::anyLane;
using lanes::Bytes;
using lanes::halves;
using lanes::kLanes;
using lanes::load;

// A byte a JSON string cannot hold as itself: the quote, the backslash, a control character.
bool isStringSpecial(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

auto stringSpecialLanes(Bytes v) {
    return (v == '"') | (v == '\\') | (v < 0x20);
}

// The index of the first string-special byte at or after `from`, or text.size() when there is none.
// `nonAscii` is set when bytes of 0x80 and above may have been passed over (it can also be set by bytes
// after the one found).
std::size_t findStringSpecial(std::string_view text, std::size_t from, bool& nonAscii) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        Bytes seen{};
        while (i + kLanes <= n) {
            const Bytes v = load(p + i);
            seen |= v;
            std::uint64_t h[2];
            halves(stringSpecialLanes(v), h);
            if (h[0] != 0 || h[1] != 0) {
                nonAscii = nonAscii || anyLane(seen & 0x80);
                // The lowest set lane is the first byte in memory order.
                return i + (h[0] != 0 ? std::countr_zero(h[0]) / 8 : 8 + std::countr_zero(h[1]) / 8);
            }
            i += kLanes;
        }
        nonAscii = nonAscii || anyLane(seen & 0x80);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (isStringSpecial(c)) {
            return i;
        }
        if (c >= 0x80) {
            nonAscii = true;
        }
    }
    return n;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The four hex digits at `at`, or -1.
int hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int digit = hexDigitValue(text[at + k]);
        if (digit < 0) {
            return -1;
        }
        value = value << 4 | digit;
    }
    return value;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Where the string whose contents start at `from` ends: the index of its closing quote, or
// text.size() when it does not end or holds a control character.
std::size_t stringEnd(std::string_view text, std::size_t from) {
    const std::size_t n = text.size();
    bool nonAscii = false;
    std::size_t i = from;
    for (;;) {
        i = findStringSpecial(text, i, nonAscii);
        if (i >= n || text[i] == '"') {
            return i;
        }
        if (text[i] != '\\' || i + 2 > n) {
            return n;
        }
        i += 2;
    }
}

} // namespace

class WireObject::Reader {
public:
    Reader(std::string_view text, const base64::RunIndex* runs)
        : m_text(text)
        , m_runs(runs) {}

    std::optional<WireObject> object() {
        // json::parse takes a byte order mark at the very start, and only there.
        if (m_text.starts_with("\xEF\xBB\xBF")) {
            m_pos = 3;
        }
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        WireObject result;
        // Room for a /resolve's five members in one allocation. More would cross the size from which
        // malloc serves a request from its large bins, which first merges every small chunk the arena
        // holds free, those the other threads gave back included: a cost on every request.
        result.m_members.reserve(5);
        skipSpace();
        if (!take('}')) {
            for (;;) {
                skipSpace();
                Text key;
                if (!readString(key, false)) {
                    return std::nullopt;
                }
                // Read in its place: a failure drops the whole object anyway.
                Member& member = result.m_members.emplace_back();
                member.key = key.taken();
                skipSpace();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipSpace();
                if (!readValue(member)) {
                    return std::nullopt;
                }
                skipSpace();
                if (take(',')) {
                    continue;
                }
                if (take('}')) {
                    break;
                }
                return std::nullopt;
            }
        }
        skipSpace();
        if (m_pos != m_text.size()) {
            return std::nullopt;
        }
        return result;
    }

private:
    void skipSpace() {
        while (m_pos < m_text.size() && isJsonSpace(m_text[m_pos])) {
            ++m_pos;
        }
    }

    bool take(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // At a quote: the string's text into `out`, as a view of the input when it holds no escape. Only
    // member values are looked at as base64: that is where bodies are.
    bool readString(Text& out, bool mayBeBase64) {
        if (!take('"')) {
            return false;
        }
        const std::size_t n = m_text.size();
        const std::size_t start = m_pos;
        // Long strings are mostly base64. One test per block tells both that the block holds only
        // base64 symbols and that the string does not end in it.
        const std::size_t symbols = !mayBeBase64 ? start
                                    : m_runs     ? m_runs->symbolsEnd(m_text, start)
                                                 : base64::symbolsEnd(m_text, start);
        bool nonAscii = false;
        std::size_t i = findStringSpecial(m_text, symbols, nonAscii);
        if (i >= n) {
            return false;
        }
        if (m_text[i] == '"') {
            out.raw = m_text.substr(start, i - start);
            out.base64Symbols = symbols - start;
            if (nonAscii && !text::isValidUtf8(out.raw)) {
                return false;
            }
            m_pos = i + 1;
            return true;
        }
        // Escapes: find the end first, so the text is built in one allocation.
        const std::size_t end = stringEnd(m_text, i);
        if (end >= n) {
            return false;
        }
        std::string unescaped;
        unescaped.reserve(end - start);
        unescaped.append(m_text.substr(start, i - start));
        while (i < end) {
            if (m_text[i] != '\\' || !unescape(i, unescaped)) {
                return false;
            }
            const std::size_t j = findStringSpecial(m_text, i, nonAscii);
            unescaped.append(m_text.substr(i, j - i));
            i = j;
        }
        // Escapes only ever add whole, valid sequences, so this checks the raw runs between them.
        if (nonAscii && !text::isValidUtf8(unescaped)) {
            return false;
        }
        out.unescaped = std::move(unescaped);
        m_pos = end + 1;
        return true;
    }

    // The escape at `i` (a backslash), appended to `out`; `i` moves past it.
    bool unescape(std::size_t& i, std::string& out) const {
        if (i + 1 >= m_text.size()) {
            return false;
        }
        const char kind = m_text[i + 1];
        i += 2;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            out += kind;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hex4(m_text, i);
        if (unit < 0) {
            return false;
        }
        i += 4;
        auto cp = static_cast<std::uint32_t>(unit);
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate counts only with its low half right after it.
            if (i + 1 >= m_text.size() || m_text[i] != '\\' || m_text[i + 1] != 'u') {
                return false;
            }
            const int low = hex4(m_text, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
            i += 6;
        }
        appendUtf8(out, cp);
        return true;
    }

    bool readValue(Member& member) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '"') {
            member.isString = true;
            return readString(member.text, true);
        }
        if (c == '{' && readStringMap(member)) {
            return true;
        }
        const std::size_t begin = m_pos;
        std::size_t end = begin;
        if (c == '{' || c == '[') {
            if (!containerEnd(end)) {
                return false;
            }
        } else {
            // A number or a literal. json::parse would skip a byte order mark at the start of the slice,
            // and stop at a NUL byte, where the whole document would fail; neither may pass here.
            if (c != '-' && (c < '0' || c > '9') && c != 't' && c != 'f' && c != 'n') {
                return false;
            }
            while (end < m_text.size() && !isJsonSpace(m_text[end]) && m_text[end] != ',' &&
                   m_text[end] != '}') {
                if (m_text[end] == '\0') {
                    return false;
                }
                ++end;
            }
        }
        auto value = json::parse(m_text.substr(begin, end - begin));
        if (!value) {
            return false;
        }
        member.value = std::move(*value);
        m_pos = end;
        return true;
    }

    // At a brace: an object whose values are all strings (the header maps), read without a JSON value.
    // Anything else leaves m_pos where it was, for the general path.
    bool readStringMap(Member& member) {
        const std::size_t begin = m_pos;
        std::map<std::string, std::string> map;
        ++m_pos;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                skipSpace();
                Text key;
                Text value;
                bool read = readString(key, false);
                if (read) {
                    skipSpace();
                    read = take(':');
                }
                if (read) {
                    skipSpace();
                    read = m_pos < m_text.size() && m_text[m_pos] == '"' && readString(value, false);
                }
                if (!read) {
                    m_pos = begin;
                    return false;
                }
                // A repeated key takes its last value, as in json::parse.
                map.insert_or_assign(key.taken(), value.taken());
                skipSpace();
                if (take(',')) {
                    continue;
                }
                if (take('}')) {
                    break;
                }
                m_pos = begin;
                return false;
            }
        }
        member.strings = std::move(map);
        return true;
    }

    // Where the array or object at m_pos ends, brackets inside strings aside. Whether it is valid JSON
    // is left to json::parse; only the nesting limit of the whole document is checked here.
    bool containerEnd(std::size_t& end) const {
        const std::size_t n = m_text.size();
        int depth = 0;
        std::size_t i = m_pos;
        while (i < n) {
            const char c = m_text[i];
            if (c == '"') {
                i = stringEnd(m_text, i + 1);
                if (i >= n) {
                    return false;
                }
            } else if (c == '{' || c == '[') {
                // The object being read is one level already.
                if (++depth > json::kMaxDepth - 1) {
                    return false;
                }
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    end = i + 1;
                    return true;
                }
            }
            ++i;
        }
        return false;
    }

    std::string_view m_text;
    const base64::RunIndex* m_runs;
    std::size_t m_pos = 0;
};

std::optional<WireObject> WireObject::read(std::string_view text, const base64::RunIndex* runs) {
    return Reader(text, runs).object();
}

const WireObject::Member* WireObject::find(std::string_view key) const {
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->key == key) {
            return &*it;
        }
    }
    return nullptr;
}

std::optional<std::string_view> WireObject::string(std::string_view key) const {
    const Member* member = find(key);
    if (!member || !member->isString) {
        return std::nullopt;
    }
    return member->text.unescaped ? std::string_view(*member->text.unescaped) : member->text.raw;
}

std::optional<std::string> WireObject::base64(std::string_view key, std::size_t limit) const {
    const Member* member = find(key);
    if (!member || !member->isString) {
        return std::nullopt;
    }
    if (member->text.unescaped) {
        return base64::decodePrefix(*member->text.unescaped, limit);
    }
    return base64::decodePrefix(member->text.raw, limit, member->text.base64Symbols);
}

std::optional<std::int64_t> WireObject::integer(std::string_view key) const {
    const Member* member = find(key);
    if (!member || member->isString) {
        return std::nullopt;
    }
    return json::asInt64(member->value);
}

std::optional<bool> WireObject::boolean(std::string_view key) const {
    const Member* member = find(key);
    if (!member || member->isString) {
        return std::nullopt;
    }
    return json::asBool(member->value);
}

std::optional<std::map<std::string, std::string>> WireObject::stringMap(std::string_view key) const {
    const Member* member = find(key);
    if (!member || member->isString) {
        return std::nullopt;
    }
    if (member->strings) {
        return member->strings;
    }
    return json::asStringMap(member->value);
}

} // namespace quorvelin
