/*
 * Wraps a heap-allocated QTimer so that a repeating callback may destroy its own timer while it
 * runs. repeat() hands out a QtTimer that is already running, and destroying it stops the ticks.
 * The timeout handler and the destructor share m_firing, which decides whether the QTimer is
 * deleted at once or later.
 */
#include "Platform/QtScheduler.h"

#include "Support/LifetimeToken.h"

#include <QTimer>

namespace quorvelin {

namespace {

class QtTimer : public Scheduler::Timer {
public:
    QtTimer(std::chrono::milliseconds interval, std::function<void()> callback)
        : m_timer(new QTimer) {
        // Qt's default, the coarse timer, may be off by about 5% of the interval.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(interval);
        // The lambda keeps a weak handle instead of this, because call() may destroy the QtTimer
        // before the lambda goes on.
        QObject::connect(m_timer, &QTimer::timeout, m_timer,
                         [handle = m_self.weak(), call = std::move(callback)] {
                             if (QtTimer* const timer = handle.lock()) {
                                 timer->m_firing = true;
                             }
                             call();
                             // The handle may have been destroyed by the call.
                             if (QtTimer* const timer = handle.lock()) {
                                 timer->m_firing = false;
                             }
                         });
        m_timer->start();
    }

    ~QtTimer() override {
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        if (m_firing) {
            // Destroyed from inside its own callback: the timer is still emitting.
            m_timer->deleteLater();
        } else {
            delete m_timer;
        }
    }

    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

private:
    QTimer* m_timer;
    bool m_firing = false;
    LifetimeToken<QtTimer> m_self{*this};
};

} // namespace

std::unique_ptr<Scheduler::Timer> QtScheduler::repeat(std::chrono::milliseconds interval,
                                                      std::function<void()> callback) {
    return std::make_unique<QtTimer>(interval, std::move(callback));
}

} // namespace quorvelin
