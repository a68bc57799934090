#pragma once

#include "Support/AsciiRegex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace quorvelin {

// Text prepared for searching by many patterns: converted to UTF-16 once, when a search first needs
// it. Views `utf8`, which must outlive it; used by one thread at a time.
class RegexSubject {
public:
    explicit RegexSubject(std::string_view utf8);
    const icu::UnicodeString& utf16() const;
    std::string_view utf8() const { return m_utf8; }
    // ASCII text, most URLs: each UTF-16 unit is one byte of the text, so matches map back directly.
    bool isAscii() const { return m_ascii; }

private:
    std::string_view m_utf8;
    bool m_ascii;
    mutable std::optional<icu::UnicodeString> m_text;
};

// An ICU regular expression compiled with no flags: case-sensitive, "." stops at line breaks,
// "^" and "$" anchor the whole text. Immutable once compiled, shared freely between threads;
// each thread keeps its own matchers, so a matcher is never used by two threads. A search that runs
// past the matching-work limit, or fails inside ICU, counts as no match, so a pathological pattern
// cannot hold a thread indefinitely. Searches of short ASCII texts (URLs) by patterns of the plain kind
// URL rules are made of go to a matcher of our own first (AsciiRegex), which finds what ICU finds.
class Regex {
public:
    // Absent when the pattern does not compile.
    static std::shared_ptr<const Regex> compile(std::string_view pattern);

    // The first match anywhere in the text: the texts of groups 0 to the last, the empty text for a
    // group that took no part. Absent when there is no match.
    std::optional<std::vector<std::string>> firstMatch(const RegexSubject& subject) const;
    std::optional<std::vector<std::string>> firstMatch(std::string_view text) const;

    // Whether the expression is found anywhere in the text.
    bool search(const RegexSubject& subject) const;
    bool search(std::string_view text) const;

    // Every match, left to right, as UTF-8 byte ranges [begin, end) of the given (valid UTF-8) text.
    std::vector<std::pair<std::size_t, std::size_t>> matchRanges(std::string_view text) const;

    // ASCII text that every match holds, found when the pattern was compiled; empty when the pattern
    // promises none (alternation at the top, inline flags, escapes too rich to read safely).
    const std::string& requiredText() const { return m_requiredText; }
    // ASCII text every text with a match starts with, for a pattern anchored at the start; empty when
    // the pattern promises none. The required text, when the prefix holds it, is left empty.
    const std::string& requiredPrefix() const { return m_requiredPrefix; }
    // False only when no match can exist in `utf8`, because it lacks the required prefix or text: a
    // test of a few bytes that spares the conversion and the search. True says nothing.
    bool mayMatch(std::string_view utf8) const {
        return utf8.starts_with(m_requiredPrefix) &&
               (m_requiredText.empty() || utf8.find(m_requiredText) != std::string_view::npos);
    }
    // The longest ASCII text every match of `pattern` must hold, or the empty text; exposed for tests.
    static std::string requiredTextOf(std::string_view pattern);
    // The literal ASCII text right after a leading "^" that every match starts with, or the empty
    // text; exposed for tests.
    static std::string requiredPrefixOf(std::string_view pattern);

    // In ICU's steps of matching work, each about ten thousand operations of its engine (0.17 to 0.27 ms
    // on this kind of machine, measured on different days): a search gives up after 250 to 400 ms, which
    // a costly but legitimate pattern over a 32000-byte body stays well under. Counted in operations, so the
    // same on every build.
    static constexpr int32_t kTimeLimit = 1500;

    // Whether searches of ASCII text go to a matcher of our own before ICU; exposed for tests.
    bool searchesAsciiItself() const { return m_asciiRegex.has_value(); }

    Regex(std::unique_ptr<icu::RegexPattern> pattern, std::optional<AsciiRegex> asciiRegex,
          std::string requiredPrefix, std::string requiredText);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

private:
    // Our own matcher's answer, when it gives one (the groups into `groups`, when given).
    std::optional<bool> ownSearch(const RegexSubject& subject, std::vector<std::string>* groups) const;

    std::unique_ptr<icu::RegexPattern> m_pattern;
    const std::optional<AsciiRegex> m_asciiRegex;
    const std::string m_requiredPrefix;
    const std::string m_requiredText;
    // Never reused, so a thread's cached matcher cannot be taken for one of a later pattern that
    // happens to live at the same address.
    const std::uint64_t m_serial;
};

} // namespace quorvelin
