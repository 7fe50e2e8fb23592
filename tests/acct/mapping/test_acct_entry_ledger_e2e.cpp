/*
 * Runs a bill import end to end against a real service process, then turns the imported records
 * into voucher drafts and counts them in the database. Setup signs in, closes January directly in
 * the database while the service is stopped, restarts it and saves the category map through the
 * client code. The test then posts the bill, feeds the records in the reply to the draft
 * functions, and compares the returned counts with the rows in acct_vouchers.
 */
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kAcctEntryLedgerE2ePhone = QStringLiteral("13600000091");

}  // namespace

// A bill imported into a business ledger with double-entry books on the real local service: the
// records it reports become voucher drafts, and the one in a closed month is counted as such.
class TestAcctEntryLedgerE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Filled only after the service's second start, because settings_ is made from the running
    // service.
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 business_ = 0;

private slots:
    void initTestCase() {
        // On failure the service's own output becomes the message, which is the quickest way to
        // see why it did not start.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctEntryLedgerE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        // Kept for the whole class: the id fills the SQL parameters and the map's ledger_id, and
        // the token authorises both the client code and the direct import request.
        business_ = books.id;
        // What no endpoint makes yet: January closed.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 1, 1)"),
            {business_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        environment_.emplace();
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The client asks for the token on each use and reads the member through this, so the
        // object must outlive any request.
        HttpService::accessTokenProvider = [this] { return token_; };
        Json map = Json::object();
        map["phone"] = json::str(kAcctEntryLedgerE2ePhone);
        map["ledger_id"] = business_;
        // The map has to exist before drafts are made, since a record whose category has no
        // mapping gets no voucher.
        map["rows"] = Json::parse(R"([
            {"category": "业务招待", "is_expense": 1, "subject_code": "504", "counter_subject_code": "101"},
            {"category": "低值易耗品", "is_expense": 1, "subject_code": "504", "counter_subject_code": "101"}])");
        QVERIFY(awaitTask(AcctService::saveCategoryMap(map)).success());
    }
    void cleanupTestCase() {
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void importedRecordsBecomeDrafts() {
        Json body = Json::object();
        body["phone"] = json::str(kAcctEntryLedgerE2ePhone);
        body["ledger"] = "个体户";
        body["ledger_type"] = "business";
        body["file_name"] = "bill.txt";
        body["file_format"] = "txt";
        // One header line and three tab-separated expenses. The two March rows fall in an open
        // month, the last one in the January closed during setup.
        body["content"] = "[表：账单]\n"
                          "交易时间\t收/支\t金额\t交易对方\t商品\n"
                          "2026-03-05T12:00:00.000Z\t支出\t32\t星巴克\t拿铁咖啡\n"
                          "2026-03-06T12:00:00.000Z\t支出\t23.5\t滴滴出行\t快车\n"
                          "2026-01-10T12:00:00.000Z\t支出\t18\t星巴克\t美式咖啡\n";
        body["content_encoding"] = "text";
        // The import goes straight to the service with an explicit token, while the later draft
        // calls go through the client code and its token provider.
        const ServiceReply imported = awaitTask(service_.post(QStringLiteral("/mosstally/bill/import"), body, token_));
        QCOMPARE(imported.code(), 1000);

        const QList<AcctEntryDraftTarget> targets = acctEntryDraftTargetsOf(json::member(imported.data(), "records"));
        QCOMPARE(targets.size(), 3);
        // The business ledger's categories, which its map names.
        QCOMPARE(targets[0].category, QStringLiteral("业务招待"));
        // No ledger id is passed, so the ledger has to be found from the name 个体户 alone.
        const AcctEntryDraftCounts counts = awaitTask(acctApplyEntryDraftTargets(
            QStringLiteral("个体户"), std::nullopt, kAcctEntryLedgerE2ePhone, targets));
        // Two March records saved plus one January record refused account for all three targets.
        QCOMPARE(counts, (AcctEntryDraftCounts{.notAllowed = 0, .periodClosed = 1, .removed = 0, .saved = 2}));
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND "
                                                "status = 'DRAFT' AND source = 'record'"),
                                 {business_})
                     .toInt(),
                 2);
        // No status filter here: the refused January record must have left no voucher of any kind
        // behind.
        QCOMPARE(service_
                     .queryValue(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ? AND month = 1"),
                                 {business_})
                     .toInt(),
                 0);
    }
};

MOSS_TEST(TestAcctEntryLedgerE2e, e2e)
#include "test_acct_entry_ledger_e2e.moc"
