/*
 * Keeps timers in a shared map that the test fires by hand. repeat() adds an entry and returns a
 * Handle; destroying the Handle erases the entry, which is what stops the timer.
 */
#include "ManualScheduler.h"

#include <vector>

namespace quorvelin::testing {

class ManualScheduler::Handle : public Scheduler::Timer {
public:
    Handle(std::weak_ptr<std::map<int, Entry>> entries, int key)
        : m_entries(std::move(entries))
        , m_key(key) {}
    ~Handle() override {
        // The lock fails once the scheduler and its map are gone, so a Handle may outlive them.
        if (auto entries = m_entries.lock()) {
            entries->erase(m_key);
        }
    }

private:
    std::weak_ptr<std::map<int, Entry>> m_entries;
    int m_key;
};

std::unique_ptr<Scheduler::Timer> ManualScheduler::repeat(std::chrono::milliseconds interval,
                                                          std::function<void()> callback) {
    const int key = m_next++;
    m_entries->emplace(key, Entry{interval, std::move(callback)});
    return std::make_unique<Handle>(m_entries, key);
}

void ManualScheduler::fireAll() {
    // Keys are copied first because callbacks may change the map; a timer made meanwhile waits for
    // the next fireAll().
    std::vector<int> keys;
    for (const auto& [key, entry] : *m_entries) {
        keys.push_back(key);
    }
    for (const int key : keys) {
        // A callback may destroy timers, its own included.
        const auto it = m_entries->find(key);
        if (it != m_entries->end()) {
            // Called through a copy, since a callback that destroys its own timer erases the
            // stored function while it runs.
            auto callback = it->second.callback;
            callback();
        }
    }
}

std::chrono::milliseconds ManualScheduler::onlyInterval() const {
    return m_entries->size() == 1 ? m_entries->begin()->second.interval : std::chrono::milliseconds{0};
}

} // namespace quorvelin::testing
