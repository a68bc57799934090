#pragma once

#include "Support/Scheduler.h"

namespace quorvelin {

// Repeating timers on the Qt event loop of the thread that calls repeat(); they keep firing while a
// menu is open or a window is dragged. A timer may be destroyed from inside its own callback.
class QtScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval,
                                  std::function<void()> callback) override;
};

} // namespace quorvelin
