#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvelin {

// Repeating timers on the UI thread. The callback runs on the UI thread until the returned
// handle is destroyed.
class Scheduler {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Scheduler() = default;
    [[nodiscard]] virtual std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval,
                                                        std::function<void()> callback) = 0;
};

} // namespace quorvelin
