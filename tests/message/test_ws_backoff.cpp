#include "core/message/ws_backoff.h"
#include "support/test_registry.h"

#include <QTest>

class TestWsBackoff : public QObject {
    Q_OBJECT

private slots:
    void delayAndNextIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("next");
        QTest::newRow("negative") << -3 << 1 << 1;
        QTest::newRow("0") << 0 << 1 << 1;
        QTest::newRow("1") << 1 << 2 << 2;
        QTest::newRow("2") << 2 << 4 << 3;
        QTest::newRow("3") << 3 << 8 << 4;
        QTest::newRow("4") << 4 << 16 << 5;
        QTest::newRow("5") << 5 << 30 << 5;
        QTest::newRow("past the table") << 40 << 30 << 5;
    }
    void delayAndNextIndex() {
        QFETCH(int, index);
        QFETCH(int, delay);
        QFETCH(int, next);
        QCOMPARE(wsReconnectDelaySeconds(index), delay);
        QCOMPARE(wsNextRetryCount(index), next);
    }

    // What the socket's waits come to when each failure arms the next reconnect.
    void successiveWaitsFromAFreshStart() {
        QList<int> waits;
        int index = 0;
        for (int i = 0; i < 8; ++i) {
            waits << wsReconnectDelaySeconds(index);
            index = wsNextRetryCount(index);
        }
        QCOMPARE(waits, (QList<int>{1, 2, 4, 8, 16, 30, 30, 30}));
    }
};

MOSS_TEST(TestWsBackoff, unit)
#include "test_ws_backoff.moc"
