/*
 * Turns one scroll event into a text-size step without keeping state; a delta of exactly 0.5 or
 * -0.5 changes nothing.
 */
#include "Docking/ZoomGesture.h"

namespace quorvelin {

ZoomGesture::Decision ZoomGesture::decide(bool commandHeld, bool overPanel, double deltaY) {
    if (!commandHeld || !overPanel) {
        return {};
    }
    if (deltaY > kThreshold) {
        return {Step::bigger, true};
    }
    if (deltaY < -kThreshold) {
        return {Step::smaller, true};
    }
    return {Step::none, true};
}

} // namespace quorvelin
