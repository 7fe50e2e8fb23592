#include "acct_older_schema.h"
#include "base/result_codes.h"
#include "books_started_again.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/profile_store.h"
#include "service/server/artefacts.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// A data folder as an older release left it, started on by this one: the months it closed before
// the books' start leave the closed months at the first start, each with a line in the log (the
// months after the start stay closed), and its audit rows of vouchers, written without their
// subjects, get them from the vouchers they name, so the subject filter finds them. The schema
// stands two steps behind (these two, and the lines' ledger after them), as that release left it.
class TestAcctBooksUpgrade : public QObject {
    Q_OBJECT

    std::optional<BooksStartedAgain> books_;

    Database& db() { return books_->db(); }
    ServiceReply post(const QString& endpoint, const Json& rest) { return books_->post(endpoint, rest); }

    static qint64 idOf(const ServiceReply& reply, const char* key = "voucher_id") {
        return json::integerOr(reply.data(), key, 0);
    }
    // The actions the audit screen finds by a subject.
    QStringList actionsFound(const QString& subject) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, books_->user().phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(books_->ledger()));
        q.addQueryItem(u"limit"_s, u"200"_s);
        q.addQueryItem(u"subject_code"_s, subject);
        const ServiceReply found = books_->on().get(
            u"/mosstally/api/acct/audit-logs?"_s + q.toString(QUrl::FullyEncoded), books_->user().token);
        QStringList actions;
        for (const Json& row : found.data()["list"]) actions << json::text(row, "action");
        return actions;
    }
    int count(const QString& sql) { return count(sql, books_->ledger()); }
    int count(const QString& sql, qint64 ledger) { return db().value(sql, {ledger}).toInt(); }

    // The set-up's answers for full double-entry books from June 2026.
    static Json fullBooksFromJune() {
        return Json{{"enabled", true},
                    {"book_type", "FULL"},
                    {"registered_capital", 1000.0},
                    {"monthly_sales", 100.0},
                    {"filed", false},
                    {"filed_at", ""},
                    {"basic_forms", Json::array()},
                    {"start_year", 2026},
                    {"start_month", 6}};
    }
    void registerFullBooksFromJune() {
        QCOMPARE(post(u"profile/save"_s, fullBooksFromJune()).code(), codes::kOk);
    }
    // The schema as that release left it: these steps and the lines' ledger after them undone.
    void schemaOfTheOlderRelease() {
        undoLinesLedgerStep(db());
        db().run(u"DROP TABLE acct_close_removals"_s);
        db().run(u"UPDATE module_schema SET version = version - 2 WHERE module = 'acct'"_s);
    }

private slots:
    void init() {
        books_.emplace(u"13800000246"_s, QDateTime(QDate(2027, 3, 10), QTime(10, 0)));
        QVERIFY2(books_->first().isOpen(), qPrintable(books_->first().error()));
    }
    void cleanup() { books_.reset(); }

    void closesBeforeTheStartGoAndAuditRowsGetTheirSubjects() {
        registerFullBooksFromJune();
        // A depreciation of October, posted.
        QVERIFY(idOf(post(u"fixed-assets"_s, Json{{"name", "收银机"},
                                                  {"original_value", 12000},
                                                  {"start_date", "2026-06-10"},
                                                  {"useful_life", 1},
                                                  {"residual_rate", 0},
                                                  {"method", "straight_line"}}),
                     "id") > 0);
        const ServiceReply depreciated =
            post(u"fixed-assets"_s, Json{{"action", "depreciate"}, {"period", "2026-07"}});
        QVERIFY2(depreciated.code() == codes::kOk, qPrintable(depreciated.message()));
        const qint64 voucher = idOf(depreciated);
        QCOMPARE(post(u"voucher/submit"_s, Json{{"voucher_id", voucher}}).code(), codes::kOk);
        QCOMPARE(post(u"voucher/post"_s, Json{{"voucher_id", voucher}}).code(), codes::kOk);
        for (const int month : {6, 7}) {
            const ServiceReply closed = post(u"period/close"_s, Json{{"year", 2026}, {"month", month}});
            QVERIFY2(closed.code() == codes::kOk, qPrintable(closed.message()));
        }
        QVERIFY(actionsFound(u"152"_s).contains(u"FIXED_ASSET_DEPRECIATE"_s));

        // What the older release left: its audit rows without subjects, December 2025 and May 2026
        // closed before the start with their snapshots and archive records, and no cleanup queue.
        db().run(u"UPDATE acct_audit_logs SET detail = substr(detail, 1, instr(detail, ';subjects=') - 1) "
                 "WHERE instr(detail, ';subjects=') > 0"_s);
        QCOMPARE(actionsFound(u"152"_s), QStringList());
        closeBeforeTheStart(db(), books_->ledger(), {{2025, 12}, {2026, 5}}, "BALANCE_SHEET", "VOUCHER");
        schemaOfTheOlderRelease();

        LogCapture log;
        ServiceHarness& again = books_->startAgain();
        QVERIFY2(again.isOpen(), qPrintable(again.error()));

        const QStringList removed = log.linesContaining(u"已移除账套启用月份之前的结账月份"_s);
        QCOMPARE(removed.size(), qsizetype(2));
        QVERIFY2(removed[0].contains(u"2025-12"_s), qPrintable(removed[0]));
        QVERIFY2(removed[1].contains(u"2026-05"_s), qPrintable(removed[1]));
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND (year < 2026 OR month < 6)"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed <> 0"_s), 2);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND "
                       "(year < 2026 OR month < 6)"_s),
                 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_archive_records WHERE ledger_id = ? AND "
                       "(year < 2026 OR (kind = 'REPORT_MONTH' AND month < 6))"_s),
                 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_archive_records WHERE ledger_id = ? AND kind = 'REPORT_MONTH'"_s),
                 2);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_close_removals WHERE ledger_id = ?"_s), 0);

        // The depreciation, its posting and its voucher's other rows are found by 152 again; the
        // subject that only the months' closes name finds nothing.
        const QStringList found = actionsFound(u"152"_s);
        QVERIFY2(found.contains(u"FIXED_ASSET_DEPRECIATE"_s), qPrintable(found.join(u',')));
        QVERIFY2(found.contains(u"VOUCHER_POST"_s), qPrintable(found.join(u',')));
        QVERIFY2(!found.contains(u"PERIOD_CLOSE"_s), qPrintable(found.join(u',')));
        const QString detail =
            db().value(u"SELECT detail FROM acct_audit_logs WHERE ledger_id = ? AND action = 'FIXED_ASSET_DEPRECIATE'"_s,
                       {books_->ledger()})
                .toString();
        QVERIFY2(detail.endsWith(u";subjects=502,152"_s) || detail.endsWith(u";subjects=504,152"_s),
                 qPrintable(detail));
    }

    // A folder as the release before this one left it, with this schema (no step is left to run):
    // it let a start move past closed months, without queueing them, and a book type change with a
    // month closed, whose double-entry reports' snapshots stayed. The first start takes out what
    // the rules forbid, whichever release wrote it, each logged: the months closed before the start
    // (the user can then move the start back, which the closed months refused) and the snapshots of
    // reports the books no longer make, the month's taxable income then made anew from the books
    // as they are. The next start finds nothing and logs nothing.
    void whatTheReleaseBeforeLeftGoesAtTheFirstStart() {
        registerFullBooksFromJune();
        for (const int month : {6, 7}) {
            const ServiceReply closed = post(u"period/close"_s, Json{{"year", 2026}, {"month", month}});
            QVERIFY2(closed.code() == codes::kOk, qPrintable(closed.message()));
        }
        ServiceHarness& first = books_->first();
        const ServiceHarness::User other = first.addUser(u"13800000247"_s);
        const qint64 switched = *ledgers::ownIdByName(first.db(), other.id, ledgers::kBusiness);
        const auto postAs = [&](const QString& endpoint, Json body) {
            body["phone"] = json::str(other.phone);
            body["ledger_id"] = switched;
            return books_->on().post(u"/mosstally/api/acct/"_s + endpoint, body, other.token);
        };
        QCOMPARE(postAs(u"profile/save"_s, fullBooksFromJune()).code(), codes::kOk);
        QCOMPARE(postAs(u"period/close"_s, Json{{"year", 2026}, {"month", 6}}).code(), codes::kOk);
        QCOMPARE(
            count(
                u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND year = 2026 AND month = 6"_s,
                switched),
            3);

        // What that release's profile save did: the start moved to September past the closed June and
        // July (nothing queued); the other ledger's books made simple, their chart, mapping and
        // openings cleared and the simple chart seeded, its closed months and their snapshots kept.
        {
            namespace store = accounting::store;
            Database::Transaction transaction(db());
            store::ProfileRow moved = *store::profileOf(db(), books_->ledger());
            moved.startMonth = 9;
            store::saveProfile(db(), books_->ledger(), moved);
            store::clearBooks(db(), switched);
            store::ProfileRow simple = *store::profileOf(db(), switched);
            simple.bookType = accounting::BookType::simple;
            simple.chartSeeded = false;
            store::saveProfile(db(), switched, simple);
            store::seedChart(db(), switched, accounting::BookType::simple);
            transaction.commit();
        }
        QCOMPARE(post(u"profile/save"_s, fullBooksFromJune()).code(), codes::kAcctSetupLocked);

        LogCapture log;
        ServiceHarness& again = books_->startAgain();
        QVERIFY2(again.isOpen(), qPrintable(again.error()));
        const QStringList closes = log.linesContaining(u"已移除账套启用月份之前的结账月份"_s);
        QCOMPARE(closes.size(), qsizetype(2));
        QVERIFY2(closes[0].contains(u"2026-06"_s), qPrintable(closes[0]));
        QVERIFY2(closes[1].contains(u"2026-07"_s), qPrintable(closes[1]));
        const QStringList snapshots = log.linesContaining(u"已移除与建账类型不符的报表快照"_s);
        QCOMPARE(snapshots.size(), qsizetype(2));
        QVERIFY2(snapshots[0].contains(u"BALANCE_SHEET"_s) && snapshots[0].contains(u"2026-06"_s),
                 qPrintable(snapshots[0]));
        QVERIFY2(snapshots[1].contains(u"RETAINED"_s), qPrintable(snapshots[1]));
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed <> 0"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ?"_s), 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND report_type <> "
                       "'TAXABLE_INCOME'"_s,
                       switched),
                 0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed <> 0"_s, switched),
                 1);
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM acct_snapshot_rechecks"_s).toInt(), 0);
        // June's taxable income is the simple books' own, as the open July's is made.
        const auto report = [&](int month) {
            QUrlQuery q;
            q.addQueryItem(u"phone"_s, other.phone);
            q.addQueryItem(u"ledger_id"_s, QString::number(switched));
            q.addQueryItem(u"report_type"_s, u"TAXABLE_INCOME"_s);
            q.addQueryItem(u"year"_s, u"2026"_s);
            q.addQueryItem(u"month"_s, QString::number(month));
            return again.get(u"/mosstally/api/acct/report?"_s + q.toString(QUrl::FullyEncoded), other.token);
        };
        const ServiceReply june = report(6);
        const ServiceReply july = report(7);
        QCOMPARE(june.code(), codes::kOk);
        QCOMPARE(json::member(june.data(), "from_snapshot"), Json(true));
        QCOMPARE(json::member(july.data(), "from_snapshot"), Json(false));
        QCOMPARE(json::dump(json::member(june.data(), "list")),
                 json::dump(json::member(july.data(), "list")));

        // The start goes back to June, now that no closed month holds it.
        QCOMPARE(post(u"profile/save"_s, fullBooksFromJune()).code(), codes::kOk);

        // Once taken out, nothing is left for the next start.
        again.db().run(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
        LogCapture next;
        ServiceHarness third(ServiceHarnessOptions{.copyFrom = again.dataDir()});
        QVERIFY2(third.isOpen(), qPrintable(third.error()));
        QCOMPARE(next.linesContaining(u"已移除账套启用月份之前的结账月份"_s).size(), qsizetype(0));
        QCOMPARE(next.linesContaining(u"已移除与建账类型不符的报表快照"_s).size(), qsizetype(0));
    }

    // A backup the older release's books went into, restored after the upgrade: its months closed
    // before the start stay out with their snapshots and archive records, each logged as at the
    // first start; the month closed after the start comes back closed.
    void aBackupFromBeforeTheUpgradeBringsNoCloseBack() {
        registerFullBooksFromJune();
        const ServiceReply june = post(u"period/close"_s, Json{{"year", 2026}, {"month", 6}});
        QVERIFY2(june.code() == codes::kOk, qPrintable(june.message()));
        closeBeforeTheStart(db(), books_->ledger(), {{2025, 12}, {2026, 3}}, "BALANCE_SHEET", "BOOK");
        const ServiceReply backup = post(u"backup"_s, Json{{"scope", "ALL"}});
        QVERIFY2(backup.code() == codes::kOk, qPrintable(backup.message()));
        const qint64 backupId = idOf(backup, "id");
        const qint64 artefact =
            db().value(u"SELECT artefact_id FROM acct_backups WHERE id = ?"_s, {backupId}).toLongLong();
        const QString file = artefacts::find(db(), books_->first().dataDir(), artefact)->path;
        schemaOfTheOlderRelease();

        LogCapture log;
        ServiceHarness& again = books_->startAgain();
        QVERIFY2(again.isOpen(), qPrintable(again.error()));
        QCOMPARE(log.linesContaining(u"已移除账套启用月份之前的结账月份"_s).size(), qsizetype(2));
        // The backup's file, which the folder's copy left out (it copies the top level only).
        const QString copy = artefacts::find(db(), again.dataDir(), artefact)->path;
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY(QFile::copy(file, copy));

        const ServiceReply restored = post(u"restore"_s, Json{{"backup_id", backupId}});
        QVERIFY2(restored.code() == codes::kOk, qPrintable(restored.message()));
        const QStringList removed = log.linesContaining(u"已移除账套启用月份之前的结账月份"_s);
        QCOMPARE(removed.size(), qsizetype(4));
        QVERIFY2(removed[2].contains(u"2025-12"_s), qPrintable(removed[2]));
        QVERIFY2(removed[3].contains(u"2026-03"_s), qPrintable(removed[3]));
        QCOMPARE(
            count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND (year < 2026 OR month < 6)"_s),
            0);
        QCOMPARE(
            count(
                u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND (year < 2026 OR month < 6)"_s),
            0);
        QCOMPARE(count(u"SELECT COUNT(*) FROM acct_archive_records WHERE ledger_id = ? AND "
                       "(year < 2026 OR (kind = 'REPORT_MONTH' AND month < 6))"_s),
                 0);
        QCOMPARE(
            count(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND year = 2026 AND month = 6 AND "
                  "closed <> 0"_s),
            1);
        QVERIFY(
            count(
                u"SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND year = 2026 AND month = 6"_s) >
            0);
    }
};

MOSS_TEST(TestAcctBooksUpgrade, unit)
#include "test_acct_books_upgrade.moc"
