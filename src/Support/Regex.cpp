#include "Support/Regex.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <atomic>
#include <unicode/utf16.h>
#include <unordered_map>

namespace quorvelin {

namespace {

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Advances `cursor` by the UTF-8 length of the UTF-16 range [from, to) of the text.
std::size_t utf8Length(const icu::UnicodeString& text, int32_t from, int32_t to, std::size_t& cursor) {
    const UChar* buffer = text.getBuffer();
    int32_t i = from;
    while (i < to) {
        UChar32 c;
        U16_NEXT(buffer, i, to, c);
        cursor += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return cursor;
}

// Making a matcher costs far more than a short search, so each thread keeps one per pattern it
// has used. Bounded: when full, every idle one goes at once. That is O(1) a search, clears out the
// matchers of patterns since destroyed (they are never found again), and with a rule list longer
// than the bound costs no more than keeping none.
constexpr std::size_t kCachedMatchers = 1024;
// Longer texts get a matcher of their own, so that the backtracking stack a matcher grows on a long
// text is not kept; against such a text the matcher's making is lost in the search.
constexpr int32_t kCachedSubjectLimit = 2048;

std::atomic<std::uint64_t> nextSerial{1};

// Longer texts, bodies mostly, go to ICU at once: it finds where a match can start faster than our
// matcher, which tries every place, and would be asked anyway once ours gave up.
constexpr std::size_t kOwnMatcherTextLimit = 4096;

struct CachedMatcher {
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool inUse = false;
};

struct MatcherCache {
    // Keyed by pattern serial. An entry may outlive its pattern: it is then never found again, and
    // destroying a matcher does not touch its pattern.
    std::unordered_map<std::uint64_t, CachedMatcher> entries;

    void dropIdle() {
        std::erase_if(entries, [](const auto& entry) { return !entry.second.inUse; });
    }
};

MatcherCache& threadCache() {
    thread_local MatcherCache cache;
    return cache;
}

// A matcher of this thread set on one text for the length of one search, with the time limit armed.
// A matcher whose search failed is not returned to the cache: ICU may keep the failure in it.
class MatcherLease {
public:
    MatcherLease(std::uint64_t serial, const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
        if (text.length() <= kCachedSubjectLimit) {
            take(serial, pattern);
        }
        if (!m_matcher) {
            m_own = make(pattern);
            m_matcher = m_own.get();
        }
        if (!m_matcher) {
            return;
        }
        m_matcher->reset(text);
        UErrorCode status = U_ZERO_ERROR;
        m_matcher->setTimeLimit(Regex::kTimeLimit, status);
        if (U_FAILURE(status)) {
            fail();
        }
    }

    ~MatcherLease() {
        if (m_cached == nullptr) {
            return;
        }
        m_cached->inUse = false;
        if (m_failed) {
            threadCache().entries.erase(m_serial);
        }
    }

    MatcherLease(const MatcherLease&) = delete;
    MatcherLease& operator=(const MatcherLease&) = delete;

    // Null when no matcher could be made or armed.
    icu::RegexMatcher* get() const { return m_failed ? nullptr : m_matcher; }

    void fail() { m_failed = true; }

private:
    static std::unique_ptr<icu::RegexMatcher> make(const icu::RegexPattern& pattern) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        return m;
    }

    void take(std::uint64_t serial, const icu::RegexPattern& pattern) {
        MatcherCache& cache = threadCache();
        auto it = cache.entries.find(serial);
        if (it == cache.entries.end()) {
            std::unique_ptr<icu::RegexMatcher> made = make(pattern);
            if (!made) {
                return;
            }
            if (cache.entries.size() >= kCachedMatchers) {
                cache.dropIdle();
            }
            it = cache.entries.emplace(serial, CachedMatcher{std::move(made)}).first;
        } else if (it->second.inUse) {
            // A search within a search on the same pattern: it gets a matcher of its own.
            return;
        }
        it->second.inUse = true;
        m_cached = &it->second;
        m_serial = serial;
        m_matcher = it->second.matcher.get();
    }

    icu::RegexMatcher* m_matcher = nullptr;
    std::unique_ptr<icu::RegexMatcher> m_own;
    CachedMatcher* m_cached = nullptr;
    std::uint64_t m_serial = 0;
    bool m_failed = false;
};

// Escapes that stand for one token and take no argument. Those that stand for a character (\n, \t)
// could extend a literal run but are rare in URLs; they end it.
constexpr std::string_view kPlainEscapes = "dDwWsSbBAzZGntrfaehHvVRX";
constexpr std::size_t kStop = std::string_view::npos;

// Where the group that opens at `i` ends (just past its ")"), or kStop where its extent is not
// certain: a class inside it, quoted text or a pattern that ends first.
std::size_t groupEnd(std::string_view p, std::size_t i) {
    int depth = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size() || p[i + 1] == 'Q') {
                return kStop;
            }
            // "\c" takes the character after it as its argument, whatever it is.
            i += p[i + 1] == 'c' ? 3 : 2;
            continue;
        }
        if (c == '[') {
            return kStop;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return kStop;
}

// Past the quantifier at `i`, if there is one, and past its lazy or possessive mark.
std::size_t skipQuantifier(std::string_view p, std::size_t i) {
    if (i >= p.size()) {
        return i;
    }
    if (p[i] == '{') {
        const std::size_t close = p.find('}', i);
        i = close == std::string_view::npos ? p.size() : close + 1;
    } else if (p[i] == '?' || p[i] == '*' || p[i] == '+') {
        ++i;
    } else {
        return i;
    }
    if (i < p.size() && (p[i] == '?' || p[i] == '+')) {
        ++i;
    }
    return i;
}

} // namespace

std::string Regex::requiredTextOf(std::string_view p) {
    // Without alternation the pattern is one sequence: a literal character that no quantifier makes
    // optional is in every match, and so is each unbroken run of them. Reading stops, keeping what it
    // has, at the first construct whose extent or meaning it is not sure of; that only loses runs.
    if (p.find('|') != std::string_view::npos) {
        return {};
    }
    std::string best;
    std::string run;
    const auto endRun = [&] {
        if (run.size() > best.size()) {
            best = run;
        }
        run.clear();
    };
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        bool literal = false;
        char ch = c;
        if (c == '\\') {
            if (i + 1 >= p.size()) {
                break;
            }
            const char next = p[i + 1];
            if (static_cast<unsigned char>(next) >= 0x80) {
                break;
            }
            if (!text::isAsciiAlnum(next)) {
                literal = true;
                ch = next;
                i += 2;
            } else if (kPlainEscapes.find(next) != std::string_view::npos) {
                i += 2;
            } else {
                break;
            }
        } else if (c == '(') {
            // Inline flags change how what follows reads; comments and the like are not groups.
            if (i + 2 < p.size() && p[i + 1] == '?' && std::string_view(":=!<>").find(p[i + 2]) == kStop) {
                break;
            }
            const std::size_t end = groupEnd(p, i);
            if (end == kStop) {
                break;
            }
            i = end;
        } else if (c == '[' || static_cast<unsigned char>(c) >= 0x80) {
            break;
        } else if (std::string_view("^$.)]}").find(c) != kStop) {
            ++i;
        } else if (c == '?' || c == '*' || c == '+' || c == '{') {
            // A quantifier with nothing literal before it.
            i = skipQuantifier(p, i);
            endRun();
            continue;
        } else {
            literal = true;
            ++i;
        }
        if (!literal) {
            endRun();
            i = skipQuantifier(p, i);
            continue;
        }
        const std::size_t after = skipQuantifier(p, i);
        if (after == i) {
            run += ch;
            continue;
        }
        // "+" still asks for the character once; the others let it be absent.
        if (p[i] == '+') {
            run += ch;
        }
        endRun();
        i = after;
    }
    endRun();
    return best;
}

std::string Regex::requiredPrefixOf(std::string_view p) {
    // With no flags "^" anchors the start of the whole text, so the literal characters right after it,
    // up to the first construct that is not one, begin every text with a match. Alternation anywhere
    // could offer another start.
    if (!p.starts_with('^') || p.find('|') != std::string_view::npos) {
        return {};
    }
    std::string prefix;
    std::size_t i = 1;
    while (i < p.size()) {
        char ch = p[i];
        std::size_t next = i + 1;
        if (ch == '\\') {
            if (next >= p.size() || static_cast<unsigned char>(p[next]) >= 0x80 ||
                text::isAsciiAlnum(p[next])) {
                break;
            }
            ch = p[next];
            next += 1;
        } else if (static_cast<unsigned char>(ch) >= 0x80 ||
                   std::string_view("^$.()[]{}?*+").find(ch) != kStop) {
            break;
        }
        if (skipQuantifier(p, next) != next) {
            // "+" still asks for the character once; the others let it be absent or repeat it.
            if (p[next] == '+') {
                prefix += ch;
            }
            break;
        }
        prefix += ch;
        i = next;
    }
    return prefix;
}

RegexSubject::RegexSubject(std::string_view utf8)
    : m_utf8(utf8)
    , m_ascii(text::isAscii(utf8) && utf8.size() <= static_cast<std::size_t>(INT32_MAX)) {}

const icu::UnicodeString& RegexSubject::utf16() const {
    if (m_text) {
        return *m_text;
    }
    m_text.emplace();
    if (m_ascii) {
        const auto length = static_cast<int32_t>(m_utf8.size());
        if (UChar* units = m_text->getBuffer(length)) {
            std::copy(m_utf8.begin(), m_utf8.end(), units);
            m_text->releaseBuffer(length);
            return *m_text;
        }
    }
    *m_text = icu::UnicodeString::fromUTF8(m_utf8);
    return *m_text;
}

Regex::Regex(std::unique_ptr<icu::RegexPattern> pattern, std::optional<AsciiRegex> asciiRegex,
             std::string requiredPrefix, std::string requiredText)
    : m_pattern(std::move(pattern))
    , m_asciiRegex(std::move(asciiRegex))
    , m_requiredPrefix(std::move(requiredPrefix))
    , m_requiredText(m_requiredPrefix.find(requiredText) != std::string::npos ? std::string()
                                                                              : std::move(requiredText))
    , m_serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return nullptr;
    }
    return std::make_shared<const Regex>(std::move(compiled), AsciiRegex::compile(pattern),
                                         requiredPrefixOf(pattern), requiredTextOf(pattern));
}

std::optional<bool> Regex::ownSearch(const RegexSubject& subject, std::vector<std::string>* groups) const {
    if (!m_asciiRegex || !subject.isAscii() || subject.utf8().size() > kOwnMatcherTextLimit) {
        return std::nullopt;
    }
    switch (m_asciiRegex->firstMatch(subject.utf8(), groups)) {
    case AsciiRegex::Outcome::found:
        return true;
    case AsciiRegex::Outcome::notFound:
        return false;
    case AsciiRegex::Outcome::gaveUp:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> Regex::firstMatch(const RegexSubject& subject) const {
    std::vector<std::string> groups;
    if (const std::optional<bool> found = ownSearch(subject, &groups)) {
        return *found ? std::optional(std::move(groups)) : std::nullopt;
    }
    MatcherLease lease(m_serial, *m_pattern, subject.utf16());
    icu::RegexMatcher* m = lease.get();
    if (m == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(0, status);
    if (U_FAILURE(status)) {
        lease.fail();
        return std::nullopt;
    }
    if (!found) {
        return std::nullopt;
    }
    groups.clear();
    const int32_t count = m->groupCount();
    groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i) {
        status = U_ZERO_ERROR;
        const int32_t start = m->start(i, status);
        if (U_FAILURE(status) || start < 0) {
            groups.emplace_back();
            continue;
        }
        if (subject.isAscii()) {
            const int32_t end = m->end(i, status);
            const UChar* units = subject.utf16().getBuffer();
            groups.emplace_back(units + start, units + end);
            continue;
        }
        groups.push_back(toUtf8(m->group(i, status)));
    }
    return groups;
}

std::optional<std::vector<std::string>> Regex::firstMatch(std::string_view text) const {
    return firstMatch(RegexSubject(text));
}

bool Regex::search(const RegexSubject& subject) const {
    if (const std::optional<bool> found = ownSearch(subject, nullptr)) {
        return *found;
    }
    MatcherLease lease(m_serial, *m_pattern, subject.utf16());
    icu::RegexMatcher* m = lease.get();
    if (m == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(0, status);
    if (U_FAILURE(status)) {
        lease.fail();
        return false;
    }
    return found;
}

bool Regex::search(std::string_view text) const {
    return search(RegexSubject(text));
}

std::vector<std::pair<std::size_t, std::size_t>> Regex::matchRanges(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const RegexSubject subject(text);
    MatcherLease lease(m_serial, *m_pattern, subject.utf16());
    icu::RegexMatcher* m = lease.get();
    if (m == nullptr) {
        return ranges;
    }
    // Offsets are mapped back to UTF-8 incrementally, left to right.
    int32_t mapped16 = 0;
    std::size_t mapped8 = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
        const int32_t start = m->start(status);
        const int32_t end = m->end(status);
        if (U_FAILURE(status)) {
            break;
        }
        utf8Length(subject.utf16(), mapped16, start, mapped8);
        const std::size_t begin8 = mapped8;
        utf8Length(subject.utf16(), start, end, mapped8);
        mapped16 = end;
        ranges.emplace_back(begin8, mapped8);
    }
    if (U_FAILURE(status)) {
        lease.fail();
    }
    return ranges;
}

} // namespace quorvelin
