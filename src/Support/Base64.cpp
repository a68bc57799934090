#include "Support/Base64.h"

#include <array>
#include <cstdint>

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

} // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t n =
            static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    if (text.empty()) {
        return std::string();
    }
    const std::size_t padding = (text.back() == '=') + (text.back() == '=' && text[text.size() - 2] == '=');
    std::string out(text.size() / 4 * 3 - padding, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* to = out.data();
    // Every group but the last has four symbols and no padding.
    const std::size_t fullGroups = text.size() / 4 - 1;
    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, to += 3) {
        const std::int8_t a = kDecodeTable[in[0]];
        const std::int8_t b = kDecodeTable[in[1]];
        const std::int8_t c = kDecodeTable[in[2]];
        const std::int8_t d = kDecodeTable[in[3]];
        if ((a | b | c | d) < 0) {
            return std::nullopt;
        }
        const std::uint32_t n = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                                static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
        to[0] = static_cast<char>(n >> 16 & 0xFF);
        to[1] = static_cast<char>(n >> 8 & 0xFF);
        to[2] = static_cast<char>(n & 0xFF);
    }
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4 - padding; ++k) {
        const std::int8_t v = kDecodeTable[in[k]];
        if (v == kInvalid) {
            return std::nullopt;
        }
        n = n << 6 | static_cast<std::uint32_t>(v);
    }
    n <<= 6 * padding;
    // Bits under the padding must be zero, so that every byte string has exactly one encoding.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) {
        return std::nullopt;
    }
    to[0] = static_cast<char>(n >> 16 & 0xFF);
    if (padding < 2) {
        to[1] = static_cast<char>(n >> 8 & 0xFF);
    }
    if (padding < 1) {
        to[2] = static_cast<char>(n & 0xFF);
    }
    return out;
}

} // namespace quorvelin::base64
