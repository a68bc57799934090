#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to UTF-16 and counts of user-perceived characters (grapheme clusters, by ICU's root rules),
// for texts on their way into a view.
namespace quorvelin::utf16 {

// Appends `utf8` as UTF-16; every invalid sequence becomes U+FFFD.
void append(std::u16string& out, std::string_view utf8);
std::u16string fromUtf8(std::string_view utf8);
// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// The length of the well-formed UTF-8 sequence at the start of `bytes` (not empty), or 0 when there
// is none; then `*invalid` is the length of its longest valid beginning (at least 1), the part that
// one U+FFFD stands for.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t* invalid);
void appendUtf8(std::string& out, char32_t point);

std::size_t graphemeCount(std::u16string_view text);

// How many UTF-16 code units the first `count` grapheme clusters of `text` take (all of it when it
// holds fewer).
std::size_t graphemePrefixLength(std::u16string_view text, std::size_t count);

} // namespace quorvelin::utf16
