/*
 * Drives the accounting endpoints for reports, report inputs, openings and tax summaries, and
 * compares the replies with figures worked out by hand from a few small bookings. init() gives a
 * test its own environment, user and ledger; the test then calls enable() first, which sets up the
 * books the rest depends on. Bookings are inserted straight into the tables, so drafts, reversals
 * and carry-forward vouchers can be made at will. Results are read back through the routes or by
 * direct calls on the same database. Amounts are stored in micros, 1,000,000 to the yuan.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/store/profile_store.h"
#include "service/acct/store/report_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The report routes in process: the three reports over vouchers written into the store, the
// snapshot of a closed month, the year's entered figures and their lock after the carry forward.
class TestAcctReportRoutes : public QObject {
    Q_OBJECT

private:
    using Query = QList<std::pair<QString, QString>>;
    // Declared before service_ so that, even without cleanup(), the service is destroyed first and
    // the environment last.
    std::unique_ptr<TestEnvironment> environment_;
    // Optional because the harness is built anew in init() and dropped in cleanup(); between the
    // two it must hold a value, as db() and the request helpers dereference it unchecked.
    std::optional<ServiceHarness> service_;
    // The owner of ledger_; its phone and token go with the requests the helpers send.
    ServiceHarness::User user_;
    // Set by init() to the user's business ledger. The helpers and the direct inserts all use it,
    // so a request and the rows it reports on belong to the same ledger.
    qint64 ledger_ = 0;

    // The service's own database, so rows written here are what the routes read. The reference is
    // good only until cleanup() drops the service.
    Database& db() { return service_->db(); }

    // Sends a GET as user_ for ledger_. The extra pairs are appended after phone and ledger_id,
    // and a repeated key would be sent twice, not replaced.
    ServiceReply get(const QString& endpoint, const Query& query) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        // Full encoding keeps a value with reserved or non-ASCII characters from breaking the URL
        // apart.
        return service_->get(u"/mosstally/api/acct/"_qs + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // Defaults to March 2026, the month most tests book around: vouchers dated April are there to
    // show that later months stay out.
    ServiceReply report(const char* type, int year = 2026, int month = 3) {
        return get(QStringLiteral("report"), {{u"report_type"_qs, QString::fromLatin1(type)},
                                              {u"year"_qs, QString::number(year)},
                                              {u"month"_qs, QString::number(month)}});
    }
    // The figures and the year are Json, not numbers, so that a test can send text, null or too
    // many decimals and see the route refuse them.
    ServiceReply saveInputs(Json loss, Json overdue, Json year = 2026) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        body["year"] = std::move(year);
        body["loss_compensation"] = std::move(loss);
        body["overdue_loss"] = std::move(overdue);
        return service_->post(QStringLiteral("/mosstally/api/acct/report/inputs"), body, user_.token);
    }
    // Gives the ledger books of the given type, starting in January 2026. It has to run before the
    // reports are asked for and once per ledger in a test.
    void enable(const char* type) {
        db().run(QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, start_year, start_month) VALUES "
                                "(?, ?, 2026, 1)"),
                 {ledger_, QString::fromLatin1(type)});
        // booksOf() reads the profile, so the row above must be in place first; its result is
        // dereferenced without a check.
        acct_api::ensureChart(db(), ledger_, *acct_api::booksOf(db(), ledger_));
    }
    // A voucher in the books with one debit and one credit entry.
    qint64 voucher(const char* day, const char* debit, const char* credit, qint64 yuan,
                   const char* status = "POSTED", const char* source = "manual") {
        // Year and month are taken from the same date that is stored, so the three columns cannot
        // disagree. The day must be a valid ISO date such as 2026-03-01.
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        // The voucher goes in before its entries because they refer to it by the id the insert
        // returns.
        const qint64 id =
            db().run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, "
                                    "status, source) VALUES (?, '', ?, ?, ?, ?, ?)"),
                     {ledger_, QString::fromLatin1(day), date.year(), date.month(), QString::fromLatin1(status),
                      QString::fromLatin1(source)})
                .lastInsertId()
                .toLongLong();
        const QString insert = QStringLiteral("INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, "
                                              "debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?)");
        // Both entries carry the same amount, so the voucher balances by construction: 200 yuan
        // becomes 200,000,000 micros of debit at position 0 and of credit at position 1.
        db().run(insert, {id, 0, QString::fromLatin1(debit), yuan * 1'000'000, 0});
        db().run(insert, {id, 1, QString::fromLatin1(credit), 0, yuan * 1'000'000});
        return id;
    }
    // Finds the first row with this item and renders its amount for comparison. A blank row gives
    // a dash, so it stays distinct from a real zero, and a missing row gives "absent", so a failed
    // comparison shows which of the three happened.
    static QString amountOf(const ServiceReply& reply, const char* item) {
        for (const Json& row : reply.data()["list"])
            if (row["item"] == item)
                return row["blank"] == true ? QStringLiteral("—") : *Money::fromJson(row["amount"]) == Money()
                                                                    ? QStringLiteral("0.00")
                                                                    : Money::fromJson(row["amount"])->toFixed(2);
        return QStringLiteral("absent");
    }

private slots:
    // Qt Test calls this before each test function, and before each data row of refusals(), so no
    // bookings leak from one case to the next.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        // Built after the environment, which has to exist for as long as the service runs.
        service_.emplace();
        // On failure this returns from init() before the calls below touch a database that did not
        // open.
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        // Relies on a newly added user already owning a ledger with the business name; the result
        // is dereferenced unchecked.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    // Reverse order of init(): the service goes while its environment is still there.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // One set of vouchers seen through all three reports, so the figures must also agree with each
    // other: cash, total assets and the closing retained figure all come to 6800.
    void fullBooksThreeReports() {
        enable("FULL");
        voucher("2026-01-05", "101", "501", 10000);
        voucher("2026-02-10", "504", "101", 3000);
        voucher("2026-03-01", "521", "101", 200);
        // Only the status keeps this one out: it is dated within March, and counting it would take
        // the operating expense to 3999.
        voucher("2026-03-02", "504", "101", 999, "DRAFT");
        voucher("2026-04-01", "504", "101", 50);
        // A carry forward (in the books) is left out of the income figures.
        voucher("2026-03-31", "501", "311", 10000, "POSTED", "carry_forward");

        const ServiceReply income = report("TAXABLE_INCOME");
        QCOMPARE(income.code(), codes::kOk);
        QCOMPARE(income.data()["from_snapshot"], false);
        // Were the carry forward counted, its 10000 debit on 501 would cancel the 10000 credit and
        // the income would show as zero.
        QCOMPARE(amountOf(income, "OPERATING_INCOME"), u"10000.00"_s);
        QCOMPARE(amountOf(income, "OPERATING_EXPENSE"), u"3000.00"_s);
        // 10000 income less 3000 on 504. The 200 on 521 is not part of the profit; it shows up in
        // the retained report instead.
        QCOMPARE(amountOf(income, "ANNUAL_PROFIT"), u"7000.00"_s);
        QCOMPARE(amountOf(income, "TAXABLE_INCOME"), u"7000.00"_s);
        QCOMPARE(income.data()["list"][0]["amount"].is_number(), true);

        const ServiceReply sheet = report("BALANCE_SHEET");
        QCOMPARE(sheet.code(), codes::kOk);
        // 10000 received, less 3000 and 200 paid out by the end of March. The draft's 999 and
        // April's 50 are not in it.
        QCOMPARE(amountOf(sheet, "CASH"), u"6800.00"_s);
        QCOMPARE(amountOf(sheet, "ASSET_TOTAL"), u"6800.00"_s);
        QCOMPARE(amountOf(sheet, "LIAB_EQUITY_TOTAL"), u"6800.00"_s);
        QCOMPARE(json::text(sheet.data()["list"].back(), "side"), u"RIGHT"_s);

        const ServiceReply retained = report("RETAINED");
        QCOMPARE(amountOf(retained, "RET_AFTER_TAX_EXPENSE"), u"200.00"_s);
        // The profit of 7000 less the 200 of after-tax expense.
        QCOMPARE(amountOf(retained, "RET_CLOSING"), u"6800.00"_s);

        // Profit runs from the start of the year through the given month: 7000 through March, then
        // 6950 through April once the 50 is booked. A year with no vouchers gives zero.
        QCOMPARE(acct_api::bookProfit(db(), ledger_, 2026, 3), Money::fromYuan(7000));
        QCOMPARE(acct_api::bookProfit(db(), ledger_, 2026, 4), Money::fromYuan(6950));
        QCOMPARE(acct_api::bookProfit(db(), ledger_, 2025, 12), Money());
    }

    // A year's movements through a month, with and without the carry-forward vouchers: the sums of
    // their lines, a later month, a draft and another year left out, a reversed voucher counted; a
    // subject moved only by a carry forward is absent from the second, one it moved besides others
    // keeps the others' sums.
    void movementsThroughAMonthAreTheSumsOfTheirLines() {
        enable("FULL");
        voucher("2025-12-20", "504", "101", 5);
        voucher("2026-01-05", "101", "501", 10000);
        voucher("2026-02-10", "504", "101", 3000);
        voucher("2026-02-11", "504", "101", 700, "REVERSED");
        voucher("2026-03-02", "504", "101", 999, "DRAFT");
        voucher("2026-04-01", "504", "101", 50);
        voucher("2026-03-31", "501", "311", 10000, "POSTED", "carry_forward");
        voucher("2026-03-31", "321", "311", 400, "POSTED", "carry_forward");
        using Sums = std::map<QString, std::pair<qint64, qint64>>;
        // Turns Money into whole yuan so the expected tables stay short. The integer division
        // loses nothing here because voucher() books whole yuan.
        const auto yuanOf = [](const std::map<QString, accounting::SubjectMovement>& movements) {
            Sums out;
            for (const auto& [code, movement] : movements)
                out[code] = {movement.debit.micros() / 1'000'000, movement.credit.micros() / 1'000'000};
            return out;
        };
        const accounting::store::YearMovements march =
            accounting::store::movementsThrough(db(), ledger_, 2026, 3);
        // 101 and 504 show 3700, which is 3000 plus the reversed 700. 311 adds up both carry
        // forwards, 10000 and 400, and 501 has equal debit and credit because it was emptied.
        QCOMPARE(yuanOf(march.withCarryForward), (Sums{{u"101"_s, {10000, 3700}},
                                                       {u"311"_s, {0, 10400}},
                                                       {u"321"_s, {400, 0}},
                                                       {u"501"_s, {10000, 10000}},
                                                       {u"504"_s, {3700, 0}}}));
        // Without the carry forwards 311 and 321 have no entry at all, not a zero one, while 501
        // keeps its 10000 credit.
        QCOMPARE(yuanOf(march.withoutCarryForward),
                 (Sums{{u"101"_s, {10000, 3700}}, {u"501"_s, {0, 10000}}, {u"504"_s, {3700, 0}}}));
        // Before the carry forward's month only the lines up to it count.
        const accounting::store::YearMovements january =
            accounting::store::movementsThrough(db(), ledger_, 2026, 1);
        // Only the January voucher is in range, so both sums must be the same.
        QCOMPARE(yuanOf(january.withCarryForward), (Sums{{u"101"_s, {10000, 0}}, {u"501"_s, {0, 10000}}}));
        QCOMPARE(yuanOf(january.withoutCarryForward), yuanOf(january.withCarryForward));
    }

    // A year after the start year without saved openings reports from the balances carried in from
    // the year before, the same rows GET opening derives: the year's profit lands in equity.
    void laterYearReportsTheCarriedOpenings() {
        enable("FULL");
        voucher("2026-01-05", "101", "501", 10000);
        voucher("2026-02-10", "504", "101", 3000);
        // Nothing is booked or saved for 2027, so the 7000 of cash, 10000 less 3000, can only have
        // come over from 2026.
        const ServiceReply sheet = report("BALANCE_SHEET", 2027, 1);
        QCOMPARE(sheet.code(), codes::kOk);
        QCOMPARE(amountOf(sheet, "CASH"), u"7000.00"_s);
        QCOMPARE(amountOf(sheet, "ASSET_TOTAL"), u"7000.00"_s);
        QCOMPARE(amountOf(sheet, "LIAB_EQUITY_TOTAL"), u"7000.00"_s);
        // Nothing of 2026's income counts again in 2027.
        QCOMPARE(amountOf(report("TAXABLE_INCOME", 2027, 1), "OPERATING_INCOME"), u"0.00"_s);
        const ServiceReply opening = get(QStringLiteral("opening"), {{u"year"_qs, u"2027"_qs}});
        // The flag tells that these openings were worked out from the year before and not entered
        // by the user.
        QCOMPARE(opening.data()["derived_from_prior_year"], true);
        QCOMPARE(opening.code(), codes::kOk);
        // Starts at zero, so a reply without a row for 101 fails the comparison below.
        Money cash;
        for (const Json& row : opening.data()["list"])
            if (json::text(row, "subject_code") == u"101") cash = *Money::fromJson(row["debit_balance"]);
        QCOMPARE(cash, Money::fromYuan(7000));
    }

    // Each row is the tail of a query whose phone and ledger are good, so the report parameters
    // are the one thing wrong with it.
    void refusals_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown type") << "report_type=PROFIT&year=2026&month=3" << codes::kInvalidInput;
        QTest::newRow("no month") << "report_type=RETAINED&year=2026" << codes::kInvalidInput;
        QTest::newRow("month 13") << "report_type=RETAINED&year=2026&month=13" << codes::kInvalidInput;
        QTest::newRow("year text") << "report_type=RETAINED&year=abc&month=1" << codes::kInvalidInput;
    }
    void refusals() {
        QFETCH(QString, query);
        QFETCH(int, code);
        // Books are set up so that the refusal comes from the query and not from a ledger without
        // any.
        enable("FULL");
        // The URL is put together by hand because report() takes the year and month as integers
        // and always sends both, so it could not leave the month out or send a text year.
        const ServiceReply reply = service_->get(
            u"/mosstally/api/acct/report?phone=%1&ledger_id=%2&"_s.arg(user_.phone).arg(ledger_) + query, user_.token);
        QCOMPARE(reply.code(), code);
    }

    void simpleAndBasicBooksMakeOneReport() {
        enable("SIMPLE");
        voucher("2026-02-01", "01", "31", 500);
        const ServiceReply sheet = report("BALANCE_SHEET");
        QCOMPARE(sheet.code(), codes::kInvalidInput);
        // The message is checked as well, because the same code also answers malformed parameters;
        // the text proves that the book type was the reason.
        QCOMPARE(sheet.message(), u"该建账类型只编制应税所得表"_s);
        QCOMPARE(report("RETAINED").code(), codes::kInvalidInput);
        const ServiceReply income = report("TAXABLE_INCOME");
        QCOMPARE(amountOf(income, "ANNUAL_PROFIT"), u"500.00"_s);
        // 5 percent of the 500 profit.
        QCOMPARE(amountOf(income, "SUP_PAYABLE_TAX"), u"25.00"_s);
    }

    // Books of this type get their figures from register rows, so the test writes those and no
    // vouchers. The expected profit is 800 less 300.
    void basicBooksReadTheRegisters() {
        enable("BASIC");
        const QString insert = QStringLiteral(
            "INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, amount_micros, direction, "
            "source, created_at, updated_at, corrected_at) VALUES (?, '收支凭证粘贴簿', ?, 2026, ?, ?, ?, 'manual', "
            "'', '', ?)");
        // The last value is corrected_at: empty for a row that still stands, a time for one that
        // has been replaced. Only the empty ones are counted.
        db().run(insert, {ledger_, u"2026-01-02"_s, 1, qint64(800'000'000), u"INCOME"_s, u""_s});
        db().run(insert, {ledger_, u"2026-02-02"_s, 2, qint64(300'000'000), u"EXPENSE"_s, u""_s});
        // Superseded by a correction, and a later month: neither counts.
        db().run(insert, {ledger_, u"2026-02-03"_s, 2, qint64(999'000'000), u"EXPENSE"_s, u"2026-02-04 10:00:00"_s});
        db().run(insert, {ledger_, u"2026-05-01"_s, 5, qint64(50'000'000), u"INCOME"_s, u""_s});
        const ServiceReply income = report("TAXABLE_INCOME");
        QCOMPARE(income.code(), codes::kOk);
        QCOMPARE(amountOf(income, "OPERATING_INCOME"), u"800.00"_s);
        QCOMPARE(amountOf(income, "OPERATING_EXPENSE"), u"300.00"_s);
        QCOMPARE(amountOf(income, "TAXABLE_INCOME"), u"500.00"_s);
        QCOMPARE(report("BALANCE_SHEET").code(), codes::kInvalidInput);
        QCOMPARE(acct_api::bookProfit(db(), ledger_, 2026, 3), Money::fromYuan(500));
    }

    // A closed month answers the rows its close kept, whatever is booked after.
    void closedMonthAnswersItsSnapshot() {
        enable("FULL");
        voucher("2026-03-05", "101", "501", 1000);
        const accounting::store::ProfileRow profile = *accounting::store::profileOf(db(), ledger_);
        // Kept while 1000 is the only income. The order matters: taken after the second voucher,
        // the snapshot would hold 1500 and the test could not tell it from a fresh calculation.
        accounting::routes::saveReportSnapshots(db(), ledger_, profile, 2026, 3);
        // Marks March as closed directly in the table; together with the rows kept above this is
        // what makes the report answer from its snapshot.
        db().run(QStringLiteral("INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"),
                 {ledger_});
        // Inserted straight into the closed month, to make the live figures differ from the kept
        // ones.
        voucher("2026-03-20", "101", "501", 500);
        for (const char* type : {"TAXABLE_INCOME", "BALANCE_SHEET", "RETAINED"}) {
            const ServiceReply reply = report(type);
            QCOMPARE(reply.data()["from_snapshot"], true);
        }
        // March still answers 1000. April is open, so it is worked out from the vouchers and
        // includes the late one: 1000 plus 500.
        QCOMPARE(amountOf(report("TAXABLE_INCOME"), "OPERATING_INCOME"), u"1000.00"_s);
        QCOMPARE(amountOf(report("TAXABLE_INCOME", 2026, 4), "OPERATING_INCOME"), u"1500.00"_s);
    }

    void inputs() {
        enable("FULL");
        voucher("2026-01-05", "101", "501", 10000);
        const ServiceReply fresh = get(QStringLiteral("report/inputs"), {{u"year"_qs, u"2026"_qs}});
        QCOMPARE(fresh.code(), codes::kOk);
        // With nothing entered yet both figures read as zero. A carry forward is needed because
        // 501 still holds its 10000.
        QCOMPARE(fresh.data(), (Json{{"loss_compensation", 0},
                                     {"overdue_loss", 0},
                                     {"year_closing_done", false},
                                     {"carry_forward_needed", true}}));

        const ServiceReply saved = saveInputs(1200.5, 30);
        QCOMPARE(saved.code(), codes::kOk);
        QCOMPARE(*Money::fromJson(saved.data()["loss_compensation"]), *Money::parse(u"1200.5"_s));
        // 10000 less the loss compensation of 1200.50. The overdue loss does not lower this
        // figure; it appears in the retained report.
        QCOMPARE(amountOf(report("TAXABLE_INCOME"), "TAXABLE_INCOME"), u"8799.50"_s);
        QCOMPARE(amountOf(report("RETAINED"), "RET_OVERDUE_LOSS"), u"30.00"_s);
        // The audit entry writes amounts with two decimals, so 1200.5 is logged as 1200.50.
        QCOMPARE(db().value(QStringLiteral("SELECT detail FROM acct_audit_logs WHERE action = 'REPORT_INPUTS_SAVE'"))
                     .toString(),
                 u"year=2026;loss_compensation=1200.50;overdue_loss=30.00"_s);

        // A negative amount, a third decimal, one cent above 100 million, a number sent as text,
        // and null: each is refused, not rounded or read as zero.
        for (const Json& bad : {Json(-1), Json(1.005), Json(100000000.01), Json("5"), Json(nullptr)})
            QCOMPARE(saveInputs(bad, 0).code(), codes::kInvalidInput);
        QCOMPARE(saveInputs(0, 0, 1800).code(), codes::kInvalidInput);

        // Records the closing without booking a carry-forward voucher, so the lock and the flags
        // below follow from this record and not from the balances.
        accounting::store::saveYearClosing(db(), ledger_, 2026, {7, u"2027-01-02 10:00:00"_s});
        const ServiceReply locked = saveInputs(1, 1);
        QCOMPARE(locked.code(), codes::kReportInputsLocked);
        QCOMPARE(locked.message(), u"本年度已完成年末结转，不可修改附注项"_s);
        QCOMPARE(get(QStringLiteral("report/inputs"), {{u"year"_qs, u"2026"_qs}}).data()["year_closing_done"], true);
        // The lock belongs to one year: closing 2026 leaves 2027 open.
        QCOMPARE(get(QStringLiteral("report/inputs"), {{u"year"_qs, u"2027"_qs}}).data()["year_closing_done"], false);
        // Carried: nothing is needed any more; a year without P&L balances never needs it.
        QCOMPARE(
            get(QStringLiteral("report/inputs"), {{u"year"_qs, u"2026"_qs}}).data()["carry_forward_needed"],
            false);
        QCOMPARE(
            get(QStringLiteral("report/inputs"), {{u"year"_qs, u"2027"_qs}}).data()["carry_forward_needed"],
            false);
    }

    void taxSummary() {
        enable("FULL");
        voucher("2026-01-05", "101", "501", 10000);
        voucher("2026-02-10", "502", "101", 4000);
        voucher("2026-02-11", "504", "101", 1000);
        voucher("2026-02-12", "101", "511", 300);
        // Empties 501 at the year's end. IT_INCOME below must still be 10000, so the summary has
        // to leave carry forwards out.
        voucher("2026-12-31", "501", "311", 10000, "POSTED", "carry_forward");
        const QString invoice = u"INSERT INTO acct_invoices (ledger_id, entry_date, year, month, no, amount_micros, "
                                "tax_micros, direction, voided, source, created_at) VALUES (?, ?, 2026, ?, 'N', ?, ?, ?, "
                                "?, 'manual', '')"_s;
        // The amount includes the tax: 1030 with 30 of tax gives the 1000 expected for
        // VAT_SALES_EXCL.
        db().run(invoice, {ledger_, u"2026-01-03"_s, 1, qint64(1030'000'000), qint64(30'000'000), u"开票"_s, 0});
        db().run(invoice, {ledger_, u"2026-02-03"_s, 2, qint64(226'000'000), qint64(26'000'000), u"收票"_s, 0});
        // A voided invoice and another year's are left out.
        db().run(invoice, {ledger_, u"2026-02-04"_s, 2, qint64(999'000'000), qint64(9'000'000), u"开票"_s, 1});
        const ServiceReply year = get(QStringLiteral("tax/summary"), {{u"year"_qs, u"2026"_qs}});
        QCOMPARE(year.code(), codes::kOk);
        QStringList rows;
        for (const Json& row : year.data()["list"]) rows << json::text(row, "item") + u'=' + json::text(row, "amount");
        // The order of the rows is part of the check, and the positions used further down depend
        // on it. IT_OPERATING is 10000 - 4000 - 1000 + 300 = 5300, where the 300 is the income
        // booked on 511.
        QCOMPARE(rows, (QStringList{u"VAT_SALES=1030.00"_s, u"VAT_OUTPUT_TAX=30.00"_s, u"VAT_SALES_EXCL=1000.00"_s,
                                    u"VAT_PURCHASE=226.00"_s, u"VAT_INPUT_TAX=26.00"_s, u"IT_INCOME=10000.00"_s, u"IT_COST=4000.00"_s, u"IT_TAX=0.00"_s,
                                    u"IT_EXPENSE=1000.00"_s, u"IT_OPERATING=5300.00"_s, u"IT_ADJUST=0.00"_s,
                                    u"IT_TAXABLE=5300.00"_s}));
        const ServiceReply january = get(QStringLiteral("tax/summary"), {{u"year"_qs, u"2026"_qs}, {u"month"_qs, u"1"_qs}});
        // Position 9 is IT_OPERATING. The costs and the 300 of other income are dated February, so
        // January has the 10000 alone.
        QCOMPARE(json::text(january.data()["list"][9], "amount"), u"10000.00"_s);
        // A month carries no tax adjustment.
        QCOMPARE(january.data()["list"].size(), size_t(10));
        // Minus 300 yuan in micros; the sign is stored with the amount, and the summary adds it as
        // it stands.
        db().run(u"INSERT INTO acct_tax_adjustments (ledger_id, year, code, amount_micros) VALUES (?, 2026, "
                 "'OTHER_DEDUCT', -300000000)"_s,
                 {ledger_});
        const ServiceReply adjusted = get(QStringLiteral("tax/summary"), {{u"year"_qs, u"2026"_qs}});
        // Positions 10 and 11 are IT_ADJUST and IT_TAXABLE, which only the full-year list has:
        // 5300 - 300 = 5000.
        QCOMPARE(json::text(adjusted.data()["list"][10], "amount"), u"-300.00"_s);
        QCOMPARE(json::text(adjusted.data()["list"][11], "amount"), u"5000.00"_s);
        // Position 3 is VAT_PURCHASE, zero because the purchase invoice is dated February.
        QCOMPARE(json::text(january.data()["list"][3], "amount"), u"0.00"_s);
        QVERIFY(json::text(january.data()["list"][5], "note").contains(u"1 月"_s));
        // Leaving the month out means the whole year, but a month of 0 is refused and not taken as
        // "no month".
        QCOMPARE(get(QStringLiteral("tax/summary"), {{u"year"_qs, u"2026"_qs}, {u"month"_qs, u"0"_qs}}).code(),
                 codes::kInvalidInput);
    }

    // The second user sends a matching phone and token of their own, so the ledger belonging to
    // someone else is what must get both the read and the write refused. No particular code is
    // required, only that it is not success.
    void anotherUsersLedger() {
        enable("FULL");
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const ServiceReply reply = service_->get(
            u"/mosstally/api/acct/report?phone=%1&ledger_id=%2&report_type=RETAINED&year=2026&month=1"_s
                .arg(other.phone)
                .arg(ledger_),
            other.token);
        QVERIFY(reply.code() != codes::kOk);
        Json body{{"phone", other.phone.toStdString()}, {"ledger_id", ledger_}, {"year", 2026},
                  {"loss_compensation", 1}, {"overdue_loss", 1}};
        QVERIFY(service_->post(QStringLiteral("/mosstally/api/acct/report/inputs"), body, other.token).code() !=
                codes::kOk);
    }
};

// The .moc include after this is needed because a Q_OBJECT class is declared in a .cpp file, and
// it must come after the class.
MOSS_TEST(TestAcctReportRoutes, unit)
#include "test_acct_report_routes.moc"
