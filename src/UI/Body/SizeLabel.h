#pragma once

#include <cstdint>
#include <string>

namespace quorvelin {

// A size for a label: up to 1023 bytes "N B"; below 1048576 "%.1f KB" of bytes / 1024; else
// "%.1f MB" of bytes / 1048576. The unit is chosen before rounding (1048575 reads "1024.0 KB"),
// and the decimal separator is always ".", whatever the locale.
std::string sizeLabel(std::uint64_t bytes);

} // namespace quorvelin
