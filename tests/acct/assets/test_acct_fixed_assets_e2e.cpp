/*
 * Drives the fixed-asset and tax adjustment controllers against a real local service process and
 * checks the results in the vouchers, the trial balance and the audit log. Set-up signs in once
 * and keeps one ledger for the whole class, so the test functions share its books and their order
 * matters. The first leaves a posted depreciation of 1095 behind, and the second reads it back as
 * the year's loss. Amounts are worked out from the two cards added at the start, so changing a
 * card changes nearly every figure after it.
 */
#include "base/clock.h"
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/acct/assets/acct_fixed_assets.h"
#include "core/acct/reports/acct_tax_adjust.h"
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

// Sign-in, both controllers and the direct service calls must name the same account, or they would
// not address the ledger opened in set-up.
const QString kAcctFixedAssetsE2ePhone = u"13600000051"_s;

}  // namespace

// Fixed assets between the screen's controller and the real local service: two cards, the month's
// depreciation drafted, submitted and posted, the series read back, a disposal, and the month
// refused a second time.
class TestAcctFixedAssetsE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

    // Adds the account and the ledger to a request body. The body is taken by value, so the
    // caller's own is left as it was.
    Json scoped(Json rest) {
        rest["phone"] = json::str(kAcctFixedAssetsE2ePhone);
        rest["ledger_id"] = ledger_;
        return rest;
    }

private slots:
    // The service must be running before sign-in, and sign-in must yield the token and ledger
    // before a test can call anything. The books open last year so that a card started two months
    // ago falls inside them even in January: on 15 January 2027 the start is 2026-11-01.
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books = service_.signInWithBooks(
            kAcctFixedAssetsE2ePhone, {.startYear = QDate::currentDate().year() - 1});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The token is read at each call, not copied here.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    // The settings were built from the service, so they go first and the service is stopped last.
    void cleanupTestCase() {
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void depreciateSubmitPostDispose() {
        AcctFixedAssetsController assets(kAcctFixedAssetsE2ePhone, ledger_);
        // The first day of the month two months back, so both cards are already due for
        // depreciation in the current month.
        const QDate start = QDate::currentDate().addMonths(-2);
        const QString startText = QDate(start.year(), start.month(), 1).toString(u"yyyy-MM-dd"_s);
        // 12000 over 1 year with no residual is 12000 / 12 = 1000 a month. The second card is 6000
        // less 5 percent, 5700 over 60 months, or 95.
        const AcctFixedAssetOutcome first =
            awaitTask(assets.add({u"收银机"_s, u"12000"_s, startText, u"1"_s, u"0"_s}));
        QVERIFY2(first.success, qPrintable(first.message));
        QVERIFY(awaitTask(assets.add({u"货架"_s, u"6000"_s, startText, u"5"_s, u"5"_s})).success);
        QCOMPARE(assets.assets().size(), 2);
        const qint64 cashier = assets.assets()[0].id;
        QVERIFY(cashier > 0);

        const std::optional<AcctFixedAssetOutcome> depreciated = awaitTask(assets.depreciate());
        QVERIFY(depreciated && depreciated->success);
        const qint64 voucherId = depreciated->voucherId;
        const AcctResult voucher =
            awaitTask(AcctService::voucher(kAcctFixedAssetsE2ePhone, ledger_, voucherId));
        QCOMPARE(json::text(voucher.data(), "source"), u"depreciation"_s);
        // Each entry becomes "subject debit/credit". The voucher holds a pair for each card, in
        // card order: the debit on 504, the credit on 152.
        QStringList lines;
        for (const Json& entry : voucher.data()["entries"])
            lines << json::text(entry, "subject_code") + u' ' + json::text(entry, "debit") + u'/' +
                         json::text(entry, "credit");
        QCOMPARE(lines, (QStringList{u"504 1000/0"_s, u"152 0/1000"_s, u"504 95/0"_s, u"152 0/95"_s}));

        // Depreciation needs no original document: submitted and posted as it is.
        QVERIFY(awaitTask(AcctService::submitVoucher(scoped(Json{{"voucher_id", voucherId}}))).success());
        QVERIFY(awaitTask(AcctService::postVoucher(scoped(Json{{"voucher_id", voucherId}}))).success());
        const AcctResult posted =
            awaitTask(AcctService::voucher(kAcctFixedAssetsE2ePhone, ledger_, voucherId));
        QCOMPARE(json::text(posted.data(), "status"), u"POSTED"_s);

        // The books: the month's trial balance carries the posted depreciation on 504 and 152.
        const QDate today = QDate::currentDate();
        const AcctResult trial = awaitTask(
            AcctService::trialBalance(kAcctFixedAssetsE2ePhone, ledger_, today.month(), today.year()));
        QVERIFY2(trial.success(), qPrintable(trial.message()));
        // The trial balance adds up the two cards, 1000 + 95 = 1095. Other subjects are skipped,
        // so the check does not depend on what else the books list.
        QStringList books;
        for (const Json& row : trial.list()) {
            const QString code = json::text(row, "subject_code");
            if (code == u"504" || code == u"152")
                books << code + u' ' + json::text(row, "debit_amount") + u'/' +
                             json::text(row, "credit_amount");
        }
        QCOMPARE(books, (QStringList{u"152 0/1095"_s, u"504 1095/0"_s}));

        // The cards and their series follow.
        QVERIFY(assets.read(cashier));
        const QList<AcctDepreciationPoint> series = assets.records(cashier);
        // One point, although the card started two months ago: the run charges the current month
        // and does not catch up earlier ones.
        QCOMPARE(series.size(), 1);
        QCOMPARE(series[0].period, QDate::currentDate().toString(u"yyyy-MM"_s));
        QCOMPARE(series[0].accumulated, 1000.0);
        // 12000 - 1000. The test asks for no reload of the list, so the controller has to bring
        // its cards up to date itself.
        QCOMPARE(assets.assets()[0].netValue, 11000.0);
        QCOMPARE(assets.assets()[0].lastPeriod, QDate::currentDate().toString(u"yyyy-MM"_s));

        // The month a second time.
        const std::optional<AcctFixedAssetOutcome> again = awaitTask(assets.depreciate());
        // A refusal is still an answer: the optional holds a value and success is false.
        QVERIFY(again && !again->success);
        QCOMPARE(again->message, u"本月已计提，无需重复计提"_s);

        // Dispose of the cashier: sold for 11 200 with 0 expense, a gain of 200 into 511.
        const AcctFixedAssetOutcome disposed = awaitTask(assets.dispose(
            cashier, {u"SELL"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s), u"11200"_s, u"0"_s}));
        QVERIFY2(disposed.success, qPrintable(disposed.message));
        QVERIFY(assets.assets()[0].disposed);
        const AcctResult disposal =
            awaitTask(AcctService::voucher(kAcctFixedAssetsE2ePhone, ledger_, disposed.voucherId));
        QCOMPARE(json::text(disposal.data(), "source"), u"dispose"_s);
        QCOMPARE(json::text(disposal.data()["entries"].back(), "subject_code"), u"511"_s);
        QCOMPARE(json::text(disposal.data()["entries"].back(), "credit"), u"200"_s);

        // The audit log holds the four kinds of step.
        const AcctResult logs = awaitTask(
            AcctService::auditLogs(kAcctFixedAssetsE2ePhone, ledger_, 1, 50, {.keyword = u"FIXED_ASSET"_s}));
        QStringList actions;
        for (const Json& row : logs.list()) actions << json::text(row, "action");
        // Looks for the actions by name, so neither the order of the rows nor other entries
        // matter.
        QVERIFY2(actions.contains(u"FIXED_ASSET_CREATE"_s) && actions.contains(u"FIXED_ASSET_DEPRECIATE"_s) &&
                     actions.contains(u"FIXED_ASSET_DISPOSE"_s),
                 qPrintable(actions.join(u',')));
    }

    // After the slot before: the posted depreciation (1 095.00 of 504) is the year's book profit.
    void taxAdjustmentOfTheYear() {
        // Qt Test runs the slots in the order they are declared, which this one relies on. The
        // disposal voucher was not posted here, so its gain of 200 is not in the profit.
        AcctTaxAdjustController adjust(kAcctFixedAssetsE2ePhone, ledger_, QDate::currentDate().year());
        awaitTask(adjust.load());
        QVERIFY2(adjust.canSave(), qPrintable(adjust.error()));
        QCOMPARE(adjust.profit(), -1095.0);
        QCOMPARE(adjust.items().size(), 8);
        const std::optional<QString> said =
            awaitTask(adjust.save({{u"OWNER_SALARY"_s, u"2000"_s}, {u"OTHER_DEDUCT"_s, u"100"_s}}));
        QCOMPARE(said, std::optional<QString>(u"已保存并重新计算应纳税所得额"_s));
        // -1095 + 2000 - 100 = 805: the salary is added back, and the deduction is typed as a
        // positive number but subtracted.
        QCOMPARE(adjust.taxableIncome(), 805.0);
        // The deduction is the last of the eight items and keeps the positive amount as typed.
        QCOMPARE(adjust.items()[7].amount, u"100"_s);
    }
};

MOSS_TEST(TestAcctFixedAssetsE2e, e2e)

#include "test_acct_fixed_assets_e2e.moc"
