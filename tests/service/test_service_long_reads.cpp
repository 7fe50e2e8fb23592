#include "opened_database.h"
#include "service/server/database.h"
#include "service/server/log_copy_states.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <sqlite3.h>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A read that runs a while: SQLite steps through two million rows.
constexpr qint64 kLongReadRows = 2000000;
const QString kLongRead =
    u"SELECT COUNT(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 2000000) SELECT i FROM n)"_s;
constexpr qint64 kHour = 3600 * 1000;

using State = LogCopyStates::State;
using Event = LogCopyStates::Event;
using Told = LogCopyStates::Told;

}  // namespace

// No read is ended by the clock: a read under way goes on to its end however long it takes, and
// the log is kept bounded by holding new reads instead, until the reads under way have ended and
// the log has started over. The clock the service measures reads' waits on is the test's, moved by
// hours.
class TestServiceLongReads : public QObject {
    Q_OBJECT

private slots:
    // The copier's states and what moves between them, as one table: where a path of outcomes
    // leaves it, what it holds, and what the last move told the log.
    void theCopiersStatesMoveAsItsTableSays() {
        const Event past = Event::logPastBound;
        const Event over = Event::startedOver;
        const Event notWhole = Event::notCopiedWhole;
        const Event notOver = Event::notStartedOver;
        const Event stalled = Event::heldReadsStalled;
        struct Case {
            const char* name;
            QList<Event> path;
            State state;
            bool bulkWait;
            bool readsWait;
            Told told;
        };
        const Case cases[] = {
            {"at rest", {}, State::following, false, false, Told::nothing},
            {"an outcome while following changes nothing",
             {notWhole},
             State::following,
             false,
             false,
             Told::nothing},
            {"the log past its bound", {past}, State::bringingBack, true, false, Told::nothing},
            {"past it again", {past, past}, State::bringingBack, true, false, Told::nothing},
            {"brought back at once", {past, over}, State::following, false, false, Told::nothing},
            {"an older state kept it: reads held",
             {past, notWhole},
             State::holdingReads,
             true,
             true,
             Told::nothing},
            {"readers on its end kept it: reads held",
             {past, notOver},
             State::holdingReads,
             true,
             true,
             Told::nothing},
            {"held reads, then started over",
             {past, notWhole, over},
             State::following,
             false,
             false,
             Told::nothing},
            {"the log past its bound while reads are held",
             {past, notWhole, past},
             State::holdingReads,
             true,
             true,
             Told::nothing},
            {"held reads that stall are let go, bulk writes still wait",
             {past, notWhole, stalled},
             State::bringingBack,
             true,
             false,
             Told::nothing},
            {"held again after that",
             {past, notWhole, stalled, notOver},
             State::holdingReads,
             true,
             true,
             Told::nothing},
            {"a stall without held reads changes nothing",
             {past, stalled},
             State::bringingBack,
             true,
             false,
             Told::nothing},
            {"kept with none of ours reading: another process",
             {past, notWhole, notWhole},
             State::outsideReader,
             true,
             false,
             Told::anotherReaderKeeps},
            {"kept at its end with none of ours reading",
             {past, notOver, notOver},
             State::outsideReader,
             true,
             false,
             Told::anotherReaderKeeps},
            {"the other reader still holds its state: told once",
             {past, notWhole, notWhole, notWhole},
             State::outsideReader,
             true,
             false,
             Told::nothing},
            {"no reads are held for it to stall",
             {past, notWhole, notWhole, stalled},
             State::outsideReader,
             true,
             false,
             Told::nothing},
            {"it let go of its state, but the end is read: reads held again",
             {past, notWhole, notWhole, notOver},
             State::holdingReads,
             true,
             true,
             Told::nothing},
            {"held again, then kept by it again: not told twice",
             {past, notWhole, notWhole, notOver, notWhole},
             State::outsideReader,
             true,
             false,
             Told::nothing},
            {"it let go and the log started over",
             {past, notWhole, notWhole, over},
             State::following,
             false,
             false,
             Told::startedOverAfterIt},
            {"started over after reads were held again",
             {past, notWhole, notWhole, notOver, over},
             State::following,
             false,
             false,
             Told::startedOverAfterIt},
            {"kept again after starting over: told again",
             {past, notWhole, notWhole, over, past, notWhole, notOver},
             State::outsideReader,
             true,
             false,
             Told::anotherReaderKeeps},
        };
        for (const Case& c : cases) {
            LogCopyStates states;
            Told told = Told::nothing;
            for (const Event event : c.path) told = states.on(event);
            const QByteArray name(c.name);
            QVERIFY2(states.state() == c.state, (name + ": state " + QByteArray::number(int(states.state())) +
                                                 ", not " + QByteArray::number(int(c.state)))
                                                    .constData());
            QVERIFY2(states.bulkWritesWait() == c.bulkWait, name.constData());
            QVERIFY2(states.readsWait() == c.readsWait, name.constData());
            QVERIFY2(states.bringsBack() == (c.state != State::following), name.constData());
            QVERIFY2(told == c.told, name.constData());
        }
    }

    // A long statement runs to its end whichever way it is read, while every look at the clock
    // finds it an hour later; the connection then serves the next read as ever.
    void aLongStatementRunsToItsEndHoweverFarTheClockMoves() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        std::atomic<qint64> now = 0;
        db.setReadClock([&now] { return now += kHour; });
        QCOMPARE(db.value(kLongRead).toLongLong(), kLongReadRows);
        QSqlQuery forward = db.runForwardOnly(kLongRead);
        QVERIFY(forward.next());
        QCOMPARE(forward.value(0).toLongLong(), kLongReadRows);
        QVERIFY(!forward.next());
        QVERIFY(!forward.lastError().isValid());
        qint64 visited = -1;
        db.visitRows(kLongRead, {}, [&](const RowView& row) { visited = row.integer(0); });
        QCOMPARE(visited, kLongReadRows);
        QCOMPARE(db.readsUnderWay(), 0);
        QCOMPARE(db.value(u"SELECT 1 + 1"_s).toInt(), 2);
        db.releaseThisThread();
    }

    // A read holds an older state of the file while saves leave the log past its bound: the copy
    // cannot reach the end past it, so new reads wait. Ten hours pass on the read clock; the read
    // under way is not ended: it goes on in its own state, a long statement included, to its end.
    // Then the log is copied whole and starts over, and the read that waited goes on, its wait
    // measured.
    void newReadsWaitForTheReadsUnderWayAndTheLogToStartOver() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        std::atomic<qint64> now = 0;
        db.setReadClock([&now] { return now.load(); });
        db.run(u"CREATE TABLE probe_rows (n INTEGER NOT NULL, text TEXT NOT NULL)"_s);
        db.run(u"INSERT INTO probe_rows (n, text) VALUES (1, 'a')"_s);
        copyLogOnlyWhenAskedFromNow(db, 16);
        const auto count = [&] { return db.value(u"SELECT COUNT(*) FROM probe_rows"_s).toInt(); };

        std::promise<void> reading;
        std::promise<void> goOn;
        std::atomic<int> seenFirst{-1};
        std::atomic<int> seenAfter{-1};
        std::atomic<qint64> longCount{-1};
        std::atomic<int> stepped{-1};
        std::thread underWay([&] {
            {
                const Database::ReadSnapshot oneState(db);
                seenFirst = count();
                reading.set_value();
                goOn.get_future().wait();
                seenAfter = count();
                longCount = db.value(kLongRead).toLongLong();
                QSqlQuery rows = db.runForwardOnly(u"SELECT n FROM probe_rows ORDER BY n"_s);
                int n = 0;
                while (rows.next()) ++n;
                stepped = n;
            }
            db.releaseThisThread();
        });
        reading.get_future().wait();
        constexpr int kSaves = 40;
        for (int n = 0; n < kSaves; ++n)
            Database::Transaction::run(db, [&] {
                db.run(u"INSERT INTO probe_rows (n, text) VALUES (?, ?)"_s, {n + 2, QString(4000, u'x')});
            });
        db.waitForBulkHeldOff();
        copyLogRound(db);
        db.waitForReadsHeld();
        QCOMPARE(db.readsUnderWay(), 1);

        std::atomic<int> seenByNew{-1};
        std::thread fresh([&] {
            seenByNew = count();
            db.releaseThisThread();
        });
        db.waitForReadsWaiting(1);
        now += 10 * kHour;
        // The read under way still reads: a round changes nothing, the new read still waits.
        copyLogRound(db);
        QCOMPARE(seenByNew.load(), -1);

        goOn.set_value();
        underWay.join();
        QCOMPARE(seenFirst.load(), 1);
        QCOMPARE(seenAfter.load(), 1);
        QCOMPARE(longCount.load(), kLongReadRows);
        QCOMPARE(stepped.load(), 1);
        QCOMPARE(db.readsUnderWay(), 0);

        db.copyLogNow();
        fresh.join();
        QCOMPARE(seenByNew.load(), kSaves + 1);
        QCOMPARE(db.readHolds(), quint64(1));
        QCOMPARE(db.longestReadWaitMs(), 10 * kHour);
        QCOMPARE(count(), kSaves + 1);
        db.releaseThisThread();
    }

    // Another process holds a read of an older state while a write leaves the log past its bound:
    // the service's reads are held only while its own reads under way end (none here), then go on;
    // the bulk writes wait. Once the other reader lets go, the log starts over and the bulk write
    // goes, with no other write to set the copier going.
    void anotherProcessesReaderHoldsTheBulkWritesNotTheReads() {
        OpenedDatabase probe;
        QVERIFY2(probe.opened, qPrintable(probe.error));
        Database& db = probe.db;
        db.run(u"CREATE TABLE probe_outside (text TEXT NOT NULL)"_s);
        sqlite3* outside = nullptr;
        QCOMPARE(
            sqlite3_open_v2(QFile::encodeName(probe.dir.filePath(QString::fromLatin1(Database::kFileName))),
                            &outside, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        const auto closeOutside = qScopeGuard([&] { sqlite3_close(outside); });
        QCOMPARE(
            sqlite3_exec(outside, "BEGIN; SELECT COUNT(*) FROM probe_outside;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        {
            // About 15 MiB of log in one write: past the bound of 3,000 pages.
            Database::Transaction transaction(db, Database::Transaction::Grouping::alone);
            for (int n = 0; n < 3800; ++n)
                db.run(u"INSERT INTO probe_outside (text) VALUES (?)"_s, {QString(4000, u'x')});
            transaction.commit();
        }
        db.waitForBulkHeldOff();
        QTRY_VERIFY_WITH_TIMEOUT(db.copierState() == State::outsideReader, 60000);
        std::atomic<bool> written{false};
        std::thread part([&] {
            Database::Transaction transaction(db, Database::Transaction::Grouping::bulk);
            db.run(u"INSERT INTO probe_outside (text) VALUES ('part')"_s);
            transaction.commit();
            written = true;
            db.releaseThisThread();
        });
        db.waitForBulkHeld(1);
        // Reads go on while the other process reads.
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM probe_outside"_s).toInt(), 3800);
        QVERIFY(!written);

        QCOMPARE(sqlite3_exec(outside, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QTRY_VERIFY_WITH_TIMEOUT(written.load(), 60000);
        part.join();
        QCOMPARE(db.copierState(), State::following);
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM probe_outside"_s).toInt(), 3801);
        db.releaseThisThread();
    }

    // A record list is answered whole however far the clock moves while it is read: never refused
    // for the time it takes.
    void aLongListIsAnsweredWholeHoweverFarTheClockMoves() {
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
        service.db().setReadClock([&now] { return now += kHour; });
        const ServiceReply whole = service.get(list, user.token);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.code(), 1000);
        QCOMPARE(whole.data().size(), std::size_t(3000));
        service.db().setReadClock({});
    }
};

MOSS_TEST(TestServiceLongReads, unit)
#include "test_service_long_reads.moc"
