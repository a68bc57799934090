#pragma once

#include "UI/Common/WindowId.h"

namespace quorvelin {

// Opens the application's windows by id. UI thread.
class WindowOpener {
public:
    virtual ~WindowOpener() = default;

    // Shows the window of `id`, making it when it is not open, or brings it forward when it is.
    virtual void open(WindowId id) = 0;
    // Brings the application to the front, ahead of other applications.
    virtual void activate() = 0;
};

} // namespace quorvelin
