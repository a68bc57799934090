#pragma once

#include <vector>

namespace quorvelin {

// One control of a horizontal bar, in points: its width with its whole title, and with its title
// shortened as far as it goes. A control that keeps its width has both equal.
struct BarItem {
    int natural = 0;
    int shortest = 0;
    bool operator==(const BarItem&) const = default;
};

// The widths of `items` laid side by side, `spacing` apart, within `available` points, a flexible
// space among them taking what is left. When the whole titles do not fit, the widest controls give
// way first; when not even the shortest titles fit, every control is at its shortest and the bar
// stays wider than `available`.
std::vector<int> fitBar(const std::vector<BarItem>& items, int spacing, int available);

} // namespace quorvelin
