#include "base/serial_gate.h"
#include "support/await_task.h"
#include "support/manual_ticker.h"
#include "support/test_registry.h"

#include <QCoro/QCoroSignal>
#include <QStringList>
#include <QTest>

namespace {

// Holds the gate across a real suspension (until `release` ticks) and notes when it enters and
// leaves.
QCoro::Task<bool> holder(SerialGate& gate, QStringList& events, QString name, ManualTicker* release,
                         bool fail = false) {
    auto turn = gate.acquire();
    const SerialGate::Hold hold = co_await turn;
    events << name + u'+';
    if (release) co_await qCoro(release, &Ticker::ticked);
    events << name + u'-';
    if (fail) throw AppError(QStringLiteral("失败"));
    co_return true;
}

}  // namespace

class TestSerialGate : public QObject {
    Q_OBJECT

private slots:
    void holdersRunOneAfterAnotherInArrivalOrder() {
        SerialGate gate;
        QStringList events;
        ManualTicker release;
        release.start(std::chrono::milliseconds(1));
        std::vector<QCoro::Task<bool>> tasks;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            tasks.push_back(holder(gate, events, name, &release));
        QVERIFY(gate.busy());
        QCOMPARE(events, QStringList{"a+"});
        for (int i = 0; i < 3; ++i) {
            release.fire();
            QTRY_COMPARE(events.size(), 2 * i + 2 + (i < 2 ? 1 : 0));
        }
        for (QCoro::Task<bool>& task : tasks) QVERIFY(awaitTask(std::move(task)));
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(gate.idle());
    }

    void aHolderThatThrowsStillLetsTheNextIn() {
        SerialGate gate;
        QStringList events;
        QCoro::Task<bool> first = holder(gate, events, QStringLiteral("a"), nullptr, true);
        QCoro::Task<bool> second = holder(gate, events, QStringLiteral("b"), nullptr);
        QCOMPARE(thrownText([&] { awaitTask(std::move(first)); }), QStringLiteral("失败"));
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-"}));
        QVERIFY(gate.idle());
    }

    // The next holder enters from the event loop, never inside the frame of the one finishing.
    void theGatePassesOnALaterTurn() {
        SerialGate gate;
        QStringList events;
        ManualTicker release;
        release.start(std::chrono::milliseconds(1));
        QCoro::Task<bool> first = holder(gate, events, QStringLiteral("a"), &release);
        QCoro::Task<bool> second = holder(gate, events, QStringLiteral("b"), nullptr);
        release.fire();
        QVERIFY(awaitTask(std::move(first)));
        // The first holder is done and has let go; the second has the gate but has not run yet.
        QCOMPARE(events, (QStringList{"a+", "a-"}));
        QVERIFY(gate.busy());
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-"}));
    }

    // A gate that starts on the next turn only queues, even when free; drain lets every waiter
    // through at once, in order.
    void nextTurnQueuesAndDrainRunsEverything() {
        SerialGate gate(SerialGate::FirstTurn::nextTurn);
        QStringList events;
        std::vector<QCoro::Task<bool>> tasks;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            tasks.push_back(holder(gate, events, name, nullptr));
        QVERIFY(events.isEmpty());
        gate.drain();
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(gate.idle());
        // The turn that was scheduled before the drain finds nothing left to resume.
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 6);
        for (QCoro::Task<bool>& task : tasks) QVERIFY(awaitTask(std::move(task)));
    }

    // A drain stops at a holder that suspends; its successors follow on later turns.
    void drainStopsAtASuspendedHolder() {
        SerialGate gate(SerialGate::FirstTurn::nextTurn);
        QStringList events;
        ManualTicker release;
        release.start(std::chrono::milliseconds(1));
        QCoro::Task<bool> first = holder(gate, events, QStringLiteral("a"), nullptr);
        QCoro::Task<bool> second = holder(gate, events, QStringLiteral("b"), &release);
        QCoro::Task<bool> third = holder(gate, events, QStringLiteral("c"), nullptr);
        gate.drain();
        QCOMPARE(events, (QStringList{"a+", "a-", "b+"}));
        release.fire();
        QTRY_COMPARE(events, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(awaitTask(std::move(first)) && awaitTask(std::move(second)) && awaitTask(std::move(third)));
    }
};

MOSS_TEST(TestSerialGate, unit)
#include "test_serial_gate.moc"
