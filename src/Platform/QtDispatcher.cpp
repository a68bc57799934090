#include "Platform/QtDispatcher.h"

#include <QMetaObject>
#include <QObject>

namespace quorvelin {

QtDispatcher::QtDispatcher(QObject* context)
    : m_context(context) {}

void QtDispatcher::post(std::function<void()> task) {
    QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

} // namespace quorvelin
