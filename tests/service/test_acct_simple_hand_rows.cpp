/*
 * Drives the accounting endpoints through an in-process service and checks that figures entered by
 * hand come out the same wherever they are read. Setup gives every test function, and every data
 * row, a new environment, service, user and ledger with a SIMPLE profile starting in January 2026.
 * The request helpers add that user's phone, ledger and token, so the tests pass only what varies.
 * One test carries its rows through correction, report, register, month close and document in that
 * order; the other expects refusals on books without entries.
 */
#include "base/result_codes.h"
#include "service/acct/routes/report_document.h"
#include "service/acct/store/profile_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Simple books kept by hand only, driven in process: a row of 经营收入账 and one of 经营费用账
// corrected, then the taxable-income report on screen, in the month's close snapshot and in the
// printed document, the 利润表 register, and the carry forward of a year before the books and of a
// year with nothing to carry.
class TestAcctSimpleHandRows : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Held as an optional so that each test can build it after the environment and drop it before
    // the environment goes.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    // The query is sent fully encoded because values such as 利润表 are not ASCII and have to be
    // percent-encoded in a URL.
    ServiceReply get(const QString& endpoint, const QList<std::pair<QString, QString>>& query) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(u"/mosstally/api/acct/"_s + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // The caller's fields are copied last, so a "phone" or "ledger_id" in rest would replace the
    // default one.
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_s + endpoint, body, user_.token);
    }
    // The report's first three rows as "item=amount".
    static QStringList figures(const Json& list) {
        QStringList out;
        // A list with fewer than three rows gives a shorter result, so the comparison with the
        // expected figures fails without reading past the end.
        for (const Json& row : list)
            if (out.size() < 3) out << json::text(row, "item") + u'=' + json::text(row, "amount");
        return out;
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // 10 April 2026 lies after the end of March, so the three months closed in the test are
        // already over by the service's clock.
        service_->clock().set(QDateTime(QDate(2026, 4, 10), QTime(10, 0)));
        user_ = service_->addUser(u"13800000072"_s);
        // The ledger is looked up by name and dereferenced at once: addUser must already have left
        // the user with a business ledger.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        QCOMPARE(post(u"profile/save"_s, Json{{"enabled", true},
                                              {"book_type", "SIMPLE"},
                                              {"registered_capital", 1000.0},
                                              {"monthly_sales", 100.0},
                                              {"filed", false},
                                              {"filed_at", ""},
                                              {"basic_forms", Json::array()},
                                              {"start_year", 2026},
                                              {"start_month", 1}})
                     .code(),
                 codes::kOk);
    }
    // The reverse of the order in init: the service goes while its environment still exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void handRowsReachTheTaxableIncome() {
        QCOMPARE(
            post(u"simple-books"_s,
                 Json{{"book", "经营收入账"}, {"date", "2026-03-02"}, {"summary", "零售"}, {"amount", 3000}})
                .code(),
            codes::kOk);
        // The reply is kept because the correction below names this row by the id it returns.
        const ServiceReply expense =
            post(u"simple-books"_s,
                 Json{{"book", "经营费用账"}, {"date", "2026-03-05"}, {"summary", "房租"}, {"amount", 1000}});
        QCOMPARE(expense.code(), codes::kOk);
        // A correction carries the full new amount, not the difference: 1200 takes the place of
        // 1000, so the expense is neither 200 nor 2200.
        QCOMPARE(post(u"simple-books"_s, Json{{"book", "经营费用账"},
                                              {"action", "correct"},
                                              {"correct_of", expense.data()["id"]},
                                              {"date", "2026-03-05"},
                                              {"summary", "房租（更正）"},
                                              {"amount", 1200}})
                     .code(),
                 codes::kOk);
        // The profit is 3000 − 1200 = 1800. The same list is compared before and after the close.
        const QStringList expected{u"OPERATING_INCOME=3000"_s, u"OPERATING_EXPENSE=1200"_s,
                                   u"ANNUAL_PROFIT=1800"_s};

        // On screen: the report as the report screen reads it.
        const QList<std::pair<QString, QString>> march{
            {u"report_type"_s, u"TAXABLE_INCOME"_s}, {u"year"_s, u"2026"_s}, {u"month"_s, u"3"_s}};
        QCOMPARE(figures(get(u"report"_s, march).data()["list"]), expected);

        // The 利润表 register: the month's income less expenses.
        const ServiceReply profit = get(u"simple-books"_s, {{u"book"_s, u"利润表"_s}});
        // No month is asked for, yet only March comes back: January and February have no entries
        // and give no row.
        QCOMPARE(profit.data()["list"].size(), size_t(1));
        const Json& row = profit.data()["list"][0];
        QCOMPARE(json::text(row, "date"), u"2026-03-31"_s);
        QCOMPARE(json::text(row, "origin"), u"report"_s);
        QCOMPARE(json::text(row, "amount"), u"1800"_s);
        QCOMPARE(json::text(row, "summary"),
                 u"2026 年 3 月经营所得（经营收入 3000.00 − 经营费用 1200.00）"_s);

        // The close of January to March keeps the snapshot; the report then reads it.
        for (int month = 1; month <= 3; ++month) {
            // Closed in sequence from the books' first month, with the service's message shown if
            // one is refused.
            const ServiceReply closed = post(u"period/close"_s, Json{{"year", 2026}, {"month", month}});
            QVERIFY2(closed.code() == codes::kOk, qPrintable(closed.message()));
        }
        // The same query as before the close, now answered from the snapshot.
        const ServiceReply snapshot = get(u"report"_s, march);
        QCOMPARE(snapshot.data()["from_snapshot"], true);
        QCOMPARE(figures(snapshot.data()["list"]), expected);

        // The printed document (the PDF's text and the archive package's report).
        const accounting::store::ProfileRow profile = *accounting::store::profileOf(db(), ledger_);
        // Called directly, not through an endpoint, so the test loads the profile itself. The
        // single report type asked for gives a single table, whose amounts have two decimals,
        // unlike the list's plain "3000".
        const report_pdf::Document document = accounting::routes::reportDocument(
            db(), ledger_, profile, {u"TAXABLE_INCOME"_s}, 2026, 3, u"青禾小店"_s, {}, {});
        QCOMPARE(document.tables.size(), size_t(1));
        QStringList printed;
        for (const QStringList& cells : document.tables[0].rows)
            if (printed.size() < 3) printed << cells.join(u'=');
        QCOMPARE(printed,
                 QStringList({u"营业收入=3000.00"_s, u"减：营业费用=1200.00"_s, u"本年经营所得=1800.00"_s}));
    }

    // A year before the books is refused and one with nothing to carry says so: no voucher, no
    // closing either way.
    void carryForwardRefusals_data() {
        // Setup runs again for each row, so 2026 has a profile but no entries, and 2025 comes
        // before the start year.
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("message");
        QTest::newRow("before the books")
            << 2025 << u"本账套从 2026 年开始建账，2025 年不在账套内，不能做年末结转"_s;
        QTest::newRow("nothing to carry")
            << 2026 << u"2026 年度损益类科目没有余额，没有需要结转的内容，未生成结转凭证；12 月可直接结账"_s;
    }
    void carryForwardRefusals() {
        QFETCH(int, year);
        QFETCH(QString, message);
        const ServiceReply reply = post(u"year-end/carry-forward"_s, Json{{"year", year}});
        // Both refusals share one code, so only the message tells them apart.
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.message(), message);
        // The tables are counted directly to show that the refused request left nothing behind.
        QCOMPARE(
            db().value(u"SELECT COUNT(*) FROM acct_year_closings WHERE ledger_id = ?"_s, {ledger_}).toInt(),
            0);
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ?"_s, {ledger_}).toInt(),
                 0);
        QCOMPARE(get(u"report/inputs"_s, {{u"year"_s, QString::number(year)}}).data()["carry_forward_needed"],
                 false);
    }
};

MOSS_TEST(TestAcctSimpleHandRows, unit)
#include "test_acct_simple_hand_rows.moc"
