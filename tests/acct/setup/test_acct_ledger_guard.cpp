/*
 * Tests the readers that take registration, enabled state and book type out of an accounting
 * profile, and the check that decides whether a ledger may be deleted. That check first needs a
 * phone and a ledger id, then asks for the profile, and asks for the vouchers only if bookkeeping
 * is enabled. Whatever goes wrong on the way ends in checkFailed, which does not allow the
 * deletion. The tests script both replies, wait for the task, and then look at the result, the
 * requests that were sent and the captured log.
 */
#include "core/acct/setup/acct_ledger_guard.h"
#include "core/acct/acct_profile.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

// Makes the verdict known to Qt's meta-type system, so that it can be a column of the verdicts()
// table.
Q_DECLARE_METATYPE(AcctLedgerDeleteVerdict)

namespace {

const QString kAcctLedgerGuardPhone = QStringLiteral("13800138000");
const QString kAcctLedgerGuardProfilePath = QStringLiteral("/mosstally/api/acct/profile");
const QString kAcctLedgerGuardVouchersPath = QStringLiteral("/mosstally/api/acct/vouchers");
// One text for all kinds of failure; what went wrong can be told apart only in the log.
const QString kCheckFailed = QStringLiteral("暂时无法校验该账本是否可以删除，请稍后重试");

// Wraps the JSON as the data of a reply with code 1000, the code for success. The verdicts() table
// uses it for voucher replies as well as for profiles.
FakeReply profile(const char* data) {
    return FakeReply::envelope(1000, json::parse(QByteArray(data)).value());
}

}  // namespace

// The readers of an accounting profile and the check that runs before a ledger is deleted.
class TestAcctLedgerGuard : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // Captures from the info level up, which includes the warnings the tests look for.
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

private slots:
    void init() {
        // The environment comes first and the settings last, because the settings are built on the
        // running service.
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    void cleanup() {
        // Taken down in the reverse order: the settings refer to the service, so they must go
        // before it.
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    // Flags may come as booleans, numbers or texts, and texts are read without regard to case or
    // surrounding blanks. The book type ignores case too, but it is not trimmed.
    void profileReaders_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 and simple in lower case")
            << QByteArray(R"({"registered":1,"enabled":true,"book_type":"simple"})") << true << true
            << "SIMPLE"
            << "简易账";
        // The blank before FULL makes the book type unknown, so the label says that no books are
        // set up although the profile is registered and enabled.
        QTest::newRow("text true, a blank before full")
            << QByteArray(R"({"registered":"true","enabled":"1","book_type":" FULL"})") << true << true << ""
            << "尚未建账";
        // Without registration the book type is not reported, even though the profile holds a
        // valid FULL.
        QTest::newRow("not registered")
            << QByteArray(R"({"registered":false,"enabled":"0","book_type":"FULL"})") << false << false << ""
            << "尚未建账";
        // " TRUE " still counts as registered, and the missing enabled field reads as false.
        QTest::newRow("basic") << QByteArray(R"({"registered":" TRUE ","book_type":"basic"})") << true
                               << false << "BASIC"
                               << "第三档账册";
        QTest::newRow("full") << QByteArray(R"({"registered":true,"enabled":false,"book_type":"FULL"})")
                              << true << false << "FULL"
                              << "复式账";
        QTest::newRow("empty") << QByteArray("{}") << false << false << ""
                               << "尚未建账";
    }
    void profileReaders() {
        QFETCH(QByteArray, profile);
        QFETCH(bool, registered);
        QFETCH(bool, enabled);
        QFETCH(QString, bookType);
        QFETCH(QString, label);
        const Json value = json::parse(profile).value();
        QCOMPARE(acctProfileRegistered(value), registered);
        QCOMPARE(acctProfileEnabled(value), enabled);
        // value_or turns a missing book type into an empty text, so an empty cell in the table
        // stands for "no type".
        QCOMPARE(acctProfileBookType(value).value_or(QString()), bookType);
        QCOMPARE(acctProfileBookTypeText(value), label);
    }

    // An id that is absent, an id of 0 and a phone of blanks are all treated as no identity.
    // Asking the service with such values could not answer for the ledger in question, so the
    // check stops before any request.
    void withoutIdentityNothingIsAsked_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::newRow("no id") << kAcctLedgerGuardPhone << std::optional<qint64>();
        QTest::newRow("id 0") << kAcctLedgerGuardPhone << std::optional<qint64>(0);
        QTest::newRow("blank phone") << " " << std::optional<qint64>(12);
    }
    void withoutIdentityNothingIsAsked() {
        QFETCH(QString, phone);
        QFETCH(std::optional<qint64>, id);
        QCOMPARE(awaitTask(acctCheckLedgerDeletable(phone, id)), AcctLedgerDeleteCheck::checkFailed());
        QCOMPARE(service_->requests().size(), 0);
        // Exactly one log line tells this case from the other failures, which show the user the
        // same message.
        QCOMPARE(
            log_->linesContaining(QStringLiteral("账本删除前置校验：该账本缺少服务端身份，按不允许删除处理"))
                .size(),
            1);
    }

    // A row gives the two replies and what must come of them: the verdict, the number of vouchers,
    // the message, how many voucher queries are sent, and the start of the log text, left empty
    // where no warning is looked for.
    void verdicts_data() {
        QTest::addColumn<FakeReply>("profileReply");
        QTest::addColumn<FakeReply>("vouchersReply");
        QTest::addColumn<AcctLedgerDeleteVerdict>("verdict");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("voucherQueries");
        QTest::addColumn<QString>("warning");
        const FakeReply enabled = profile(R"({"registered":true,"enabled":true,"book_type":"FULL"})");
        // Fills the voucher reply in rows where the vouchers must not be asked for; the expected
        // count of 0 in those rows checks that.
        const FakeReply unused = FakeReply::envelope(5001);
        QTest::newRow("not enabled (text 0): allowed, vouchers not asked")
            << profile(R"({"registered":true,"enabled":"0"})") << unused << AcctLedgerDeleteVerdict::allowed
            << qint64(0) << "" << 0 << "";
        QTest::newRow("enabled, total 0") << enabled << profile(R"({"list":[],"total":0})")
                                          << AcctLedgerDeleteVerdict::allowed << qint64(0) << "" << 1 << "";
        // A reply without a total counts as no vouchers, so the deletion is allowed.
        QTest::newRow("enabled, no total") << enabled << profile(R"({"list":[]})")
                                           << AcctLedgerDeleteVerdict::allowed << qint64(0) << "" << 1 << "";
        QTest::newRow("enabled, total 3")
            << enabled << profile(R"({"list":[{"id":1}],"total":3})")
            << AcctLedgerDeleteVerdict::blockedByCompliance << qint64(3)
            << "该账本已启用合规记账，并且已有 3 张记账凭证，不能删除" << 1 << "";
        // A total with a fraction is cut, not rounded: 2.7 becomes 2, in the result as well as in
        // the message.
        QTest::newRow("enabled, total 2.7 cut to 2")
            << enabled << profile(R"({"total":2.7})") << AcctLedgerDeleteVerdict::blockedByCompliance
            << qint64(2) << "该账本已启用合规记账，并且已有 2 张记账凭证，不能删除" << 1 << "";
        QTest::newRow("profile refused")
            << FakeReply::envelope(3507) << unused << AcctLedgerDeleteVerdict::checkFailed << qint64(0)
            << kCheckFailed << 0 << "账本删除前置校验：合规记账启用情况查询失败，按不允许删除处理";
        QTest::newRow("profile unreachable")
            << FakeReply::dropped() << unused << AcctLedgerDeleteVerdict::checkFailed << qint64(0)
            << kCheckFailed << 0 << "账本删除前置校验：合规记账启用情况查询失败，按不允许删除处理";
        // The profile request succeeds but carries no data. This is logged as an exception and not
        // as a failed query, and it must not be taken for a profile that is not enabled, which
        // would allow the deletion.
        QTest::newRow("profile without data")
            << FakeReply::envelope(1000) << unused << AcctLedgerDeleteVerdict::checkFailed << qint64(0)
            << kCheckFailed << 0 << "账本删除前置校验异常：";
        QTest::newRow("vouchers refused")
            << enabled << FakeReply::envelope(3816) << AcctLedgerDeleteVerdict::checkFailed << qint64(0)
            << kCheckFailed << 1 << "账本删除前置校验：记账凭证查询失败，按不允许删除处理";
        // A total sent as text is not converted, unlike the flags of the profile; the check fails
        // rather than guess the count.
        QTest::newRow("total as text")
            << enabled << profile(R"({"total":"3"})") << AcctLedgerDeleteVerdict::checkFailed << qint64(0)
            << kCheckFailed << 1 << "账本删除前置校验异常：";
    }
    void verdicts() {
        QFETCH(FakeReply, profileReply);
        QFETCH(FakeReply, vouchersReply);
        QFETCH(AcctLedgerDeleteVerdict, verdict);
        QFETCH(qint64, total);
        QFETCH(QString, message);
        QFETCH(int, voucherQueries);
        QFETCH(QString, warning);
        // Both replies are scripted in every row, so a voucher query sent by mistake is counted
        // below.
        service_->on("GET", kAcctLedgerGuardProfilePath, profileReply);
        service_->on("GET", kAcctLedgerGuardVouchersPath, vouchersReply);
        const AcctLedgerDeleteCheck check = awaitTask(acctCheckLedgerDeletable(kAcctLedgerGuardPhone, 12));
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.total, total);
        QCOMPARE(check.message, message);
        QCOMPARE(service_->countOf("GET", kAcctLedgerGuardVouchersPath), voucherQueries);
        // The request can be looked at only if one was sent. One entry of the first page is
        // enough, because the check reads the total and not the list.
        if (voucherQueries > 0) {
            const FakeRequest request = service_->requestsTo(kAcctLedgerGuardVouchersPath).at(0);
            QCOMPARE(request.queryValue(QStringLiteral("phone")), kAcctLedgerGuardPhone);
            QCOMPARE(request.queryValue(QStringLiteral("ledger_id")), QStringLiteral("12"));
            QCOMPARE(request.queryValue(QStringLiteral("page")), QStringLiteral("1"));
            QCOMPARE(request.queryValue(QStringLiteral("limit")), QStringLiteral("1"));
        }
        // A warning must be written once, by the acct logger, at level WARN, and with an event
        // name starting with ledger_delete_check_, so that the log can be searched for it.
        if (!warning.isEmpty()) {
            const QStringList lines = log_->linesContaining(warning);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(QStringLiteral("\"logger\":\"acct\"")),
                     qPrintable(lines.first()));
            QVERIFY2(lines.first().contains(QStringLiteral("\"level\":\"WARN\"")), qPrintable(lines.first()));
            QVERIFY2(lines.first().contains(QStringLiteral("ledger_delete_check_")),
                     qPrintable(lines.first()));
        }
    }
};

MOSS_TEST(TestAcctLedgerGuard, unit)
#include "test_acct_ledger_guard.moc"
