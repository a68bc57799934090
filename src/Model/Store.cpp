#include "Model/Store.h"

#include "Support/AtomicFile.h"
#include "Support/Hex.h"
#include "Support/Json.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvelin {

namespace fs = std::filesystem;

namespace {

// Backups beyond this many are not attempted; the unreadable file then stays where it is.
constexpr int kMaxBackups = 1000;

std::string escapeSlashes(std::string text) {
    std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t done = 0;
    while (slash != std::string::npos) {
        out.append(text, done, slash - done);
        out += "\\/";
        done = slash + 1;
        slash = text.find('/', done);
    }
    out.append(text, done, std::string::npos);
    return out;
}

// How many bytes longer each byte becomes when escaped: '"', '\\', '/' and the short control
// escapes gain one, the other controls (\u00XX) five.
constexpr std::array<std::uint8_t, 256> kEscapeExtra = [] {
    std::array<std::uint8_t, 256> extra{};
    for (int c = 0; c < 0x20; ++c) {
        extra[static_cast<std::size_t>(c)] = 5;
    }
    for (const char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\', '/'}) {
        extra[static_cast<unsigned char>(c)] = 1;
    }
    return extra;
}();

// The platform encoder's two forms. Compact: no blanks, keys in the order given. Pretty: "[" or "{"
// and a line break, each member on its own line indented two blanks per level, " : " after a key,
// an empty container as two line breaks, and the keys of every object sorted bytewise.
// Both escape "/" as "\/".
class JsonWriter {
public:
    JsonWriter(std::string& out, bool pretty)
        : m_out(out)
        , m_pretty(pretty) {}

    void value(const json::OrderedJson& value, int level) {
        switch (value.type()) {
        case json::OrderedJson::value_t::object:
            object(value, level);
            break;
        case json::OrderedJson::value_t::array:
            array(value, level);
            break;
        case json::OrderedJson::value_t::string:
            string(value.get_ref<const std::string&>());
            break;
        case json::OrderedJson::value_t::boolean:
            m_out += value.get<bool>() ? "true" : "false";
            break;
        case json::OrderedJson::value_t::number_integer:
            m_out += std::to_string(value.get<std::int64_t>());
            break;
        case json::OrderedJson::value_t::number_unsigned:
            m_out += std::to_string(value.get<std::uint64_t>());
            break;
        case json::OrderedJson::value_t::null:
            m_out += "null";
            break;
        default:
            m_out += json::dump(value);
            break;
        }
    }

    // A separator before every element but the first, then the element's indent.
    void beginElement(bool first, int level) {
        if (!first) {
            m_out += m_pretty ? ",\n" : ",";
        }
        if (m_pretty) {
            m_out.append(static_cast<std::size_t>(level) * 2, ' ');
        }
    }
    void open(char bracket) {
        m_out += bracket;
        if (m_pretty) {
            m_out += '\n';
        }
    }
    void close(char bracket, int level) {
        if (m_pretty) {
            m_out += '\n';
            m_out.append(static_cast<std::size_t>(level) * 2, ' ');
        }
        m_out += bracket;
    }

private:
    void array(const json::OrderedJson& value, int level) {
        open('[');
        bool first = true;
        for (const auto& element : value) {
            beginElement(first, level + 1);
            first = false;
            this->value(element, level + 1);
        }
        close(']', level);
    }

    void object(const json::OrderedJson& value, int level) {
        std::vector<std::pair<const std::string*, const json::OrderedJson*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        if (m_pretty) {
            // std::string compares as unsigned bytes: the order of the UTF-8 encodings.
            std::sort(members.begin(), members.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        open('{');
        bool first = true;
        for (const auto& [key, member] : members) {
            beginElement(first, level + 1);
            first = false;
            string(*key);
            m_out += m_pretty ? " : " : ":";
            this->value(*member, level + 1);
        }
        close('}', level);
    }

    void string(const std::string& text) {
        if (!text::isValidUtf8(text)) {
            // The common dumper replaces invalid sequences and escapes exactly as below, except for "/".
            m_out += escapeSlashes(json::dump(json::OrderedJson(text)));
            return;
        }
        // Bodies make up most of a file: size the output once, then fill it.
        std::size_t extra = 0;
        for (const char c : text) {
            extra += kEscapeExtra[static_cast<unsigned char>(c)];
        }
        const std::size_t start = m_out.size();
        m_out.resize(start + text.size() + extra + 2);
        char* out = m_out.data() + start;
        *out++ = '"';
        if (extra == 0) {
            out = std::copy(text.begin(), text.end(), out);
        } else {
            for (const char c : text) {
                const auto byte = static_cast<unsigned char>(c);
                if (kEscapeExtra[byte] == 0) {
                    *out++ = c;
                } else {
                    out = escape(byte, out);
                }
            }
        }
        *out = '"';
    }

    static char* escape(unsigned char c, char* out) {
        *out++ = '\\';
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *out++ = static_cast<char>(c);
            return out;
        case '\b':
            *out++ = 'b';
            return out;
        case '\f':
            *out++ = 'f';
            return out;
        case '\n':
            *out++ = 'n';
            return out;
        case '\r':
            *out++ = 'r';
            return out;
        case '\t':
            *out++ = 't';
            return out;
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hexDigit(c >> 4, HexCase::lower);
            *out++ = hexDigit(c, HexCase::lower);
            return out;
        }
    }

    std::string& m_out;
    bool m_pretty;
};

// Renames `from` to `to` unless `to` exists. EEXIST in errno when it does.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace flag: check first. Nothing else writes in the store folder.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Moves an unreadable store file aside so that a new write cannot destroy it. True when nothing is
// left at `file` to protect.
bool moveAside(const fs::path& file) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        fs::path backup = file;
        backup += n == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
        if (renameWithoutReplacing(file, backup)) {
            return true;
        }
        if (errno == ENOENT) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Enough for the whole file in most cases, so the output grows without copying itself.
std::size_t estimatedSize(const std::vector<TrafficGroup>& groups) {
    constexpr std::size_t kPerEntry = 1024;
    std::size_t size = 16;
    for (const TrafficGroup& group : groups) {
        size += 128 + group.name.size();
        for (const TrafficEntry& entry : group.entries) {
            size += kPerEntry + entry.url.size() + (entry.requestBody ? entry.requestBody->size() : 0) +
                    (entry.responseBody ? entry.responseBody->size() : 0);
            for (const auto* headers : {&entry.requestHeaders, &entry.responseHeaders}) {
                for (const auto& [name, value] : *headers) {
                    size += 16 + name.size() + value.size();
                }
            }
        }
    }
    return size + size / 16;
}

} // namespace

Store::Store(fs::path rulesFile)
    : m_rules{std::move(rulesFile)}
    , m_groups{m_rules.path.parent_path() / "groups.json"} {}

std::optional<Store::Persisted> Store::loadRules() {
    const auto text = read(m_rules);
    if (!text) {
        return std::nullopt;
    }
    auto decoded = decodeRules(*text);
    if (!decoded) {
        m_rules.keepAside = true;
    }
    return decoded;
}

std::optional<std::vector<TrafficGroup>> Store::loadGroups() {
    const auto text = read(m_groups);
    if (!text) {
        return std::nullopt;
    }
    auto decoded = decodeGroups(*text);
    if (!decoded) {
        m_groups.keepAside = true;
    }
    return decoded;
}

bool Store::saveRules(bool enabled, const std::vector<Rule>& rules) {
    return save(m_rules, encodeRules(enabled, rules));
}

bool Store::saveGroups(const std::vector<TrafficGroup>& groups) {
    return save(m_groups, encodeGroups(groups));
}

std::string Store::encodeRules(bool enabled, const std::vector<Rule>& rules) {
    std::string out;
    out.reserve(512 * rules.size() + 64);
    JsonWriter writer(out, false);
    out += "{\"enabled\":";
    out += enabled ? "true" : "false";
    out += ",\"rules\":[";
    bool first = true;
    for (const Rule& rule : rules) {
        writer.beginElement(first, 0);
        first = false;
        writer.value(rule.toJson(), 0);
    }
    out += "]}";
    return out;
}

std::optional<Store::Persisted> Store::decodeRules(std::string_view text) {
    const auto document = json::parse(text);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    const auto enabled = document->find("enabled");
    const auto rules = document->find("rules");
    if (enabled == document->end() || rules == document->end() || !rules->is_array()) {
        return std::nullopt;
    }
    Persisted persisted;
    const auto flag = json::asBool(*enabled);
    if (!flag) {
        return std::nullopt;
    }
    persisted.enabled = *flag;
    persisted.rules.reserve(rules->size());
    for (const auto& element : *rules) {
        auto rule = Rule::fromJson(element);
        if (!rule) {
            return std::nullopt;
        }
        persisted.rules.push_back(std::move(*rule));
    }
    return persisted;
}

std::string Store::encodeGroups(const std::vector<TrafficGroup>& groups) {
    std::string out;
    out.reserve(estimatedSize(groups));
    JsonWriter writer(out, true);
    // One group's tree at a time, so the whole file is never held twice as JSON values.
    writer.open('[');
    bool first = true;
    for (const TrafficGroup& group : groups) {
        writer.beginElement(first, 1);
        first = false;
        writer.value(group.toJson(), 1);
    }
    writer.close(']', 0);
    return out;
}

std::optional<std::vector<TrafficGroup>> Store::decodeGroups(std::string_view text) {
    const auto document = json::parse(text);
    if (!document || !document->is_array()) {
        return std::nullopt;
    }
    std::vector<TrafficGroup> groups;
    groups.reserve(document->size());
    for (const auto& element : *document) {
        auto group = TrafficGroup::fromJson(element);
        if (!group) {
            return std::nullopt;
        }
        groups.push_back(std::move(*group));
    }
    return groups;
}

std::optional<std::string> Store::read(File& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Anything but a missing file may still hold the user's data.
        if (errno != ENOENT && errno != ENOTDIR) {
            file.keepAside = true;
        }
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            file.keepAside = true;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool Store::save(File& file, std::string_view bytes) {
    if (file.keepAside) {
        if (!moveAside(file.path)) {
            // Replacing it now would destroy what could not be read; try again at the next save.
            return false;
        }
        file.keepAside = false;
    }
    return AtomicFile::write(file.path, bytes);
}

} // namespace quorvelin
