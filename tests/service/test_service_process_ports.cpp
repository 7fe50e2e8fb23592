#include "support/await_task.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QTest>

// The tests' services run side by side and some restart theirs mid-test: a port that another
// service or an outgoing connection took in between would fail the restart.
class TestServiceProcessPorts : public QObject {
    Q_OBJECT

private slots:
    void aRestartFindsItsPortWhileOthersStart() {
        ServiceProcess first;
        ServiceProcess second;
        QVERIFY2(awaitTask(first.start()), qPrintable(first.output()));
        QVERIFY2(awaitTask(second.start()), qPrintable(second.output()));
        const int port = first.port();
        QVERIFY(port != second.port());
        QVERIFY(port < ephemeralPortLow());
        QVERIFY(second.port() < ephemeralPortLow());

        awaitTask(first.stop());
        // A service started while the first is down is not given its port.
        ServiceProcess third;
        QVERIFY2(awaitTask(third.start()), qPrintable(third.output()));
        QVERIFY(third.port() != port);

        QVERIFY2(awaitTask(first.start()), qPrintable(first.output()));
        QCOMPARE(first.port(), port);
        QCOMPARE(awaitTask(first.get(QStringLiteral("/mosstally/user/info/13700000001"))).status, 401);
        for (ServiceProcess* service : {&first, &second, &third}) awaitTask(service->stop());
    }
};

MOSS_TEST(TestServiceProcessPorts, e2e)

#include "test_service_process_ports.moc"
