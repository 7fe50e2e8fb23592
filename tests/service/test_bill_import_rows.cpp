#include "endless_saves.h"
#include "service/bill/bill_reading.h"
#include "service/server/jobs.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <sched.h>
#include <unistd.h>
#include <QTest>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString kBillImportRowsPath = u"/mosstally/bill/import"_s;

Json billImportRowsBody(const QString& phone, const QString& content) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger"] = "私人";
    body["ledger_type"] = "personal";
    body["file_name"] = "bill.csv";
    body["file_format"] = "txt";
    body["content"] = json::str(content);
    body["content_encoding"] = "text";
    return body;
}

// A text bill of `rows` distinct rows; row `marked` (counted from 1) has the remark "拒收".
QString billImportRowsBill(int rows, int marked = 0) {
    QString bill = u"交易时间,收/支,金额,备注\n"_s;
    for (int i = 1; i <= rows; ++i)
        bill += u"2025-%1-%2 10:%3,支出,%4.%5,%6\n"_s.arg(1 + i % 12, 2, 10, QChar(u'0'))
                    .arg(1 + i % 28, 2, 10, QChar(u'0'))
                    .arg(i % 60, 2, 10, QChar(u'0'))
                    .arg(i)
                    .arg(i % 100, 2, 10, QChar(u'0'))
                    .arg(i == marked ? u"拒收"_s : u"第%1笔"_s.arg(i));
    return bill;
}

QList<std::pair<int, QString>> billImportRowsFailures(const Json& data, const char* key = "failures") {
    QList<std::pair<int, QString>> out;
    for (const Json& f : json::member(data, key))
        out.append({int(json::integerOr(f, "row", -1)), json::text(f, "reason")});
    return out;
}

}  // namespace

// How a bill's rows reach the ledger when the database refuses some of them, and how imports share
// the service with other users.
class TestBillImportRows : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;

    int storedRecords(qint64 userId) {
        return service_->db().value(u"SELECT COUNT(*) FROM records WHERE user_id = ?"_s, {userId}).toInt();
    }

private slots:
    void init() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
    }
    void cleanup() { service_.reset(); }

    // A middle row that the database refuses (here a trigger that only the database applies) fails
    // alone: the reply counts what was stored and lists that row with its reason, as it lists an
    // unreadable row, and the ledger holds exactly the rows the reply says. Importing the bill
    // again adds nothing twice, and once the database takes the row it adds that row alone.
    void aRowTheDatabaseRefusesFailsAlone() {
        const ServiceHarness::User user = service_->addUser(u"13600000131"_s);
        service_->db().run(
            u"CREATE TRIGGER refuse_marked_rows BEFORE INSERT ON records WHEN NEW.description = '拒收' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        constexpr int kRows = 3000;
        constexpr int kMarked = 2500;
        const QString bill = billImportRowsBill(kRows, kMarked);
        // The header is the bill's first line: data row n is line n + 1.
        const std::pair<int, QString> refused{kMarked + 1, u"保存失败，此行未导入"_s};

        const ServiceReply first =
            service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, bill), user.token);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.code(), 1000);
        QCOMPARE(json::integerOr(first.data(), "total", -1), kRows);
        QCOMPARE(json::integerOr(first.data(), "success_count", -1), kRows - 1);
        QCOMPARE(json::integerOr(first.data(), "fail_count", -1), 1);
        QCOMPARE(billImportRowsFailures(first.data()), QList({refused}));
        QCOMPARE(json::member(first.data(), "records").size(), size_t(kRows - 1));
        QCOMPARE(storedRecords(user.id), kRows - 1);

        const ServiceReply again =
            service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, bill), user.token);
        QCOMPARE(again.code(), 1000);
        QCOMPARE(json::integerOr(again.data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(again.data(), "fail_count", -1), 1);
        QCOMPARE(json::integerOr(again.data(), "skip_count", -1), kRows - 1);
        QCOMPARE(billImportRowsFailures(again.data()), QList({refused}));
        const QList<std::pair<int, QString>> skipped = billImportRowsFailures(again.data(), "skipped");
        QCOMPARE(skipped.size(), kRows - 1);
        QCOMPARE(skipped.count({kMarked, u"重复记录，已跳过"_s}), 1);
        QCOMPARE(storedRecords(user.id), kRows - 1);

        service_->db().run(u"DROP TRIGGER refuse_marked_rows"_s);
        const ServiceReply taken =
            service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, bill), user.token);
        QCOMPARE(json::integerOr(taken.data(), "success_count", -1), 1);
        QCOMPARE(storedRecords(user.id), kRows);
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM records WHERE user_id = ? AND description = '拒收'"_s,
                            {user.id})
                     .toInt(),
                 1);
    }

    // A batch whose commit fails (here a deferred check that only the commit applies) keeps none of
    // its rows, and the reply says so: every row it wrote is a failure, and what the reply counts
    // as written is exactly what the ledger holds, however the rows fell into batches.
    void aBatchThatCannotBeCommittedIsReportedWhole() {
        const ServiceHarness::User user = service_->addUser(u"13600000135"_s);
        service_->db().run(u"CREATE TABLE spoiling_parents (id INTEGER PRIMARY KEY)"_s);
        service_->db().run(
            u"CREATE TABLE spoiling_children (parent INTEGER REFERENCES spoiling_parents(id) "
            "DEFERRABLE INITIALLY DEFERRED)"_s);
        service_->db().run(
            u"CREATE TRIGGER spoil_batch AFTER INSERT ON records WHEN NEW.description = '拒收' "
            "BEGIN INSERT INTO spoiling_children VALUES (42); END"_s);
        constexpr int kRows = 40;
        const ServiceReply reply = service_->post(
            kBillImportRowsPath, billImportRowsBody(user.phone, billImportRowsBill(kRows, 20)), user.token);
        QCOMPARE(reply.code(), 1000);
        const int written = int(json::integerOr(reply.data(), "success_count", -1));
        QCOMPARE(written + json::integerOr(reply.data(), "fail_count", -1), kRows);
        QVERIFY(billImportRowsFailures(reply.data()).contains({21, u"保存失败，此行未导入"_s}));
        QCOMPARE(storedRecords(user.id), written);
        QCOMPARE(json::member(reply.data(), "records").size(), size_t(written));
        for (const Json& record : json::member(reply.data(), "records"))
            QCOMPARE(
                service_->db()
                    .value(u"SELECT COUNT(*) FROM records WHERE id = ?"_s, {json::integerOr(record, "id", 0)})
                    .toInt(),
                1);
        for (const auto& [row, reason] : billImportRowsFailures(reply.data()))
            QCOMPARE(service_->db()
                         .value(u"SELECT COUNT(*) FROM records WHERE user_id = ? AND description = ?"_s,
                                {user.id, row == 21 ? u"拒收"_s : u"第%1笔"_s.arg(row - 1)})
                         .toInt(),
                     0);
    }

    // While imports write, the writer connection's page cache is the larger one (the key lookups
    // walk the whole index); afterwards it is the writer's own size again, read from the writer
    // itself: a reader's size differs and must not become the writer's.
    void theWriterGetsItsOwnPageCacheBack() {
        const ServiceHarness::User user = service_->addUser(u"13600000136"_s);
        Database& db = service_->db();
        const auto writerCache = [&db] {
            Database::Transaction transaction(db);
            const qint64 size = db.value(u"PRAGMA cache_size"_s).toLongLong();
            transaction.commit();
            return size;
        };
        const qint64 before = writerCache();
        QVERIFY(before != db.value(u"PRAGMA cache_size"_s).toLongLong());
        // What the importing connection's cache is as each row goes in.
        db.run(u"CREATE TABLE import_caches (size INTEGER NOT NULL)"_s);
        db.run(
            u"CREATE TRIGGER note_import_cache AFTER INSERT ON records BEGIN "
            "INSERT INTO import_caches SELECT cache_size FROM pragma_cache_size; END"_s);

        const ServiceReply reply =
            service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, billImportRowsBill(5)), user.token);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), 5);
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM import_caches WHERE size = -262144"_s).toInt(), 5);
        QCOMPARE(writerCache(), before);
    }

    // A save that comes while an import writes goes in before the import's next batch, not after
    // the whole bill, even when that batch queued for the writer first. The writer's turn is held
    // (by the test, then by a write that waits for a gate) until the import's first batch waits for
    // it, and the save queues behind that batch.
    void aSaveGoesBeforeTheImportsNextBatch() {
        const ServiceHarness::User importer = service_->addUser(u"13600000137"_s);
        const ServiceHarness::User saver = service_->addUser(u"13600000138"_s);
        Database& db = service_->db();
        constexpr int kRows = 3000;
        const QString bill = billImportRowsBill(kRows);

        std::optional<Database::Transaction> held(std::in_place, db);
        ServiceReply imported;
        std::thread import([&] {
            imported = service_->post(kBillImportRowsPath, billImportRowsBody(importer.phone, bill), importer.token);
            db.releaseThisThread();
        });
        // The import's first write (its page cache) waits; a gated write queues behind it.
        db.waitForQueuedWrites(1);
        std::promise<void> turnTaken;
        std::promise<void> gate;
        std::thread gated([&] {
            // Alone: the import's write before it is answered once it has its turn, not held in
            // its group until the gate opens.
            Database::Transaction transaction(db, Database::Transaction::Grouping::alone);
            turnTaken.set_value();
            gate.get_future().wait();
            transaction.commit();
            db.releaseThisThread();
        });
        db.waitForQueuedWrites(2);
        held->commit();
        held.reset();
        turnTaken.get_future().wait();
        // The import's first batch waits behind the gated write, the save queues after that batch.
        db.waitForQueuedWrites(1);
        ServiceReply saved;
        std::thread save([&] {
            saved = service_->post(u"/mosstally/record/save"_s,
                                   jsonObject({{"phone", json::str(saver.phone)},
                                               {"category", "餐饮"},
                                               {"amount", 12.5},
                                               {"description", "午饭"},
                                               {"is_expense", true},
                                               {"is_posted", true},
                                               {"record_date", "2025-06-01"},
                                               {"record_time", "12:00"},
                                               {"client_request_id", "between-batches"},
                                               {"ledger", "私人"}}),
                                   saver.token);
            db.releaseThisThread();
        });
        db.waitForQueuedWrites(2);
        gate.set_value();
        gated.join();
        save.join();
        import.join();

        QCOMPARE(imported.code(), 1000);
        QCOMPARE(json::integerOr(imported.data(), "success_count", -1), kRows);
        QCOMPARE(saved.code(), 1000);
        const qint64 savedId = json::integerOr(saved.data(), "id", 0);
        const auto importedIds = [&](const char* than) {
            return db
                .value(u"SELECT COUNT(*) FROM records WHERE user_id = ? AND id %1 ?"_s.arg(QLatin1String(than)),
                       {importer.id, savedId})
                .toInt();
        };
        // The save went before the import's batch that waited ahead of it; the whole bill came after it.
        QCOMPARE(importedIds("<"), 0);
        QVERIFY2(importedIds(">") > 0, "the save waited for the whole bill");
    }

    // Saves come first, but an import waiting behind them still gets its batches: under saves that
    // never stop (a save always waits when the writer's turn is handed on) the whole bill is stored
    // while they go on, and every save is kept.
    void anImportFinishesUnderSavesThatNeverStop() {
        const ServiceHarness::User user = service_->addUser(u"13600000140"_s);
        Database& db = service_->db();
        db.run(u"CREATE TABLE probe_saves (n INTEGER NOT NULL)"_s);
        constexpr int kRows = 300;
        const QString bill = billImportRowsBill(kRows);
        ServiceReply imported;
        int saved = 0;
        {
            EndlessSaves saves(db, u"INSERT INTO probe_saves (n) VALUES (?)"_s, QDeadlineTimer(60000));
            std::optional<Database::Transaction> held(std::in_place, db);
            std::thread import([&] {
                imported =
                    service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, bill), user.token);
                saves.stop();
                db.releaseThisThread();
            });
            // The import's first write waits; the saves line up behind it.
            db.waitForQueuedWrites(1);
            saves.start();
            db.waitForQueuedWrites(2);
            held->commit();
            held.reset();
            import.join();
            saves.finish();
            QVERIFY2(!saves.ranOut(), "the import waited while the saves went on for a minute");
            saved = saves.written();
        }
        QCOMPARE(imported.code(), 1000);
        QCOMPARE(json::integerOr(imported.data(), "success_count", -1), kRows);
        QCOMPARE(storedRecords(user.id), kRows);
        QVERIFY(saved > WriterQueue::kWritesBeforeBulk);
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM probe_saves"_s).toInt(), saved);
    }

    // An import runs as batch work while it reads and writes (a save woken beside it takes the core
    // first), and its thread is put back as it was for the requests it serves next.
    void anImportRunsAsBatchWorkAndPutsItsThreadBack() {
        const ServiceHarness::User user = service_->addUser(u"13600000139"_s);
        Database& db = service_->db();
        QCOMPARE(sched_getscheduler(0), SCHED_OTHER);

        std::optional<Database::Transaction> held(std::in_place, db);
        std::atomic<pid_t> importThread{0};
        int policyAfter = -1;
        ServiceReply imported;
        std::thread import([&] {
            importThread = gettid();
            imported = service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, billImportRowsBill(5)),
                                      user.token);
            policyAfter = sched_getscheduler(0);
            db.releaseThisThread();
        });
        // The import's first write waits for the held turn.
        db.waitForQueuedWrites(1);
        const int policyDuring = sched_getscheduler(importThread);
        held->commit();
        held.reset();
        import.join();

        QCOMPARE(imported.code(), 1000);
        QCOMPARE(policyDuring, SCHED_BATCH);
        QCOMPARE(policyAfter, SCHED_OTHER);
    }

    // A bill with a line past the bound is refused as a bill is (2003), with a message naming the
    // line, and nothing of it is stored.
    void aBillWithAnOverlongLineIsRefused() {
        const ServiceHarness::User user = service_->addUser(u"13600000134"_s);
        const QString bill = u"交易时间,金额,备注\n2025-01-01 10:00,3,豆浆\n2025-01-02 10:00,4,"_s +
                             QString(bill::kMaxLineChars, u'x') + u"\n2025-01-03 10:00,5,油条\n"_s;
        const ServiceReply reply =
            service_->post(kBillImportRowsPath, billImportRowsBody(user.phone, bill), user.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 2003);
        QCOMPARE(json::text(reply.body, "message"),
                 u"账单第 3 行超过 1048576 个字符，不像账单的一行，请检查文件后重新导入"_s);
        QCOMPARE(storedRecords(user.id), 0);
    }

    // An import is long work of its user: it holds one of the user's job shares, so while the user
    // holds them all a further import is refused before its body is read (as any long work of the
    // user is), and nothing is stored; another user imports meanwhile.
    void anImportTakesAShareOfItsUser() {
        const ServiceHarness::User busy = service_->addUser(u"13600000132"_s);
        const ServiceHarness::User other = service_->addUser(u"13600000133"_s);
        const QString bill = billImportRowsBill(3);
        std::vector<JobRunner::Share> held;
        for (int i = 0; i < JobRunner::kJobsPerUser; ++i) {
            JobRunner::Claim claim = service_->context().jobs->claim(busy.id);
            QVERIFY(claim);
            held.push_back(std::move(*claim.share));
        }
        const ServiceReply refused =
            service_->post(kBillImportRowsPath, billImportRowsBody(busy.phone, bill), busy.token);
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.code(), 5001);
        QCOMPARE(json::text(refused.body, "message"), JobRunner::kUserBusyMessage);
        QCOMPARE(storedRecords(busy.id), 0);

        const ServiceReply otherUser =
            service_->post(kBillImportRowsPath, billImportRowsBody(other.phone, bill), other.token);
        QCOMPARE(otherUser.code(), 1000);
        QCOMPARE(json::integerOr(otherUser.data(), "success_count", -1), 3);

        // The share an import held is given back: the user's next import, with one share free, runs.
        held.pop_back();
        const ServiceReply freed =
            service_->post(kBillImportRowsPath, billImportRowsBody(busy.phone, bill), busy.token);
        QCOMPARE(freed.code(), 1000);
        QCOMPARE(json::integerOr(freed.data(), "success_count", -1), 3);
        const ServiceReply next = service_->post(
            kBillImportRowsPath, billImportRowsBody(busy.phone, billImportRowsBill(4)), busy.token);
        QCOMPARE(next.code(), 1000);
        QCOMPARE(json::integerOr(next.data(), "success_count", -1), 1);
    }
};

MOSS_TEST(TestBillImportRows, unit)
#include "test_bill_import_rows.moc"
