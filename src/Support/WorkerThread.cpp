/*
 * Queues jobs under a mutex and runs them one by one on a thread that sleeps until there is work
 * or a stop. Once stopping is set, new jobs are silently dropped.
 */
#include "Support/WorkerThread.h"

#include <pthread.h>

namespace quorvelin {

WorkerThread::WorkerThread(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { loop(); }) {}

WorkerThread::~WorkerThread() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void WorkerThread::run(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerThread::loop() {
    ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The lock is released by now, so a job may itself call `run` without deadlock, and
        // callers can queue more while it works.
        job();
    }
}

} // namespace quorvelin
