#include "opened_database.h"
#include "service/server/database.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// A read that runs long: SQLite steps through a hundred million rows.
const QString kLongRead =
    u"SELECT COUNT(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 100000000) SELECT i FROM n)"_s;

}  // namespace

// A read has a deadline: past it, the statement under way is ended, no further statement of its
// snapshot runs, and the read fails as one that took too long, which a route answers with 5001
// (HTTP 503) and its own message, before any of its reply goes out. The deadlines run on a clock
// the test moves.
class TestServiceReadDeadlines : public QObject {
    Q_OBJECT

private slots:
    void aSnapshotsReadsEndAtItsDeadline() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(u"CREATE TABLE probe_rows (n INTEGER NOT NULL)"_s);
        db.run(u"INSERT INTO probe_rows (n) VALUES (1), (2), (3)"_s);
        std::atomic<qint64> now = 0;
        db.setReadDeadline(1000, [&now] { return now.load(); });
        const auto count = [&] { return db.value(u"SELECT COUNT(*) FROM probe_rows"_s).toInt(); };
        {
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(), 3);
            now = 999;
            QCOMPARE(count(), 3);
            now = 1000;
            QVERIFY_THROWS_EXCEPTION(ReadDeadlinePassed, count());
            QVERIFY_THROWS_EXCEPTION(ReadDeadlinePassed,
                                     db.visitRows(u"SELECT n FROM probe_rows"_s, {}, [](const RowView&) {}));
        }
        // Once the snapshot has ended, a read has a deadline of its own again.
        QCOMPARE(count(), 3);
        db.releaseThisThread();
    }

    // A statement that is still running at its deadline is ended there, whichever way it is read;
    // the connection then serves the next read as ever.
    void aLongStatementIsEndedAtItsDeadline() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        // Every look at the clock finds it a second later: a statement long enough to be looked at
        // while it runs is past its deadline then.
        std::atomic<qint64> now = 0;
        db.setReadDeadline(1000, [&now] { return now += 1000; });
        QVERIFY_THROWS_EXCEPTION(ReadDeadlinePassed, db.value(kLongRead));
        // Read as a list is: its rows taken as SQLite steps to them, a failure told by failRead.
        QVERIFY_THROWS_EXCEPTION(ReadDeadlinePassed, [&] {
            QSqlQuery forward = db.runForwardOnly(kLongRead);
            while (forward.next()) {
            }
            if (forward.lastError().isValid()) db.failRead(forward.lastError());
        }());
        QVERIFY_THROWS_EXCEPTION(ReadDeadlinePassed, db.visitRows(kLongRead, {}, [](const RowView&) {}));
        QCOMPARE(db.value(u"SELECT 1 + 1"_s).toInt(), 2);
        db.releaseThisThread();
    }

    // A record list that passes its deadline while it is read is refused whole, before any of it is
    // sent: never a cut list, never a 500.
    void aListPastItsDeadlineIsRefusedBeforeAnyOfItGoesOut() {
        ServiceHarness service;
        QVERIFY2(service.isOpen(), qPrintable(service.error()));
        const ServiceHarness::User user = service.addUser(u"13700000168"_s);
        QString bill = u"交易时间,收/支,金额,备注\n"_s;
        for (int i = 1; i <= 3000; ++i)
            bill += u"2025-03-%1 10:%2,支出,%3.00,第%4笔\n"_s.arg(1 + i % 28, 2, 10, QChar(u'0'))
                        .arg(i % 60, 2, 10, QChar(u'0'))
                        .arg(i)
                        .arg(i);
        const ServiceReply imported = service.post(u"/mosstally/bill/import"_s,
                                                   Json{{"phone", json::str(user.phone)},
                                                        {"ledger", "私人"},
                                                        {"ledger_type", "personal"},
                                                        {"file_name", "bill.csv"},
                                                        {"file_format", "txt"},
                                                        {"content", json::str(bill)},
                                                        {"content_encoding", "text"}},
                                                   user.token);
        QCOMPARE(imported.code(), 1000);
        const QString list = u"/mosstally/record/list/%1?start=2025-03-01&end=2025-03-31"_s.arg(user.phone);

        std::atomic<qint64> now = 0;
        service.db().setReadDeadline(1000, [&now] { return now += 1000; });
        const ServiceReply refused = service.get(list, user.token);
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.code(), 5001);
        QCOMPARE(json::text(refused.body, "message"), u"读取数据用时过长，已中止，请稍后重试"_s);
        QVERIFY(json::member(refused.body, "data").is_null());

        service.db().setReadDeadline(Database::kReadDeadlineMs, {});
        const ServiceReply whole = service.get(list, user.token);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.data().size(), std::size_t(3000));
    }
};

MOSS_TEST(TestServiceReadDeadlines, unit)
#include "test_service_read_deadlines.moc"
