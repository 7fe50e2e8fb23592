/*
 * Runs the client's accounting calls against a service process started for the class and compares
 * the books with figures worked out by hand. The setup starts the service, signs in and keeps the
 * token and ledger id that the later calls use. The test then saves opening balances, posts three
 * vouchers and reverses the last, in that order, because every later figure builds on it. The same
 * vouchers are finally read back as general ledger, detail ledger and cash journal.
 */
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBookQueryE2ePhone = u"13600000071"_s;

// Puts the phone and ledger id that the service calls share in front of the given fields. A field
// of the same name in rest would replace them.
Json acctBookQueryE2eBody(qint64 ledgerId, Json rest) {
    Json out = Json::object();
    out["phone"] = json::str(kAcctBookQueryE2ePhone);
    out["ledger_id"] = ledgerId;
    for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
    return out;
}

// "code balance side" of each row.
QStringList balances(const AcctResult& result) {
    // Keeps the order of the answer, so comparing with a list checks the order of the rows as well
    // as their figures.
    QStringList out;
    for (const Json& row : result.list())
        out << json::text(row, "subject_code") + u' ' + json::text(row, "balance") + u' ' +
                   json::text(row, "balance_direction");
    return out;
}

}  // namespace

// The books between the client's AcctService and the real local service: vouchers saved, submitted,
// posted and one reversed, then the general ledger, detail ledger and journal of a month and of the
// year against hand-worked figures.
class TestAcctBookQueryE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

    // Saved, submitted and posted ("更正" spares it the attachment rule); its id, 0 on failure.
    qint64 posted(const char* day, const char* debit, const char* credit, double amount) {
        const QString date = QString::fromLatin1(day);
        // One debit line and one credit line of the same amount, so each voucher balances by
        // itself.
        const Json entries = Json::array(
            {Json{{"summary", "更正登记"}, {"subject_code", debit}, {"debit", amount}, {"credit", 0}},
             Json{{"summary", "更正登记"}, {"subject_code", credit}, {"debit", 0}, {"credit", amount}}});
        // Year and month are cut from the date text: "2026-03-05" gives 2026 and 3. The day must
        // therefore be written as yyyy-MM-dd.
        const AcctResult saved = awaitTask(
            AcctService::saveVoucher(acctBookQueryE2eBody(ledger_, Json{{"voucher_id", nullptr},
                                                                        {"voucher_date", day},
                                                                        {"year", date.left(4).toInt()},
                                                                        {"month", date.mid(5, 2).toInt()},
                                                                        {"entries", entries}})));
        // An answer without a voucher_id gives 0, the value callers treat as failure.
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
        if (!awaitTask(AcctService::submitVoucher(acctBookQueryE2eBody(ledger_, Json{{"voucher_id", id}})))
                 .success())
            return 0;
        if (!awaitTask(AcctService::postVoucher(acctBookQueryE2eBody(ledger_, Json{{"voucher_id", id}})))
                 .success())
            return 0;
        return id;
    }

private slots:
    void initTestCase() {
        // Environment and log capture are set up before the service process starts, and the
        // sign-in needs the running service.
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books = service_.signInWithBooks(kAcctBookQueryE2ePhone);
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Reads token_ at the time of each call, so the calls carry the token that the sign-in
        // gave.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        // The settings were built from the service and are dropped before it stops. Resetting a
        // member that was never filled does nothing, so an early end of the setup does no harm
        // here.
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // The opening is 1000 in cash (101) against 1000 of capital (301), the starting point of the
    // cash figures below.
    void booksOfPostedVouchers() {
        QVERIFY(awaitTask(AcctService::saveOpening(acctBookQueryE2eBody(
                              ledger_, Json{{"year", 2026},
                                            {"rows", Json::array({Json{{"subject_code", "101"},
                                                                       {"debit_balance", 1000},
                                                                       {"credit_balance", 0}},
                                                                  Json{{"subject_code", "301"},
                                                                       {"debit_balance", 0},
                                                                       {"credit_balance", 1000}}})}})))
                    .success());
        // March: sales 500 in cash, rent 120 and a purchase of 80 paid in cash; the purchase is
        // reversed (its red voucher falls in the current month).
        QVERIFY(posted("2026-03-05", "101", "501", 500) > 0);
        QVERIFY(posted("2026-03-10", "504", "101", 120) > 0);
        // The id is kept for the reversal and to check later that the red voucher points back to
        // it.
        const qint64 wrong = posted("2026-03-12", "504", "101", 80);
        QVERIFY(wrong > 0);
        const AcctResult reversed = awaitTask(AcctService::reverseVoucher(
            acctBookQueryE2eBody(ledger_, Json{{"voucher_id", wrong}, {"reason", "录错"}})));
        QVERIFY2(reversed.success(), qPrintable(reversed.message()));

        // The reversed purchase still counts in March, because its red voucher lies outside that
        // month: cash stays at 1300 and 504 at 120 + 80 = 200.
        const AcctResult march =
            awaitTask(AcctService::generalLedger(kAcctBookQueryE2ePhone, ledger_, 3, 2026));
        QVERIFY2(march.success(), qPrintable(march.message()));
        QCOMPARE(balances(march),
                 QStringList({"101 1300 DEBIT", "301 1000 CREDIT", "501 500 CREDIT", "504 200 DEBIT"}));
        // Cash paid out in March: 120 + 80.
        QCOMPARE(json::text(march.list()[0], "credit"), u"200"_s);
        // No month means the whole year, which takes in the red voucher: cash 1300 + 80 = 1380 and
        // 504 200 - 80 = 120. These figures need that voucher to be dated in 2026.
        const AcctResult year =
            awaitTask(AcctService::generalLedger(kAcctBookQueryE2ePhone, ledger_, std::nullopt, 2026));
        QCOMPARE(balances(year),
                 QStringList({"101 1380 DEBIT", "301 1000 CREDIT", "501 500 CREDIT", "504 120 DEBIT"}));
        // The red voucher lowers the credit side instead of adding a debit: 120 + 80 - 80 = 120.
        QCOMPARE(json::text(year.list()[0], "credit"), u"120"_s);

        const AcctResult detail =
            awaitTask(AcctService::detailLedger(kAcctBookQueryE2ePhone, ledger_, 3, 2026));
        // Two rows per voucher, debit line first, each with the running balance of its own
        // subject. The 504 rows thus go from 120 to 200 while the 101 rows between them go from
        // 1500 to 1300.
        QCOMPARE(balances(detail), QStringList({"101 1500 DEBIT", "501 500 CREDIT", "504 120 DEBIT",
                                                "101 1380 DEBIT", "504 200 DEBIT", "101 1300 DEBIT"}));
        // Row 4 is the 504 line of the third voucher, which stays in the book and is marked as
        // reversed.
        QCOMPARE(json::text(detail.list()[4], "voucher_status"), u"REVERSED"_s);

        const AcctResult cash =
            awaitTask(AcctService::journal(kAcctBookQueryE2ePhone, ledger_, std::nullopt, u"101"_s, 2026));
        // The fourth row is the red voucher, which brings cash from 1300 back to 1380.
        QCOMPARE(balances(cash),
                 QStringList({"101 1500 DEBIT", "101 1380 DEBIT", "101 1300 DEBIT", "101 1380 DEBIT"}));
        const Json& red = cash.list()[3];
        QCOMPARE(json::text(red, "voucher_source"), u"reverse"_s);
        QCOMPARE(json::integerOr(red, "reversal_of", 0), wrong);
        // Taking a credit of -80 from 1300 raises the balance by 80.
        QCOMPARE(red["credit"].get<double>(), -80.0);
        const AcctResult journalOfMarch =
            awaitTask(AcctService::journal(kAcctBookQueryE2ePhone, ledger_, 3, u"101"_s, 2026));
        // The three March vouchers without the red one. The cast matches the type of size(), as
        // QCOMPARE wants both sides of one type.
        QCOMPARE(journalOfMarch.list().size(), size_t(3));
        // Before the books' start: empty.
        QCOMPARE(awaitTask(AcctService::generalLedger(kAcctBookQueryE2ePhone, ledger_, std::nullopt, 2025))
                     .list()
                     .size(),
                 size_t(0));
    }
};

MOSS_TEST(TestAcctBookQueryE2e, e2e)
#include "test_acct_book_query_e2e.moc"
