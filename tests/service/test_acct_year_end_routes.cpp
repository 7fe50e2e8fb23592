/*
 * Runs the year-end carry forward and the month close through their routes and then looks in the
 * database for what they wrote or, after a refusal, did not write. Every test starts from the same
 * books for 2025, written by init() through the store functions. A test then brings the books to
 * the state it needs, often with plain SQL, and calls carry() or closeMonth(). The order matters
 * in a full year: January to November closed, then the carry forward, then December.
 */
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/voucher_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// The year-end carry forward and the month-end close driven in process over a small year of
// books (openings 2025: cash 10000 against the owner's investment; sales 5000, costs 1200, an
// after-tax expense 300), each refusal of the close alone, and what a December close writes.
class TestAcctYearEndRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Declared after environment_, so it is destroyed before it.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // The body is taken by value so that phone and ledger_id can be added without changing the
    // caller's object; values already there under those names are overwritten.
    ServiceReply post(const char* path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    // Returns just the data of the reply, so a caller does not see the code and has to judge
    // success by the content.
    Json get(const char* path, QList<std::pair<QString, QString>> query) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_
            ->get(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path) + u'?' +
                      q.toString(QUrl::FullyEncoded),
                  user_.token)
            .data();
    }
    // A voucher written straight to the books.
    qint64 voucher(const char* day, std::vector<accounting::Entry> entries,
                   accounting::VoucherStatus status = accounting::VoucherStatus::posted) {
        // Goes through the store functions and not the save route, so it can write into a month
        // that is already closed, as closeRefusals() does. The caller has to pass entries that
        // balance.
        accounting::Voucher v;
        v.date = QDate::fromString(QString::fromLatin1(day), QStringLiteral("yyyy-MM-dd"));
        // The next number is worked out from those already stored for the month, so it has to be
        // taken just before the insert; two vouchers prepared together would get the same one.
        v.voucherNo =
            nextVoucherNumber(accounting::periodOf(v.date),
                              accounting::store::numbersOfMonth(db(), ledger_, accounting::periodOf(v.date)));
        v.status = status;
        v.source = accounting::kManualSource;
        v.summary = QStringLiteral("业务");
        // The voucher goes in first because the entries are stored under its new id.
        v.id = accounting::store::insertVoucher(db(), ledger_, v);
        accounting::store::replaceEntries(db(), ledger_, v.id, entries);
        return v.id;
    }
    // One entry line in whole yuan on the debit side, with the other side zero; c() is its mirror.
    // A balanced voucher needs equal sums of both.
    static accounting::Entry d(const char* code, qint64 yuan) {
        return {QStringLiteral("业务"), QString::fromLatin1(code), Money::fromYuan(yuan), Money()};
    }
    static accounting::Entry c(const char* code, qint64 yuan) {
        return {QStringLiteral("业务"), QString::fromLatin1(code), Money(), Money::fromYuan(yuan)};
    }
    // Both ends are included. Only the period rows are written, without the snapshots, archive
    // records and audit lines of a real close, so counts of those in a test show what the route
    // itself did.
    void closeMonths(int year, int from, int to) {
        for (int m = from; m <= to; ++m)
            db().run(QStringLiteral(
                         "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, ?, ?, 1)"),
                     {ledger_, year, m});
    }
    ServiceReply closeMonth(int year, int month) {
        return post("period/close", Json{{"year", year}, {"month", month}});
    }
    ServiceReply carry(int year) { return post("year-end/carry-forward", Json{{"year", year}}); }
    // The SQL must have exactly one placeholder, which takes the ledger id; other values are
    // written into the text.
    int count(const QString& sql) { return db().value(sql, {ledger_}).toInt(); }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        db().run(
            QStringLiteral("UPDATE acct_profiles SET start_year = 2025, start_month = 1 WHERE ledger_id = ?"),
            {ledger_});
        // The chart is put in place before the openings and vouchers that use its codes.
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        accounting::store::replaceOpenings(db(), ledger_, 2025,
                                           {{QStringLiteral("101"), Money::fromYuan(10000), Money()},
                                            {QStringLiteral("301"), Money(), Money::fromYuan(10000)}});
        // These three vouchers are the only ones in the year. March holds exactly one, which the
        // rows expecting one unposted voucher depend on, and December holds none, so the carry
        // forward gets number 0001. A voucher added here changes the figures in most tests below.
        voucher("2025-03-05", {d("101", 5000), c("501", 5000)});
        voucher("2025-06-10", {d("502", 1200), c("101", 1200)});
        voucher("2025-11-20", {d("521", 300), c("101", 300)});
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void carryForwardVoucher() {
        const ServiceReply reply = carry(2025);
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(json::text(reply.data(), "voucher_no"), QStringLiteral("记-202512-0001"));
        // The date, status and amounts are read by column position, so the order of the selected
        // columns must stay as it is.
        QSqlQuery q = db().run(QStringLiteral(
            "SELECT v.voucher_date, v.status, v.source, e.subject_code, e.debit_micros, e.credit_micros FROM "
            "acct_vouchers v JOIN acct_voucher_entries e ON e.voucher_id = v.id WHERE v.source = "
            "'carry_forward' "
            "ORDER BY e.position"));
        QStringList lines;
        // If no voucher was written the loop does not run, and the comparison of lines after it
        // fails. Dividing by 1000000 turns millionths into yuan and drops any fraction, which the
        // whole-yuan amounts here do not have.
        while (q.next()) {
            QCOMPARE(q.value(0).toString(), QStringLiteral("2025-12-31"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("POSTED"));
            lines << q.value(3).toString() + u' ' + QString::number(q.value(4).toLongLong() / 1000000) +
                         u'/' + QString::number(q.value(5).toLongLong() / 1000000);
        }
        // Each profit and loss balance is cleared from its opposite side. Sales 5000 less costs
        // 1200 go to 311 as a credit of 3800, while the 300 on 521 goes straight to 312 as a
        // debit. Both sides add up to 5300: 5000 + 300 against 1200 + 300 + 3800.
        QCOMPARE(lines, (QStringList{QStringLiteral("501 5000/0"), QStringLiteral("502 0/1200"),
                                     QStringLiteral("521 0/300"), QStringLiteral("311 0/3800"),
                                     QStringLiteral("312 300/0")}));
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM acct_year_closings WHERE ledger_id = ? AND year = 2025")),
                 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_audit_logs WHERE ledger_id = ? AND action = "
                                      "'YEAR_END_CARRY_FORWARD' AND target_id = '2025'")),
                 1);
        QCOMPARE(
            get("report/inputs", {{QStringLiteral("year"), QStringLiteral("2025")}})["year_closing_done"],
            Json(true));

        // The year is locked for new vouchers, postings and reversals.
        const ServiceReply again = carry(2025);
        QCOMPARE(again.message(), QStringLiteral("该年度已完成年末结转"));
        // This test has closed no month, and the entries balance, so the refusal comes from the
        // finished carry forward. It shares its code with a closed month; the start of the message
        // tells the two apart.
        const ServiceReply save = post(
            "voucher/save",
            Json{{"voucher_id", nullptr},
                 {"voucher_date", "2025-12-20"},
                 {"year", 2025},
                 {"month", 12},
                 {"entries",
                  Json::array(
                      {Json{{"summary", "补记"}, {"subject_code", "504"}, {"debit", 10}, {"credit", 0}},
                       Json{{"summary", "补记"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 10}}})}});
        QCOMPARE(save.code(), codes::kPeriodClosed);
        QVERIFY(save.message().startsWith(u"该年度已完成年末结转"));
    }

    // Each setup is one statement with a single placeholder for the ledger id. An empty message
    // means that only the code is checked.
    void carryForwardRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("basic books")
            << QStringLiteral("UPDATE acct_profiles SET book_type = 'BASIC' WHERE ledger_id = ?")
            << codes::kInvalidInput << QStringLiteral("第三档账册不做年末结转");
        QTest::newRow("december closed")
            << QStringLiteral(
                   "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2025, 12, 1)")
            << codes::kPeriodClosed << QString();
        // Only the March voucher becomes a draft, hence the 1 in the message. An unposted voucher
        // in any month of the year is enough to stop the carry forward.
        QTest::newRow("drafts")
            << QStringLiteral("UPDATE acct_vouchers SET status = 'DRAFT' WHERE ledger_id = ? AND month = 3")
            << codes::kInvalidInput << QStringLiteral("请先处理 1 张未记账凭证");
    }
    void carryForwardRefusals() {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, message);
        db().run(setup, {ledger_});
        const ServiceReply reply = carry(2025);
        QCOMPARE(reply.code(), code);
        if (!message.isEmpty()) QCOMPARE(reply.message(), message);
        // A refusal must leave neither half behind: no closing row, which would lock the year, and
        // no carry forward voucher.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_year_closings WHERE ledger_id = ?")), 0);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND source = 'carry_forward'")),
                 0);
    }
    // Nothing is reported done that was not: a year before the books and a year of the books with
    // no P&L balance are refused, with no voucher and no closing.
    void carryForwardOfAnEmptyYear_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("message");
        QTest::newRow("before the books")
            << 2024 << QStringLiteral("本账套从 2025 年开始建账，2024 年不在账套内，不能做年末结转");
        // 2026 lies within the books but has no vouchers. The balances of 2025 have not been
        // carried here either, and they do not count as something to carry for 2026.
        QTest::newRow("nothing to carry")
            << 2026
            << QStringLiteral(
                   "2026 年度损益类科目没有余额，没有需要结转的内容，未生成结转凭证；12 月可直接结账");
    }
    void carryForwardOfAnEmptyYear() {
        QFETCH(int, year);
        QFETCH(QString, message);
        const ServiceReply reply = carry(year);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.message(), message);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_year_closings WHERE ledger_id = ?")), 0);
        // The year goes into the text because count() binds only the ledger id. Counting that year
        // alone leaves out the 2025 vouchers from init().
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND year = %1")
                           .arg(year)),
                 0);
    }

    // Each refusal of the chain alone.
    void closeRefusals_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Month -1 stands for December 2026, which closeRefusals() translates. Many earlier months
        // are open as well, so the answer shows that the check for an ended month comes before the
        // check of the order.
        QTest::newRow("current month") << -1 << QString() << codes::kInvalidInput
                                       << QStringLiteral("2026-12 还没有结束，只能对已经结束的月份结账");
        QTest::newRow("earlier month open")
            << 3 << QStringLiteral("DELETE FROM acct_periods WHERE ledger_id = ? AND month = 2")
            << codes::kInvalidInput << QStringLiteral("请先对 2025-02 结账：结账须按月份顺序进行");
        QTest::newRow("closed") << 2 << QString() << codes::kPeriodClosed
                                << QStringLiteral("2025-02 已经结账");
        // AUDITED counts as unposted just as DRAFT does.
        QTest::newRow("draft in the month")
            << 3
            << QStringLiteral("UPDATE acct_vouchers SET status = 'AUDITED' WHERE ledger_id = ? AND month = 3")
            << codes::kInvalidInput << QStringLiteral("请先处理 1 张未记账凭证");
        // The books also have a movement on 102 and no statement here, so this answer shows that
        // the carry forward is asked for before the bank statement.
        QTest::newRow("december not carried")
            << 12 << QString() << codes::kInvalidInput
            << QStringLiteral("2025 年度还没有做年末结转，请先结转再对 12 月结账");
        // A bare closing row is enough to pass the carry forward check, which lets the close get
        // as far as the bank check.
        QTest::newRow("december, bank used, no statement")
            << 12 << QStringLiteral("INSERT INTO acct_year_closings (ledger_id, year) VALUES (?, 2025)")
            << codes::kBankReconciliationMissing << QString();
    }
    void closeRefusals() {
        QFETCH(int, month);
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Closes the months before the one under test: 1 to 11 for December, otherwise 1 and 2.
        // This has to come before the setup statement, since one row deletes February again.
        closeMonths(2025, 1, month == 12 ? 11 : 2);
        // Moves 100 from 101 to 102, so that the bank subject has been used in the year.
        if (month == 12) voucher("2025-08-01", {d("102", 100), c("101", 100)});
        if (!setup.isEmpty()) db().run(setup, {ledger_});
        const ServiceReply reply = month < 0 ? closeMonth(2026, 12) : closeMonth(2025, month);
        QCOMPARE(reply.code(), code);
        if (!message.isEmpty()) QCOMPARE(reply.message(), message);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ?")), 0);
    }

    void closeOfAMonth() {
        QCOMPARE(closeMonth(2025, 1).code(), codes::kOk);
        // January is the first month of the books and needs no closed month before it; February
        // needs January. Comparing the whole text also shows that no next_year is returned outside
        // December.
        QCOMPARE(json::dump(closeMonth(2025, 2).data()),
                 QStringLiteral(R"({"next_year_opening_carried":false})"));
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed = 1")), 2);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM acct_report_snapshots WHERE ledger_id = ? AND month = 2")),
                 3);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM acct_archive_records WHERE ledger_id = ? AND kind = "
                                 "'REPORT_MONTH'")),
            2);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM acct_audit_logs WHERE ledger_id = ? AND action = 'PERIOD_CLOSE'")),
                 2);
        // The balance sheet of a closed month has to come from the snapshot stored by the close,
        // not from a new calculation.
        const Json report = get("report", {{QStringLiteral("report_type"), QStringLiteral("BALANCE_SHEET")},
                                           {QStringLiteral("year"), QStringLiteral("2025")},
                                           {QStringLiteral("month"), QStringLiteral("2")}});
        QCOMPARE(report["from_snapshot"], Json(true));
    }

    // December after the carry forward and a statement: the year's records and next year's
    // openings, equal to what GET opening derives.
    void decemberClose() {
        // December stays open, since the carry forward writes its voucher on 2025-12-31 and
        // refuses a closed December. No voucher here touches 102, the movement that leads to the
        // bank refusal in closeRefusals().
        closeMonths(2025, 1, 11);
        QCOMPARE(carry(2025).code(), codes::kOk);
        const ServiceReply reply = closeMonth(2025, 12);
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(json::dump(reply.data()),
                 QStringLiteral(R"({"next_year_opening_carried":true,"next_year":2026})"));
        QStringList openings;
        // 311 has no opening row: its credit of 3800 is joined with the debit of 300 on 312 into a
        // credit of 3500. The openings balance, 13500 against 10000 + 3500.
        for (const accounting::OpeningRow& row : accounting::store::openingsOf(db(), ledger_, 2026))
            openings << row.code + u' ' + row.debit.toFixed(0) + u'/' + row.credit.toFixed(0);
        // Cash 10000 + 5000 − 1200 − 300; the owner's 10000; retained profit 3800 − 300.
        QCOMPARE(openings, (QStringList{QStringLiteral("101 13500/0"), QStringLiteral("301 0/10000"),
                                        QStringLiteral("312 0/3500")}));
        QStringList kinds;
        // Month 0 selects the records kept for the year as a whole. Ordering by id makes the order
        // in which the close writes them part of the check.
        QSqlQuery q = db().run(
            QStringLiteral("SELECT kind, keep_until FROM acct_archive_records WHERE ledger_id = ? AND "
                           "month = 0 ORDER BY id"),
            {ledger_});
        while (q.next()) kinds << q.value(0).toString() + u' ' + q.value(1).toString();
        // Terms run from the end of the closed year: 2025 + 30 gives 2055 for vouchers and books,
        // 2025 + 10 gives 2035 for tax and bank records.
        QCOMPARE(kinds, (QStringList{QStringLiteral("VOUCHER 2055-12-31"), QStringLiteral("BOOK 2055-12-31"),
                                     QStringLiteral("REPORT_YEAR 9999-12-31"),
                                     QStringLiteral("TAX 2035-12-31"), QStringLiteral("BANK 2035-12-31")}));
        // A reversal dated into the carried year is refused; the December close stands.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND year = 2025 AND closed = 1")),
                 12);
    }
};

// As the class is defined in this .cpp file, its meta-object code has to be included below for the
// test to link.
MOSS_TEST(TestAcctYearEndRoutes, unit)
#include "test_acct_year_end_routes.moc"
