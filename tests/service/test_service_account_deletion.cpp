/*
 * Follows an account from the application for its deletion to the purge seven days later. The
 * first class checks the codes, the archive check and the withdrawal; the second moves the clock
 * of an in-process service across the deadline; the third lets the deadline pass while a started
 * service is stopped. An application ends the user's tokens, so later steps issue or fetch new
 * ones. The purge tests prepare two accounts, because what the leaving user attached to the
 * other's records must stay while its own rows and files go. Deadlines are tested from both sides.
 */
#include "core/foundation/security/password_hasher.h"
#include "service_harness.h"
#include "support/await_task.h"
#include "support/picture_bytes.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString kServiceAccountDeletionPhone = QStringLiteral("13800138000");
const QString kServiceAccountDeletionSend = QStringLiteral("/mosstally/api/send_code/delete_account");
const QString kVerify = QStringLiteral("/mosstally/api/verify_delete_code");
const QString kServiceAccountDeletionDelete = QStringLiteral("/mosstally/api/delete_account");
const QString kCancel = QStringLiteral("/mosstally/api/cancel_delete_account");

// Always names the same user; bodies with another number or a numeric code are written as raw JSON
// in refusals_data().
Json phoneAndCode(const QString& code) {
    return jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}, {"code", json::str(code)}});
}

// A multipart body of text fields and one file part (`fileField`, "" for none).
const QByteArray kAccountPurgeBoundary = "accountPurgeBoundary";
// Each part is a boundary line, its headers, an empty line and the value. Names and values go in
// unescaped, so they must hold neither quotes in a name nor the boundary itself. The request's
// Content-Type has to name the same boundary, which is why form() uses the same constant.
QByteArray accountPurgeMultipart(const QList<std::pair<QByteArray, QByteArray>>& fields,
                                 const QByteArray& fileField, const QByteArray& file) {
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += "--" + kAccountPurgeBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    // With an empty `fileField` the body holds text fields only, and `file` is ignored.
    if (!fileField.isEmpty())
        body += "--" + kAccountPurgeBoundary + "\r\nContent-Disposition: form-data; name=\"" + fileField +
                "\"; filename=\"p.png\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n";
    // The two dashes after the last boundary mark the end of the body.
    return body + "--" + kAccountPurgeBoundary + "--\r\n";
}

}  // namespace

// Applying for the deletion in process: the code checks, the archive check and what is stored.
class TestServiceAccountDeletion : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;

    // Unlike the code for a new phone number, this one is asked for with the user's token. An
    // empty result means the sending was refused.
    QString sendCode() {
        if (service_
                ->post(kServiceAccountDeletionSend,
                       jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}), user_.token)
                .code() != 1000)
            return {};
        return service_->lastCode(kServiceAccountDeletionPhone, QStringLiteral("delete_account"));
    }
    // Reads the column itself, since pendingDeletion tells only whether an application is open and
    // not that its time was stored or cleared.
    QVariant requestedAt() {
        return service_->db().value(QStringLiteral("SELECT deletion_requested_at FROM users WHERE id = ?"),
                                    {user_.id});
    }

private slots:
    // A new service for each test and each data row, so codes, applications and ledgers of one
    // never reach the next.
    void init() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(kServiceAccountDeletionPhone);
    }
    void cleanup() { service_.reset(); }

    // Verification leaves the code usable, as often as the page asks; a wrong code is a try.
    void verifyDoesNotUseTheCode() {
        const QString code = sendCode();
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).code(), 1000);
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).code(), 1000);
        // The wrong code is picked to differ from the real one: "111111" if that happens to be
        // "000000", otherwise "000000".
        QCOMPARE(service_->post(kVerify, phoneAndCode(code == u"000000" ? "111111" : "000000"), user_.token)
                     .code(),
                 3003);
        // Two verifications and one wrong try lie behind this code, and the application still
        // accepts it; only the application uses it up.
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(code), user_.token).code(), 1000);
        // Used up now, and every token of the user is gone.
        QCOMPARE(service_->post(kVerify, phoneAndCode(code), user_.token).status, 401);
        QVERIFY(users::requireById(service_->db(), user_.id).pendingDeletion);
        QVERIFY(requestedAt().isValid() && !requestedAt().isNull());
    }

    // Both routes must refuse alike, so the same three rows are made for each of them.
    void refusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        for (const QString& path : {kVerify, kServiceAccountDeletionDelete}) {
            // The last part of the path keeps the row names apart, as in "delete_account: no code
            // sent".
            const QByteArray name = path.section(u'/', -1).toUtf8();
            QTest::newRow(name + ": no code sent")
                << path << QByteArray(R"({"phone":"13800138000","code":"123456"})") << 200 << 3001;
            // The token belongs to 13800138000, so a body with another number is refused with 403
            // before any code matters.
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
        // Holds for both routes: verifying never marks the account, and a refused application must
        // not do so either.
        QVERIFY(!users::requireById(service_->db(), user_.id).pendingDeletion);
    }

    // Registered books with vouchers need an export made after their last change; the refusal
    // names the ledgers and leaves the code usable.
    void archiveCheck() {
        const qint64 ledger = service_->businessLedgerWithFullBooks(user_);
        // The voucher is created on 1 March at 10:00 and changed on 2 March at 09:00. The two
        // times differ so that the exports below can fall between them and after them.
        service_->db().run(
            QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, "
                           "created_at, updated_at) VALUES (?, '记-001', '2026-03-01', 2026, 3, "
                           "'2026-03-01 10:00:00', '2026-03-02 09:00:00')"),
            {ledger});
        // Sent once and used for three applications: the two refused by the archive check leave it
        // valid for the third.
        const QString code = sendCode();
        ServiceReply reply = service_->post(kServiceAccountDeletionDelete, phoneAndCode(code), user_.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 2003);
        // The message lists the ledger by its name, here the one that
        // businessLedgerWithFullBooks() set up.
        QCOMPARE(reply.message(), QStringLiteral("以下账本尚未导出会计档案归档包：个体户"));
        // An export made before the change does not count.
        service_->db().run(
            QStringLiteral("INSERT INTO acct_archive_exports (ledger_id, year, exported_at) VALUES (?, "
                           "2026, '2026-03-01 12:00:00')"),
            {ledger});
        // The export of 1 March 12:00 is later than the voucher's creation but earlier than its
        // change on 2 March 09:00, so it is the time of the change that counts.
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(code), user_.token).code(), 2003);
        // Made half an hour after the voucher's last change, this export covers it, and the
        // application goes through.
        service_->db().run(
            QStringLiteral("INSERT INTO acct_archive_exports (ledger_id, year, exported_at) VALUES (?, "
                           "2026, '2026-03-02 09:30:00')"),
            {ledger});
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(code), user_.token).code(), 1000);
        QVERIFY(users::requireById(service_->db(), user_.id).pendingDeletion);
    }

    // Books registered but without a voucher need no export.
    void emptyBooksPass() {
        // The same ledger as in archiveCheck(), without the voucher: registered books alone do not
        // hold up an application.
        service_->businessLedgerWithFullBooks(user_);
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(sendCode()), user_.token).code(),
                 1000);
    }

    void cancelClearsTheRequest() {
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(sendCode()), user_.token).code(),
                 1000);
        // A fresh token, as the login page has after signing in within the seven days.
        const QString fresh = service_->context().tokens.issue(user_.id).accessToken;
        // user_.token ended with the application, so the withdrawal has to come with the newly
        // issued one.
        QCOMPARE(
            service_->post(kCancel, jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}), fresh)
                .code(),
            1000);
        QVERIFY(!users::requireById(service_->db(), user_.id).pendingDeletion);
        // The flag and the stored time must both be cleared, or a later check of the time could
        // still find an application.
        QVERIFY(requestedAt().isNull());
        // With nothing left to withdraw, a second withdrawal is refused with 3601 and does not
        // pass as a success.
        QCOMPARE(
            service_->post(kCancel, jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}), fresh)
                .code(),
            3601);
    }
};

// The purge seven days after the application, on a clock the test moves.
class TestServiceAccountPurge : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // The account that applies for deletion and is purged.
    ServiceHarness::User user_;
    // A second account that stays, and takes over uploads that hang on its records.
    ServiceHarness::User owner_;

    // The waiting period in milliseconds: 604,800,000. The tests stop a minute before it and go on
    // to a minute after it.
    static constexpr qint64 kWeekMs = 7LL * 24 * 60 * 60 * 1000;

    // value() gives an invalid variant when no row matches, so validity alone answers the
    // question.
    bool userExists(qint64 id) {
        return service_->db().value(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {id}).isValid();
    }
    // An attachment row of `userId` with a file in the module's folder; its id.
    qint64 addAttachment(qint64 userId, const QString& name, const QString& storageKey) {
        // Bypasses the upload route, so the row and the file must agree by hand: the file is named
        // after `storageKey` in the same folder that attachmentFolderFile() looks in. The result
        // is 0 when the file cannot be written.
        const QString folder = service_->dataDir() + QStringLiteral("/attachments");
        QDir().mkpath(folder);
        QFile file(folder + u'/' + storageKey);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write("bytes");
        // Closed before the row is inserted, so the bytes are on the disk when the row begins to
        // name them.
        file.close();
        // The file size of 5 is the length of "bytes" written above, and `name_key` is the name in
        // lower case.
        return service_->db()
            .run(
                QStringLiteral(
                    "INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
                    "created_at) VALUES (?, ?, ?, ?, 'image/png', 5, '2026-12-01 10:00:00')"),
                {userId, name, name.toLower(), storageKey})
            .lastInsertId()
            .toLongLong();
    }
    // The writer and the ledger are given separately, and nothing checks that the ledger belongs
    // to the user; callers pass a pair that fits.
    qint64 addRecord(qint64 userId, qint64 ledgerId) {
        return service_->db()
            .run(QStringLiteral(
                     "INSERT INTO records (user_id, ledger_id, category, amount_micros, is_expense, "
                     "is_posted, record_date, record_time, created_at) VALUES (?, ?, '餐饮', 12000000, 1, "
                     "1, '2026-12-01', '12:00', '2026-12-01 12:00:00')"),
                 {userId, ledgerId})
            .lastInsertId()
            .toLongLong();
    }
    // The link decides what becomes of an upload: one on a record of the owner is handed over, one
    // on the user's own record goes.
    void reference(qint64 attachmentId, qint64 recordId) {
        service_->db().run(
            QStringLiteral("INSERT INTO attachment_refs (attachment_id, record_id, created_at) VALUES "
                           "(?, ?, '2026-12-01 12:00:00')"),
            {attachmentId, recordId});
    }
    QString attachmentFolderFile(const QString& key) const {
        return service_->dataDir() + QStringLiteral("/attachments/") + key;
    }
    // Applies for the account's deletion with `token`; the reply's code.
    int applyForDeletion(const QString& token) {
        // When no code could be sent, the reply's code is passed on as it is, so a failing
        // comparison shows which refusal it was.
        const int sent = service_
                             ->post(kServiceAccountDeletionSend,
                                    jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}), token)
                             .code();
        if (sent != 1000) return sent;
        return service_
            ->post(kServiceAccountDeletionDelete,
                   phoneAndCode(
                       service_->lastCode(kServiceAccountDeletionPhone, QStringLiteral("delete_account"))),
                   token)
            .code();
    }
    // Issues its own token, because the application has just ended the earlier ones.
    int withdraw() {
        return service_
            ->post(kCancel, jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}),
                   service_->context().tokens.issue(user_.id).accessToken)
            .code();
    }
    // The code of a request of the user's with a fresh token (its tokens end with an application).
    int userInfo() {
        // Also serves as the trigger of a purge that is due: the request after the deadline finds
        // the account gone. The token is issued directly, without a request, so the account is
        // still there at that moment.
        return service_
            ->get(QStringLiteral("/mosstally/user/info/") + kServiceAccountDeletionPhone,
                  service_->context().tokens.issue(user_.id).accessToken)
            .code();
    }

private slots:
    void init() {
        // The tests place themselves minutes from a deadline, so time has to move by advance()
        // alone and not with the speed of the run.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(kServiceAccountDeletionPhone);
        owner_ = service_->addUser(QStringLiteral("13900139000"));
    }
    void cleanup() { service_.reset(); }

    void purgedAfterSevenDays() {
        // The owner's ledger holds a record (kept under the owner) that carries the user's upload,
        // whose name clashes in the owner's library; the user's own record carries another.
        const qint64 ownerLedger = *ledgers::ownIdByName(service_->db(), owner_.id, QStringLiteral("私人"));
        const qint64 ownerRecord = addRecord(owner_.id, ownerLedger);
        // Has the same name as the owner's upload below but a storage key of its own, so the two
        // clash in the library and not on the disk.
        const qint64 shared = addAttachment(user_.id, QStringLiteral("票据.png"), QStringLiteral("k-shared"));
        addAttachment(owner_.id, QStringLiteral("票据.png"), QStringLiteral("k-owner"));
        reference(shared, ownerRecord);
        const qint64 userLedger = *ledgers::ownIdByName(service_->db(), user_.id, QStringLiteral("私人"));
        const qint64 own = addAttachment(user_.id, QStringLiteral("自己的.png"), QStringLiteral("k-own"));
        // The one reference to this upload is on the user's own record, so nothing keeps it when
        // the account goes.
        reference(own, addRecord(user_.id, userLedger));

        QCOMPARE(service_
                     ->post(kServiceAccountDeletionSend,
                            jsonObject({{"phone", json::str(kServiceAccountDeletionPhone)}}), user_.token)
                     .code(),
                 1000);
        const QString code =
            service_->lastCode(kServiceAccountDeletionPhone, QStringLiteral("delete_account"));
        QCOMPARE(service_->post(kServiceAccountDeletionDelete, phoneAndCode(code), user_.token).code(), 1000);

        // A minute before the seven days: still there, and signing in still works.
        service_->clock().advance(kWeekMs - 60 * 1000);
        // check_phone needs no token, so it shows the number as registered to anyone until the
        // period ends.
        QCOMPARE(service_->get(QStringLiteral("/mosstally/api/check_phone/") + kServiceAccountDeletionPhone)
                     .data()["registered"],
                 true);
        QVERIFY(userExists(user_.id));
        // Issued before the deadline and used on both sides of it, so the 401 below comes from the
        // account's end and not from a token that was already ended.
        const QString token = service_->context().tokens.issue(user_.id).accessToken;
        QCOMPARE(service_->get(QStringLiteral("/mosstally/user/info/") + kServiceAccountDeletionPhone, token)
                     .code(),
                 1000);

        // Past them: the next request finds the account gone.
        service_->clock().advance(2 * 60 * 1000);
        // This request comes before the database is looked at, because it is what brings the purge
        // about.
        QCOMPARE(service_->get(QStringLiteral("/mosstally/user/info/") + kServiceAccountDeletionPhone, token)
                     .status,
                 401);
        QVERIFY(!userExists(user_.id));
        // The messages sent to the number, the deletion code among them, must not outlast the
        // account.
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT COUNT(*) FROM sms_outbox WHERE phone = ?"),
                            {kServiceAccountDeletionPhone})
                     .toInt(),
                 0);
        // The file and the row are checked separately, since removing one does not remove the
        // other.
        QVERIFY(!QFile::exists(attachmentFolderFile(QStringLiteral("k-own"))));
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE id = ?"), {own})
                     .toInt(),
                 0);
        // The owner keeps the record and the upload on it, renamed beside the owner's own.
        QVERIFY(service_->db()
                    .value(QStringLiteral("SELECT 1 FROM records WHERE id = ?"), {ownerRecord})
                    .isValid());
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT user_id FROM attachments WHERE id = ?"), {shared})
                     .toLongLong(),
                 owner_.id);
        // The owner already has 票据.png, so the upload that arrives takes the next free number, set
        // before the suffix.
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT name FROM attachments WHERE id = ?"), {shared})
                     .toString(),
                 QStringLiteral("票据 (2).png"));
        // Only the name in the library changed; the file stays under its old storage key.
        QVERIFY(QFile::exists(attachmentFolderFile(QStringLiteral("k-shared"))));
        // The row was moved and not copied, and its link to the owner's record came through
        // exactly once.
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT COUNT(*) FROM attachment_refs WHERE attachment_id = ?"),
                            {shared})
                     .toInt(),
                 1);
        // The number registers afresh, as a new and empty account.
        QVERIFY(!service_->signIn(kServiceAccountDeletionPhone).isEmpty());
        // A new id shows that the number did not get the old row back.
        QVERIFY(users::findByPhone(service_->db(), kServiceAccountDeletionPhone)->id != user_.id);
    }

    // A withdrawn application is never purged.
    void withdrawnStays() {
        QCOMPARE(applyForDeletion(user_.token), 1000);
        QCOMPARE(withdraw(), 1000);
        // Two full periods, so a deadline kept from the withdrawn application would have passed
        // long ago.
        service_->clock().advance(2 * kWeekMs);
        QCOMPARE(userInfo(), 1000);
        QVERIFY(userExists(user_.id));
    }

    // Withdrawn and applied for again three days later: the account goes seven days after the
    // second application, not after the first.
    void reappliedGoesSevenDaysAfterTheLaterApplication() {
        constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
        constexpr qint64 kMinuteMs = 60 * 1000;
        QCOMPARE(applyForDeletion(user_.token), 1000);
        QCOMPARE(withdraw(), 1000);
        service_->clock().advance(3 * kDayMs);
        QCOMPARE(applyForDeletion(service_->context().tokens.issue(user_.id).accessToken), 1000);

        // The first application is now 7 days and 1 minute old, the second 4 days and 1 minute. A
        // purge that counted from the first would happen here.
        service_->clock().advance(4 * kDayMs + kMinuteMs);
        QCOMPARE(userInfo(), 1000);
        // Four days and a minute plus three days less two minutes make 6 days, 23 hours and 59
        // minutes since the second application: one minute left.
        service_->clock().advance(3 * kDayMs - 2 * kMinuteMs);
        QCOMPARE(userInfo(), 1000);
        QVERIFY(userExists(user_.id));
        // One minute past the second deadline. The next request must find the account gone.
        service_->clock().advance(2 * kMinuteMs);
        QCOMPARE(userInfo(), 3107);
        QVERIFY(!userExists(user_.id));
    }
};

// An account whose seven days ran out while the service was stopped goes at the next start, handing
// over what it put into a ledger shared with it, with every file of its own.
class TestServiceAccountPurgeAtStart : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    const QString ownerPhone_ = QStringLiteral("13600000191");
    const QString leaverPhone_ = QStringLiteral("13600000192");
    // Counted up for each saved record, so that client_request_id is new every time: purge-1,
    // purge-2 and so on.
    int sequence_ = 0;

    // One day more than the waiting period, so the deadline is clearly past at the next start.
    static constexpr qint64 kEightDaysMs = 8LL * 24 * 60 * 60 * 1000;

    ServiceReply post(const QString& path, const Json& body, const QString& token) {
        return awaitTask(service_.post(path, body, token));
    }
    // Sends a multipart request; the boundary in the header and in the body comes from the same
    // constant, without which the parts could not be told apart.
    ServiceReply form(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& fields,
                      const QByteArray& fileField, const QByteArray& file, const QString& token) {
        return awaitTask(service_.send(
            path, token, {{"Content-Type", "multipart/form-data; boundary=" + kAccountPurgeBoundary}},
            accountPurgeMultipart(fields, fileField, file)));
    }
    // Signs in with the password that the test bed gives its accounts. The result is empty when
    // the login is refused, so callers check it.
    QString login(const QString& phone) {
        const Json credentials =
            jsonObject({{"phone", json::str(phone)},
                        {"password", json::str(hashPasswordForApi(ServiceTestBed::kPassword))}});
        return json::text(post(QStringLiteral("/mosstally/api/login"), credentials, QString()).body,
                          "access_token");
    }
    // `phone` and `token` belong to the writer, while `ledgerId` may be a ledger shared with it.
    // The result is 0 when the reply has no id, which includes a refusal.
    qint64 saveRecord(const QString& phone, const QString& token, qint64 ledgerId) {
        const Json body =
            jsonObject({{"phone", json::str(phone)},
                        {"category", "餐饮"},
                        {"amount", 32.5},
                        {"description", "午饭"},
                        {"is_expense", true},
                        {"is_posted", true},
                        {"record_date", "2026-03-05"},
                        {"record_time", "12:30"},
                        {"client_request_id", json::str(QStringLiteral("purge-%1").arg(++sequence_))},
                        {"ledger_id", ledgerId}});
        return json::integerOr(post(QStringLiteral("/mosstally/record/save"), body, token).data(), "id", 0);
    }
    // A picture on the record; the attachment's id.
    qint64 attach(qint64 recordId, const QString& name, const QByteArray& bytes, const QString& token) {
        // Goes through the real upload route, so the service itself chooses the storage key and
        // links the file to the record. Without an id in the reply the result is 0.
        return json::integerOr(
            form(QStringLiteral("/mosstally/attachment/upload"),
                 {{"record_id", QByteArray::number(recordId)}, {"name", name.toUtf8()}}, "file", bytes, token)
                .data(),
            "id", 0);
    }
    // `sql` must select one column and take the id as its single parameter. When no row matches,
    // the path is that of the folder itself, which the isFile() check in the test does not accept.
    QString fileOf(const QString& folder, const QString& sql, qint64 id) const {
        return QDir(service_.dataDir()).filePath(folder + u'/' + service_.queryValue(sql, {id}).toString());
    }
    QString attachmentFile(qint64 id) const {
        return fileOf(QStringLiteral("attachments"),
                      QStringLiteral("SELECT storage_key FROM attachments WHERE id = ?"), id);
    }
    // The owner's ledgers, records and attachments, row by row, but for the handed-over attachment.
    QString ownerRows(qint64 ownerId, qint64 handed) const {
        // Packs three lists into one string, so a single comparison covers them: rows in order of
        // id, columns split by '|', rows by ';' and lists by ' / '. In SQL, joining with NULL
        // gives NULL, so an owner without ledgers, records or other attachments would yield an
        // empty string; the test gives the owner one of each. The parameters are the owner three
        // times, then the attachment to leave out.
        return service_
            .queryValue(
                QStringLiteral(
                    "SELECT (SELECT group_concat(x, ';') FROM (SELECT id || '|' || name AS x FROM ledgers "
                    "WHERE "
                    "user_id = ? ORDER BY id)) || ' / ' || (SELECT group_concat(x, ';') FROM (SELECT id || "
                    "'|' || "
                    "ledger_id || '|' || category || '|' || amount_micros || '|' || description || '|' || "
                    "has_attachment AS x FROM records WHERE user_id = ? ORDER BY id)) || ' / ' || (SELECT "
                    "group_concat(x, ';') FROM (SELECT id || '|' || name || '|' || storage_key AS x FROM "
                    "attachments WHERE user_id = ? AND id <> ? ORDER BY id))"),
                {ownerId, ownerId, ownerId, handed})
            .toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.arguments = {QStringLiteral("--test-downloads")}})),
                 qPrintable(service_.output()));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void purgedAtStartAfterEveryModuleRegistered() {
        const QString ownerToken = service_.signIn(ownerPhone_);
        const QString leaverToken = service_.signIn(leaverPhone_);
        QVERIFY(!ownerToken.isEmpty() && !leaverToken.isEmpty());
        // Both ids are read now, because the leaver's number can no longer be looked up after the
        // purge.
        const qint64 ownerId =
            service_.queryValue(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {ownerPhone_})
                .toLongLong();
        const qint64 leaverId =
            service_.queryValue(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {leaverPhone_})
                .toLongLong();

        // The owner shares a ledger with write access, and keeps a record with a picture of its own.
        const qint64 shared = service_.ledgerIdOf(ownerPhone_, QStringLiteral("私人"));
        // Serves twice: as the request for the share code, and as the base of the share request,
        // to which only the code is added.
        const Json target = jsonObject({{"phone", json::str(ownerPhone_)},
                                        {"ledger_id", shared},
                                        {"target_phone", json::str(leaverPhone_)}});
        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code/ledger_share"), target, ownerToken).code(),
                 1000);
        Json shareBody = target;
        shareBody["code"] = json::str(service_.lastCode(ownerPhone_, QStringLiteral("ledger_share")));
        const qint64 shareId = json::integerOr(
            post(QStringLiteral("/mosstally/api/ledger/share"), shareBody, ownerToken).data(), "share_id", 0);
        QVERIFY(shareId > 0);
        // Write access is granted in a request of its own that names the share. The leaver's
        // record in this ledger further down relies on it.
        QCOMPARE(post(QStringLiteral("/mosstally/api/ledger/share/permission"),
                      jsonObject({{"phone", json::str(ownerPhone_)},
                                  {"ledger_id", shared},
                                  {"share_id", shareId},
                                  {"permission", "write"}}),
                      ownerToken)
                     .code(),
                 1000);
        const qint64 ownerRecord = saveRecord(ownerPhone_, ownerToken, shared);
        // Besides being something the purge must not touch, this picture gives ownerRows() an
        // attachment to list; without one its result would be empty.
        QVERIFY(attach(ownerRecord, QStringLiteral("小票.png"), "\x89PNG owner's", ownerToken) > 0);

        // The leaver puts a record with a picture into the shared ledger, and leaves files of its own:
        // a picture on its own record, an avatar and a generated file.
        const QByteArray picture = "\x89PNG\r\n\x1A\n the leaver's picture";
        // The leaver's number and token with the owner's ledger: this record is what carries the
        // picture across.
        const qint64 handedRecord = saveRecord(leaverPhone_, leaverToken, shared);
        QVERIFY(handedRecord > 0);
        const qint64 handed = attach(handedRecord, QStringLiteral("发票.png"), picture, leaverToken);
        QVERIFY(handed > 0);
        const qint64 ownLedger = service_.ledgerIdOf(leaverPhone_, QStringLiteral("个体户"));
        // A picture on a record in the leaver's own ledger, which no other account has a claim to.
        const qint64 own = attach(saveRecord(leaverPhone_, leaverToken, ownLedger),
                                  QStringLiteral("自己的.png"), "\x89PNG own", leaverToken);
        QVERIFY(own > 0);
        // Kept in a folder of its own and named in the users table, so it is removed on another
        // path than the attachments.
        QCOMPARE(form(QStringLiteral("/mosstally/user/avatar/upload"), {{"phone", leaverPhone_.toUtf8()}},
                      "avatar", picture_bytes::noise(8, 8, "PNG"), leaverToken)
                     .code(),
                 1000);
        QCOMPARE(post(QStringLiteral("/mosstally/api/acct/download/test-issue"),
                      jsonObject({{"phone", json::str(leaverPhone_)},
                                  {"ledger_id", ownLedger},
                                  {"file_name", "备份.json"},
                                  {"content_type", "application/json"},
                                  {"content", "{}"}}),
                      leaverToken)
                     .code(),
                 1000);
        // The paths are worked out while the rows still exist; after the purge the queries would
        // find no storage key.
        const QString ownFile = attachmentFile(own);
        const QString handedFile = attachmentFile(handed);
        // The column holds a URL path and the disk only the last part of it. SQL counts characters
        // from 1, so the length of the prefix plus 1 is where the file name starts:
        // '/mosstally/user/avatar/a.png' gives 'a.png'.
        const QString avatarFile = fileOf(
            QStringLiteral("avatars"),
            QStringLiteral(
                "SELECT substr(avatar_url, length('/mosstally/user/avatar/') + 1) FROM users WHERE id = ?"),
            leaverId);
        const QString generatedFile =
            fileOf(QStringLiteral("artefacts"),
                   QStringLiteral("SELECT storage_key FROM artefacts WHERE user_id = ?"), leaverId);
        // The files must be there first, or their absence at the end would prove nothing.
        for (const QString& file : {ownFile, handedFile, avatarFile, generatedFile})
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // Taken after the owner's last change and before the leaver applies, so a difference at
        // the end can only come from what follows.
        const QString ownerBefore = ownerRows(ownerId, handed);
        QVERIFY(!ownerBefore.isEmpty());

        QCOMPARE(post(QStringLiteral("/mosstally/api/send_code/delete_account"),
                      jsonObject({{"phone", json::str(leaverPhone_)}}), leaverToken)
                     .code(),
                 1000);
        // The code is read while this body is built, after the request above has had it sent.
        QCOMPARE(post(QStringLiteral("/mosstally/api/delete_account"),
                      jsonObject({{"phone", json::str(leaverPhone_)},
                                  {"code", json::str(service_.lastCode(leaverPhone_,
                                                                       QStringLiteral("delete_account")))}}),
                      leaverToken)
                     .code(),
                 1000);

        // The seven days pass while the service is stopped. The generated file lives until it is
        // deleted, as a backup does, so that only the account's going takes it.
        awaitTask(service_.stop());
        // The database is changed directly, which is why the service has to be stopped first; the
        // result is checked so that a failed update does not go unnoticed.
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("UPDATE artefacts SET expires_at = '' WHERE user_id = ?"), {leaverId}));
        // Moved between stop and start, so the running service never sees the deadline pass and
        // only the start can act on it.
        service_.advanceClock(kEightDaysMs);
        QVERIFY2(awaitTask(service_.start({.arguments = {QStringLiteral("--test-downloads")}})),
                 qPrintable(service_.output()));
        // Looked up in the database before the test sends another request, so the purge is the
        // work of the start and not of a request.
        QVERIFY(
            !service_.queryValue(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {leaverId}).isValid());

        // The owner's record keeps the picture, now the owner's, with its bytes.
        const QString token = login(ownerPhone_);
        QVERIFY(!token.isEmpty());
        // Asked with the owner's token for the record that the leaver wrote: the owner must be
        // able to see what hangs on it.
        const ServiceReply list =
            awaitTask(service_.get(QStringLiteral("/mosstally/attachment/list/%1").arg(handedRecord), token));
        QCOMPARE(list.code(), 1000);
        QCOMPARE(list.data().size(), size_t(1));
        // The same id as before the purge, so the attachment was handed over and not made anew.
        QCOMPARE(json::integerOr(list.data()[0], "id", 0), handed);
        QCOMPARE(json::text(list.data()[0], "name"), QStringLiteral("发票.png"));
        // Fetched through the path in the reply and compared byte for byte, which shows that the
        // owner can also open the file and not only list it.
        QCOMPARE(awaitTask(service_.get(json::text(list.data()[0], "file_path"), token)).raw, picture);
        // Still at the path read before the purge: the change of owner does not move the file.
        QVERIFY(QFileInfo(handedFile).isFile());

        // The leaver's own files are gone from the disk, the generated one too.
        for (const QString& file : {ownFile, avatarFile, generatedFile})
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));

        // Nothing else of the owner's changed.
        QCOMPARE(ownerRows(ownerId, handed), ownerBefore);
    }
};

MOSS_TEST(TestServiceAccountDeletion, unit)
MOSS_TEST(TestServiceAccountPurge, unit)
MOSS_TEST(TestServiceAccountPurgeAtStart, e2e)
#include "test_service_account_deletion.moc"
