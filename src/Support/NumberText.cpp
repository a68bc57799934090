#include "Support/NumberText.h"

#include <array>
#include <charconv>

namespace quorvelin::number {

std::string fixed(double value, int decimals) {
    // Large enough for any double in fixed notation with the precisions views use.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return {};
    }
    return std::string(buffer.data(), result.ptr);
}

} // namespace quorvelin::number
