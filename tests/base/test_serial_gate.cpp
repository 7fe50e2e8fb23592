#include "base/serial_gate.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Holds the gate across a real suspension and notes when it enters and leaves.
QCoro::Task<bool> holder(SerialGate& gate, QStringList& events, QString name, bool fail = false) {
    auto turn = gate.acquire();
    const SerialGate::Hold hold = co_await turn;
    events << name + u'+';
    co_await QCoro::sleepFor(5ms);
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
        std::vector<QCoro::Task<bool>> tasks;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            tasks.push_back(holder(gate, events, name));
        QVERIFY(gate.busy());
        for (QCoro::Task<bool>& task : tasks) QVERIFY(awaitTask(std::move(task)));
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(!gate.busy());
    }

    void aHolderThatThrowsStillLetsTheNextIn() {
        SerialGate gate;
        QStringList events;
        QCoro::Task<bool> first = holder(gate, events, QStringLiteral("a"), true);
        QCoro::Task<bool> second = holder(gate, events, QStringLiteral("b"));
        QCOMPARE(thrownText([&] { awaitTask(std::move(first)); }), QStringLiteral("失败"));
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(events, (QStringList{"a+", "a-", "b+", "b-"}));
        QVERIFY(!gate.busy());
    }
};

MOSS_TEST(TestSerialGate, unit)
#include "test_serial_gate.moc"
