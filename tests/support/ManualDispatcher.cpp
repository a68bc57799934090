/*
 * Runs posted work by hand: post() appends under the mutex and runAll() takes from the front, so
 * tasks run in posting order.
 */
#include "ManualDispatcher.h"

namespace quorvelin::testing {

void ManualDispatcher::post(std::function<void()> task) {
    const std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

int ManualDispatcher::runAll() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                return ran;
            }
            // Taken out under the lock but called after its release, since a task that posts would
            // otherwise lock m_mutex twice.
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t ManualDispatcher::pending() const {
    const std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace quorvelin::testing
