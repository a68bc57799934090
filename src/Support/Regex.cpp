#include "Support/Regex.h"

#include <unicode/utf16.h>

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

} // namespace

RegexSubject::RegexSubject(std::string_view utf8) : m_text(icu::UnicodeString::fromUTF8(utf8)) {}

Regex::Regex(std::unique_ptr<icu::RegexPattern> pattern) : m_pattern(std::move(pattern)) {}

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

std::unique_ptr<icu::RegexMatcher> Regex::matcher(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(text, status));
    if (U_FAILURE(status) || !m) {
        return nullptr;
    }
    m->setTimeLimit(kTimeLimit, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return m;
}

std::optional<std::vector<std::string>> Regex::firstMatch(const RegexSubject& subject) const {
    const auto m = matcher(subject.utf16());
    if (!m) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(0, status) || U_FAILURE(status)) {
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
    const auto m = matcher(subject.utf16());
    if (!m) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->find(0, status);
    return found && U_SUCCESS(status);
}

bool Regex::search(std::string_view text) const { return search(RegexSubject(text)); }

std::vector<std::pair<std::size_t, std::size_t>> Regex::matchRanges(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const RegexSubject subject(text);
    const auto m = matcher(subject.utf16());
    if (!m) {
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
    return ranges;
}

} // namespace quorvelin
