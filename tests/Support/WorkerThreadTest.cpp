/*
 * Queues fifty numbered jobs on a worker and records the value and thread of each, to show that
 * one thread other than the caller's runs them in order.
 */
#include "Support/WorkerThread.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

TEST(WorkerThread, RunsJobsInOrderAwayFromTheCallingThread) {
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    {
        WorkerThread worker("test.worker");
        for (int i = 0; i < 50; ++i) {
            worker.run([&, i] {
                const std::lock_guard lock(mutex);
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        worker.run([&] { done.set_value(); });
        // The promise is set by the job queued last, so waiting for it means the fifty before it
        // have finished.
        done.get_future().wait();
    }
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ran[std::size_t(i)], i);
        EXPECT_NE(threads[std::size_t(i)], std::this_thread::get_id());
        EXPECT_EQ(threads[std::size_t(i)], threads[0]);
    }
}

} // namespace
} // namespace quorvelin
