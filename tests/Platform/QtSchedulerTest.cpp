#include "Platform/QtScheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <memory>

namespace quorvelin {

class QtSchedulerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aHandleMayBeDestroyedByItsOwnCallback();
};

void QtSchedulerTest::aHandleMayBeDestroyedByItsOwnCallback() {
    QtScheduler scheduler;
    int fired = 0;
    std::unique_ptr<Scheduler::Timer> timer;
    timer = scheduler.repeat(std::chrono::milliseconds(1), [&] {
        ++fired;
        timer.reset();
    });
    QTRY_COMPARE(fired, 1);
    // The timer, deleted later because it was still emitting, goes here; it never fires again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(fired, 1);
}

} // namespace quorvelin

QTEST_GUILESS_MAIN(quorvelin::QtSchedulerTest)
#include "QtSchedulerTest.moc"
