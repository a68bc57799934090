#include "Platform/QtDispatcher.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

namespace quorvelin {

class QtDispatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsTasksLaterInOrderOnTheContextsThread();
    void dropsTasksOfADestroyedContext();
};

void QtDispatcherTest::runsTasksLaterInOrderOnTheContextsThread() {
    QObject context;
    QtDispatcher dispatcher(&context);
    std::vector<int> ran;
    std::vector<QThread*> threads;
    dispatcher.post([&] { ran.push_back(0); });
    QVERIFY(ran.empty()); // never inline
    std::thread worker([&] {
        for (int i = 1; i <= 100; ++i) {
            dispatcher.post([&, i] {
                ran.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    worker.join();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran.size(), std::size_t(101));
    for (int i = 0; i <= 100; ++i) {
        QCOMPARE(ran[std::size_t(i)], i);
    }
    for (QThread* thread : threads) {
        QCOMPARE(thread, context.thread());
    }
}

void QtDispatcherTest::dropsTasksOfADestroyedContext() {
    bool ran = false;
    auto context = std::make_unique<QObject>();
    QtDispatcher dispatcher(context.get());
    dispatcher.post([&] { ran = true; });
    context.reset();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!ran);
}

} // namespace quorvelin

QTEST_GUILESS_MAIN(quorvelin::QtDispatcherTest)
#include "QtDispatcherTest.moc"
