#pragma once

#include <functional>

namespace quorvelin {

// Hands work to the UI thread. post() is safe from any thread, never runs the task inline, and runs
// tasks first in first out. Only values should be captured: the task runs later, elsewhere.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void post(std::function<void()> task) = 0;
};

} // namespace quorvelin
