#pragma once

#include "Support/Dispatcher.h"

#include <memory>
#include <mutex>

class QObject;

namespace quorvelin {

// Posts tasks to the Qt event loop of the thread that made the dispatcher, queued, first in first
// out. post() is safe from any thread. shutDown() (the destructor too) drops every task still queued
// and every task posted after it, so that nothing runs on the objects the application is destroying.
class QtDispatcher : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void post(std::function<void()> task) override;
    // On the dispatcher's thread; once is enough, more calls do nothing.
    void shutDown();

private:
    std::mutex m_mutex;
    // The tasks are posted to it; destroying it removes the ones still queued.
    std::unique_ptr<QObject> m_context;
};

} // namespace quorvelin
