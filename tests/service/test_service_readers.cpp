#include "opened_database.h"
#include "service/server/database.h"
#include "service/server/http_server.h"
#include "service/server/routes.h"
#include "service_harness.h"
#include "support/finished_reply.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSqlRecord>
#include <QTest>
#include <latch>
#include <optional>
#include <thread>

namespace {

// GETs `url` with `manager` and answers the reply's body; the manager keeps its connection open.
QByteArray readersGet(QNetworkAccessManager& manager, const QString& url) {
    return finishedGet(manager, QNetworkRequest(QUrl(url)))->readAll();
}

}  // namespace

// Reading threads share the reader connections in turn: a thread gives its connection back and the
// next reader takes it up, seeing everything committed since, instead of every thread opening (and
// keeping) one of its own. Kept statements of the writer take their values afresh on every run.
class TestServiceReaders : public QObject {
    Q_OBJECT

private slots:
    void threadsInTurnShareOneReaderAndSeeTheLatestCommit() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_turns (n INTEGER NOT NULL)"));
        const quint64 before = db.readersOpened();

        for (int n = 1; n <= 5; ++n) {
            db.run(QStringLiteral("INSERT INTO probe_turns (n) VALUES (?)"), {n});
            int seen = -1;
            std::thread reader([&] {
                seen = db.value(QStringLiteral("SELECT COUNT(*) FROM probe_turns")).toInt();
                db.releaseThisThread();
            });
            reader.join();
            QCOMPARE(seen, n);
        }
        QCOMPARE(db.readersOpened() - before, quint64(1));
    }

    // Rows visited in place come in the statement's order with their values as stored; a visit
    // that reads the same text again, or that throws, leaves the kept statement fit for the next
    // read; inside a transaction the visit sees the transaction's own rows.
    void visitedRowsComeAsStored() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_visits (n INTEGER NOT NULL, t TEXT)"));
        for (const auto& [n, t] :
             {std::pair{1, QVariant(QStringLiteral("库存现金"))}, std::pair{2, QVariant(QString())},
              std::pair{3, QVariant(QStringLiteral("a\"b"))}})
            db.run(QStringLiteral("INSERT INTO probe_visits (n, t) VALUES (?, ?)"), {n, t});
        const QString sql = QStringLiteral("SELECT n, t FROM probe_visits WHERE n >= ? ORDER BY n");
        const auto visited = [&](qint64 from) {
            QStringList out;
            db.visitRows(sql, {from}, [&](const RowView& row) {
                const std::string_view text = row.text(1);
                out.append(QString::number(row.integer(0)) + u'=' +
                           (row.isNull(1) ? QStringLiteral("null")
                                          : QString::fromUtf8(text.data(), qsizetype(text.size()))));
            });
            return out;
        };
        QCOMPARE(visited(1), QStringList({"1=库存现金", "2=null", "3=a\"b"}));

        QStringList nested;
        db.visitRows(sql, {2}, [&](const RowView& row) {
            nested.append(QString::number(row.integer(0)) + u':' + visited(row.integer(0)).join(u','));
        });
        QCOMPARE(nested, QStringList({"2:2=null,3=a\"b", "3:3=a\"b"}));
        // A visit that runs more statements than the connection keeps goes on with its own.
        QStringList many;
        db.visitRows(sql, {1}, [&](const RowView& row) {
            qint64 sum = 0;
            for (int k = 0; k < 80; ++k)
                sum += db.value(QStringLiteral("SELECT ? + %1").arg(k), {row.integer(0)}).toLongLong();
            many.append(QString::number(sum));
        });
        QCOMPARE(many, QStringList({"3240", "3320", "3400"}));

        int seen = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.visitRows(sql, {1}, [&](const RowView&) {
            if (++seen == 2) throw std::runtime_error("stop");
        }));
        // Nothing of the stopped visit holds the connection's view of the file: a later commit is seen.
        db.run(QStringLiteral("INSERT INTO probe_visits (n, t) VALUES (5, 'e')"));
        QCOMPARE(visited(3), QStringList({"3=a\"b", "5=e"}));

        {
            Database::Transaction transaction(db);
            db.run(QStringLiteral("INSERT INTO probe_visits (n, t) VALUES (4, 'd')"));
            QCOMPARE(visited(3), QStringList({"3=a\"b", "4=d", "5=e"}));
        }
        QCOMPARE(visited(3), QStringList({"3=a\"b", "5=e"}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.visitRows(QStringLiteral("DELETE FROM probe_visits"), {},
                                                             [](const RowView&) {}));
        QCOMPARE(visited(1).size(), 4);
        db.releaseThisThread();
    }

    void threadsReadingAtOnceEachHoldAReaderOfTheirOwn() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_rows (n INTEGER NOT NULL)"));
        for (int n = 0; n < 3; ++n) db.run(QStringLiteral("INSERT INTO probe_rows (n) VALUES (?)"), {n});
        const quint64 before = db.readersOpened();

        // Both threads stand in the middle of a read at once, so neither may lend its connection.
        std::latch bothReading(2);
        int rows[2] = {0, 0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 2; ++i) {
            readers.emplace_back([&, i] {
                {
                    QSqlQuery q = db.run(QStringLiteral("SELECT n FROM probe_rows ORDER BY n"));
                    q.next();
                    bothReading.arrive_and_wait();
                    int count = 1;
                    while (q.next()) ++count;
                    rows[i] = count;
                }
                db.releaseThisThread();
            });
        }
        for (std::thread& reader : readers) reader.join();
        QCOMPARE(rows[0], 3);
        QCOMPARE(rows[1], 3);
        QCOMPARE(db.readersOpened() - before, quint64(2));
    }

    // Readers opened ahead of need serve a burst of threads that read at once: none of them opens
    // a connection of its own on its first read.
    void readersWarmedAheadServeABurstWithoutOpeningMore() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_burst (n INTEGER NOT NULL)"));
        db.run(QStringLiteral("INSERT INTO probe_burst (n) VALUES (7)"));
        const QString read = QStringLiteral("SELECT n FROM probe_burst");
        db.warmReaders(3, {read});
        db.waitForWarmReaders();
        const quint64 warmed = db.readersOpened();

        std::latch allReading(3);
        int seen[3] = {0, 0, 0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&, i] {
                {
                    QSqlQuery q = db.run(read);
                    seen[i] = q.next() ? q.value(0).toInt() : -1;
                    allReading.arrive_and_wait();
                }
                db.releaseThisThread();
            });
        }
        for (std::thread& reader : readers) reader.join();
        QCOMPARE(seen[0], 7);
        QCOMPARE(seen[1], 7);
        QCOMPARE(seen[2], 7);
        QCOMPARE(db.readersOpened(), warmed);
    }

    // Through the HTTP server: a connection kept open holds its worker thread, so the next
    // connection is served by another thread, which takes up the reader the first request gave back.
    void requestsOnOtherThreadsReuseTheReaderAnEarlierRequestGaveBack() {
        TestEnvironment environment;
        std::optional<ServiceHarness> service;
        service.emplace();
        QVERIFY2(service->isOpen(), qPrintable(service->error()));
        Database& db = service->db();
        Routes routes(service->context().tokens);
        routes.get(QStringLiteral("/test/read"), Access::open, [&db](Request&) {
            Json data = Json::object();
            data["one"] = db.value(QStringLiteral("SELECT 1")).toInt();
            return Reply::ok(std::move(data));
        });
        HttpLimits limits;
        limits.workerThreads = 4;
        // The server gives back a thread's reader after the reply has gone: the next request waits
        // for that.
        QSemaphore released;
        HttpServer server(routes, limits, [&db, &released] {
            db.releaseThisThread();
            released.release();
        });
        QString error;
        QVERIFY2(server.start(0, std::nullopt, &error), qPrintable(error));
        const QString url = QStringLiteral("http://127.0.0.1:%1/test/read").arg(server.port());
        const quint64 before = db.readersOpened();

        QNetworkAccessManager first;
        QNetworkAccessManager second;
        for (QNetworkAccessManager* manager : {&first, &second}) {
            const Json body = json::parse(readersGet(*manager, url)).value_or(Json());
            QCOMPARE(json::integerOr(json::member(body, "data"), "one", 0), 1);
            QVERIFY(released.tryAcquire(1, 10000));
        }
        server.stop();
        QCOMPARE(db.readersOpened() - before, quint64(1));
    }

    void aKeptStatementTakesItsValuesAfresh() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_kept (a INTEGER, b INTEGER)"));
        const QString insert = QStringLiteral("INSERT INTO probe_kept (a, b) VALUES (?, ?)");
        db.run(insert, {1, 2});
        // Fewer values than the statement takes: refused, never run with the last run's second one.
        bool refused = false;
        try {
            db.run(insert, {3});
        } catch (const DatabaseError&) {
            refused = true;
        }
        QVERIFY(refused);
        db.run(insert, {4, QVariant()});
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_kept")).toInt(), 2);
        QVERIFY(db.value(QStringLiteral("SELECT b FROM probe_kept WHERE a = 4")).isNull());

        // A kept statement follows a change of its table.
        const QString all = QStringLiteral("SELECT * FROM probe_kept WHERE a = ?");
        const auto columnsInTransaction = [&] {
            Database::Transaction transaction(db);
            const int columns = db.run(all, {1}).record().count();
            transaction.commit();
            return columns;
        };
        QCOMPARE(columnsInTransaction(), 2);
        db.run(QStringLiteral("ALTER TABLE probe_kept ADD COLUMN c INTEGER NOT NULL DEFAULT 7"));
        QCOMPARE(columnsInTransaction(), 3);
    }

    // A read of a reader's kept statement answers rows of its own: a second run of the same text
    // while the first answer is still being read leaves that answer as it was.
    void twoAnswersOfOneTextOnOneThreadStayApart() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_nested (a INTEGER, b INTEGER)"));
        for (const auto& [a, b] : {std::pair{1, 10}, {1, 11}, {1, 12}, {2, 20}})
            db.run(QStringLiteral("INSERT INTO probe_nested (a, b) VALUES (?, ?)"), {a, b});
        const QString byA = QStringLiteral("SELECT b FROM probe_nested WHERE a = ? ORDER BY b");

        QSqlQuery outer = db.run(byA, {1});
        QVERIFY(outer.next());
        QCOMPARE(outer.value(0).toInt(), 10);
        QSqlQuery inner = db.run(byA, {2});
        QVERIFY(inner.next());
        QCOMPARE(inner.value(0).toInt(), 20);
        QVERIFY(!inner.next());
        QList<int> rest;
        while (outer.next()) rest << outer.value(0).toInt();
        QCOMPARE(rest, (QList<int>{11, 12}));
        db.releaseThisThread();
    }

    // An answer executed again, as a prepared statement is, runs with the values bound since, or
    // with its last ones when none were: on a reader and inside a transaction alike.
    void anAnswerRunsAgainWithItsValues() {
        QFETCH(bool, inTransaction);
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_again (a INTEGER, b INTEGER)"));
        db.run(QStringLiteral("INSERT INTO probe_again (a, b) VALUES (1, 10), (2, 20)"));
        std::optional<Database::Transaction> transaction;
        if (inTransaction) transaction.emplace(db);
        QSqlQuery query = db.run(QStringLiteral("SELECT b FROM probe_again WHERE a = ?"), {1});
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 10);
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 10);
        query.addBindValue(2);
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 20);
        QVERIFY(!query.next());
        query = QSqlQuery();
        if (transaction) transaction->commit();
        db.releaseThisThread();
    }
    void anAnswerRunsAgainWithItsValues_data() {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("reader") << false;
        QTest::newRow("transaction") << true;
    }

    // A reader that holds its connection keeps its statements, and prepares them again once the
    // schema changed: the same text then answers the table's new columns.
    void aReaderFollowsAChangeOfTheSchema() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_shape (a INTEGER, b INTEGER)"));
        db.run(QStringLiteral("INSERT INTO probe_shape (a, b) VALUES (1, 2)"));
        const QString all = QStringLiteral("SELECT * FROM probe_shape WHERE a = ?");
        QCOMPARE(db.run(all, {1}).record().count(), 2);

        db.run(QStringLiteral("ALTER TABLE probe_shape ADD COLUMN c INTEGER NOT NULL DEFAULT 7"));
        QSqlQuery wider = db.run(all, {1});
        QCOMPARE(wider.record().count(), 3);
        QVERIFY(wider.next());
        QCOMPARE(wider.value(2).toInt(), 7);
        db.releaseThisThread();
    }

    // A read the caller leaves half read holds nothing of the file once the answer is gone: the
    // thread's next read sees what was committed since (a statement left mid-way would keep the
    // connection's view of the file as it was, and with it the log from being copied back). Short
    // answers come from kept statements, long ones from statements of their own.
    void aHalfReadAnswerHoldsNoViewOfTheFile() {
        QFETCH(int, rows);
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_half (n INTEGER)"));
        {
            Database::Transaction transaction(db);
            for (int n = 0; n < rows; ++n)
                db.run(QStringLiteral("INSERT INTO probe_half (n) VALUES (?)"), {n});
            transaction.commit();
        }
        std::latch read(1);
        std::latch written(1);
        int seen = -1;
        std::thread reader([&] {
            {
                QSqlQuery half = db.run(QStringLiteral("SELECT n FROM probe_half ORDER BY n"));
                half.next();
            }
            read.count_down();
            written.wait();
            seen = db.value(QStringLiteral("SELECT COUNT(*) FROM probe_half")).toInt();
            db.releaseThisThread();
        });
        read.wait();
        db.run(QStringLiteral("INSERT INTO probe_half (n) VALUES (-1)"));
        written.count_down();
        reader.join();
        QCOMPARE(seen, rows + 1);
    }
    void aHalfReadAnswerHoldsNoViewOfTheFile_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("few rows") << 3;
        QTest::newRow("many rows") << 1000;
    }
};

MOSS_TEST(TestServiceReaders, unit)
#include "test_service_readers.moc"
