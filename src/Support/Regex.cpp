#include "Support/Regex.h"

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

} // namespace

RegexSubject::RegexSubject(std::string_view utf8)
    : m_text(icu::UnicodeString::fromUTF8(utf8)) {}

Regex::Regex(std::unique_ptr<icu::RegexPattern> pattern)
    : m_pattern(std::move(pattern))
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
    return std::make_shared<const Regex>(std::move(compiled));
}

std::optional<std::vector<std::string>> Regex::firstMatch(const RegexSubject& subject) const {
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
    std::vector<std::string> groups;
    const int32_t count = m->groupCount();
    groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i) {
        status = U_ZERO_ERROR;
        const int32_t start = m->start(i, status);
        if (U_FAILURE(status) || start < 0) {
            groups.emplace_back();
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
