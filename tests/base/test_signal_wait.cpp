#include "base/signal_wait.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class Emitter : public QObject {
    Q_OBJECT
signals:
    void ping(int value);
};

class TestSignalWait : public QObject {
    Q_OBJECT
private slots:
    void signalBeforeLimit() {
        Emitter emitter;
        QTimer::singleShot(5, &emitter, [&emitter] { emit emitter.ping(1); });
        QVERIFY(awaitTask(waitForSignal(&emitter, &Emitter::ping, 1000ms)));
    }

    void limitBeforeSignal() {
        Emitter emitter;
        QVERIFY(!awaitTask(waitForSignal(&emitter, &Emitter::ping, 10ms)));
        // A late signal finds nobody listening.
        emit emitter.ping(2);
        QCoreApplication::processEvents();
    }

    void signalAndLimitInOneTurnSettleOnce() {
        Emitter emitter;
        int resumed = 0;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await waitForSignal(&emitter, &Emitter::ping, 0ms);
            ++resumed;
        };
        waiter();
        // The zero-length limit and the signal are both due in the same turn of the loop.
        QTimer::singleShot(0, &emitter, [&emitter] { emit emitter.ping(3); });
        QTRY_COMPARE(resumed, 1);
        // Both were due in that turn: nothing is left to resume it again.
        QCoreApplication::processEvents();
        QCOMPARE(resumed, 1);
    }

    void senderGoneMeansLimit() {
        auto* emitter = new Emitter();
        QTimer::singleShot(2, emitter, [emitter] { delete emitter; });
        QVERIFY(!awaitTask(waitForSignal(emitter, &Emitter::ping, 30ms)));
    }
};

MOSS_TEST(TestSignalWait, unit)
#include "test_signal_wait.moc"
