#include "Support/Base64.h"

#include "Support/ByteLanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvelin::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) {
        v = kInvalid;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

using lanes::anyLane;
using lanes::Bytes;
using lanes::kLanes;
using lanes::load;

auto nonSymbolLanes(Bytes v) {
    // Setting bit 5 folds the capitals onto the small letters and nothing else onto them.
    const Bytes folded = v | 0x20;
    const Bytes letterOffset = folded - 'a';
    const Bytes digitOffset = v - '0';
    return ~((letterOffset < 26) | (digitOffset < 10) | (v == '+') | (v == '/'));
}

// Whole groups of four symbols, three bytes each, into `out`; false at the first byte that is not a
// symbol.
bool decodeGroupsScalar(const unsigned char* in, std::size_t groups, char* out) {
    for (std::size_t g = 0; g < groups; ++g, in += 4, out += 3) {
        const std::int8_t a = kDecodeTable[in[0]];
        const std::int8_t b = kDecodeTable[in[1]];
        const std::int8_t c = kDecodeTable[in[2]];
        const std::int8_t d = kDecodeTable[in[3]];
        if ((a | b | c | d) < 0) {
            return false;
        }
        const std::uint32_t n = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                                static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
        out[0] = static_cast<char>(n >> 16 & 0xFF);
        out[1] = static_cast<char>(n >> 8 & 0xFF);
        out[2] = static_cast<char>(n & 0xFF);
    }
    return true;
}

#if defined(__x86_64__)
// The nibble lookups that tell symbols from other bytes: per low nibble, the high nibbles that a symbol
// with it may have, one bit each; per high nibble, its bit. A byte is a symbol when the two share none.
__attribute__((target("avx2"))) inline __m256i lowNibbleClasses() {
    return _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                            0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                            0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
}

__attribute__((target("avx2"))) inline __m256i highNibbleClasses() {
    return _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                            0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
}

// Thirty-two symbols to twenty-four bytes per step: classify by nibble lookups, which also rejects
// every byte outside the alphabet, shift each symbol to its value, then pack the 6-bit values with two
// multiply-adds and a shuffle. Each store writes 32 bytes, so it stops while `room` has fewer than that
// left. Returns the number of symbols decoded, a multiple of 32; it stops early at a block holding
// anything but symbols, leaving that block to the caller.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const unsigned char* in, std::size_t symbols,
                                                             char* out, std::size_t room) {
    const __m256i lowLookup = lowNibbleClasses();
    const __m256i highLookup = highNibbleClasses();
    const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                            19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i pairs = _mm256_set1_epi32(0x01400140);
    const __m256i quads = _mm256_set1_epi32(0x00011000);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                           5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    std::size_t i = 0;
    std::size_t written = 0;
    for (; i + 32 <= symbols && written + 32 <= room; i += 32, written += 24) {
        __m256i text;
        std::memcpy(&text, in + i, sizeof text);
        const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), slash);
        const __m256i lowNibbles = _mm256_and_si256(text, slash);
        const __m256i high = _mm256_shuffle_epi8(highLookup, highNibbles);
        const __m256i low = _mm256_shuffle_epi8(lowLookup, lowNibbles);
        if (!_mm256_testz_si256(low, high)) {
            break;
        }
        const __m256i isSlash = _mm256_cmpeq_epi8(text, slash);
        const __m256i values =
            _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(isSlash, highNibbles)));
        const __m256i packed = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), quads);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(packed, order), gather);
        std::memcpy(out + written, &bytes, sizeof bytes);
    }
    return i;
}

// Lanes of the 32 bytes at `at` that are not symbols hold a non-zero byte: the nibble lookups of
// decodeBlocksAvx2 alone.
__attribute__((target("avx2"))) inline __m256i otherLanesAvx2(const unsigned char* at) {
    const __m256i lowLookup = lowNibbleClasses();
    const __m256i highLookup = highNibbleClasses();
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i text;
    std::memcpy(&text, at, sizeof text);
    const __m256i high =
        _mm256_shuffle_epi8(highLookup, _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(lowLookup, _mm256_and_si256(text, nibble));
    return _mm256_and_si256(low, high);
}

__attribute__((target("avx2"))) inline std::size_t firstOtherLane(__m256i lanes) {
    const auto symbols =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes, _mm256_setzero_si256())));
    return static_cast<std::size_t>(__builtin_ctz(~symbols));
}

// The index of the first byte in [from, n) that is not a symbol, or, when there is none, where the
// last whole block of 32 bytes ends.
__attribute__((target("avx2"))) std::size_t symbolsEndAvx2(const unsigned char* p, std::size_t from,
                                                           std::size_t n) {
    std::size_t i = from;
    // One test per 128 bytes; the block that fails it is looked at again 32 bytes at a time.
    for (; i + 128 <= n; i += 128) {
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(otherLanesAvx2(p + i), otherLanesAvx2(p + i + 32)),
                            _mm256_or_si256(otherLanesAvx2(p + i + 64), otherLanesAvx2(p + i + 96)));
        if (!_mm256_testz_si256(any, any)) {
            break;
        }
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = otherLanesAvx2(p + i);
        if (!_mm256_testz_si256(a, a)) {
            return i + firstOtherLane(a);
        }
    }
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Whole groups of four symbols into `out`, which has room for exactly their bytes.
bool decodeGroups(const unsigned char* in, std::size_t groups, char* out) {
    std::size_t done = 0;
#if defined(__x86_64__)
    if (hasAvx2()) {
        done = decodeBlocksAvx2(in, groups * 4, out, groups * 3) / 4;
    }
#endif
    return decodeGroupsScalar(in + done * 4, groups - done, out + done * 3);
}

// The last group, which carries the padding and its rule on the unused bits, into `out`.
bool decodeLastGroup(std::string_view group, char* out) {
    const std::size_t padding = (group[3] == '=') + (group[3] == '=' && group[2] == '=');
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4 - padding; ++k) {
        const std::int8_t v = kDecodeTable[static_cast<unsigned char>(group[k])];
        if (v == kInvalid) {
            return false;
        }
        n = n << 6 | static_cast<std::uint32_t>(v);
    }
    n <<= 6 * padding;
    // Bits under the padding must be zero, so that every byte string has exactly one encoding.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) {
        return false;
    }
    out[0] = static_cast<char>(n >> 16 & 0xFF);
    if (padding < 2) {
        out[1] = static_cast<char>(n >> 8 & 0xFF);
    }
    if (padding < 1) {
        out[2] = static_cast<char>(n & 0xFF);
    }
    return true;
}

std::size_t paddingOf(std::string_view text) {
    return (text.back() == '=') + (text.back() == '=' && text[text.size() - 2] == '=');
}

} // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    encodeAppend(out, bytes);
    return out;
}

void encodeAppend(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        to[0] = kAlphabet[n >> 18 & 63];
        to[1] = kAlphabet[n >> 12 & 63];
        to[2] = kAlphabet[n >> 6 & 63];
        to[3] = kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        to[0] = kAlphabet[n >> 18 & 63];
        to[1] = kAlphabet[n >> 12 & 63];
        to[2] = '=';
        to[3] = '=';
    } else if (rest == 2) {
        const std::uint32_t n =
            static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        to[0] = kAlphabet[n >> 18 & 63];
        to[1] = kAlphabet[n >> 12 & 63];
        to[2] = kAlphabet[n >> 6 & 63];
        to[3] = '=';
    }
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    if (text.empty()) {
        return std::string();
    }
    const std::size_t groups = text.size() / 4;
    std::string out(groups * 3 - paddingOf(text), '\0');
    // Every group but the last has four symbols and no padding.
    if (!decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), groups - 1, out.data()) ||
        !decodeLastGroup(text.substr(text.size() - 4), out.data() + (groups - 1) * 3)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> decodePrefix(std::string_view text, std::size_t limit, std::size_t knownSymbols) {
    const std::size_t n = text.size();
    if (n % 4 != 0) {
        return std::nullopt;
    }
    if (n == 0) {
        return std::string();
    }
    const std::size_t padding = paddingOf(text);
    const std::size_t body = n - padding;
    if (knownSymbols < body && symbolsEnd(text.substr(0, body), knownSymbols) != body) {
        return std::nullopt;
    }
    char tail[3];
    if (!decodeLastGroup(text.substr(n - 4), tail)) {
        return std::nullopt;
    }
    const std::size_t groups = n / 4;
    const std::size_t wanted = limit / 3 + (limit % 3 != 0);
    const std::size_t whole = std::min(wanted, groups - 1);
    const std::size_t size = whole * 3 + (wanted >= groups ? 3 - padding : 0);
    std::string bytes(size, '\0');
    decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), whole, bytes.data());
    if (wanted >= groups) {
        std::memcpy(bytes.data() + whole * 3, tail, 3 - padding);
    }
    if (bytes.size() > limit) {
        bytes.resize(limit);
    }
    return bytes;
}

std::size_t symbolsEnd(std::string_view text, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__x86_64__)
    if (hasAvx2()) {
        i = symbolsEndAvx2(p, i, n);
        if (i + 32 <= n) {
            return i;
        }
    }
#endif
    constexpr std::size_t kBlock = 4 * kLanes;
    while (i + kBlock <= n) {
        const auto other = nonSymbolLanes(load(p + i)) | nonSymbolLanes(load(p + i + kLanes)) |
                           nonSymbolLanes(load(p + i + 2 * kLanes)) |
                           nonSymbolLanes(load(p + i + 3 * kLanes));
        if (anyLane(other)) {
            break;
        }
        i += kBlock;
    }
    while (i < n && kDecodeTable[p[i]] != kInvalid) {
        ++i;
    }
    return i;
}

void RunIndex::extend(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = m_seen;
    while (i < n) {
        if (m_open == std::string_view::npos) {
            if (kDecodeTable[static_cast<unsigned char>(text[i])] == kInvalid) {
                ++i;
                continue;
            }
            m_open = i;
        }
        const std::size_t end = base64::symbolsEnd(text, i);
        if (end == n) {
            break;
        }
        if (end - m_open >= kShortestKept) {
            m_runs.emplace_back(m_open, end);
        }
        m_open = std::string_view::npos;
        i = end + 1;
    }
    m_seen = n;
}

std::size_t RunIndex::symbolsEnd(std::string_view text, std::size_t from) const {
    const auto run = std::upper_bound(m_runs.begin(), m_runs.end(), from,
                                      [](std::size_t at, const auto& r) { return at < r.first; });
    if (run != m_runs.begin() && from < std::prev(run)->second) {
        return std::prev(run)->second;
    }
    if (m_open != std::string_view::npos && from >= m_open && from < m_seen) {
        return base64::symbolsEnd(text, m_seen);
    }
    return base64::symbolsEnd(text, from);
}

} // namespace quorvelin::base64
