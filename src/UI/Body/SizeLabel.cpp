#include "UI/Body/SizeLabel.h"

#include <charconv>

namespace quorvelin {

namespace {

std::string oneDecimal(double value, const char* unit) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    return std::string(digits, result.ptr) + unit;
}

} // namespace

std::string sizeLabel(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    constexpr std::uint64_t kMega = 1024 * 1024;
    if (bytes < kKilo) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < kMega) {
        return oneDecimal(double(bytes) / double(kKilo), " KB");
    }
    return oneDecimal(double(bytes) / double(kMega), " MB");
}

} // namespace quorvelin
