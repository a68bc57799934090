#include "UI/Body/BarFit.h"

#include <algorithm>
#include <numeric>

namespace quorvelin {

namespace {

// Every control wider than `cap` is brought down to it, though never below its shortest.
std::vector<int> capped(const std::vector<BarItem>& items, int cap) {
    std::vector<int> widths;
    widths.reserve(items.size());
    for (const BarItem& item : items) {
        widths.push_back(std::max(item.shortest, std::min(item.natural, cap)));
    }
    return widths;
}

int total(const std::vector<int>& widths, int spacing) {
    const int gaps = widths.empty() ? 0 : spacing * (int(widths.size()) - 1);
    return std::accumulate(widths.begin(), widths.end(), gaps);
}

} // namespace

std::vector<int> fitBar(const std::vector<BarItem>& items, int spacing, int available) {
    // The shortening is shared by one cap on every control's width, the largest that fits: the
    // widest control is shortened first, down to the next widest, and from there both together.
    int low = 0;
    int high = 0;
    for (const BarItem& item : items) {
        high = std::max(high, item.natural);
    }
    if (total(capped(items, high), spacing) <= available) {
        return capped(items, high);
    }
    while (low + 1 < high) {
        const int cap = low + (high - low) / 2;
        (total(capped(items, cap), spacing) <= available ? low : high) = cap;
    }
    return capped(items, low);
}

} // namespace quorvelin
