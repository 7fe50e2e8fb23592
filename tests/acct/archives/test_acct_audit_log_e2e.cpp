/*
 * Checks that the audit log's filters give the same result on the service and on the client. The
 * set-up drives one voucher through submission, posting and reversal and saves and deletes
 * another, so that the log has known rows. Each test then passes a filter to both(), which returns
 * the actions the service selected and those the client's filter keeps from the unfiltered log.
 * The tests only read, so they share the rows written once at the start.
 */
#include "base/result_codes.h"
#include "core/acct/archives/acct_audit_filter.h"
#include "core/acct/archives/acct_audit_log.h"
#include "core/acct/assets/acct_fixed_assets.h"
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

const QString kAcctAuditLogE2ePhone = u"13600000061"_s;

// Keeps the order of the rows and any repeats, so comparing two of these lists also compares order
// and number, not just which actions occur.
QStringList actionsOf(const QList<AcctAuditEntry>& rows) {
    QStringList out;
    for (const AcctAuditEntry& row : rows) out << row.action;
    return out;
}

}  // namespace

// The audit log's filters against the real local service: a voucher's whole life and a manual
// draft leave their rows; each is found by action, keyword, subject and date, and the screen's local
// filter over the rows the service sent keeps exactly what the service's own filter keeps.
class TestAcctAuditLogE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;
    // Filled by initTestCase from the depreciation voucher and used as the keyword in byKeyword.
    QString voucherNo_;

    // Works on its own copy and writes the phone and ledger id last, so they replace any fields of
    // the same name in the argument.
    Json scoped(Json rest) {
        rest["phone"] = json::str(kAcctAuditLogE2ePhone);
        rest["ledger_id"] = ledger_;
        return rest;
    }
    // The rows the controller loads under `filter`, and the same filter applied locally to every row.
    std::pair<QStringList, QStringList> both(AcctAuditFilter filter) {
        // Loaded with no filter set: these are the rows the client's filter is applied to below.
        AcctAuditLogController all(kAcctAuditLogE2ePhone, ledger_);
        awaitTask(all.load());
        AcctAuditLogController filtered(kAcctAuditLogE2ePhone, ledger_);
        // The filter has to be set before load, since the rows are fetched under the filter the
        // controller holds at that moment.
        filtered.filter() = filter;
        awaitTask(filtered.load());
        // The service's selection comes first and the client's second. The tests unpack the pair
        // in that order.
        return {actionsOf(filtered.logs()), actionsOf(acctAuditFilterEntries(all.logs(), filter))};
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The books open in the year before today's, because the asset below starts two months
        // back. Run in January 2026, that would be November 2025, which books opened in 2026 would
        // not cover.
        const QDate today = QDate::currentDate();
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctAuditLogE2ePhone, {.startYear = today.year() - 1});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Set before the first controller is used, so that the requests of the set-up itself
        // already find the token.
        HttpService::accessTokenProvider = [this] { return token_; };
        // A voucher's whole life: a depreciation draft submitted, posted and reversed.
        AcctFixedAssetsController assets(kAcctAuditLogE2ePhone, ledger_);
        // Only the year and month of this date are used; the asset starts on the first of that
        // month.
        const QDate start = today.addMonths(-2);
        QVERIFY(awaitTask(
                    assets.add({u"收银机"_s, u"12000"_s,
                                QDate(start.year(), start.month(), 1).toString(Qt::ISODate), u"1"_s, u"0"_s}))
                    .success);
        // The outcome is empty or unsuccessful when no draft was made, so both are checked before
        // the voucher id is taken from it.
        const std::optional<AcctFixedAssetOutcome> drafted = awaitTask(assets.depreciate());
        QVERIFY(drafted && drafted->success);
        const qint64 id = drafted->voucherId;
        voucherNo_ = json::text(awaitTask(AcctService::voucher(kAcctAuditLogE2ePhone, ledger_, id)).data(),
                                "voucher_no");
        // The order matters: the draft is submitted, then posted, and only then reversed. Each
        // step leaves its own row in the log, and the tests look for those rows by action.
        QVERIFY(awaitTask(AcctService::submitVoucher(scoped(Json{{"voucher_id", id}}))).success());
        QVERIFY(awaitTask(AcctService::postVoucher(scoped(Json{{"voucher_id", id}}))).success());
        QVERIFY(
            awaitTask(AcctService::reverseVoucher(scoped(Json{{"voucher_id", id}, {"reason", "期间选错"}})))
                .success());
        // A manual draft through 101, saved and deleted.
        const AcctResult saved = awaitTask(AcctService::saveVoucher(scoped(Json{
            {"voucher_id", nullptr},
            {"voucher_date", today.toString(Qt::ISODate).toStdString()},
            {"year", today.year()},
            {"month", today.month()},
            {"entries",
             Json::array(
                 {Json{{"summary", "房租"}, {"subject_code", "504"}, {"debit", 3000}, {"credit", 0}},
                  Json{{"summary", "房租"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 3000}}})}})));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        // The deleted draft is the one voucher here that is entered with subject 101, so its rows
        // are what bySubject finds.
        QVERIFY(awaitTask(AcctService::deleteVoucher(
                              scoped(Json{{"voucher_id", json::integerOr(saved.data(), "voucher_id", 0)},
                                          {"reason", "重复录入"}})))
                    .success());
    }
    void cleanupTestCase() {
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void byAction() {
        // Just one voucher was posted in the set-up, so the whole list can be compared and not
        // merely searched.
        const auto [service, local] = both({.action = u"VOUCHER_POST"_s});
        QCOMPARE(service, QStringList{u"VOUCHER_POST"_s});
        QCOMPARE(local, service);
    }

    void byKeyword() {
        // The voucher's number links the rows of its whole life, from the depreciation that
        // drafted it to its reversal.
        const auto [service, local] = both({.keyword = voucherNo_});
        QVERIFY2(service.contains(u"FIXED_ASSET_DEPRECIATE"_s) && service.contains(u"VOUCHER_SUBMIT"_s) &&
                     service.contains(u"VOUCHER_POST"_s) && service.contains(u"VOUCHER_REVERSE"_s),
                 qPrintable(service.join(u',')));
        QCOMPARE(local, service);
        // The action's title is searched too.
        const auto [titled, titledLocal] = both({.keyword = u"计提折旧"_s});
        QVERIFY(titled.contains(u"FIXED_ASSET_DEPRECIATE"_s));
        QCOMPARE(titledLocal, titled);
    }

    void bySubject() {
        const auto [service, local] = both({.subjectCode = u"101"_s});
        QVERIFY2(service.contains(u"VOUCHER_DELETE"_s), qPrintable(service.join(u',')));
        // The posted voucher is the depreciation one, which does not touch 101. A filter that
        // ignored the subject would let its row through.
        QVERIFY(!service.contains(u"VOUCHER_POST"_s));
        QCOMPARE(local, service);
    }

    // The rows the books' engine writes for the depreciation carry its subjects, so 152 finds
    // them; the subject choices are those of the whole book, not of the page a filter narrowed.
    void subjectsOfTheBook() {
        // The counterpart of bySubject: 152 belongs to the depreciation voucher, so its rows are
        // found and the deletion of the manual draft is not.
        const auto [service, local] = both({.subjectCode = u"152"_s});
        QVERIFY2(service.contains(u"FIXED_ASSET_DEPRECIATE"_s) && service.contains(u"VOUCHER_POST"_s) &&
                     service.contains(u"VOUCHER_REVERSE"_s) && !service.contains(u"VOUCHER_DELETE"_s),
                 qPrintable(service.join(u',')));
        QCOMPARE(local, service);
        AcctAuditLogController posted(kAcctAuditLogE2ePhone, ledger_);
        posted.filter().action = u"VOUCHER_POST"_s;
        awaitTask(posted.load());
        QCOMPARE(actionsOf(posted.logs()), QStringList{u"VOUCHER_POST"_s});
        QVERIFY(posted.hasSubjects());
        // The single row loaded is the posting, which does not carry 101, yet 101 is among the
        // choices. So the choices cannot have been gathered from the filtered rows.
        QCOMPARE(posted.subjectOptions(), (QStringList{u"101"_s, u"152"_s, u"504"_s}));
        QCOMPARE(posted.subjectLabel(u"152"_s), u"152 累计折旧"_s);
    }

    void byDate() {
        const QDate today = QDate::currentDate();
        const auto [service, local] = both({.startDate = today, .endDate = today});
        // A lower bound, so that further rows written while the books are set up do not break the
        // test. It also keeps the comparison below from passing on two empty lists.
        QVERIFY(service.size() >= 8);
        QCOMPARE(local, service);
        // Only the start is given, which leaves the end open. With the start at tomorrow, no row
        // may remain on either side.
        const auto [later, laterLocal] = both({.startDate = today.addDays(1)});
        QVERIFY(later.isEmpty());
        QCOMPARE(laterLocal, later);
    }
};

MOSS_TEST(TestAcctAuditLogE2e, e2e)

#include "test_acct_audit_log_e2e.moc"
