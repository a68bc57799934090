/*
 * Puts the panel behind the Simulator window and checks the resulting window order, repeating
 * while it is wrong. start() makes the first attempt directly, and a repeating timer created after
 * a failure drives the others through attempt(), which asks for a new target each time. The
 * endings go through finish(), which drops the timer.
 */
#include "Docking/RaiseSequence.h"

#include "Platform/WindowStacking.h"

#include <algorithm>

namespace quorvelin {

RaiseSequence::RaiseSequence(WindowStacking& stacking, Scheduler& scheduler,
                             std::function<std::optional<Target>()> target)
    : m_stacking(stacking)
    , m_scheduler(scheduler)
    , m_target(std::move(target)) {}

RaiseSequence::~RaiseSequence() = default;

void RaiseSequence::start() {
    attempt(0);
}

void RaiseSequence::attempt(int n) {
    const std::optional<Target> target = m_target();
    if (!target) {
        finish();
        return;
    }
    if (!target->simulator) {
        m_stacking.orderFront(target->panel);
        finish();
        return;
    }
    m_stacking.orderBelow(target->panel, *target->simulator);
    if (isStacked(m_stacking.frontToBack(), *target->simulator, target->panel)) {
        finish();
        return;
    }
    // Attempts 0 to 5 leave the next number for the timer; attempt 6 falls through to the front
    // ordering, about 6 × 50 = 300 ms after the start.
    if (n < kLastAttempt) {
        m_nextAttempt = n + 1;
        if (!m_timer) {
            // The sequence owns the timer, so the callback never outlives it.
            m_timer = m_scheduler.repeat(kRetryInterval, [this] { attempt(m_nextAttempt); });
        }
        return;
    }
    m_stacking.orderFront(target->panel);
    finish();
}

void RaiseSequence::finish() {
    m_finished = true;
    m_timer.reset();
}

bool RaiseSequence::isStacked(const std::optional<std::vector<std::uint32_t>>& frontToBack,
                              std::uint32_t simulator, std::uint32_t panel) {
    if (!frontToBack) {
        return true;
    }
    const auto i = std::find(frontToBack->begin(), frontToBack->end(), simulator);
    const auto j = std::find(frontToBack->begin(), frontToBack->end(), panel);
    if (i == frontToBack->end() || j == frontToBack->end()) {
        return true;
    }
    // With the Simulator at index 2, only a panel at index 3 counts.
    return j - frontToBack->begin() == (i - frontToBack->begin()) + 1;
}

} // namespace quorvelin
