#pragma once

#include "Support/Dispatcher.h"

class QObject;

namespace quorvelin {

// Posts tasks to the Qt event loop of `context`'s thread, queued, first in first out. post() is
// safe from any thread while `context` lives; tasks still queued when it is destroyed are dropped.
class QtDispatcher : public Dispatcher {
public:
    explicit QtDispatcher(QObject* context);
    void post(std::function<void()> task) override;

private:
    QObject* m_context;
};

} // namespace quorvelin
