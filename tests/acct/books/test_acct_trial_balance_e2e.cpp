/*
 * Runs the accounting client calls against a started local service and compares the trial balance
 * it returns with figures worked by hand. Setup starts the service and signs in, which yields the
 * token and ledger id that the later calls share. The test saves openings, carries two vouchers
 * through save, submit and post, then reads February, March and the whole year as compact text
 * rows. Last, the query page is opened on the same ledger to check its March verdict and totals
 * row.
 */
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/acct/books/acct_trial_balance_table.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctTrialBalanceE2ePhone = u"13600000072"_s;

// "code opening side | debit/credit | debit balance/credit balance" of each row.
QStringList trialTexts(const AcctResult& result) {
    // The side is cut to its first letter, so 101 with a debit opening of 1000 and a debit of 300
    // reads "101 1000D | 300/0 | 1300/0". Rows keep the order of the reply, and the comparisons
    // depend on that order.
    QStringList out;
    for (const Json& row : result.list())
        out << u"%1 %2%3 | %4/%5 | %6/%7"_s.arg(
            json::text(row, "subject_code"), json::text(row, "opening_balance"),
            json::text(row, "opening_direction").left(1), json::text(row, "debit_amount"),
            json::text(row, "credit_amount"), json::text(row, "debit_balance"),
            json::text(row, "credit_balance"));
    return out;
}

}  // namespace

// The trial balance between the client and the real local service: openings and vouchers over two
// months, the trial balance of each month and of the year against hand-worked figures, and the
// screen's verdict.
class TestAcctTrialBalanceE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional, so that the bed is built inside the test once the service runs, and can be
    // destroyed before the service stops.
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;

    // Takes the request by value and adds the phone and ledger id, so callers write only the
    // fields that differ.
    Json body(Json rest) {
        rest["phone"] = json::str(kAcctTrialBalanceE2ePhone);
        rest["ledger_id"] = ledger_;
        return rest;
    }
    // Books one amount from a debit subject to a credit subject. Year and month are cut from the
    // date text: "2026-02-10" gives 2026 and 2.
    bool posted(const char* day, const char* debit, const char* credit, double amount) {
        const QString date = QString::fromLatin1(day);
        const AcctResult saved = awaitTask(AcctService::saveVoucher(body(Json{
            {"voucher_id", nullptr},
            {"voucher_date", day},
            {"year", date.left(4).toInt()},
            {"month", date.mid(5, 2).toInt()},
            {"entries",
             Json::array(
                 {Json{{"summary", "更正登记"}, {"subject_code", debit}, {"debit", amount}, {"credit", 0}},
                  Json{{"summary", "更正登记"},
                       {"subject_code", credit},
                       {"debit", 0},
                       {"credit", amount}}})}})));
        // The id from the save feeds both later calls, and && keeps the post from being sent
        // unless the submit succeeded.
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
        return awaitTask(AcctService::submitVoucher(body(Json{{"voucher_id", id}}))).success() &&
               awaitTask(AcctService::postVoucher(body(Json{{"voucher_id", id}}))).success();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books = service_.signInWithBooks(kAcctTrialBalanceE2ePhone);
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() {
        // The page client goes before the service it points at.
        bed_.reset();
        awaitTask(service_.stop());
    }

    void twoMonthsBalance() {
        bed_.emplace();
        bed_->pointAt(service_);
        // Set before the first accounting call of this test, so that requests can carry the token
        // from the sign-in.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        // The openings balance: 1000 debit on 101 against 1000 credit on 301.
        QVERIFY(
            awaitTask(
                AcctService::saveOpening(body(Json{
                    {"year", 2026},
                    {"rows",
                     Json::array(
                         {Json{{"subject_code", "101"}, {"debit_balance", 1000}, {"credit_balance", 0}},
                          Json{{"subject_code", "301"}, {"debit_balance", 0}, {"credit_balance", 1000}}})}})))
                .success());
        QVERIFY(posted("2026-02-10", "101", "501", 300));
        QVERIFY(posted("2026-03-10", "504", "101", 120));

        // February adds 300 to the cash opening, 1000 + 300 = 1300. Subject 504 has no row yet,
        // because its first voucher is in March.
        QCOMPARE(
            trialTexts(awaitTask(AcctService::trialBalance(kAcctTrialBalanceE2ePhone, ledger_, 2, 2026))),
            QStringList(
                {"101 1000D | 300/0 | 1300/0", "301 1000C | 0/0 | 0/1000", "501 0C | 0/300 | 0/300"}));
        // March opens with February's closing: 101 at 1300 and 501 at 300 credit. Then 1300 - 120
        // = 1180.
        QCOMPARE(
            trialTexts(awaitTask(AcctService::trialBalance(kAcctTrialBalanceE2ePhone, ledger_, 3, 2026))),
            QStringList({"101 1300D | 0/120 | 1180/0", "301 1000C | 0/0 | 0/1000", "501 300C | 0/0 | 0/300",
                         "504 0D | 120/0 | 120/0"}));
        // Without a month the whole year is read: openings go back to the saved 1000, both
        // vouchers count as movement, and the closing equals March's.
        QCOMPARE(trialTexts(awaitTask(
                     AcctService::trialBalance(kAcctTrialBalanceE2ePhone, ledger_, std::nullopt, 2026))),
                 QStringList({"101 1000D | 300/120 | 1180/0", "301 1000C | 0/0 | 0/1000",
                              "501 0C | 0/300 | 0/300", "504 0D | 120/0 | 120/0"}));

        auto* page = new AcctBookQueryPage(kAcctTrialBalanceE2ePhone, ledger_);
        QVERIFY(bed_->open(page));
        page->tab(3)->click();
        QVERIFY(chooseComboEntry(page->monthBox(), 3));
        // Month, loading flag and visibility are awaited together, so the totals are not read from
        // an earlier selection.
        QTRY_VERIFY_WITH_TIMEOUT(page->trialTable()->isVisible() && page->query().month() == 3 &&
                                     !page->query().page(AcctBookType::trial).loading,
                                 10000);
        QCOMPARE(page->trialTable()->resultTitle()->text(), u"试算平衡：借贷平衡"_s);
        // March's totals by pair: openings 1300 against 1000 + 300, movement 120 against 120,
        // closings 1180 + 120 against 1000 + 300.
        QCOMPARE(page->trialTable()->bodyTexts().last(),
                 QStringList({"合计", "1300.00", "1300.00", "120.00", "120.00", "1300.00", "1300.00"}));
    }
};

MOSS_GUI_TEST(TestAcctTrialBalanceE2e, e2e)
#include "test_acct_trial_balance_e2e.moc"
