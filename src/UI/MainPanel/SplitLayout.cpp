/*
 * Clamps the list's height and its dragged share.
 */
#include "UI/MainPanel/SplitLayout.h"

#include <algorithm>

namespace quorvelin {

double SplitLayout::listHeight(double total, double fraction) {
    return std::max(kMinList, std::min(total * fraction, total - kMinDetail));
}

double SplitLayout::draggedFraction(double start, double translation, double total) {
    if (total <= 0) {
        return start;
    }
    // From 0.5, dragging down 100 of 400 points gives 0.75; 200 points would give 1.0 and is held
    // at 0.85.
    return std::min(std::max(start + translation / total, kMinFraction), kMaxFraction);
}

} // namespace quorvelin
