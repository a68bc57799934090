#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvelin::base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
void encodeAppend(std::string& out, std::string_view bytes);

// Strict: padded to a multiple of four, standard alphabet only, no white space, zero pad bits.
// The empty text is zero bytes. Absent for anything else. Uses the CPU's vector unit where it has one.
std::optional<std::string> decode(std::string_view text);

// The first `limit` bytes (all, when fewer) that `text` decodes to, when the whole of `text` is strict
// base64 as decode() takes it; absent otherwise. Only that prefix is decoded; the rest is only checked.
// The first `knownSymbols` bytes are already known to be alphabet symbols and are not checked again.
std::optional<std::string> decodePrefix(std::string_view text, std::size_t limit,
                                        std::size_t knownSymbols = 0);

// The index of the first byte at or after `from` that is not one of the 64 symbols of the alphabet
// ("=" is not one), or text.size().
std::size_t symbolsEnd(std::string_view text, std::size_t from);

// The long runs of alphabet symbols in a text that arrives piece by piece, found as each piece comes
// in, while its bytes are fresh in the cache: a later check of a long base64 string in the text then
// costs a lookup instead of another pass over memory. Short runs are not kept; they are cheap to scan.
class RunIndex {
public:
    static constexpr std::size_t kShortestKept = 4096;

    // `text` is all of the text so far: what an earlier call saw, unchanged, then new bytes.
    void extend(std::string_view text);
    // What base64::symbolsEnd(text, from) gives, for `text` as extend() last saw it or longer.
    std::size_t symbolsEnd(std::string_view text, std::size_t from) const;

    bool operator==(const RunIndex&) const = default;

private:
    std::vector<std::pair<std::size_t, std::size_t>> m_runs; // [begin, end), in order
    // Where the run that reaches the end of what was seen begins; npos when none does.
    std::size_t m_open = std::string_view::npos;
    std::size_t m_seen = 0;
};

} // namespace quorvelin::base64
