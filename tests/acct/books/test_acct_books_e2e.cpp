/*
 * Runs AcctService calls against a service process started for this class and checks result codes,
 * messages and data. The process, the signed-in user and the ledger ids are set up once in
 * initTestCase() and shared by the tests, so what one test saves stays there for the next.
 * Requests carry the token of the first phone, while the phone and ledger in a request can be
 * varied to provoke refusals. Setting up the books runs in a fixed order that ends with a voucher
 * in the database, after which their settings can no longer be changed.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBooksE2ePhone = u"13600000031"_s;
// Signed in as well, so that it has ledgers of its own for the refusal tests; its token is not
// kept.
const QString kAcctBooksE2eOtherPhone = u"13600000032"_s;

// Adds the phone and ledger to a request body. The members of rest are copied last, so a "phone"
// or "ledger_id" in it would replace the value set here.
Json acctBooksE2eBody(qint64 ledgerId, Json rest) {
    Json out = Json::object();
    out["phone"] = json::str(kAcctBooksE2ePhone);
    out["ledger_id"] = ledgerId;
    for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
    return out;
}

// Just the ledger, the book type and the enabled flag vary between calls; the rest stays constant,
// so a different answer can be traced to one of these three or to the state of the books.
Json acctBooksE2eProfileBody(qint64 ledgerId, const char* type, bool enabled) {
    return acctBooksE2eBody(ledgerId, Json{{"enabled", enabled},
                                           {"book_type", type},
                                           {"registered_capital", 150000.0},
                                           {"monthly_sales", 20000.0},
                                           {"filed", false},
                                           {"filed_at", ""},
                                           {"basic_forms", Json::array({"收支凭证粘贴簿"})},
                                           {"start_year", 2026},
                                           {"start_month", 1}});
}

Json openingRow(const char* code, double debit, double credit) {
    return Json{{"subject_code", code}, {"debit_balance", debit}, {"credit_balance", credit}};
}

}  // namespace

// The set-up of compliant books between the client's AcctService and the real local service: a
// registration seeds its chart, openings are saved and refused, the type changes until the books
// start, the advice, the ledger statuses and the audit log answer, another user is refused.
class TestAcctBooksE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    // Built from the started service, therefore created after start() and released before stop().
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;
    qint64 personal_ = 0;

    // Sends the complete list of opening rows for 2026 to the business ledger and leaves judging
    // the result to the caller, since several calls are expected to fail.
    AcctResult saveOpening(Json rows) {
        return awaitTask(AcctService::saveOpening(
            acctBooksE2eBody(ledger_, Json{{"year", 2026}, {"rows", std::move(rows)}})));
    }

private slots:
    // Runs once before the tests. The service must be up before signing in, and signing in comes
    // before the ledger ids are looked up. If a check fails here, Qt Test skips the test
    // functions.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctBooksE2ePhone);
        QVERIFY(!token_.isEmpty());
        QVERIFY(!service_.signIn(kAcctBooksE2eOtherPhone).isEmpty());
        ledger_ = service_.ledgerIdOf(kAcctBooksE2ePhone, u"个体户"_s);
        personal_ = service_.ledgerIdOf(kAcctBooksE2ePhone, u"私人"_s);
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The provider reads token_ at the moment it is called, so later requests use whatever the
        // member then holds.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // In order: each step builds on the books the one before left.
    void setUpTheBooksThenStartThem() {
        // FULL, registered but not enabled: 30 subjects.
        AcctResult saved =
            awaitTask(AcctService::saveProfile(acctBooksE2eProfileBody(ledger_, "FULL", false)));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        QCOMPARE(saved.message(), u"已保存建账设置"_s);
        QCOMPARE(awaitTask(AcctService::subjects(kAcctBooksE2ePhone, ledger_)).list().size(), size_t(30));

        // Openings: balanced saved and read back; unbalanced and P&L refused naming the subject.
        QVERIFY(saveOpening(Json::array({openingRow("101", 800, 0), openingRow("10301", 200, 0),
                                         openingRow("301", 0, 1000)}))
                    .success());
        // The debits of 800 and 200 match the credit of 1000, hence balanced is true; locked is
        // false because nothing has been posted yet.
        const AcctResult opening = awaitTask(AcctService::opening(kAcctBooksE2ePhone, ledger_, 2026));
        QCOMPARE(opening.list().size(), size_t(3));
        QCOMPARE(opening.data()["balanced"], true);
        QCOMPARE(opening.data()["locked"], false);
        const AcctResult unbalanced =
            saveOpening(Json::array({openingRow("101", 800, 0), openingRow("301", 0, 1)}));
        QCOMPARE(unbalanced.code(), qint64(codes::kInvalidInput));
        QCOMPARE(unbalanced.message(), u"期初余额借贷不平衡：借方合计 800.00 元，贷方合计 1.00 元"_s);
        // The two rows balance at 5 each, so the refusal can only be due to 501 being a profit and
        // loss subject.
        QCOMPARE(saveOpening(Json::array({openingRow("501", 0, 5), openingRow("101", 5, 0)})).message(),
                 u"科目 501 营业收入 是损益类科目，期初余额不能用损益类科目"_s);

        // A change of type before the books start: the SIMPLE chart takes the FULL one's place.
        QVERIFY(
            awaitTask(AcctService::saveProfile(acctBooksE2eProfileBody(ledger_, "SIMPLE", true))).success());
        QCOMPARE(awaitTask(AcctService::subjects(kAcctBooksE2ePhone, ledger_)).list().size(), size_t(15));
        // The three openings saved under the FULL chart are gone after the change, so they have to
        // be entered again for the new one.
        QCOMPARE(awaitTask(AcctService::opening(kAcctBooksE2ePhone, ledger_, 2026)).list().size(), size_t(0));

        // The statuses of the own business ledgers.
        const AcctResult statuses = awaitTask(AcctService::ledgerStatuses(kAcctBooksE2ePhone));
        QVERIFY(statuses.success());
        // The user also has a personal ledger, but it is not in this list.
        QCOMPARE(statuses.list().size(), size_t(1));
        QCOMPARE(statuses.list()[0]["ledger_id"], ledger_);
        QCOMPARE(statuses.list()[0]["enabled"], true);

        // The audit log found by the title of its action.
        const AcctResult logs =
            awaitTask(AcctService::auditLogs(kAcctBooksE2ePhone, ledger_, 1, 50, {.keyword = u"建账类型"_s}));
        QVERIFY(logs.success());
        // The profile was saved twice, yet there is one entry: the first save set the type, and
        // only the step from FULL to SIMPLE counts as a change. The keyword is the Chinese title,
        // while the entry returns the action code.
        QCOMPARE(logs.data()["total"], 1);
        QCOMPARE(json::text(logs.list()[0], "action"), u"BOOK_TYPE_CHANGED"_s);
        QCOMPARE(json::text(logs.list()[0], "actor_phone_masked"), u"136****0031"_s);

        // A posted voucher starts the books: the type and the openings are locked.
        awaitTask(service_.stop());
        // The voucher is written straight into the database, which is done with the service
        // stopped; it is then started again on the same data. token_ and ledger_ are used
        // unchanged afterwards, so both must survive the restart.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status) VALUES "
            "(?, '记-202601-0001', '2026-01-05', 2026, 1, 'POSTED')"_s,
            {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const AcctResult locked =
            awaitTask(AcctService::saveProfile(acctBooksE2eProfileBody(ledger_, "FULL", true)));
        QCOMPARE(locked.code(), qint64(codes::kAcctSetupLocked));
        QCOMPARE(locked.message(), u"本账套已经开始记账，建账设置已锁定"_s);
        // Even an empty list is refused with the lock code, so the answer does not depend on the
        // rows sent.
        QCOMPARE(saveOpening(Json::array()).code(), qint64(codes::kAcctSetupLocked));
        QCOMPARE(awaitTask(AcctService::opening(kAcctBooksE2ePhone, ledger_, 2026)).data()["locked"], true);
        const AcctResult vouchers = awaitTask(AcctService::vouchers(kAcctBooksE2ePhone, ledger_));
        QCOMPARE(vouchers.list()[0]["attachments_count"], 0);
    }

    // The thresholds have built-in values that a file in the service's data directory can
    // override. The second request sees the new value without a restart.
    void adviceAnswersTheThresholds() {
        AcctResult advice = awaitTask(AcctService::setupAdvice(kAcctBooksE2ePhone, ledger_, 0, 30000));
        QVERIFY(advice.success());
        QCOMPARE(advice.data()["thresholds"].size(), size_t(8));
        QFile file(QDir(service_.dataDir()).filePath(u"acct_thresholds.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file names one threshold only, and 20000 is then expected back for it.
        file.write(R"({"simple_service": 20000})");
        file.close();
        advice = awaitTask(AcctService::setupAdvice(kAcctBooksE2ePhone, ledger_, 0, 30000));
        QCOMPARE(advice.data()["thresholds"]["simple_service"], 20000);
        // Removed again so that the override does not reach later tests, which share the same data
        // directory.
        QVERIFY(file.remove());
    }

    // Covers three separate refusals: a ledger of the wrong kind, a ledger of another user, and a
    // phone that does not match the token.
    void personalLedgersAndOtherUsersAreRefused() {
        const AcctResult personal =
            awaitTask(AcctService::saveProfile(acctBooksE2eProfileBody(personal_, "FULL", true)));
        QCOMPARE(personal.code(), qint64(codes::kInvalidInput));
        QCOMPARE(personal.message(), u"只有经营账本可以建账"_s);
        const qint64 foreign = service_.ledgerIdOf(kAcctBooksE2eOtherPhone, u"个体户"_s);
        // Another user's ledger is answered as not found, so the reply does not reveal that it
        // exists.
        QCOMPARE(awaitTask(AcctService::opening(kAcctBooksE2ePhone, foreign, 2026)).code(),
                 qint64(codes::kLedgerNotFound));
        QCOMPARE(awaitTask(AcctService::auditLogs(kAcctBooksE2ePhone, foreign, 1, 20)).code(),
                 qint64(codes::kLedgerNotFound));
        // The phone is a valid user, but the request still carries the first user's token, and the
        // mismatch is refused as invalid input.
        const AcctResult otherPhone = awaitTask(AcctService::ledgerStatuses(kAcctBooksE2eOtherPhone));
        QCOMPARE(otherPhone.code(), qint64(codes::kInvalidInput));
    }
};

MOSS_TEST(TestAcctBooksE2e, e2e)
#include "test_acct_books_e2e.moc"
