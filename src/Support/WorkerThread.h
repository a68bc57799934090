#pragma once

#include "Support/Executor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorvelin {

// One background thread that runs jobs in order. Destruction finishes the job that is running,
// drops the ones still queued and joins the thread.
class WorkerThread : public Executor {
public:
    // `name` is the thread's name as the system shows it (at most 15 bytes are kept).
    explicit WorkerThread(std::string name);
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void run(std::function<void()> job) override;

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::string m_name;
    std::thread m_thread;
};

} // namespace quorvelin
