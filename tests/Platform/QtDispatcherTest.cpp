/*
 * Checks when and where posted tasks run, and when they are dropped. A post only queues the task;
 * the tests deliver the queue themselves with sendPostedEvents, so nothing runs at an unexpected
 * moment. Shutting down or destroying the dispatcher discards what is still queued.
 */
#include "Platform/QtDispatcher.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {

class QtDispatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsTasksLaterInOrderOnTheContextsThread();
    void dropsTasksQueuedBeforeAndPostedAfterShutDown();
    void aDestroyedDispatcherDropsItsQueuedTasks();
};

void QtDispatcherTest::runsTasksLaterInOrderOnTheContextsThread() {
    QtDispatcher dispatcher;
    std::vector<int> ran;
    std::vector<QThread*> threads;
    dispatcher.post([&] { ran.push_back(0); });
    QVERIFY(ran.empty()); // never inline
    std::thread worker([&] {
        for (int i = 1; i <= 100; ++i) {
            // The task runs after the loop has moved on, so i is copied. The vectors need no lock,
            // as the tasks touch them on the main thread only.
            dispatcher.post([&, i] {
                ran.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    // Joining first makes sure that all 101 tasks are queued before the single delivery below.
    worker.join();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran.size(), std::size_t(101));
    for (int i = 0; i <= 100; ++i) {
        QCOMPARE(ran[std::size_t(i)], i);
    }
    for (QThread* thread : threads) {
        QCOMPARE(thread, QThread::currentThread());
    }
}

void QtDispatcherTest::dropsTasksQueuedBeforeAndPostedAfterShutDown() {
    QtDispatcher dispatcher;
    std::vector<std::string> ran;
    dispatcher.post([&] { ran.push_back("queued before"); });
    dispatcher.shutDown();
    dispatcher.post([&] { ran.push_back("posted after"); });
    std::thread worker([&] { dispatcher.post([&] { ran.push_back("posted after, elsewhere"); }); });
    worker.join();
    dispatcher.shutDown();
    // Without this delivery the vector would be empty even if the tasks were still queued.
    QCoreApplication::sendPostedEvents();
    QVERIFY(ran.empty());
}

void QtDispatcherTest::aDestroyedDispatcherDropsItsQueuedTasks() {
    bool ran = false;
    auto dispatcher = std::make_unique<QtDispatcher>();
    dispatcher->post([&] { ran = true; });
    dispatcher.reset();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!ran);
}

} // namespace quorvelin

// Supplies the QCoreApplication that posted events need, without requiring a display.
QTEST_GUILESS_MAIN(quorvelin::QtDispatcherTest)
#include "QtDispatcherTest.moc"
