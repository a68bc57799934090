#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin::base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);

// Strict: padded to a multiple of four, standard alphabet only, no white space, zero pad bits.
// The empty text is zero bytes. Absent for anything else.
std::optional<std::string> decode(std::string_view text);

} // namespace quorvelin::base64
