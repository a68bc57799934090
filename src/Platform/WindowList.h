#pragma once

#include "Platform/SimulatorWindow.h"

#include <vector>

namespace quorvelin {

// The Simulator's on-screen windows as the window system lists them. UI thread.
class WindowList {
public:
    virtual ~WindowList() = default;
    // Front to back; empty when the list cannot be read. Cheap enough to call 60 times a second.
    virtual std::vector<SimulatorWindow> simulatorWindows() = 0;
};

} // namespace quorvelin
