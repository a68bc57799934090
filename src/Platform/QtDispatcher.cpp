#include "Platform/QtDispatcher.h"

#include <QMetaObject>
#include <QObject>

namespace quorvelin {

QtDispatcher::QtDispatcher()
    : m_context(std::make_unique<QObject>()) {}

QtDispatcher::~QtDispatcher() {
    shutDown();
}

void QtDispatcher::post(std::function<void()> task) {
    const std::lock_guard lock(m_mutex);
    if (m_context) {
        QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
    }
}

void QtDispatcher::shutDown() {
    std::unique_ptr<QObject> context;
    {
        const std::lock_guard lock(m_mutex);
        context = std::move(m_context);
    }
    // Outside the lock: a task destroyed with the context may post again (and is dropped).
    context.reset();
}

} // namespace quorvelin
