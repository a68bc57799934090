/*
 * Makes, reads, writes and hashes 128-bit identifiers held as sixteen bytes in text order. Parsing
 * and formatting place the dashes at the same points, so a parsed identifier formats back to the
 * same text in upper case.
 */
#include "Support/Uuid.h"

#include "Support/Hex.h"

#include <cstring>
#include <random>

namespace quorvelin {

namespace {

bool isDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    // One engine per thread, seeded from the OS: fresh identifiers are made on several threads.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    Uuid uuid;
    const std::uint64_t high = engine();
    const std::uint64_t low = engine();
    std::memcpy(uuid.m_bytes.data(), &high, 8);
    std::memcpy(uuid.m_bytes.data() + 8, &low, 8);
    // These two lines overwrite six random bits: the high half of byte 6 becomes 4, the version,
    // and the top bits of byte 8 become 10, the variant. A byte 6 of AB turns into 4B.
    uuid.m_bytes[6] = static_cast<std::uint8_t>((uuid.m_bytes[6] & 0x0F) | 0x40);
    uuid.m_bytes[8] = static_cast<std::uint8_t>((uuid.m_bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        // Each group has an even number of digits, so pairs never straddle a dash and the last
        // pair starts at 34, inside the 36 characters.
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0 || isDashPosition(i + 1)) {
            return std::nullopt;
        }
        uuid.m_bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return uuid;
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        appendHexByte(out, m_bytes[i], HexCase::upper);
    }
    return out;
}

} // namespace quorvelin

std::size_t std::hash<quorvelin::Uuid>::operator()(const quorvelin::Uuid& uuid) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, uuid.bytes().data(), 8);
    std::memcpy(&b, uuid.bytes().data() + 8, 8);
    // Multiplying one half first keeps two equal halves from cancelling to zero in the xor.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
