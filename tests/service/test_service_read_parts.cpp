#include "held_spare_threads.h"
#include "opened_database.h"
#include "service/server/database.h"
#include "service/server/spare_threads.h"
#include "support/test_registry.h"

#include <QTest>
#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// A read split in parts runs each part once, on the reading thread and on the spare threads idle
// at the time, never waiting for a busy one; each spare thread's reader goes back before the read
// returns, a part's failure reaches the reader, and a write committed while the parts read is told.
class TestServiceReadParts : public QObject {
    Q_OBJECT

private:
    // Readers of `db` some thread holds now.
    static qint64 heldReaders(Database& db) { return qint64(db.readersOpened()) - qint64(db.idleReaderCount()); }

    static void fill(Database& db, int rows) {
        db.run(QStringLiteral("CREATE TABLE probe_parts (n INTEGER NOT NULL)"));
        for (int n = 1; n <= rows; ++n) db.run(QStringLiteral("INSERT INTO probe_parts (n) VALUES (?)"), {n});
    }

private slots:
    void everyPartRunsOnceAndEveryReaderGoesBack() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 10);
        SpareThreads::shared().waitUntilIdle();
        // The first parts wait for each other: they run at once, one per thread.
        const int together = SpareThreads::sharedCount() + 1;
        const int count = together + 3;
        std::latch allThere(together);
        std::vector<int> seen(std::size_t(count), -1);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        const bool same = db.readInParts(count, [&](int part) {
            if (part < together) allThere.arrive_and_wait();
            seen[std::size_t(part)] =
                db.value(QStringLiteral("SELECT COUNT(*) FROM probe_parts WHERE n > ?"), {part}).toInt();
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        QVERIFY(same);
        for (int part = 0; part < count; ++part) QCOMPARE(seen[std::size_t(part)], 10 - part);
        QCOMPARE(int(threads.size()), together);
        QVERIFY(threads.count(std::this_thread::get_id()) == 1);
        // Only the reading thread still holds its reader.
        QCOMPARE(heldReaders(db), 1);
        db.releaseThisThread();
        QCOMPARE(heldReaders(db), 0);
    }

    // The first failure in the parts' order is the one the reader gets, once every part has ended;
    // the readers of the threads that failed go back all the same.
    void aFailingPartReachesTheReaderAndItsReaderGoesBack() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        SpareThreads::shared().waitUntilIdle();
        const int count = SpareThreads::sharedCount() + 1;
        std::latch allThere(count);
        std::atomic<int> ended = 0;
        QString failure;
        try {
            db.readInParts(count, [&](int part) {
                allThere.arrive_and_wait();
                db.value(QStringLiteral("SELECT COUNT(*) FROM probe_parts"));
                ++ended;
                // Every part but the first fails, each its own way.
                if (part > 0) throw DatabaseError("part " + std::to_string(part) + " failed");
            });
        } catch (const DatabaseError& e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, QStringLiteral("part 1 failed"));
        QCOMPARE(ended.load(), count);
        QCOMPARE(heldReaders(db), 1);
        db.releaseThisThread();
    }

    // Parts that each read on their own connection agree only when nothing was committed between
    // their reads: a write committed meanwhile makes the read say so, and a read inside a
    // transaction, with no spare thread idle, or while writes keep coming, runs no part at all.
    void aWriteWhileThePartsReadIsTold() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        fill(db, 3);
        std::atomic<int> runs = 0;
        const auto read = [&](bool write, bool threadsIdle = true) {
            if (threadsIdle) SpareThreads::shared().waitUntilIdle();
            return db.readInParts(2, [&](int part) {
                if (part == 1 && write) db.run(QStringLiteral("INSERT INTO probe_parts (n) VALUES (4)"));
                db.value(QStringLiteral("SELECT COUNT(*) FROM probe_parts"));
                ++runs;
            });
        };
        QVERIFY(read(false));
        QVERIFY(!read(true));
        QVERIFY(read(false));
        QCOMPARE(runs.load(), 6);
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_parts")).toInt(), 4);
        // While writes keep coming, a read after a spoiled one runs no part: it is read whole; once
        // no write came between two reads, parts are tried again.
        QVERIFY(!read(true));
        db.run(QStringLiteral("INSERT INTO probe_parts (n) VALUES (6)"));
        QVERIFY(!read(false));
        QCOMPARE(runs.load(), 8);
        QVERIFY(read(false));
        QCOMPARE(runs.load(), 10);

        runs = 0;
        {
            Database::Transaction transaction(db);
            QVERIFY(!read(false));
            transaction.commit();
        }
        {
            const HeldSpareThreads held;
            QVERIFY(!read(false, false));
        }
        QCOMPARE(runs.load(), 0);
        db.releaseThisThread();
        QCOMPARE(heldReaders(db), 0);
    }
};

MOSS_TEST(TestServiceReadParts, unit)
#include "test_service_read_parts.moc"
