#pragma once

#include <string>

namespace quorvelin {

// The value of one hexadecimal digit in either letter case, or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

enum class HexCase { lower, upper };

// The digit for the low four bits of `value`.
constexpr char hexDigit(unsigned value, HexCase letters) {
    constexpr char kLower[] = "0123456789abcdef";
    constexpr char kUpper[] = "0123456789ABCDEF";
    return (letters == HexCase::upper ? kUpper : kLower)[value & 0xF];
}

// Appends the two digits of `byte`, high digit first.
inline void appendHexByte(std::string& out, unsigned char byte, HexCase letters) {
    out += hexDigit(byte >> 4, letters);
    out += hexDigit(byte, letters);
}

} // namespace quorvelin
