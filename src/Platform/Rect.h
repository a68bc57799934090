#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// A screen rectangle in points: origin at the bottom-left corner of the primary screen, y growing upwards.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; absent when they do not overlap with a positive area.
std::optional<Rect> intersection(const Rect& a, const Rect& b);

// The rectangle's stored text form, "{{x, y}, {width, height}}", numbers in their shortest
// round-trip form with a full stop as the decimal separator, whatever the locale.
std::string rectText(const Rect& rect);

// Reads the stored text form leniently: the first four numbers in the text, in order, are x, y,
// width and height; missing ones are 0, so text without numbers gives the zero rectangle.
Rect rectFromText(std::string_view text);

} // namespace quorvelin
