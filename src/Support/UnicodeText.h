#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Locale-free text helpers over UTF-8. Invalid UTF-8 in the input is read as U+FFFD.
namespace quorvelin::text {

// Every byte below 0x80. ASCII texts are their own NFC form and fold case byte by byte, which lets
// callers skip ICU.
bool isAscii(std::string_view bytes);

inline bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view bytes);

// The length of the longest prefix of `bytes` (at most `limit` bytes) that does not end inside
// a multi-byte sequence: a cut there keeps every complete character whole.
std::size_t utf8CutLength(std::string_view bytes, std::size_t limit);

// Full case mapping with the root locale ("ß" upper-cases to "SS"; no Turkish dotless i).
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);

// Unicode canonical composition (NFC), so that canonically equivalent texts compare equal.
std::string nfc(std::string_view text);

// Equal ignoring letter case, by full Unicode case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Trims Unicode white space and line breaks (the White_Space property) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
// Trims blanks (Unicode space separators, category Zs) and tabs from both ends; line breaks stay.
std::string_view trimBlanks(std::string_view text);

} // namespace quorvelin::text
