#include "endless_saves.h"
#include "opened_database.h"
#include "service/server/database.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTest>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What writers lined up behind a holder of the writer's turn wrote: their names in the order
// written, the holder's ("gate") first, and the commits that took, the holder's included.
struct WrittenInTurn {
    QStringList order;
    quint64 commits = 0;
};

// Lines `writers` up in this order behind a write that holds the writer's turn, each thread writing
// its own name into probe_order by `write`, then lets them go.
WrittenInTurn writtenInTurn(Database& db, const QStringList& writers,
                            const std::function<void(const QString& insert, const QString& writer)>& write) {
    db.run(QStringLiteral("CREATE TABLE probe_order (id INTEGER PRIMARY KEY, writer TEXT NOT NULL)"));
    const QString insert = QStringLiteral("INSERT INTO probe_order (writer) VALUES (?)");
    const quint64 commitsBefore = db.commits();
    std::vector<std::thread> threads;
    {
        Database::Transaction gate(db);
        db.run(insert, {QStringLiteral("gate")});
        for (const QString& writer : writers) {
            threads.emplace_back([&db, &insert, &write, writer] {
                write(insert, writer);
                db.releaseThisThread();
            });
            db.waitForQueuedWrites(int(threads.size()));
        }
        gate.commit();
    }
    for (std::thread& thread : threads) thread.join();
    WrittenInTurn written{.commits = db.commits() - commitsBefore};
    QSqlQuery rows = db.run(QStringLiteral("SELECT writer FROM probe_order ORDER BY id"));
    while (rows.next()) written.order << rows.value(0).toString();
    return written;
}

}  // namespace

// Writers of one process queue on the service's writer lock, so they never wait on each other inside
// SQLite. The connections get only a moment of busy time, far below the service's: enough for SQLite's
// own housekeeping (a connection checking the log's index holds the file's write lock for an instant),
// while writers meeting each other there under this load would run out of it.
class TestServiceWriters : public QObject {
    Q_OBJECT

private slots:
    void concurrentSavesAreNeitherLostNorDoubled() {
        OpenedDatabase probe(250);
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_counter (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)"));
        db.run(QStringLiteral("INSERT INTO probe_counter (id, n) VALUES (1, 0)"));
        db.run(
            QStringLiteral("CREATE TABLE probe_saves (writer INTEGER NOT NULL, step INTEGER NOT NULL, "
                           "UNIQUE (writer, step))"));

        constexpr int kWriters = 24;
        constexpr int kSteps = 40;
        std::atomic<int> failures{0};
        std::atomic<bool> writing{true};
        QStringList errors;
        std::mutex errorsLock;
        const auto fail = [&](const char* what) {
            ++failures;
            const std::lock_guard<std::mutex> lock(errorsLock);
            if (errors.size() < 5) errors.append(QString::fromUtf8(what));
        };

        std::vector<std::thread> threads;
        for (int writer = 0; writer < kWriters; ++writer) {
            threads.emplace_back([&, writer] {
                for (int step = 0; step < kSteps; ++step) {
                    try {
                        if (step % 4 == 3) {
                            // A lone statement writes as a transaction does.
                            db.run(QStringLiteral("INSERT INTO probe_saves (writer, step) VALUES (?, ?)"),
                                   {writer, step});
                            continue;
                        }
                        // Read, then write what was read: lost updates show in the counter.
                        Database::Transaction transaction(db);
                        const int n =
                            db.value(QStringLiteral("SELECT n FROM probe_counter WHERE id = 1")).toInt();
                        db.run(QStringLiteral("UPDATE probe_counter SET n = ? WHERE id = 1"), {n + 1});
                        db.run(QStringLiteral("INSERT INTO probe_saves (writer, step) VALUES (?, ?)"),
                               {writer, step});
                        transaction.commit();
                    } catch (const DatabaseError& e) {
                        fail(e.what());
                    }
                }
                db.releaseThisThread();
            });
        }
        // Readers go on beside the writers and take no part in their queue.
        std::vector<std::thread> readers;
        for (int reader = 0; reader < 2; ++reader) {
            readers.emplace_back([&] {
                while (writing) {
                    try {
                        db.value(QStringLiteral("SELECT COUNT(*) FROM probe_saves"));
                    } catch (const DatabaseError& e) {
                        fail(e.what());
                    }
                }
                db.releaseThisThread();
            });
        }
        for (std::thread& thread : threads) thread.join();
        writing = false;
        for (std::thread& thread : readers) thread.join();

        QVERIFY2(failures == 0, qPrintable(errors.join(u'\n')));
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_saves")).toInt(), kWriters * kSteps);
        QCOMPARE(db.value(QStringLiteral("SELECT n FROM probe_counter")).toInt(), kWriters * kSteps * 3 / 4);
    }

    // Writes that wait together go into one transaction: one commit for all of them, each answered
    // only once that commit is done (another connection sees its rows), and one that fails is rolled
    // back alone while the others are kept. The test holds the writer's turn with a transaction of
    // its own until every write waits behind it.
    void writesWaitingTogetherCommitAsOneAndAFailedOneAlone() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(
            QStringLiteral("CREATE TABLE probe_rows (writer INTEGER NOT NULL, n INTEGER NOT NULL, "
                           "UNIQUE (writer, n))"));

        struct WriteCase {
            int writer;
            bool lone;   // one statement outside a transaction
            bool fails;  // its last statement breaks the UNIQUE rule
            int rowsKept;
        };
        const std::vector<WriteCase> cases = {
            {1, false, false, 2}, {2, false, true, 0},  {3, true, false, 1},
            {4, true, true, 0},   {5, false, false, 2},
        };
        std::vector<int> failed(cases.size(), -1);
        std::vector<int> seenWhenAnswered(cases.size(), -1);
        const quint64 commitsBefore = db.commits();
        std::vector<std::thread> threads;
        {
            Database::Transaction gate(db);
            db.run(QStringLiteral("INSERT INTO probe_rows (writer, n) VALUES (0, 0)"));
            for (std::size_t i = 0; i < cases.size(); ++i) {
                threads.emplace_back([&, i] {
                    const WriteCase& c = cases[i];
                    const QString insert = QStringLiteral("INSERT INTO probe_rows (writer, n) VALUES (?, ?)");
                    try {
                        if (c.lone) {
                            // A failing lone write takes the gate's row.
                            db.run(insert, {c.fails ? 0 : c.writer, c.fails ? 0 : 1});
                        } else {
                            Database::Transaction transaction(db);
                            db.run(insert, {c.writer, 1});
                            db.run(insert, {c.writer, 2});
                            if (c.fails) db.run(insert, {c.writer, 1});
                            transaction.commit();
                        }
                        failed[i] = 0;
                        seenWhenAnswered[i] =
                            db.value(QStringLiteral("SELECT COUNT(*) FROM probe_rows WHERE writer = ?"),
                                     {c.writer})
                                .toInt();
                    } catch (const DatabaseError&) {
                        failed[i] = 1;
                    }
                    db.releaseThisThread();
                });
            }
            db.waitForQueuedWrites(int(cases.size()));
            gate.commit();
        }
        for (std::thread& thread : threads) thread.join();

        // The gate's own commit, then one for every write that waited behind it.
        QCOMPARE(db.commits() - commitsBefore, quint64(2));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const WriteCase& c = cases[i];
            QCOMPARE(failed[i], c.fails ? 1 : 0);
            if (!c.fails) QCOMPARE(seenWhenAnswered[i], c.rowsKept);
            QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_rows WHERE writer = ?"), {c.writer})
                         .toInt(),
                     c.rowsKept);
        }
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_rows")).toInt(), 1 + 2 + 1 + 2);
    }

    // Works handed whole to Transaction::run() while the writer is busy run later one after another
    // on one thread in one commit; each caller gets its own answer only once that commit is done, or
    // its own exception with its work undone while the others are kept.
    void queuedWorksShareOneThreadAndOneCommit() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(
            QStringLiteral("CREATE TABLE probe_works (writer INTEGER NOT NULL, n INTEGER NOT NULL, "
                           "UNIQUE (writer, n))"));

        enum class Ending { kept, failedStatement, thrown };
        struct WorkCase {
            int writer;
            Ending ending;
        };
        const std::vector<WorkCase> cases = {{1, Ending::kept},
                                             {2, Ending::failedStatement},
                                             {3, Ending::kept},
                                             {4, Ending::thrown},
                                             {5, Ending::kept}};
        struct Outcome {
            std::optional<int> answer;
            QString error;
            int seenWhenAnswered = -1;
            std::thread::id ranOn;
        };
        std::vector<Outcome> outcomes(cases.size());
        const quint64 commitsBefore = db.commits();
        std::vector<std::thread> threads;
        {
            Database::Transaction gate(db);
            db.run(QStringLiteral("INSERT INTO probe_works (writer, n) VALUES (0, 0)"));
            for (std::size_t i = 0; i < cases.size(); ++i) {
                threads.emplace_back([&, i] {
                    const WorkCase& c = cases[i];
                    Outcome& out = outcomes[i];
                    const QString insert =
                        QStringLiteral("INSERT INTO probe_works (writer, n) VALUES (?, ?)");
                    try {
                        out.answer = Database::Transaction::run(db, [&] {
                            out.ranOn = std::this_thread::get_id();
                            db.run(insert, {c.writer, 1});
                            db.run(insert, {c.writer, 2});
                            if (c.ending == Ending::failedStatement) db.run(insert, {c.writer, 1});
                            if (c.ending == Ending::thrown) throw std::invalid_argument("refused");
                            return c.writer * 10;
                        });
                        out.seenWhenAnswered =
                            db.value(QStringLiteral("SELECT COUNT(*) FROM probe_works WHERE writer = ?"),
                                     {c.writer})
                                .toInt();
                    } catch (const DatabaseError&) {
                        out.error = QStringLiteral("database");
                    } catch (const std::invalid_argument& e) {
                        out.error = QString::fromUtf8(e.what());
                    }
                    db.releaseThisThread();
                });
            }
            db.waitForQueuedWrites(int(cases.size()));
            gate.commit();
        }
        for (std::thread& thread : threads) thread.join();

        QCOMPARE(db.commits() - commitsBefore, quint64(2));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const WorkCase& c = cases[i];
            const Outcome& out = outcomes[i];
            const bool kept = c.ending == Ending::kept;
            QCOMPARE(out.answer, kept ? std::optional<int>(c.writer * 10) : std::nullopt);
            QCOMPARE(out.error, c.ending == Ending::failedStatement ? QStringLiteral("database")
                                : c.ending == Ending::thrown        ? QStringLiteral("refused")
                                                                    : QString());
            if (kept) QCOMPARE(out.seenWhenAnswered, 2);
            QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_works WHERE writer = ?"), {c.writer})
                         .toInt(),
                     kept ? 2 : 0);
            QCOMPARE(out.ranOn, outcomes.front().ranOn);
        }
        // A write on the same thread afterwards goes on as usual.
        QCOMPARE(
            Database::Transaction::run(
                db, [&] { return db.value(QStringLiteral("SELECT COUNT(*) FROM probe_works")).toInt(); }),
            1 + 3 * 2);
    }

    // Works handed whole and writes of threads of their own wait in one queue: the thread that runs
    // the works at its head stops at the first write of a thread of its own, which goes before the
    // works queued after it. All of them still share the group that began when the first came.
    void handedWorksDoNotOvertakeAThreadsOwnWrite() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        const WrittenInTurn written =
            writtenInTurn(db, {QStringLiteral("handed 1"), QStringLiteral("own"), QStringLiteral("handed 2")},
                          [&db](const QString& insert, const QString& writer) {
                              if (writer == QLatin1String("own")) {
                                  Database::Transaction transaction(db);
                                  db.run(insert, {writer});
                                  transaction.commit();
                              } else {
                                  Database::Transaction::run(db, [&] { db.run(insert, {writer}); });
                              }
                          });
        QCOMPARE(written.order, (QStringList{QStringLiteral("gate"), QStringLiteral("handed 1"),
                                             QStringLiteral("own"), QStringLiteral("handed 2")}));
        // The gate's commit, then one for the three that waited behind it.
        QCOMPARE(written.commits, quint64(2));
    }

    // The parts of a long write (bulk) take their turns after every other write, wherever they stand
    // in the queue: a save that comes while they wait goes before them, and the writes that are not
    // bulk share one group as they would without the bulk ones between them.
    void bulkWritesGoAfterEveryOtherWrite() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        const WrittenInTurn written = writtenInTurn(
            db,
            {QStringLiteral("bulk 1"), QStringLiteral("handed 1"), QStringLiteral("bulk 2"),
             QStringLiteral("own"), QStringLiteral("handed 2")},
            [&db](const QString& insert, const QString& writer) {
                if (writer.startsWith(QLatin1String("handed"))) {
                    Database::Transaction::run(db, [&] { db.run(insert, {writer}); });
                } else {
                    Database::Transaction transaction(db, writer == QLatin1String("own")
                                                              ? Database::Transaction::Grouping::grouped
                                                              : Database::Transaction::Grouping::bulk);
                    db.run(insert, {writer});
                    transaction.commit();
                }
            });
        QCOMPARE(written.order, (QStringList{QStringLiteral("gate"), QStringLiteral("handed 1"),
                                             QStringLiteral("own"), QStringLiteral("handed 2"),
                                             QStringLiteral("bulk 1"), QStringLiteral("bulk 2")}));
        // The gate's commit, one for the three writes that are not bulk, one for each bulk part.
        QCOMPARE(written.commits, quint64(4));
    }

    // The commit that leaves the log long holds the parts of long writes (bulk) off at once, before
    // any copy: a part that comes then waits before it queues, a part already queued still goes
    // (the copy waits for it), other writes go on meanwhile, and the next part begins only once the
    // log has been copied whole (so the log can start over rather than grow with every part).
    void bulkWritesHoldOffFromTheCommitThatLeavesTheLogLong() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        constexpr int kRestartPages = 16;
        db.run(
            QStringLiteral("CREATE TABLE probe_parts (id INTEGER PRIMARY KEY, writer TEXT NOT NULL, "
                           "text TEXT NOT NULL)"));
        copyLogOnlyWhenAskedFromNow(db, kRestartPages);
        const QString insert = QStringLiteral("INSERT INTO probe_parts (writer, text) VALUES (?, ?)");
        const quint64 copiesBefore = db.checkpoints();

        std::optional<Database::Transaction> held(std::in_place, db);
        std::promise<void> turnCame;
        std::promise<void> gate;
        // Queued before the log is long: it goes, and holds its turn until the gate opens.
        std::thread underWay([&] {
            Database::Transaction part(db, Database::Transaction::Grouping::bulk);
            turnCame.set_value();
            gate.get_future().wait();
            db.run(insert, {QStringLiteral("under way"), QStringLiteral("-")});
            part.commit();
            db.releaseThisThread();
        });
        db.waitForQueuedWrites(1);
        // A save that leaves the log long, queued behind it but going first.
        std::thread fill([&] {
            Database::Transaction::run(db, [&] {
                for (int n = 0; n < 2 * kRestartPages; ++n)
                    db.run(insert, {QStringLiteral("fill"), QString(4000, u'x')});
            });
            db.releaseThisThread();
        });
        db.waitForQueuedWrites(2);
        held->commit();
        held.reset();
        fill.join();
        db.waitForBulkHeldOff();
        turnCame.get_future().wait();

        std::atomic<quint64> copiesWhenNextBegan{0};
        std::thread next([&] {
            Database::Transaction part(db, Database::Transaction::Grouping::bulk);
            copiesWhenNextBegan = db.checkpoints();
            db.run(insert, {QStringLiteral("next"), QStringLiteral("-")});
            part.commit();
            db.releaseThisThread();
        });
        db.waitForBulkHeld(1);
        // Held by the commit itself: nothing was copied yet.
        QCOMPARE(db.checkpoints(), copiesBefore);
        std::thread save([&] {
            Database::Transaction::run(db, [&] {
                db.run(insert, {QStringLiteral("save"), QStringLiteral("-")});
            });
            db.releaseThisThread();
        });
        db.waitForQueuedWrites(1);
        // The first copy is done; the rest waits for the part under way.
        const quint64 rounds = db.copyRounds();
        db.copyLogNow();
        QTRY_VERIFY_WITH_TIMEOUT(db.checkpoints() == copiesBefore + 1, 60000);
        gate.set_value();
        underWay.join();
        save.join();
        db.waitForCopyRounds(rounds + 1);
        next.join();

        // The copy before the part under way ended, and the one after.
        QVERIFY2(copiesWhenNextBegan >= copiesBefore + 2, qPrintable(QString::number(copiesWhenNextBegan - copiesBefore)));
        QStringList order;
        QSqlQuery rows =
            db.run(QStringLiteral("SELECT writer FROM probe_parts WHERE writer <> 'fill' ORDER BY id"));
        while (rows.next()) order << rows.value(0).toString();
        QCOMPARE(order,
                 (QStringList{QStringLiteral("under way"), QStringLiteral("save"), QStringLiteral("next")}));
    }

    // A reader that holds an older state of the file keeps the log from being copied past it: the
    // parts of long writes stay held off, however often the copy is tried, while other writes go on;
    // once the reader lets go, the copy reaches the end, the log starts over, the next part goes,
    // and its write cuts the log's file back (to 14 MiB) from the length the held reader let it
    // reach.
    void aReaderHoldingAnOlderStateHoldsBulkWritesUntilItLetsGo() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_held (id INTEGER PRIMARY KEY, text TEXT NOT NULL)"));
        copyLogOnlyWhenAskedFromNow(db, 16);
        const QString insert = QStringLiteral("INSERT INTO probe_held (text) VALUES (?)");
        const QString log =
            probe.dir.filePath(QString::fromLatin1(Database::kFileName) + QStringLiteral("-wal"));

        std::promise<void> reading;
        std::promise<void> letGo;
        std::atomic<int> seenByReader{-1};
        std::thread reader([&] {
            {
                const Database::ReadSnapshot oneState(db);
                reading.set_value();
                letGo.get_future().wait();
                seenByReader = db.value(QStringLiteral("SELECT COUNT(*) FROM probe_held")).toInt();
            }
            db.releaseThisThread();
        });
        reading.get_future().wait();
        // Some 20 MiB of log from saves, which go on while the reader holds its state.
        constexpr int kSaves = 2500;
        for (int n = 0; n < kSaves; ++n)
            Database::Transaction::run(db, [&] { db.run(insert, {QString(4000, u'x')}); });
        db.waitForBulkHeldOff();

        std::atomic<bool> partWritten{false};
        std::thread part([&] {
            Database::Transaction transaction(db, Database::Transaction::Grouping::bulk);
            db.run(insert, {QStringLiteral("part")});
            transaction.commit();
            partWritten = true;
            db.releaseThisThread();
        });
        db.waitForBulkHeld(1);
        for (int round = 0; round < 2; ++round) {
            const quint64 rounds = db.copyRounds();
            db.copyLogNow();
            db.waitForCopyRounds(rounds + 1);
            QVERIFY2(!partWritten, "a part went while the log could not be copied whole");
        }
        const qint64 grown = QFileInfo(log).size();
        QVERIFY2(grown > 16 * 1024 * 1024, qPrintable(QString::number(grown)));

        letGo.set_value();
        reader.join();
        db.copyLogNow();
        part.join();
        QCOMPARE(seenByReader.load(), 0);
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_held")).toInt(), kSaves + 1);
        const qint64 after = QFileInfo(log).size();
        QVERIFY2(after <= 14 * 1024 * 1024, qPrintable(QStringLiteral("%1 -> %2").arg(grown).arg(after)));
    }

    // Once the writer has been quiet for a moment, the rest of a long log is copied and its file cut
    // back to nothing: the disk a long write took comes back without waiting for the next write.
    void aQuietWritersLogIsCutBack() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_quiet (text TEXT NOT NULL)"));
        {
            Database::Transaction transaction(db, Database::Transaction::Grouping::alone);
            for (int n = 0; n < 4000; ++n)
                db.run(QStringLiteral("INSERT INTO probe_quiet (text) VALUES (?)"), {QString(4000, u'x')});
            transaction.commit();
        }
        const QString log =
            probe.dir.filePath(QString::fromLatin1(Database::kFileName) + QStringLiteral("-wal"));
        QVERIFY2(QFileInfo(log).size() > 16 * 1024 * 1024,
                 qPrintable(QString::number(QFileInfo(log).size())));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(log).size(), qint64(0), 60000);
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_quiet")).toInt(), 4000);
    }

    // A part of a long write (bulk) gives way to every other write, but not for ever: under saves
    // that never stop (a save always waits when the turn is handed on) the part still gets its turn
    // after a bounded number of them.
    void aWaitingBulkWriteGetsItsTurnUnderSavesThatNeverStop() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral(
            "CREATE TABLE probe_turns (id INTEGER PRIMARY KEY, writer TEXT NOT NULL, n INTEGER)"));
        {
            std::optional<Database::Transaction> held(std::in_place, db);
            std::thread part([&] {
                Database::Transaction transaction(db, Database::Transaction::Grouping::bulk);
                db.run(QStringLiteral("INSERT INTO probe_turns (writer) VALUES ('part')"));
                transaction.commit();
                db.releaseThisThread();
            });
            db.waitForQueuedWrites(1);
            EndlessSaves saves(db, QStringLiteral("INSERT INTO probe_turns (writer, n) VALUES ('save', ?)"),
                               QDeadlineTimer(60000));
            saves.start();
            db.waitForQueuedWritesBesidesBulk(1);
            held->commit();
            held.reset();
            part.join();
        }
        const int before =
            db.value(QStringLiteral("SELECT COUNT(*) FROM probe_turns WHERE writer = 'save' AND id < "
                                    "(SELECT id FROM probe_turns WHERE writer = 'part')"))
                .toInt();
        QVERIFY2(before >= 1 && before <= WriterQueue::kWritesBeforeBulk,
                 qPrintable(QString::number(before)));
    }

    // The log is copied into the database file every few dozen commits, by a thread of its own, long
    // before SQLite would do it inside a commit (at a thousand pages of log).
    void commitsAreCopiedIntoTheFileOffTheWriter() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_copied (n INTEGER NOT NULL, text TEXT NOT NULL)"));
        const QString file = probe.dir.filePath(QString::fromLatin1(Database::kFileName));
        const qint64 sizeBefore = QFileInfo(file).size();
        const quint64 before = db.checkpoints();

        // A few pages per commit: the log stays far below a thousand pages.
        for (int n = 0; n < 40; ++n)
            db.run(QStringLiteral("INSERT INTO probe_copied (n, text) VALUES (?, ?)"),
                   {n, QString(4000, u'x')});
        QTRY_VERIFY_WITH_TIMEOUT(db.checkpoints() > before, 10000);
        QVERIFY2(QFileInfo(file).size() > sizeBefore + 32 * 4000,
                 qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(QFileInfo(file).size())));
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_copied")).toInt(), 40);
    }

    // A write alone in its group (no savepoint) that fails leaves nothing behind, and the writer
    // goes on with the next one.
    void aFailedWriteAloneLeavesNothing() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_alone (n INTEGER NOT NULL UNIQUE)"));
        const QString insert = QStringLiteral("INSERT INTO probe_alone (n) VALUES (?)");
        bool failed = false;
        try {
            Database::Transaction transaction(db);
            db.run(insert, {1});
            db.run(insert, {1});
            transaction.commit();
        } catch (const DatabaseError&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_alone")).toInt(), 0);
        db.run(insert, {2});
        QCOMPARE(db.value(QStringLiteral("SELECT SUM(n) FROM probe_alone")).toInt(), 2);
    }

    // A statement kept from a transaction and run again with new values (as a prepared statement is
    // reused) writes inside that transaction; once the transaction is over it refuses to run.
    void aReusedStatementRunsInsideItsTransactionOnly() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_reused (n INTEGER NOT NULL)"));
        std::optional<QSqlQuery> insert;
        {
            Database::Transaction transaction(db);
            insert = db.run(QStringLiteral("INSERT INTO probe_reused (n) VALUES (?)"), {1});
            for (int n = 2; n <= 3; ++n) {
                insert->bindValue(0, n);
                QVERIFY(insert->exec());
            }
            QCOMPARE(db.value(QStringLiteral("SELECT SUM(n) FROM probe_reused")).toInt(), 6);
            transaction.commit();
        }
        insert->bindValue(0, 4);
        QVERIFY(!insert->exec());
        QCOMPARE(db.value(QStringLiteral("SELECT SUM(n) FROM probe_reused")).toInt(), 6);
    }

    // Statements in the writer's turn and a reader's reads of a few rows run on SQLite directly:
    // each kind of value is stored as QtSql stores it, and read back, inside the turn and by a
    // reader after the commit, as QtSql's own driver reads it.
    void valuesAreStoredAndReadAsQtSqlDoes_data() {
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QString>("storedAs");
        QTest::newRow("a null text") << QVariant(QString()) << QStringLiteral("null");
        QTest::newRow("no value") << QVariant() << QStringLiteral("null");
        QTest::newRow("an empty text") << QVariant(QStringLiteral("")) << QStringLiteral("text");
        QTest::newRow("a text") << QVariant(QStringLiteral("午饭 ¥12.50")) << QStringLiteral("text");
        QTest::newRow("an int") << QVariant(7) << QStringLiteral("integer");
        QTest::newRow("a truth") << QVariant(true) << QStringLiteral("integer");
        QTest::newRow("a large whole number")
            << QVariant(qint64(1'000'000'000'000'000'000)) << QStringLiteral("integer");
        QTest::newRow("a fraction") << QVariant(12.5) << QStringLiteral("real");
        QTest::newRow("bytes") << QVariant(QByteArray("\0\x01\xff", 3)) << QStringLiteral("blob");
        QTest::newRow("a day") << QVariant(QDate(2026, 3, 5)) << QStringLiteral("text");
        QTest::newRow("a moment") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(12, 30, 1, 250), Qt::UTC))
                                  << QStringLiteral("text");
    }
    void valuesAreStoredAndReadAsQtSqlDoes() {
        QFETCH(QVariant, bound);
        QFETCH(QString, storedAs);
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_values (v)"));
        const QString read = QStringLiteral("SELECT v, typeof(v) AS kind FROM probe_values");
        QVariant inTurn;
        {
            Database::Transaction transaction(db);
            db.run(QStringLiteral("INSERT INTO probe_values (v) VALUES (?)"), {bound});
            QSqlQuery q = db.run(read);
            QVERIFY(q.next());
            inTurn = q.value(0);
            QCOMPARE(q.value(1).toString(), storedAs);
            QCOMPARE(q.record().fieldName(1), QStringLiteral("kind"));
            transaction.commit();
        }
        QSqlQuery q = db.run(read);
        QVERIFY(q.next());
        const QVariant afterCommit = q.value(0);
        QCOMPARE(q.record().fieldName(1), QStringLiteral("kind"));
        // A forward-only read goes through QtSql's own driver: the reference.
        QSqlQuery direct = db.runForwardOnly(read);
        QVERIFY(direct.next());
        const QVariant byQtSql = direct.value(0);
        direct.finish();
        for (const QVariant& value : {inTurn, afterCommit}) {
            QCOMPARE(value.typeId(), byQtSql.typeId());
            QCOMPARE(value.isNull(), byQtSql.isNull());
            QCOMPARE(value, byQtSql);
        }
    }

    // A statement of the writer answers what it changed and the row it inserted, and one of the
    // wrong number of values, or more than one statement in one text, is refused.
    void writerStatementsAnswerTheirChangesAndRefuseWrongUse() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(QStringLiteral("CREATE TABLE probe_changes (id INTEGER PRIMARY KEY, n INTEGER UNIQUE)"));
        Database::Transaction transaction(db);
        const QString insert =
            QStringLiteral("INSERT INTO probe_changes (n) VALUES (?) ON CONFLICT (n) DO NOTHING");
        QSqlQuery first = db.run(insert, {5});
        QCOMPARE(first.numRowsAffected(), 1);
        QCOMPARE(first.lastInsertId().toLongLong(), 1);
        QCOMPARE(db.run(insert, {5}).numRowsAffected(), 0);
        QCOMPARE(db.run(QStringLiteral("UPDATE probe_changes SET n = n + 1")).numRowsAffected(), 1);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.run(insert));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.run(insert, {6, 7}));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, db.run(QStringLiteral("DELETE FROM probe_changes; DELETE FROM probe_changes")));
        QCOMPARE(db.value(QStringLiteral("SELECT n FROM probe_changes")).toInt(), 6);
        transaction.commit();
    }
};

MOSS_TEST(TestServiceWriters, unit)
#include "test_service_writers.moc"
