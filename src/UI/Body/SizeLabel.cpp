/*
 * Picks a unit by comparing the byte count with powers of 1024, then divides and rounds to one
 * decimal.
 */
#include "UI/Body/SizeLabel.h"

#include "Support/NumberText.h"

namespace quorvelin {

std::string sizeLabel(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    constexpr std::uint64_t kMega = 1024 * 1024;
    if (bytes < kKilo) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < kMega) {
        // 1536 bytes come here and read "1.5 KB".
        return number::fixed(double(bytes) / double(kKilo), 1) + " KB";
    }
    return number::fixed(double(bytes) / double(kMega), 1) + " MB";
}

} // namespace quorvelin
