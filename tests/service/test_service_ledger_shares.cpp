/*
 * Runs a service process and plays an owner, a friend and a stranger against one ledger over its
 * HTTP interface, checking replies, outbox and database rows. The slots form one story and depend
 * on their order: setup creates the ledger, a record and an attachment, the code test creates the
 * share, and later slots use the ids kept in the fixture. Permission, log entries and record
 * counts carry over from slot to slot, so a slot sets the permission or clears the log when it
 * needs a known start. Slots that move the service's clock set it back before they end. Adding,
 * removing or moving a slot can change the totals expected further down.
 */
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QDate>
#include <QTest>

namespace {

const QString kOwner = QStringLiteral("13600000061");
const QString kServiceLedgerSharesFriend = QStringLiteral("13600000062");
const QString kServiceLedgerSharesStranger = QStringLiteral("13600000063");
// This number never signs in, so the service has no account for it; requests naming it as target
// answer 3101.
const QString kUnregistered = QStringLiteral("13600000069");
const QString kPurpose = QStringLiteral("ledger_share");
// The same value goes into the Content-Type header in upload(); the body can only be split into
// parts if both agree.
const QByteArray kServiceLedgerSharesBoundary = "----share-test-boundary";

QByteArray serviceLedgerSharesMultipart(const QList<std::pair<QByteArray, QByteArray>>& fields,
                                        const QByteArray& file) {
    // Each text field becomes a part of its own, then comes the one file part, and the closing
    // boundary carries two extra dashes. The file name in the part is fixed; the name that later
    // shows in the share log is the one sent in the "name" field.
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += "--" + kServiceLedgerSharesBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    body += "--" + kServiceLedgerSharesBoundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
            file + "\r\n";
    return body + "--" + kServiceLedgerSharesBoundary + "--\r\n";
}

// A code that is not `code`: its last digit moved on by one.
QString otherCode(const QString& code) {
    QString other = code;
    // Needs a code of six digits. The modulo keeps the result a digit: a code ending in 9 gets a
    // 0, one ending in 4 gets a 5.
    other[5] = QChar(u'0' + (code[5].digitValue() + 1) % 10);
    return other;
}

}  // namespace

// Shared ledgers on the local service: the code that confirms a share goes to the owner and is
// bound to its ledger and target; the owner lists, names, grants, withdraws and deletes shares; a
// shared user reads the ledger's records and writes only with "write" (every write path answers
// 2310 with HTTP 403 otherwise); the share log records what the user read and wrote, with its
// filters, pages, deletion, clearing and 30 days of keeping.
class TestServiceLedgerShares : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Tokens from the one sign-in in initTestCase(), reused by the slots. They are valid at the
    // real time only, which is one reason to reset the clock after moving it.
    QString ownerToken_;
    QString friendToken_;
    QString strangerToken_;
    // The ids below are set once and read by the later slots: ledger, record and attachment by
    // initTestCase(), the share by the slot that confirms the first code. Qt Test runs slots in
    // the order they are declared.
    qint64 ledgerId_ = 0;
    qint64 ownerRecord_ = 0;
    qint64 ownerAttachment_ = 0;
    // Stays 0 until theCodeGoesToTheOwnerAndConfirmsOnlyItsTarget() has made the share, so no slot
    // that manages the share or reads its log can run before that one.
    qint64 shareId_ = 0;
    // Counts up for each record body, so two saves with otherwise equal content still carry
    // different client_request_id values.
    int sequence_ = 0;

    ServiceReply get(const QString& path, const QString& token) {
        return awaitTask(service_.get(path, token));
    }
    ServiceReply post(const QString& path, const Json& body, const QString& token) {
        return awaitTask(service_.post(path, body, token));
    }
    // The file content is the same short PDF text for each upload; what varies is the path, the
    // fields and who sends it.
    ServiceReply upload(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& fields,
                        const QString& token) {
        return awaitTask(service_.send(
            path, token, {{"Content-Type", "multipart/form-data; boundary=" + kServiceLedgerSharesBoundary}},
            serviceLedgerSharesMultipart(fields, "%PDF-1.4 shared")));
    }
    // toInt() turns a null value into 0, so a query that finds nothing compares as 0 instead of
    // raising an error.
    int count(const QString& sql, const QVariantList& binds = {}) {
        return service_.queryValue(sql, binds).toInt();
    }

    // Serves both steps of sharing: without a code it asks for one, with a code it confirms the
    // share. The target is named in both, which lets the service bind the code to it.
    Json shareBody(const QString& target, const QString& code = QString()) {
        Json body = jsonObject(
            {{"phone", json::str(kOwner)}, {"ledger_id", ledgerId_}, {"target_phone", json::str(target)}});
        if (!code.isEmpty()) body["code"] = json::str(code);
        return body;
    }
    ServiceReply sendCode(const QString& target) {
        return post(QStringLiteral("/mosstally/api/send_code/ledger_share"), shareBody(target), ownerToken_);
    }
    ServiceReply share(const QString& target, const QString& code) {
        return post(QStringLiteral("/mosstally/api/ledger/share"), shareBody(target, code), ownerToken_);
    }
    // Acts on shareId_ as the owner. The permission is passed on unchecked, so a test can also
    // send a value the service must refuse.
    ServiceReply setPermission(const QString& permission) {
        return post(QStringLiteral("/mosstally/api/ledger/share/permission"),
                    jsonObject({{"phone", json::str(kOwner)},
                            {"ledger_id", ledgerId_},
                            {"share_id", shareId_},
                            {"permission", json::str(permission)}}),
                    ownerToken_);
    }
    // Without a ledger id the record names its ledger by name alone, which the service looks up
    // among the caller's own ledgers. The friend therefore has to pass the id to reach the shared
    // one, while the owner can leave it out.
    Json recordBody(const QString& phone, std::optional<qint64> ledgerId, const QString& ledger = QString()) {
        Json body = jsonObject({{"phone", json::str(phone)},
                            {"category", "餐饮"},
                            {"amount", 25},
                            {"description", "午饭"},
                            {"is_expense", true},
                            {"is_posted", true},
                            {"record_date", "2026-03-05"},
                            {"record_time", "12:30"},
                            {"client_request_id", json::str(QStringLiteral("share-svc-%1").arg(++sequence_))},
                            {"ledger", json::str(ledger.isEmpty() ? QStringLiteral("家庭") : ledger)}});
        // Added only when given, so the body holds either the name alone or the name and the id.
        if (ledgerId) body["ledger_id"] = *ledgerId;
        return body;
    }
    ServiceReply saveRecord(const QString& phone, const QString& token, std::optional<qint64> ledgerId) {
        return post(QStringLiteral("/mosstally/record/save"), recordBody(phone, ledgerId), token);
    }
    // The owner's record changed to an amount of 30, staying in the shared ledger by its name.
    ServiceReply updateOwnerRecord(const QString& token) {
        // Starts from a full record body and takes out what belongs to a new save. The phone
        // passed in has no effect, since it is erased; the record is found by its id and the
        // caller is known by the token.
        Json body = recordBody(kServiceLedgerSharesFriend, std::nullopt);
        body.erase("phone");
        body.erase("client_request_id");
        body["id"] = ownerRecord_;
        body["amount"] = 30;
        return post(QStringLiteral("/mosstally/record/update"), body, token);
    }
    // The date is fixed to the record_date that recordBody() writes, so each record saved by these
    // tests falls into the list. The query is appended after an "&" and must not start with one.
    ServiceReply listRecords(const QString& phone, const QString& token, const QString& query) {
        return get(
            QStringLiteral("/mosstally/record/list/") + phone + QStringLiteral("?date=2026-03-05&") + query,
            token);
    }
    // The query is joined on after the arg() calls. Percent-encoded text such as %99 looks like a
    // place marker to arg(), so putting it into the pattern first would mix the two up.
    // logsPath("page=0") ends in "&page=0"; without a query nothing is added.
    QString logsPath(const QString& query = QString()) const {
        return QStringLiteral("/mosstally/api/ledger/share/logs?phone=%1&ledger_id=%2&share_id=%3")
                   .arg(kOwner)
                   .arg(ledgerId_)
                   .arg(shareId_) +
               (query.isEmpty() ? QString() : u'&' + query);
    }
    // Returns by value: data() refers into the reply, and that reply is a temporary which ends
    // with this statement.
    Json logs(const QString& query = QString()) { return get(logsPath(query), ownerToken_).data(); }
    // The members that name the share, plus what a single call needs. An extra with an existing
    // key replaces it, since it is assigned by key.
    Json logBody(std::initializer_list<std::pair<const char*, Json>> extra = {}) {
        Json body = jsonObject({{"phone", json::str(kOwner)}, {"ledger_id", ledgerId_}, {"share_id", shareId_}});
        for (const auto& [key, value] : extra) body[key] = value;
        return body;
    }
    ServiceReply clearLogs() {
        return post(QStringLiteral("/mosstally/api/ledger/share/logs/clear"), logBody(), ownerToken_);
    }

private slots:
    void initTestCase() {
        // A failure here keeps the other slots from running, so they need not check again that the
        // service is up. The service's output goes into the message because the reason for a
        // failed start would be found there.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        ownerToken_ = service_.signIn(kOwner);
        friendToken_ = service_.signIn(kServiceLedgerSharesFriend);
        strangerToken_ = service_.signIn(kServiceLedgerSharesStranger);
        QVERIFY(!ownerToken_.isEmpty() && !friendToken_.isEmpty() && !strangerToken_.isEmpty());
        // Only the owner gets a ledger of this name. The friend has none, which a later slot uses
        // to show that a name alone does not reach a shared ledger.
        const ServiceReply added =
            post(QStringLiteral("/mosstally/ledger/add"),
                 jsonObject({{"phone", json::str(kOwner)}, {"name", "家庭"}, {"ledger_type", "personal"}}),
                 ownerToken_);
        // The fallback of 0 turns a refused request into a failed check on the next line, not into
        // an id that looks usable.
        ledgerId_ = json::integerOr(added.data(), "id", 0);
        QVERIFY(ledgerId_ > 0);
        // An expense of 25 on 2026-03-05. It is the first of the four records the ledger holds at
        // the end.
        ownerRecord_ = json::integerOr(saveRecord(kOwner, ownerToken_, std::nullopt).data(), "id", 0);
        QVERIFY(ownerRecord_ > 0);
        // Gives the record an attachment before it is shared, so the friend has something to list
        // and download while the share is read-only.
        const ServiceReply attached =
            upload(QStringLiteral("/mosstally/attachment/upload"),
                   {{"record_id", QByteArray::number(ownerRecord_)}, {"name", "发票.pdf"}}, ownerToken_);
        ownerAttachment_ = json::integerOr(attached.data(), "id", 0);
        QVERIFY2(ownerAttachment_ > 0, attached.raw.constData());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void codeRequestRefusals_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<Json>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // ledgerId is taken as Json and not as a number, so one row can send it as text.
        const auto body = [](const QString& phone, Json ledgerId, const QString& target) {
            return jsonObject(
                {{"phone", json::str(phone)}, {"ledger_id", ledgerId}, {"target_phone", json::str(target)}});
        };
        // Filled in by the test: the ledger's id (rows name it 0).
        QTest::newRow("not registered") << "owner" << body(kOwner, 0, kUnregistered) << 200 << 3101;
        QTest::newRow("the owner's own number") << "owner" << body(kOwner, 0, kOwner) << 200 << 2003;
        // Ten digits where the other numbers have eleven; it is refused with a code of its own,
        // apart from the empty number's.
        QTest::newRow("a malformed number")
            << "owner" << body(kOwner, 0, QStringLiteral("1360000006")) << 200 << 2102;
        QTest::newRow("an empty number") << "owner" << body(kOwner, 0, QString()) << 200 << 2101;
        // The text "1" is not equal to the number 0, so the test leaves it as it is and the wrong
        // type reaches the service.
        QTest::newRow("ledger_id as text")
            << "owner" << body(kOwner, "1", kServiceLedgerSharesFriend) << 400 << 2003;
        QTest::newRow("no ledger_id") << "owner"
                                      << jsonObject({{"phone", json::str(kOwner)},
                                                     {"target_phone", json::str(kServiceLedgerSharesFriend)}})
                                      << 400 << 2003;
        // The stranger uses their own phone and token here, so only the ledger is wrong: HTTP 200
        // with 3507. In the next row the phone does not belong to the token, and that is refused
        // with HTTP 403.
        QTest::newRow("another user's ledger")
            << "stranger" << body(kServiceLedgerSharesStranger, 0, kServiceLedgerSharesFriend) << 200 << 3507;
        QTest::newRow("another user's phone")
            << "stranger" << body(kOwner, 0, kServiceLedgerSharesFriend) << 403 << 2003;
    }
    void codeRequestRefusals() {
        QFETCH(QString, token);
        QFETCH(Json, body);
        QFETCH(int, status);
        QFETCH(int, code);
        // Only the numeric placeholder is replaced. contains() comes first because looking a key
        // up with [] would add it to the row that is meant to go without it.
        if (body.contains("ledger_id") && body["ledger_id"] == Json(0)) body["ledger_id"] = ledgerId_;
        // Taken anew for each row; the count must be the same afterwards, since a refused request
        // sends the owner no code.
        const int before = service_.outboxCount(kOwner, kPurpose);
        const ServiceReply reply = post(QStringLiteral("/mosstally/api/send_code/ledger_share"), body,
                                        token == u"owner" ? ownerToken_ : strangerToken_);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        QCOMPARE(service_.outboxCount(kOwner, kPurpose), before);
    }

    void theCodeGoesToTheOwnerAndConfirmsOnlyItsTarget() {
        QCOMPARE(sendCode(kServiceLedgerSharesFriend).code(), 1000);
        // Exactly one, which also confirms that none of the refused requests in the slot before
        // left a code behind.
        QCOMPARE(service_.outboxCount(kOwner, kPurpose), 1);
        QCOMPARE(service_.outboxCount(kServiceLedgerSharesFriend), 1);  // the registration code alone
        const QString code = service_.lastCode(kOwner, kPurpose);
        // otherCode() changes the sixth character, so the length is checked before it is used.
        QCOMPARE(code.size(), 6);
        QVERIFY2(service_.output().contains(QStringLiteral("验证码 ") + kOwner +
                                            QStringLiteral(" ledger_share ") + code),
                 "the code is printed with its purpose");

        // The right code for another target is a wrong code; so is a wrong code for the right one.
        QCOMPARE(share(kServiceLedgerSharesStranger, code).code(), 3003);
        // The second wrong try on this code. Both stay below the limit of five, so the right code
        // still works afterwards.
        QCOMPARE(share(kServiceLedgerSharesFriend, otherCode(code)).code(), 3003);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares")), 0);

        const ServiceReply shared = share(kServiceLedgerSharesFriend, code);
        QCOMPARE(shared.code(), 1000);
        // Kept for the rest of the class: permission, remark, log and delete requests all name the
        // share by this id.
        shareId_ = json::integerOr(shared.data(), "share_id", 0);
        QVERIFY(shareId_ > 0);
        // The mask keeps the first three and the last four digits.
        QCOMPARE(shared.data().at("target_phone_masked"), Json("136****0062"));
        // A new share starts as read-only; writing has to be granted separately.
        QCOMPARE(shared.data().at("permission"), Json("read"));
        // Used once; a share already made is refused before any code.
        QCOMPARE(share(kServiceLedgerSharesFriend, code).code(), 2003);
        QCOMPARE(sendCode(kServiceLedgerSharesFriend).code(), 2003);
        // Still one: the request for an existing share was refused without sending a code.
        QCOMPARE(service_.outboxCount(kOwner, kPurpose), 1);
    }

    void aCodeRunsOutAfterFiveTriesOrFiveMinutes() {
        // The stranger is the target here because the friend already has a share, and a request
        // for the friend would be refused before any code is made.
        QCOMPARE(sendCode(kServiceLedgerSharesStranger).code(), 1000);
        const QString code = service_.lastCode(kOwner, kPurpose);
        // Five wrong tries end it; refusals before the code is looked at are no tries.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(share(kServiceLedgerSharesStranger, otherCode(code)).code(), 3003);
        QCOMPARE(share(kUnregistered, code).code(), 3101);  // refused before the code is looked at
        // The friend's share exists, so this is refused as 2003 without the code being compared.
        QCOMPARE(share(kServiceLedgerSharesFriend, code).code(), 2003);
        // The fifth wrong try, counted after the four in the loop. It still answers 3003, which
        // shows that the two refusals just before were not counted; had they been, the limit would
        // have been passed and the answer would be 3001.
        const ServiceReply lastTry = share(kServiceLedgerSharesStranger, otherCode(code));
        QCOMPARE(lastTry.code(), 3003);
        QCOMPARE(share(kServiceLedgerSharesStranger, code).code(), 3001);

        // A spent code does not stand in the way of a new one, which can be asked for at once.
        QCOMPARE(sendCode(kServiceLedgerSharesStranger).code(), 1000);
        const QString late = service_.lastCode(kOwner, kPurpose);
        // 301000 ms, one second past the five minutes a code lives.
        service_.advanceClock(5 * 60 * 1000 + 1000);
        QCOMPARE(share(kServiceLedgerSharesStranger, late).code(), 3001);
        // Later slots compare log dates with today's date and use tokens issued at the real time.
        service_.resetClock();
        // Only the friend's share exists; none of the tries for the stranger made one.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares")), 1);
    }

    void theSharedUserReadsTheLedger() {
        const Json rows =
            get(QStringLiteral("/mosstally/ledger/list/") + kServiceLedgerSharesFriend, friendToken_).data();
        // Stays null if no row is marked as shared, and the first at() below then throws.
        Json shared;
        for (const Json& row : rows) {
            if (json::isTrue(row, "is_shared")) shared = row;
        }
        QCOMPARE(shared.at("id"), Json(ledgerId_));
        QCOMPARE(shared.at("name"), Json("家庭"));
        QCOMPARE(shared.at("share_permission"), Json("read"));
        QCOMPARE(shared.at("owner_phone_masked"), Json("136****0061"));
        QCOMPARE(shared.at("owner_remark"), Json(""));

        // Starts the share's log at zero, so the totals of 1 and 3 below count only what this slot
        // does.
        QCOMPARE(clearLogs().code(), 1000);
        // The escapes spell 家庭 in UTF-8. Each begins with a letter after its percent sign, so
        // arg() finds only the %1 of the ledger id.
        const ServiceReply records =
            listRecords(kServiceLedgerSharesFriend, friendToken_,
                        QStringLiteral("ledger=%E5%AE%B6%E5%BA%AD&ledger_id=%1").arg(ledgerId_));
        QCOMPARE(records.code(), 1000);
        QCOMPARE(records.data().size(), size_t(1));
        QCOMPARE(records.data()[0].at("id"), Json(ownerRecord_));
        QCOMPARE(records.data()[0].at("ledger"), Json("家庭"));
        // Comes from the upload in initTestCase(); the friend sees the flag as well as the record.
        QCOMPARE(records.data()[0].at("has_attachment"), Json(true));
        // By name alone the friend names a ledger of their own, which does not exist.
        QCOMPARE(
            listRecords(kServiceLedgerSharesFriend, friendToken_, QStringLiteral("ledger=%E5%AE%B6%E5%BA%AD"))
                .code(),
            3507);
        QCOMPARE(get(QStringLiteral("/mosstally/category/list/%1?ledger_id=%2")
                         .arg(kServiceLedgerSharesFriend)
                         .arg(ledgerId_),
                     friendToken_)
                     .code(),
                 1000);
        // The record's attachment, listed and downloaded.
        const ServiceReply attachments =
            get(QStringLiteral("/mosstally/attachment/list/%1").arg(ownerRecord_), friendToken_);
        QCOMPARE(attachments.code(), 1000);
        QCOMPARE(attachments.data().size(), size_t(1));
        QCOMPARE(
            get(QStringLiteral("/mosstally/attachment/file/%1").arg(ownerAttachment_), friendToken_).status,
            200);

        // The read is in the owner's log; the owner's own reads are not.
        QCOMPARE(listRecords(kOwner, ownerToken_, QStringLiteral("ledger_id=%1").arg(ledgerId_)).code(),
                 1000);
        // Of the requests since the clearing, only the friend's list by ledger id counts. The
        // refused list by name, the category list, the attachment list and download, and the
        // owner's own read leave the total at 1.
        const Json log = logs();
        QCOMPARE(log.at("total"), Json(1));
        const Json entry = log.at("list")[0];
        QCOMPARE(entry.at("action"), Json("read"));
        QCOMPARE(entry.at("module"), Json("记账"));
        QCOMPARE(entry.at("content"), Json("查看记账记录：2026-03-05"));
        QCOMPARE(entry.at("ledger_name"), Json("家庭"));
        // The first ten characters of the timestamp are its date, compared with the real day; this
        // holds only while the service's clock is not moved.
        QCOMPARE(json::text(entry, "at").left(10),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // The statistics of the ledger read the owner's records, and are reads of them as well.
        const QString range = QStringLiteral("start=2026-03-01&end=2026-03-31&ledger_id=%1").arg(ledgerId_);
        const ServiceReply days =
            get(QStringLiteral("/mosstally/record/stats/%1?").arg(kServiceLedgerSharesFriend) + range,
                friendToken_);
        QCOMPARE(days.code(), 1000);
        QCOMPARE(days.data().size(), size_t(1));
        // One day with one expense of 25, since the ledger holds only the owner's record at this
        // point.
        QCOMPARE(days.data()[0].at("expense"), Json(25));
        const ServiceReply categories =
            get(QStringLiteral("/mosstally/record/stats/category/%1?type=expense&")
                        .arg(kServiceLedgerSharesFriend) +
                    range,
                friendToken_);
        QCOMPARE(categories.code(), 1000);
        QCOMPARE(categories.data()[0].at("category"), Json("餐饮"));
        // One list read from before plus two statistics reads make three. The newest comes first,
        // so the category statistics, asked for last, are at index 0.
        const Json reads = logs();
        QCOMPARE(reads.at("total"), Json(3));
        QCOMPARE(reads.at("list")[0].at("content"), Json("查看分类统计：2026-03-01 至 2026-03-31"));
        QCOMPARE(reads.at("list")[1].at("content"), Json("查看收支统计：2026-03-01 至 2026-03-31"));
        QCOMPARE(get(QStringLiteral("/mosstally/record/stats/%1?").arg(kServiceLedgerSharesStranger) + range,
                     strangerToken_)
                     .code(),
                 3507);
    }

    // Every write path of the ledger's data: refused while read-only, allowed with "write", refused
    // again once it is withdrawn; a stranger never reaches it.
    void writesNeedWritePermission() {
        const QString recordId = QString::number(ownerRecord_);
        // Goes into the friend's own library and not to a record, so it succeeds while the share
        // is still read-only. It gives the reference request below something the friend owns,
        // leaving the record as the only reason to refuse.
        const qint64 libraryAttachment =
            json::integerOr(upload(QStringLiteral("/mosstally/attachment/library/upload"),
                                   {{"name", "收据.pdf"}}, friendToken_)
                                .data(),
                            "id", 0);
        QVERIFY(libraryAttachment > 0);
        // Sent unchanged to both the reference and the unreference path.
        const Json reference = jsonObject({{"attachment_id", libraryAttachment}, {"record_id", ownerRecord_}});
        // The entries are empty, yet each answer below is about access: 2310 while the share is
        // read-only, 3507 once it is writable and for the stranger.
        const Json voucher = jsonObject({{"phone", json::str(kServiceLedgerSharesFriend)},
                                         {"ledger_id", ledgerId_},
                                         {"voucher_date", "2026-03-05"},
                                         {"entries", Json::array()},
                                         {"source", "record"},
                                         {"source_record_id", ownerRecord_}});
        // Compared again after the refused writes: a refusal has to leave the tables as they were,
        // not only answer with an error.
        const int recordsBefore = count(QStringLiteral("SELECT COUNT(*) FROM records"));
        const int refsBefore = count(QStringLiteral("SELECT COUNT(*) FROM attachment_refs"));
        // Refused with the share's own words, which the client shows for the row it could not save.
        const auto refusedAsReadOnly = [](const ServiceReply& reply) {
            // Status, code and text are all checked. The HTTP status sets this refusal apart from
            // those such as 3507 and 4001, which come with HTTP 200 elsewhere in these tests.
            return reply.status == 403 && reply.code() == 2310 &&
                   reply.message() == QStringLiteral(
                                          "该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，"
                                          "请让账本所有者为你开通可写。");
        };

        QVERIFY(refusedAsReadOnly(saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_)));
        // A record of a ledger shared read-only is one the friend cannot change: not found.
        QCOMPARE(updateOwnerRecord(friendToken_).code(), 4001);
        QVERIFY(refusedAsReadOnly(upload(QStringLiteral("/mosstally/attachment/upload"),
                                         {{"record_id", recordId.toUtf8()}, {"name", "照片.pdf"}},
                                         friendToken_)));
        QVERIFY(refusedAsReadOnly(
            post(QStringLiteral("/mosstally/attachment/reference"), reference, friendToken_)));
        QVERIFY(refusedAsReadOnly(
            post(QStringLiteral("/mosstally/api/acct/voucher/save"), voucher, friendToken_)));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records")), recordsBefore);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM attachment_refs")), refsBefore);
        // Refused writes leave no entry in the owner's log.
        QCOMPARE(logs(QStringLiteral("action=write")).at("total"), Json(0));

        // With "write" the friend's record lands in the owner's ledger, under the owner.
        QCOMPARE(setPermission(QStringLiteral("write")).code(), 1000);
        const ServiceReply saved = saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_);
        QCOMPARE(saved.code(), 1000);
        const qint64 friendRecord = json::integerOr(saved.data(), "id", 0);
        // The comparison in the SELECT yields 1 only if the record's user is the owner, though the
        // friend's phone and token saved it.
        QCOMPARE(
            count(QStringLiteral(
                      "SELECT r.user_id = u.id FROM records r JOIN users u ON u.phone = ? WHERE r.id = ?"),
                  {kOwner, friendRecord}),
            1);
        // The owner reaches the ledger by name and finds both records on that date, their own and
        // the friend's.
        QCOMPARE(listRecords(kOwner, ownerToken_, QStringLiteral("ledger=%E5%AE%B6%E5%BA%AD")).data().size(),
                 size_t(2));
        const ServiceReply uploaded =
            upload(QStringLiteral("/mosstally/attachment/upload"),
                   {{"record_id", recordId.toUtf8()}, {"name", "照片.pdf"}}, friendToken_);
        QCOMPARE(uploaded.code(), 1000);
        // Used further down to show what the friend can no longer do to their own upload once
        // writing is withdrawn.
        const qint64 friendAttachment = json::integerOr(uploaded.data(), "id", 0);
        QCOMPARE(post(QStringLiteral("/mosstally/attachment/reference"), reference, friendToken_).code(),
                 1000);
        // The owner sees and opens what the friend attached.
        QCOMPARE(
            get(QStringLiteral("/mosstally/attachment/file/%1").arg(friendAttachment), ownerToken_).status,
            200);
        // The books stay the owner's alone.
        QCOMPARE(post(QStringLiteral("/mosstally/api/acct/voucher/save"), voucher, friendToken_).code(),
                 3507);

        // Three writes succeeded: the save, the upload and the reference. The refused voucher adds
        // none. With the newest first, the save is at index 2 and the reference at index 0.
        const Json writes = logs(QStringLiteral("action=write"));
        QCOMPARE(writes.at("total"), Json(3));
        QCOMPARE(writes.at("list")[2].at("module"), Json("记账"));
        QCOMPARE(writes.at("list")[2].at("content"), Json("新增支出「餐饮」¥25.00（2026-03-05 12:30）"));
        QCOMPARE(writes.at("list")[1].at("module"), Json("附件"));
        QCOMPARE(writes.at("list")[1].at("content"),
                 json::str(QStringLiteral("上传附件「照片.pdf」到记录 #") + recordId));
        QCOMPARE(writes.at("list")[0].at("content"),
                 json::str(QStringLiteral("引用附件「收据.pdf」到记录 #") + recordId));

        // With "write" the friend changes the owner's record in place: it stays the owner's, in the
        // shared ledger, with its attachments, and the change is in the log.
        const int refsOfRecord =
            count(QStringLiteral("SELECT COUNT(*) FROM attachment_refs WHERE record_id = ?"), {ownerRecord_});
        QCOMPARE(updateOwnerRecord(friendToken_).code(), 1000);
        // One query holds all conditions, so it counts 1 only if they are true together: same
        // owner, same ledger, attachment flag still set, and the new amount. Amounts are stored in
        // millionths, so 30 becomes 30000000.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id WHERE "
                                      "r.id = ? AND u.phone = ? AND r.ledger_id = ? AND r.has_attachment = 1 "
                                      "AND r.amount_micros = 30000000"),
                       {ownerRecord_, kOwner, ledgerId_}),
                 1);
        // The update body says nothing about attachments, and that must not be taken as a wish to
        // remove them.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM attachment_refs WHERE record_id = ?"), {ownerRecord_}),
            refsOfRecord);
        const Json changes = logs(QStringLiteral("action=write"));
        // The three writes from before plus this change; the earlier refused update is not among
        // them.
        QCOMPARE(changes.at("total"), Json(4));
        QCOMPARE(changes.at("list")[0].at("content"), Json("修改支出「餐饮」¥30.00（2026-03-05 12:30）"));

        // Withdrawn: taking attachments off the owner's record is a write as well.
        QCOMPARE(setPermission(QStringLiteral("read")).code(), 1000);
        QVERIFY(refusedAsReadOnly(saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_)));
        QCOMPARE(updateOwnerRecord(friendToken_).code(), 4001);
        QVERIFY(refusedAsReadOnly(
            post(QStringLiteral("/mosstally/attachment/unreference"), reference, friendToken_)));
        // The friend uploaded this attachment, but it hangs on a record of the shared ledger, so
        // deleting it needs the permission too.
        QVERIFY(refusedAsReadOnly(post(QStringLiteral("/mosstally/attachment/delete"),
                                       jsonObject({{"id", friendAttachment}}), friendToken_)));
        // The refused delete left the attachment in place.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE id = ?"), {friendAttachment}),
                 1);

        // A stranger reaches nothing of it.
        QCOMPARE(saveRecord(kServiceLedgerSharesStranger, strangerToken_, ledgerId_).code(), 3507);
        QCOMPARE(updateOwnerRecord(strangerToken_).code(), 4001);
        QCOMPARE(listRecords(kServiceLedgerSharesStranger, strangerToken_,
                             QStringLiteral("ledger_id=%1").arg(ledgerId_))
                     .code(),
                 3507);
        QCOMPARE(get(QStringLiteral("/mosstally/attachment/list/") + recordId, strangerToken_).code(), 4001);
        QCOMPARE(
            get(QStringLiteral("/mosstally/attachment/file/%1").arg(friendAttachment), strangerToken_).status,
            404);
        QCOMPARE(upload(QStringLiteral("/mosstally/attachment/upload"),
                        {{"record_id", recordId.toUtf8()}, {"name", "陌生.pdf"}}, strangerToken_)
                     .code(),
                 4001);
        // A copy with the stranger's own phone. With the friend's phone the request would not
        // match the token, and the refusal would not be about the ledger.
        Json strangerVoucher = voucher;
        strangerVoucher["phone"] = json::str(kServiceLedgerSharesStranger);
        QCOMPARE(
            post(QStringLiteral("/mosstally/api/acct/voucher/save"), strangerVoucher, strangerToken_).code(),
            3507);
    }

    void theOwnerManagesShares() {
        // The slot before left the share at "read", and no remark has been set yet.
        const ServiceReply listed = get(
            QStringLiteral("/mosstally/api/ledger/shares?phone=%1&ledger_id=%2").arg(kOwner).arg(ledgerId_),
            ownerToken_);
        QCOMPARE(listed.code(), 1000);
        const Json row = listed.data().at("list")[0];
        QCOMPARE(row.at("share_id"), Json(shareId_));
        QCOMPARE(row.at("target_phone_masked"), Json("136****0062"));
        QCOMPARE(row.at("permission"), Json("read"));
        QCOMPARE(row.at("remark"), Json(""));

        const QString remarkPath = QStringLiteral("/mosstally/api/ledger/share/remark");
        // Sent with a space on each side; the list read next shows it trimmed.
        QCOMPARE(post(remarkPath, logBody({{"remark", " 小王 "}}), ownerToken_).code(), 1000);
        QCOMPARE(get(QStringLiteral("/mosstally/api/ledger/shares?phone=%1&ledger_id=%2")
                         .arg(kOwner)
                         .arg(ledgerId_),
                     ownerToken_)
                     .data()
                     .at("list")[0]
                     .at("remark"),
                 Json("小王"));
        // Twenty-one characters are too long for a remark, counted in characters and not in bytes.
        QCOMPARE(post(remarkPath, logBody({{"remark", json::str(QString(21, u'字'))}}), ownerToken_).code(),
                 2003);
        // Only "read" and "write" are used as permissions; another word is refused and changes
        // nothing.
        QCOMPARE(setPermission(QStringLiteral("admin")).code(), 2003);

        // Only the owner, only for shares of that ledger.
        const qint64 personal = service_.ledgerIdOf(kOwner, QStringLiteral("私人"));
        // Both ledgers belong to the owner, so only the pairing is wrong: the share id exists but
        // not under this ledger, and the answer is 4001.
        Json elsewhere = logBody({{"permission", "write"}});
        elsewhere["ledger_id"] = personal;
        QCOMPARE(
            post(QStringLiteral("/mosstally/api/ledger/share/permission"), elsewhere, ownerToken_).code(),
            4001);
        // Phone and token agree here, so the refusal is about the ledger, which is not the
        // stranger's.
        Json byStranger = logBody({{"permission", "write"}});
        byStranger["phone"] = json::str(kServiceLedgerSharesStranger);
        QCOMPARE(
            post(QStringLiteral("/mosstally/api/ledger/share/permission"), byStranger, strangerToken_).code(),
            3507);
        // The reverse case: the body names the owner, but the token is the stranger's. That is
        // refused with HTTP 403.
        const ServiceReply asOwner = post(QStringLiteral("/mosstally/api/ledger/share/permission"),
                                          logBody({{"permission", "write"}}), strangerToken_);
        QCOMPARE(asOwner.status, 403);
        // Being shared with does not make the friend a manager: the list of shares is closed to
        // them as it is to others.
        QCOMPARE(get(QStringLiteral("/mosstally/api/ledger/shares?phone=%1&ledger_id=%2")
                         .arg(kServiceLedgerSharesFriend)
                         .arg(ledgerId_),
                     friendToken_)
                     .code(),
                 3507);
        // The phone is swapped for the friend's own so that it matches the token; otherwise the
        // mismatch would be refused first.
        QCOMPARE(get(logsPath().replace(kOwner, kServiceLedgerSharesFriend), friendToken_).code(), 3507);
        // Each attempt above asked for "write" or an unknown permission. The one share still being
        // "read" shows that none took effect.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares WHERE permission = 'read'")), 1);
    }

    void theLogFiltersPagesAndClears() {
        // The counts below start here: 43 reads and 2 writes make 45 entries.
        QCOMPARE(clearLogs().code(), 1000);
        for (int i = 0; i < 43; ++i)
            QCOMPARE(listRecords(kServiceLedgerSharesFriend, friendToken_,
                                 QStringLiteral("ledger_id=%1").arg(ledgerId_))
                         .code(),
                     1000);
        QCOMPARE(setPermission(QStringLiteral("write")).code(), 1000);
        // The two saves have equal content but different request ids, and each adds a record and a
        // log entry.
        QCOMPARE(saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_).code(), 1000);
        QCOMPARE(saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_).code(), 1000);

        // The total covers all pages, while the list holds only the page asked for: 45 entries
        // make pages of 20, 20 and 5.
        const Json first = logs(QStringLiteral("page=1&pageSize=20"));
        QCOMPARE(first.at("total"), Json(45));
        QCOMPARE(first.at("list").size(), size_t(20));
        QCOMPARE(first.at("list")[0].at("action"), Json("write"));  // newest first
        // The modules that occur in the log, each named once however many entries it has.
        QCOMPARE(first.at("modules"), Json::parse(R"(["记账"])"));
        QCOMPARE(logs(QStringLiteral("page=3&pageSize=20")).at("list").size(), size_t(5));
        // A page past the end is empty, not an error.
        QCOMPARE(logs(QStringLiteral("page=4&pageSize=20")).at("list").size(), size_t(0));

        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(logs(QStringLiteral("action=write")).at("total"), Json(2));
        QCOMPARE(logs(QStringLiteral("action=read&date=") + today).at("total"), Json(43));
        // Nothing is dated yesterday, since the clearing removed what came before and the clock is
        // at the real time.
        QCOMPARE(logs(QStringLiteral("date=") + yesterday).at("total"), Json(0));
        // The attachment entries of the earlier slot went with the clearing, so this filter
        // matches nothing, and that is no error either.
        QCOMPARE(logs(QStringLiteral("module=%E9%99%84%E4%BB%B6")).at("total"), Json(0));   // 附件
        QCOMPARE(logs(QStringLiteral("module=%E8%AE%B0%E8%B4%A6")).at("total"), Json(45));  // 记账
        // One row per kind of bad value: a page size that is too large, a page below 1, a page
        // that is no number, a day that does not exist, a date without leading zeros, and an
        // unknown action. All are refused, not replaced by a default.
        for (const QString& bad : {QStringLiteral("pageSize=101"), QStringLiteral("page=0"),
                                   QStringLiteral("page=x"), QStringLiteral("date=2026-02-30"),
                                   QStringLiteral("date=2026-3-5"), QStringLiteral("action=delete")}) {
            const ServiceReply reply = get(logsPath(bad), ownerToken_);
            QVERIFY2(reply.status == 400 && reply.code() == 2003, qPrintable(bad));
        }

        // Taken from the first page read above, so it is the entry of the second save.
        const qint64 newest = json::integerOr(first.at("list")[0], "id", 0);
        const QString deletePath = QStringLiteral("/mosstally/api/ledger/share/logs/delete");
        QCOMPARE(post(deletePath, logBody({{"log_id", newest}}), ownerToken_).code(), 1000);
        // The entry is gone, so the same request now finds nothing.
        QCOMPARE(post(deletePath, logBody({{"log_id", newest}}), ownerToken_).code(), 4001);
        QCOMPARE(logs().at("total"), Json(44));
        const ServiceReply cleared = clearLogs();
        QCOMPARE(cleared.code(), 1000);
        // 45 entries less the one deleted singly.
        QCOMPARE(cleared.data().at("removed"), Json(44));
        QCOMPARE(logs().at("total"), Json(0));
        // Records and the share stay.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_shares")), 1);
        // The owner's first record, the friend's from the write test and the two saved here.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records WHERE ledger_id = ?"), {ledgerId_}), 4);
    }

    void theLogKeepsThirtyDays() {
        // The slot before cleared the log, so this read is its only entry.
        QCOMPARE(listRecords(kServiceLedgerSharesFriend, friendToken_,
                             QStringLiteral("ledger_id=%1").arg(ledgerId_))
                     .code(),
                 1000);
        // The owner signs in again in the days ahead: the first token has run out there.
        const auto logsLater = [this](qint64 days) {
            // days is a qint64 and stands first, so the whole product is computed in 64 bits. 31
            // days are 2678400000 ms, more than a 32-bit int can hold.
            service_.advanceClock(days * 24 * 60 * 60 * 1000);
            const ServiceReply login =
                post(QStringLiteral("/mosstally/api/login"),
                     jsonObject({{"phone", json::str(kOwner)},
                             {"password", json::str(hashPasswordForApi(QStringLiteral("Abcdefg1!")))}}),
                     QString());
            // Copied out of the temporary reply before the clock is set back.
            const Json data = get(logsPath(), json::text(login.body, "access_token")).data();
            // Needed before returning, because the slots that follow use the tokens from the first
            // sign-in.
            service_.resetClock();
            return data;
        };
        // The order matters: the look at day 29 must come first, since the entry is gone for good
        // after day 31.
        QCOMPARE(logsLater(29).at("total"), Json(1));
        QCOMPARE(logsLater(31).at("total"), Json(0));
        // Counted with the clock back at the real time, so the old entry was really removed from
        // the table and not just hidden by its age.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs")), 0);
    }

    // A shared user deletes a record of the ledger only with "write" (read-only: not found, as for a
    // stranger); the record stays until then. The delete is in the owner's share log.
    void deletingARecordNeedsWritePermission() {
        // A record of its own, so the shared ones stay as they are. It is deleted again below,
        // which keeps the ledger at four records for the last slot.
        const qint64 record = json::integerOr(saveRecord(kOwner, ownerToken_, std::nullopt).data(), "id", 0);
        QVERIFY(record > 0);
        const Json body = jsonObject({{"id", record}});
        const QString path = QStringLiteral("/mosstally/record/delete");
        const auto exists = [this, record] {
            return count(QStringLiteral("SELECT COUNT(*) FROM records WHERE id = ?"), {record}) == 1;
        };

        // Set explicitly, because the paging test left the share at "write".
        QCOMPARE(setPermission(QStringLiteral("read")).code(), 1000);
        const ServiceReply readOnly = post(path, body, friendToken_);
        // Unlike a refused save with its 403 and 2310, this answers as if the record did not
        // exist, the same as for the stranger.
        QCOMPARE(readOnly.status, 200);
        QCOMPARE(readOnly.code(), 4001);
        QCOMPARE(post(path, body, strangerToken_).code(), 4001);
        QVERIFY(exists());

        QCOMPARE(setPermission(QStringLiteral("write")).code(), 1000);
        // Tried again after the grant: the friend's permission opens nothing for others.
        QCOMPARE(post(path, body, strangerToken_).code(), 4001);
        QVERIFY(exists());
        QCOMPARE(post(path, body, friendToken_).code(), 1000);
        QVERIFY(!exists());
        // The entry describes the record in full, although the record itself no longer exists.
        const Json writes = logs(QStringLiteral("action=write"));
        QCOMPARE(writes.at("list")[0].at("content"), Json("删除支出「餐饮」¥25.00（2026-03-05 12:30）"));
        // Gone: a second delete finds nothing.
        QCOMPARE(post(path, body, friendToken_).code(), 4001);
    }

    // Last: the friend loses the ledger at once, and its log goes with the share.
    void deletingAShareEndsTheAccess() {
        // Shows that access works right before the delete and makes sure the log has an entry that
        // must go with the share.
        QCOMPARE(listRecords(kServiceLedgerSharesFriend, friendToken_,
                             QStringLiteral("ledger_id=%1").arg(ledgerId_))
                     .code(),
                 1000);
        const ServiceReply deleted =
            post(QStringLiteral("/mosstally/api/ledger/share/delete"), logBody(), ownerToken_);
        QCOMPARE(deleted.code(), 1000);
        // Held: data() refers into the reply.
        const ServiceReply ledgers = get(QStringLiteral("/mosstally/ledger/list/") + kServiceLedgerSharesFriend, friendToken_);
        for (const Json& row : ledgers.data()) QVERIFY(!json::isTrue(row, "is_shared"));
        // The same request as at the start of the slot with the same token; only the share is
        // gone, so access is checked per request and not fixed at sign-in.
        QCOMPARE(listRecords(kServiceLedgerSharesFriend, friendToken_,
                             QStringLiteral("ledger_id=%1").arg(ledgerId_))
                     .code(),
                 3507);
        // A save that still names the ledger by its id is told the share is gone, in words of its own.
        const ServiceReply refused = saveRecord(kServiceLedgerSharesFriend, friendToken_, ledgerId_);
        QCOMPARE(refused.code(), 3507);
        QCOMPARE(refused.message(),
                 QStringLiteral(
                     "该账本不存在或已取消共享，不能再记账或修改。需要继续记账时，请让账本所有者重新共享。"));
        // A stranger is told the same: nothing says whether the ledger exists.
        QCOMPARE(saveRecord(kServiceLedgerSharesStranger, strangerToken_, ledgerId_).message(),
                 refused.message());
        // The record still exists, but the friend now gets the same answer as the stranger did.
        QCOMPARE(get(QStringLiteral("/mosstally/attachment/list/%1").arg(ownerRecord_), friendToken_).code(),
                 4001);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ledger_share_logs")), 0);
        // A second delete of the same share finds nothing.
        QCOMPARE(post(QStringLiteral("/mosstally/api/ledger/share/delete"), logBody(), ownerToken_).code(),
                 4001);
        // Three of the four records were saved by the friend. They belong to the owner's ledger
        // and stay when the share ends.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM records WHERE ledger_id = ?"), {ledgerId_}), 4);
    }
};

MOSS_TEST(TestServiceLedgerShares, e2e)
#include "test_service_ledger_shares.moc"
