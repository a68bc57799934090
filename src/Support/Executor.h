#pragma once

#include <functional>

namespace quorvelin {

// Runs jobs away from the UI thread, one at a time, in the order given. run() is safe from any thread.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void run(std::function<void()> job) = 0;
};

} // namespace quorvelin
