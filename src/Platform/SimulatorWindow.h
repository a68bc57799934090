#pragma once

#include "Platform/Rect.h"

#include <cstdint>

namespace quorvelin {

// One on-screen Simulator window: its window-system number and its outer frame in screen points
// (bottom-left origin). Two windows are equal when both number and frame are.
struct SimulatorWindow {
    std::uint32_t id = 0;
    Rect frame;

    bool operator==(const SimulatorWindow&) const = default;
};

} // namespace quorvelin
