/*
 * Turns a drag distance into a share: 0.5 moved 100 of 400 gives 0.75.
 */
#include "UI/Common/SplitFraction.h"

#include <algorithm>

namespace quorvelin {

double draggedSplitFraction(double start, double translation, double total) {
    if (total <= 0) {
        return start;
    }
    return std::min(std::max(start + translation / total, 0.15), 0.85);
}

} // namespace quorvelin
