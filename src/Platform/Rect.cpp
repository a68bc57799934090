/*
 * Computes overlaps of rectangles and converts rectangles to and from their stored text.
 * rectText() writes its numbers with numberText(), and rectFromText() looks for the places where
 * startsNumber() allows a number, passing over braces, commas and other text between them.
 */
#include "Platform/Rect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quorvelin {

namespace {

std::string numberText(double value) {
    if (value == 0) {
        return "0"; // also for -0
    }
    std::array<char, 64> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double;
    // that fits easily in 64 characters, so the error code is not looked at.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Needs i < text.size(). A sign or full stop counts only with a digit to follow: "-.5" starts a
// number, a lone "-" does not.
bool startsNumber(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
        return true;
    }
    const bool digitNext = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
    if (c == '.') {
        return digitNext;
    }
    if (c == '-' || c == '+') {
        const bool dotDigitNext =
            i + 2 < text.size() && text[i + 1] == '.' && text[i + 2] >= '0' && text[i + 2] <= '9';
        return digitNext || dotDigitNext;
    }
    return false;
}

} // namespace

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.minX(), b.minX());
    const double right = std::min(a.maxX(), b.maxX());
    const double bottom = std::max(a.minY(), b.minY());
    const double top = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch have right == left or top == bottom and count as apart.
    if (right <= left || top <= bottom) {
        return std::nullopt;
    }
    return Rect{left, bottom, right - left, top - bottom};
}

std::string rectText(const Rect& rect) {
    return "{{" + numberText(rect.x) + ", " + numberText(rect.y) + "}, {" + numberText(rect.width) + ", " +
           numberText(rect.height) + "}}";
}

// Each scan goes on where the last number ended, so "1.2.3" gives 1.2 and then 0.3.
Rect rectFromText(std::string_view text) {
    std::array<double, 4> values{};
    std::size_t found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < values.size()) {
        if (!startsNumber(text, i)) {
            ++i;
            continue;
        }
        // from_chars takes no leading plus sign.
        const std::size_t start = text[i] == '+' ? i + 1 : i;
        double value = 0;
        const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
        // A number that is out of range takes no slot: in "1e999 5" the 5 becomes x.
        if (result.ec == std::errc{} && std::isfinite(value)) {
            values[found++] = value;
        }
        // A number too large for a double is skipped whole, not read piecewise.
        i = result.ptr > text.data() + start ? static_cast<std::size_t>(result.ptr - text.data()) : start + 1;
    }
    return Rect{values[0], values[1], values[2], values[3]};
}

} // namespace quorvelin
