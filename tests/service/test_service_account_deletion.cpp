#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kPhone = QStringLiteral("13800138000");
const QString kSend = QStringLiteral("/mosstally/api/send_code/delete_account");
const QString kVerify = QStringLiteral("/mosstally/api/verify_delete_code");
const QString kDelete = QStringLiteral("/mosstally/api/delete_account");
const QString kCancel = QStringLiteral("/mosstally/api/cancel_delete_account");

Json phoneAndCode(const QString& code) {
    return jsonObject({{"phone", json::str(kPhone)}, {"code", json::str(code)}});
}

}  // namespace

// Applying for the deletion in process: the code checks, the archive check and what is stored.
class TestServiceAccountDeletion : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;

    QString sendCode() {
        if (service_->post(kSend, jsonObject({{"phone", json::str(kPhone)}}), user_.token).code() != 1000)
            return {};
        return service_->lastCode(kPhone, QStringLiteral("delete_account"));
    }
    QVariant requestedAt() {
        return service_->db().value(QStringLiteral("SELECT deletion_requested_at FROM users WHERE id = ?"),
                                    {user_.id});
    }

private slots:
    void init() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(kPhone);
    }
    void cleanup() { service_.reset(); }

    // Verification leaves the code usable, as often as the page asks; a wrong code is a try.
    void verifyDoesNotUseTheCode() {
        const QString code = sendCode();
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).code(), 1000);
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).code(), 1000);
        QCOMPARE(service_->post(kVerify, phoneAndCode(code == u"000000" ? "111111" : "000000"), user_.token)
                     .code(),
                 3003);
        QCOMPARE(service_->post(kDelete, phoneAndCode(code), user_.token).code(), 1000);
        // Used up now, and every token of the user is gone.
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).status, 401);
        QVERIFY(users::requireById(service_->db(), user_.id).pendingDeletion);
        QVERIFY(requestedAt().isValid() && !requestedAt().isNull());
    }

    void refusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        for (const QString& path : {kVerify, kDelete}) {
            const QByteArray name = path.section(u'/', -1).toUtf8();
            QTest::newRow(name + ": no code sent")
                << path << QByteArray(R"({"phone":"13800138000","code":"123456"})") << 200 << 3001;
            QTest::newRow(name + ": another phone")
                << path << QByteArray(R"({"phone":"13900139000","code":"123456"})") << 403 << 2003;
            QTest::newRow(name + ": code a number")
                << path << QByteArray(R"({"phone":"13800138000","code":123456})") << 400 << 2003;
        }
    }
    void refusals() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        const ServiceReply reply = service_->postRaw(path, body, user_.token);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        QVERIFY(!users::requireById(service_->db(), user_.id).pendingDeletion);
    }

    // Registered books with vouchers need an export made after their last change; the refusal
    // names the ledgers and leaves the code usable.
    void archiveCheck() {
        const qint64 ledger = service_->businessLedgerWithFullBooks(user_);
        service_->db().run(
            QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, "
                           "created_at, updated_at) VALUES (?, '记-001', '2026-03-01', 2026, 3, "
                           "'2026-03-01 10:00:00', '2026-03-02 09:00:00')"),
            {ledger});
        const QString code = sendCode();
        ServiceReply reply = service_->post(kDelete, phoneAndCode(code), user_.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 2003);
        QCOMPARE(reply.message(), QStringLiteral("以下账本尚未导出会计档案归档包：个体户"));
        // An export made before the change does not count.
        service_->db().run(
            QStringLiteral("INSERT INTO acct_archive_exports (ledger_id, year, exported_at) VALUES (?, "
                           "2026, '2026-03-01 12:00:00')"),
            {ledger});
        QCOMPARE(service_->post(kDelete, phoneAndCode(code), user_.token).code(), 2003);
        service_->db().run(
            QStringLiteral("INSERT INTO acct_archive_exports (ledger_id, year, exported_at) VALUES (?, "
                           "2026, '2026-03-02 09:30:00')"),
            {ledger});
        QCOMPARE(service_->post(kDelete, phoneAndCode(code), user_.token).code(), 1000);
        QVERIFY(users::requireById(service_->db(), user_.id).pendingDeletion);
    }

    // Books registered but without a voucher need no export.
    void emptyBooksPass() {
        service_->businessLedgerWithFullBooks(user_);
        QCOMPARE(service_->post(kDelete, phoneAndCode(sendCode()), user_.token).code(), 1000);
    }

    void cancelClearsTheRequest() {
        QCOMPARE(service_->post(kDelete, phoneAndCode(sendCode()), user_.token).code(), 1000);
        // A fresh token, as the login page has after signing in within the seven days.
        const QString fresh = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(service_->post(kCancel, jsonObject({{"phone", json::str(kPhone)}}), fresh).code(), 1000);
        QVERIFY(!users::requireById(service_->db(), user_.id).pendingDeletion);
        QVERIFY(requestedAt().isNull());
        QCOMPARE(service_->post(kCancel, jsonObject({{"phone", json::str(kPhone)}}), fresh).code(), 3601);
    }
};

MOSS_TEST(TestServiceAccountDeletion, unit)
#include "test_service_account_deletion.moc"
