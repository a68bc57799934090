#pragma once

#include "Support/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvelin {

class WindowStacking;

// One activation's attempts to put the panel directly behind the followed Simulator window: order it
// below, check the stacking order, and try again every 50 ms while it is not directly behind; after the
// seventh attempt the panel is simply brought to the front. UI thread; the stacking and the scheduler
// must outlive the sequence.
class RaiseSequence {
public:
    // What an attempt works on, read anew at each one: absent while there is no visible panel.
    struct Target {
        std::uint32_t panel = 0;
        // The followed Simulator window; absent without one.
        std::optional<std::uint32_t> simulator;
    };

    static constexpr int kLastAttempt = 6;
    static constexpr std::chrono::milliseconds kRetryInterval{50};

    RaiseSequence(WindowStacking& stacking, Scheduler& scheduler,
                  std::function<std::optional<Target>()> target);
    ~RaiseSequence();
    RaiseSequence(const RaiseSequence&) = delete;
    RaiseSequence& operator=(const RaiseSequence&) = delete;

    // Makes attempt 0 at once; the retries follow on the scheduler.
    void start();
    bool finished() const { return m_finished; }

    // True when no further attempt is needed: the order cannot be read, either window is not in it,
    // or the panel is the very next window behind the Simulator's.
    static bool isStacked(const std::optional<std::vector<std::uint32_t>>& frontToBack,
                          std::uint32_t simulator, std::uint32_t panel);

private:
    void attempt(int n);
    void finish();

    WindowStacking& m_stacking;
    Scheduler& m_scheduler;
    std::function<std::optional<Target>()> m_target;
    std::unique_ptr<Scheduler::Timer> m_timer;
    int m_nextAttempt = 0;
    bool m_finished = false;
};

} // namespace quorvelin
