/*
 * Asks a running service for a ledger's subject pairings through the client calls, then checks the
 * store that lays saved rows over a built-in table. The set-up signs in two phones, stops the
 * service, seeds a ledger and profiles by SQL and starts it again; the tests then share the ledger
 * ids and the first phone's token. Direct SQL goes in between a stop and a start, in the set-up as
 * well as in the test that saves a row.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/acct/acct_subject_pairing.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kPhone = QStringLiteral("13600000031");
const QString kOtherPhone = QStringLiteral("13600000032");

}  // namespace

// The chart's routes between the client and the real local service: the ledger's pairings.
class TestAcctSubjectsE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    // The token of kPhone. It goes with the requests that name kOtherPhone too, which is what the
    // refusal test relies on.
    QString token_;
    qint64 full_ = 0;
    qint64 simple_ = 0;
    qint64 other_ = 0;

    // The binds fill the question marks in order. A refused statement fails the test with its own
    // SQL as the message.
    void exec(const char* sql, const QVariantList& binds) {
        QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kPhone);
        QVERIFY(!token_.isEmpty());
        // This token is not kept: the second phone is signed in so that a user with a ledger of
        // its own exists to be refused.
        QVERIFY(!service_.signIn(kOtherPhone).isEmpty());
        awaitTask(service_.stop());
        exec("INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
             "SELECT id, '简账', 'business', 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?",
             {kPhone});
        // Looked up after the insert, since the ledger 简账 does not exist before it.
        full_ = service_.ledgerIdOf(kPhone, QStringLiteral("个体户"));
        simple_ = service_.ledgerIdOf(kPhone, QStringLiteral("简账"));
        other_ = service_.ledgerIdOf(kOtherPhone, QStringLiteral("个体户"));
        const char* addProfile = "INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, 1)";
        exec(addProfile, {full_, QStringLiteral("FULL")});
        exec(addProfile, {simple_, QStringLiteral("SIMPLE")});
        exec(addProfile, {other_, QStringLiteral("FULL")});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The lambda reads token_ at each call and holds this, so the provider must not be called
        // after the test object is gone.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // A fresh ledger answers with an empty list, not with the built-in pairings: those come in on
    // the client side, in AcctPairingStore.
    void pairingsOfAFreshLedgerThenOfARowWritten() {
        const AcctResult fresh = awaitTask(AcctService::subjectPairings(kPhone, full_));
        QVERIFY2(fresh.success(), qPrintable(fresh.message()));
        QCOMPARE(fresh.list(), Json::array());

        awaitTask(service_.stop());
        exec("INSERT INTO acct_subject_pairings (ledger_id, code, debit_partners, credit_partners, reason, "
             "updated_at) VALUES (?, '101', '[\"301\",\"10301\"]', '[]', '', '2026-01-01 00:00:00')",
             {full_});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        const AcctResult saved = awaitTask(AcctService::subjectPairings(kPhone, full_));
        // The partner columns hold JSON as text and come back as real arrays, in their saved
        // order.
        QCOMPARE(saved.list(), Json::parse(R"([{"code":"101","debit_partners":["301","10301"],
                                               "credit_partners":[],"reason":""}])"));
        // Through the store: the saved row hides the built-in pairing of 101; 102 keeps its own.
        awaitTask(AcctPairingStore::ensureLoaded(kPhone, full_));
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners, QStringList({"301", "10301"}));
        QVERIFY(AcctPairingStore::lookup(QStringLiteral("101"))->creditPartners.isEmpty());
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("102"))->debitPartners.first(), QStringLiteral("101"));
        // Another ledger of the same user starts from the built-in table.
        awaitTask(AcctPairingStore::ensureLoaded(kPhone, simple_));
        // lookup takes a code and no ledger, so it answers for the ledger loaded last; here 101 is
        // back to 102 first.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners.first(), QStringLiteral("102"));
    }

    void pairingsOfAForeignLedgerAreRefused() {
        const AcctResult result = awaitTask(AcctService::subjectPairings(kPhone, other_));
        QVERIFY(!result.success());
        QCOMPARE(result.code(), qint64(codes::kLedgerNotFound));
        // Phone and ledger now belong together, but the token is still that of kPhone, so naming
        // the owner's phone must not open the ledger.
        const AcctResult wrongPhone = awaitTask(AcctService::subjectPairings(kOtherPhone, other_));
        QVERIFY(!wrongPhone.success());
    }
};

MOSS_TEST(TestAcctSubjectsE2e, e2e)
#include "test_acct_subjects_e2e.moc"
