#pragma once

#include "Support/Dispatcher.h"

#include <deque>
#include <functional>
#include <mutex>

namespace quorvelin::testing {

// Queues posted tasks until the test runs them, on the test's thread. Posting is thread-safe.
class ManualDispatcher : public Dispatcher {
public:
    void post(std::function<void()> task) override;
    // Runs queued tasks, including those they post, until none is left; returns how many ran.
    int runAll();
    std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace quorvelin::testing
