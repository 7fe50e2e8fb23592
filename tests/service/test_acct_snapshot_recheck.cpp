#include "acct_older_schema.h"
#include "base/result_codes.h"
#include "books_started_again.h"
#include "service/acct/routes/acct_snapshot_recheck.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Simple books whose months were closed while hand rows did not count in the taxable-income
// snapshot: the data folder as the release before left it (its schema one step behind, July's
// snapshot without July's hand row) is brought up to date once at the next start, with an audit row
// for the month that changed and none for the months that did not.
class TestAcctSnapshotRecheck : public QObject {
    Q_OBJECT

    std::optional<BooksStartedAgain> books_;

    Database& db() { return books_->db(); }
    ServiceReply post(const QString& endpoint, const Json& rest) { return books_->post(endpoint, rest); }
    // The month's taxable-income report as the report screen reads it: "item=amount" of its first
    // three rows, and whether it came from the month's snapshot.
    std::pair<QStringList, bool> report(int month) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, books_->user().phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(books_->ledger()));
        q.addQueryItem(u"report_type"_s, u"TAXABLE_INCOME"_s);
        q.addQueryItem(u"year"_s, u"2026"_s);
        q.addQueryItem(u"month"_s, QString::number(month));
        const ServiceReply reply = books_->on().get(
            u"/mosstally/api/acct/report?"_s + q.toString(QUrl::FullyEncoded), books_->user().token);
        QStringList out;
        for (const Json& row : reply.data()["list"])
            if (out.size() < 3) out << json::text(row, "item") + u'=' + json::text(row, "amount");
        return {out, reply.data()["from_snapshot"] == true};
    }
    void postedIncome(const char* day, qint64 cents) {
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const qint64 id = db().run(
                                  u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, "
                                  u"month, status, source) "
                                  "VALUES (?, ?, ?, ?, ?, 'POSTED', 'manual')"_s,
                                  {books_->ledger(), u"记-%1-0001"_s.arg(date.toString(u"yyyyMM"_s)),
                                   QString::fromLatin1(day), date.year(), date.month()})
                              .lastInsertId()
                              .toLongLong();
        const QString insert =
            u"INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, "
            "debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?)"_s;
        db().run(insert, {id, 0, u"01"_s, cents * 10'000, 0});
        db().run(insert, {id, 1, u"31"_s, 0, cents * 10'000});
    }
    // A hand row as the release before stored it.
    void handRow(const char* day, const char* book, qint64 cents) {
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        db().run(
            u"INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, summary, "
            "amount_micros, direction, source, created_at, updated_at) VALUES (?, ?, ?, ?, ?, '零售', ?, '', "
            "'manual', '2026-07-20 10:00:00', '2026-07-20 10:00:00')"_s,
            {books_->ledger(), QString::fromUtf8(book), QString::fromLatin1(day), date.year(), date.month(),
             cents * 10'000});
    }
    QStringList recomputeAudits() {
        QSqlQuery q = db().run(
            u"SELECT target_id, actor, detail FROM acct_audit_logs WHERE ledger_id = ? AND "
            "action = 'REPORT_SNAPSHOT_RECOMPUTE' ORDER BY id"_s,
            {books_->ledger()});
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString();
        return out;
    }

private slots:
    void init() {
        books_.emplace(u"13800000137"_s, QDateTime(QDate(2026, 9, 10), QTime(10, 0)));
        QVERIFY2(books_->first().isOpen(), qPrintable(books_->first().error()));
        QCOMPARE(books_->first().registerBooks(books_->user(), books_->ledger(), "SIMPLE").code(),
                 codes::kOk);
    }
    void cleanup() { books_.reset(); }

    void closedMonthsCountTheirHandRowsOnce() {
        postedIncome("2026-06-12", 50000);
        postedIncome("2026-07-08", 260160);
        for (int month = 1; month <= 7; ++month) {
            const ServiceReply closed = post(u"period/close"_s, Json{{"year", 2026}, {"month", month}});
            QVERIFY2(closed.code() == codes::kOk, qPrintable(closed.message()));
        }
        // The release before kept July's snapshot without the hand row it held, and its schema
        // stood five steps behind (without the queue, the long books' indexes, the step after them,
        // the queue of closes to remove and the lines' ledger).
        handRow("2026-07-15", "经营收入账", 123450);
        undoLinesLedgerStep(db());
        db().run(u"DROP TABLE acct_snapshot_rechecks"_s);
        db().run(u"DROP INDEX acct_voucher_entries_subject"_s);
        db().run(u"DROP INDEX acct_vouchers_book_order"_s);
        db().run(u"DROP TABLE acct_close_removals"_s);
        db().run(u"UPDATE module_schema SET version = version - 5 WHERE module = 'acct'"_s);
        QCOMPARE(report(7), std::pair(QStringList{u"OPERATING_INCOME=3101.6"_s, u"OPERATING_EXPENSE=0"_s,
                                                  u"ANNUAL_PROFIT=3101.6"_s},
                                      true));

        // The next start, on that folder: the schema step, then the module's start.
        ServiceHarness& again = books_->startAgain();
        QVERIFY2(again.isOpen(), qPrintable(again.error()));

        QCOMPARE(report(7), std::pair(QStringList{u"OPERATING_INCOME=4336.1"_s, u"OPERATING_EXPENSE=0"_s,
                                                  u"ANNUAL_PROFIT=4336.1"_s},
                                      true));
        // June held no hand row: unchanged and not audited.
        QCOMPARE(report(6), std::pair(QStringList{u"OPERATING_INCOME=500"_s, u"OPERATING_EXPENSE=0"_s,
                                                  u"ANNUAL_PROFIT=500"_s},
                                      true));
        const QStringList audits = recomputeAudits();
        QCOMPARE(audits.size(), qsizetype(1));
        QVERIFY2(audits[0].startsWith(u"2026-07 系统 year=2026;month=7;report_types=应税所得表;changes="_s),
                 qPrintable(audits[0]));
        QVERIFY2(audits[0].contains(u"3101.60→4336.10"_s), qPrintable(audits[0]));

        // Once: a later start finds nothing to do.
        QCOMPARE(accounting::routes::recheckTaxableSnapshots(db()), 0);
        QCOMPARE(recomputeAudits().size(), qsizetype(1));
    }
};

MOSS_TEST(TestAcctSnapshotRecheck, unit)
#include "test_acct_snapshot_recheck.moc"
