#pragma once

#include "Support/Scheduler.h"

#include <map>
#include <memory>

namespace quorvelin::testing {

// Timers that fire only when the test says so.
class ManualScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval,
                                  std::function<void()> callback) override;

    // Fires every live timer once, in the order they were made.
    void fireAll();
    std::size_t liveTimers() const { return m_entries->size(); }
    // The interval of the only live timer; zero when there is not exactly one.
    std::chrono::milliseconds onlyInterval() const;

private:
    struct Entry {
        std::chrono::milliseconds interval;
        std::function<void()> callback;
    };
    class Handle;

    std::shared_ptr<std::map<int, Entry>> m_entries = std::make_shared<std::map<int, Entry>>();
    int m_next = 0;
};

} // namespace quorvelin::testing
