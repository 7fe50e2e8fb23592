#include "opened_database.h"
#include "service/server/database.h"
#include "service/server/spare_threads.h"
#include "support/test_registry.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// A read of several statements under a ReadSnapshot sees one state of the file, whatever another
// thread commits meanwhile; its reads in parts count only while that state is the file's; no
// write begins under it; inside a transaction or another snapshot it does nothing.
class TestServiceReadSnapshot : public QObject {
    Q_OBJECT

private:
    static void fill(Database& db, int rows) {
        db.run(QStringLiteral("CREATE TABLE probe_state (n INTEGER NOT NULL)"));
        for (int n = 1; n <= rows; ++n) db.run(QStringLiteral("INSERT INTO probe_state (n) VALUES (?)"), {n});
    }
    static int count(Database& db) {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM probe_state")).toInt();
    }
    // A row committed by another thread, as another request's write would be.
    static void commitElsewhere(Database& db, int n) {
        std::thread writer([&db, n] {
            db.run(QStringLiteral("INSERT INTO probe_state (n) VALUES (?)"), {n});
            db.releaseThisThread();
        });
        writer.join();
    }

private slots:
    void everyStatementSeesTheStateOfTheFirst() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        {
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(db), 3);
            commitElsewhere(db, 4);
            // A statement of another text, and a long read, all on the first one's state.
            QCOMPARE(count(db), 3);
            QCOMPARE(db.value(QStringLiteral("SELECT MAX(n) FROM probe_state")).toInt(), 3);
            int visited = 0;
            db.visitRows(QStringLiteral("SELECT n FROM probe_state"), {}, [&](const RowView&) { ++visited; });
            QCOMPARE(visited, 3);
        }
        // Once it ends the thread reads the file as it is.
        QCOMPARE(count(db), 4);
        db.releaseThisThread();
    }

    // Parts read on other connections, which see the file as it is now: they count under a
    // snapshot only while nothing was committed since it began, and none runs once something was.
    void partsCountOnlyWhileTheSnapshotsStateHolds() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        std::atomic<int> runs = 0;
        const auto read = [&](bool writeDuring) {
            SpareThreads::shared().waitUntilIdle();
            return db.readInParts(2, [&](int part) {
                if (part == 1 && writeDuring) commitElsewhere(db, 10);
                db.value(QStringLiteral("SELECT COUNT(*) FROM probe_state"));
                ++runs;
            });
        };
        {
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(db), 3);
            QVERIFY(read(false));
            QCOMPARE(runs.load(), 2);
            QVERIFY(!read(true));
            QCOMPARE(runs.load(), 4);
            // The snapshot's state is gone from the file: no part runs any more.
            QVERIFY(!read(false));
            QCOMPARE(runs.load(), 4);
            QCOMPARE(count(db), 3);
        }
        {
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(db), 4);
            commitElsewhere(db, 11);
            QVERIFY(!read(false));
            QCOMPARE(runs.load(), 4);
        }
        db.releaseThisThread();
    }

    // The snapshot's state is the one of the moment it was made, not of its thread's first read:
    // parts read on other threads before the thread reads anything find it, and so does the thread
    // after a commit that came later.
    void partsReadFirstFindTheSnapshotsState() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        const std::thread::id here = std::this_thread::get_id();
        SpareThreads::shared().waitUntilIdle();
        std::promise<void> spareRead;
        const std::shared_future<void> spareHasRead = spareRead.get_future().share();
        std::atomic<int> elsewhere = 0;
        std::atomic<int> seen = -1;
        {
            const Database::ReadSnapshot oneState(db);
            // This thread reads nothing: its part waits until a spare thread's has read.
            const bool same = db.readInParts(2, [&](int) {
                if (std::this_thread::get_id() == here) {
                    spareHasRead.wait_for(std::chrono::minutes(1));
                    return;
                }
                seen = count(db);
                if (elsewhere++ == 0) spareRead.set_value();
            });
            QVERIFY(same);
            QVERIFY(elsewhere > 0);
            QCOMPARE(seen.load(), 3);
            commitElsewhere(db, 4);
            QCOMPARE(count(db), 3);
        }
        QCOMPARE(count(db), 4);
        db.releaseThisThread();
    }

    // A write of the thread would not be seen by its own reads under the snapshot: it is refused
    // and leaves nothing.
    void noWriteBeginsUnderASnapshot() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        {
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(db), 3);
            const auto refused = [&](const std::function<void()>& write) {
                try {
                    write();
                } catch (const DatabaseError& e) {
                    return QString::fromUtf8(e.what());
                }
                return QString();
            };
            QCOMPARE(refused([&] { db.run(QStringLiteral("INSERT INTO probe_state (n) VALUES (5)")); }),
                     QStringLiteral("a write inside a read snapshot"));
            QCOMPARE(refused([&] { Database::Transaction transaction(db); }),
                     QStringLiteral("a write inside a read snapshot"));
            QCOMPARE(refused([&] {
                         Database::Transaction::run(
                             db, [&] { db.run(QStringLiteral("INSERT INTO probe_state (n) VALUES (6)")); });
                     }),
                     QStringLiteral("a write inside a read snapshot"));
        }
        QCOMPARE(count(db), 3);
        db.releaseThisThread();
    }

    // Inside a transaction the reads are the writer's (its own work with them); a snapshot there
    // and one under another do nothing, and the outer one still holds when the inner ends.
    void insideATransactionOrAnotherSnapshotItDoesNothing() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        {
            Database::Transaction transaction(db);
            db.run(QStringLiteral("INSERT INTO probe_state (n) VALUES (4)"));
            const Database::ReadSnapshot oneState(db);
            QCOMPARE(count(db), 4);
            transaction.commit();
        }
        {
            const Database::ReadSnapshot outer(db);
            QCOMPARE(count(db), 4);
            {
                const Database::ReadSnapshot inner(db);
                commitElsewhere(db, 5);
                QCOMPARE(count(db), 4);
            }
            QCOMPARE(count(db), 4);
        }
        QCOMPARE(count(db), 5);
        db.releaseThisThread();
    }
};

MOSS_TEST(TestServiceReadSnapshot, unit)
#include "test_service_read_snapshot.moc"
