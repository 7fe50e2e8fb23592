/*
 * Tests customer-service messaging at two levels: the rule for automatic acknowledgements as a
 * plain function of times, and the routes through an in-process service. For the routes, every
 * test gets a new harness with its clock at Monday 10:00 and two users, so that one user's access
 * to the other's data can be tried. Tests send as a user or as the operator, then read the effect
 * back through the history, the unread count, the database or the media directory. Time is moved
 * by hand, which makes the order of messages and the ten-minute silence after a service message
 * predictable.
 */
#include "service/message/cs_auto_reply.h"
#include "service/message/operator_console.h"
#include "service_harness.h"
#include "support/picture_bytes.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// This path and the unread one end in a slash because the phone number is appended to them. The
// others take the phone in the body, the form or the query, where they need one.
const QString kHistory = QStringLiteral("/mosstally/customer_service/messages/");
const QString kUnread = QStringLiteral("/mosstally/customer_service/unread/count/");
const QString kServiceCustomerServiceMarkRead =
    QStringLiteral("/mosstally/customer_service/message/markRead");
const QString kServiceCustomerServiceSend = QStringLiteral("/mosstally/customer_service/message/send");
const QString kServiceCustomerServiceOperatorMedia = QStringLiteral("/mosstally/operator/media");
const QString kOperatorReply = QStringLiteral("/mosstally/operator/reply");
const QString kOperatorConversations = QStringLiteral("/mosstally/operator/conversations");
const QString kOperatorConversation = QStringLiteral("/mosstally/operator/conversation");

// A moment on the park's calendar (UTC+8), whatever the host's zone.
QDateTime at8(int y, int mo, int d, int h, int mi, int s = 0) {
    // 8 * 3600 is 28,800 seconds east of UTC. A fixed offset has no daylight saving, so 10:00 here
    // is 02:00 UTC on every date.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, 8 * 3600);
}

// A real picture, because the service decodes pictures whole. Encoding the same image again gives
// the same bytes, which lets a test compare a download with a second call.
QByteArray serviceCustomerServicePngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A WAV head: enough for the service to judge the file a voice.
QByteArray wavBytes() {
    // The length is given because the literal contains zero bytes, and without it the array would
    // end after the fifth byte. The count is four letters, four size bytes and two more groups of
    // four, 16 in all; the zeros bring it to 80.
    QByteArray bytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    bytes += QByteArray(64, '\0');
    return bytes;
}

// A video head built like the voice above. The explicit 16 covers twelve escaped bytes and the
// four letters at the end.
QByteArray webmBytes() {
    QByteArray bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16);
    bytes += QByteArray(64, '\0');
    return bytes;
}

}  // namespace

// The automatic acknowledgement as a table of times.
class TestCsAutoReply : public QObject {
    Q_OBJECT

private slots:
    // Rows come in pairs on either side of each limit: opening, closing, and the silence after a
    // service message. An invalid QDateTime in the second column means the service has not written
    // before.
    void acknowledgement_data() {
        QTest::addColumn<QDateTime>("userAt");
        QTest::addColumn<QDateTime>("latestService");
        QTest::addColumn<QString>("expected");  // "" for none
        const QDateTime none;
        // 2026-12-14 is a Monday.
        QTest::newRow("Monday 09:00") << at8(2026, 12, 14, 9, 0) << none << kCsAutoReplyWorking;
        // One second before opening; the row above shows that 09:00 itself already counts as
        // working time.
        QTest::newRow("Monday 08:59:59") << at8(2026, 12, 14, 8, 59, 59) << none << kCsAutoReplyOffHours;
        QTest::newRow("Friday 17:59:59") << at8(2026, 12, 18, 17, 59, 59) << none << kCsAutoReplyWorking;
        // Closing time is already outside hours, while the second before it, in the row above, is
        // still inside.
        QTest::newRow("Friday 18:00") << at8(2026, 12, 18, 18, 0) << none << kCsAutoReplyOffHours;
        // Noon lies within weekday hours, so only the day can make this row and the next off
        // hours.
        QTest::newRow("Saturday noon") << at8(2026, 12, 19, 12, 0) << none << kCsAutoReplyOffHours;
        QTest::newRow("Sunday noon") << at8(2026, 12, 20, 12, 0) << none << kCsAutoReplyOffHours;
        // Monday 10:00 in UTC+8 is Monday 02:00 UTC: the service's clock in another zone agrees.
        QTest::newRow("given in UTC")
            << QDateTime(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC) << none << kCsAutoReplyWorking;
        // Sunday 23:30 UTC is Monday 07:30 in UTC+8: before hours.
        QTest::newRow("UTC Sunday night")
            << QDateTime(QDate(2026, 12, 13), QTime(23, 30), Qt::UTC) << none << kCsAutoReplyOffHours;
        // From 9:50:01 to 10:00:00 is 599 seconds, so no acknowledgement is due.
        QTest::newRow("service 9:59 before")
            << at8(2026, 12, 14, 10, 0) << at8(2026, 12, 14, 9, 50, 1) << QString();
        // Exactly 600 seconds is still silent. The next row, at 601 seconds, is acknowledged
        // again, so the silence includes its last second.
        QTest::newRow("service 10:00 before")
            << at8(2026, 12, 14, 10, 0) << at8(2026, 12, 14, 9, 50) << QString();
        QTest::newRow("service 10:01 before")
            << at8(2026, 12, 14, 10, 0) << at8(2026, 12, 14, 9, 49, 59) << kCsAutoReplyWorking;
        // The previous acknowledgement, one second after the user's previous message.
        QTest::newRow("acknowledged just now")
            << at8(2026, 12, 14, 10, 0, 30) << at8(2026, 12, 14, 10, 0, 1) << QString();
    }
    void acknowledgement() {
        QFETCH(QDateTime, userAt);
        QFETCH(QDateTime, latestService);
        QFETCH(QString, expected);
        const std::optional<CsAutoReply> reply =
            cs_auto_reply(userAt, latestService.isValid() ? std::optional(latestService) : std::nullopt);
        // Compared before the reply is used: rows expecting silence end at the return below, and
        // the others can then read the optional.
        QCOMPARE(reply.has_value(), !expected.isEmpty());
        if (!reply) return;
        QCOMPARE(reply->content, expected);
        // The stamp is derived from the user's message, not from a clock, and puts the
        // acknowledgement directly after the message it answers.
        QCOMPARE(reply->createdAt, userAt.addSecs(1));
    }
};

// The customer-service routes in process: sending, the history, the acknowledgement, read state
// and the operator console.
class TestServiceCustomerService : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User a_;
    ServiceHarness::User b_;
    // Holds the files to upload. It belongs to the test object, so it outlasts the harness that
    // cleanup destroys after each test.
    QTemporaryDir files_;

    // Reads the token on every call, because init replaces the harness before each test. If the
    // file cannot be opened the list is empty and the request goes out without the header.
    // Trimming removes any line end, which does not belong in a header value.
    QList<std::pair<QByteArray, QByteArray>> operatorHeaders() const {
        QFile file(QDir(service_->dataDir()).filePath(operator_console::kTokenFile));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return {{"X-Operator-Token", file.readAll().trimmed()}};
    }

    // Writing under a name used before replaces the old contents, so every row of mediaRefusals
    // can use the same file name.
    QString fileOf(const QString& name, const QByteArray& bytes) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }

    // The content is Json, not a string, so callers can pass a literal directly and a QString
    // through json::str. The phone and the token belong to the same user; tests of foreign access
    // call the service themselves.
    ServiceReply sendText(const ServiceHarness::User& user, const Json& content, const char* type = "text") {
        return service_->post(
            kServiceCustomerServiceSend,
            jsonObject({{"phone", json::str(user.phone)}, {"type", type}, {"content", content}}), user.token);
    }
    // Without a duration the field is left out of the form altogether. An empty string still sends
    // the field, and the service refuses that, so the two must stay distinct.
    ServiceReply sendFile(const ServiceHarness::User& user, const QString& type, const QString& path,
                          std::optional<QString> duration = std::nullopt) {
        QList<std::pair<QString, QString>> fields{{QStringLiteral("phone"), user.phone},
                                                  {QStringLiteral("type"), type}};
        if (duration) fields.append({QStringLiteral("duration"), *duration});
        return service_->form(kServiceCustomerServiceSend, fields, {{QStringLiteral("file"), path}},
                              user.token);
    }
    // Returns only the data and drops the status, so tests that expect a refusal call the route
    // directly.
    Json history(const ServiceHarness::User& user) {
        return service_->get(kHistory + user.phone, user.token).data();
    }
    // A reply without a count gives -1, so a failed request cannot pass for zero unread messages.
    qint64 unread(const ServiceHarness::User& user) {
        return json::integerOr(service_->get(kUnread + user.phone, user.token).data(), "count", -1);
    }
    // Sends no user token: the operator's header alone must authorise the request.
    ServiceReply reply(const Json& body) {
        return service_->request("POST", kOperatorReply, json::dumpBytes(body), QString(), operatorHeaders());
    }
    // Uploads a file as the operator for the given user and returns its id, or 0 when refused.
    // Callers have to check for 0 before using the id in a reply.
    qint64 operatorMedia(const ServiceHarness::User& user, const QString& path) {
        const ServiceReply stored =
            service_->form(kServiceCustomerServiceOperatorMedia, {{QStringLiteral("phone"), user.phone}},
                           {{QStringLiteral("file"), path}}, QString(), operatorHeaders());
        return stored.code() == 1000 ? json::integerOr(stored.data(), "id", 0) : 0;
    }

private slots:
    // Qt calls this before every test function and before every data row, so no messages carry
    // over between rows. If a check fails here, the test itself is skipped.
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // Monday 10:00 on the service's calendar.
        service_->clock().set(at8(2026, 12, 14, 10, 0).toLocalTime());
        a_ = service_->addUser(QStringLiteral("13500000401"));
        b_ = service_->addUser(QStringLiteral("13500000402"));
    }
    // Runs after each test, including a failed one, and destroys the service before init builds
    // the next.
    void cleanup() { service_.reset(); }

    void textIsStoredAcknowledgedOnceAndListedOldestFirst() {
        // Monday 17:48 on the service's calendar, within hours.
        service_->clock().set(at8(2026, 12, 14, 17, 48).toLocalTime());
        // The clock has jumped 7 hours 48 minutes since init added the user, so the token is
        // replaced by one issued at the new time.
        a_.token = service_->context().tokens.issue(a_.id).accessToken;
        const ServiceReply first = sendText(a_, "  你好  ");
        QCOMPARE(first.code(), 1000);
        QStringList keys;
        for (const auto& [key, value] : first.data().items()) keys << QString::fromStdString(key);
        // Compares the order of the keys as well as their names, so moving a field in the reply
        // fails here too.
        QCOMPARE(keys, (QStringList{"id", "created_at", "url"}));
        // Text has no file, yet the key is present and empty.
        QCOMPARE(json::text(first.data(), "url"), QString());
        // The second message comes at 17:49:00, 59 seconds after the acknowledgement stamped
        // 17:48:01, and so falls within the ten minutes of silence.
        service_->clock().advance(60'000);
        QCOMPARE(sendText(a_, "还在吗").code(), 1000);

        const Json rows = history(a_);
        QCOMPARE(rows.size(), 3u);
        keys.clear();
        for (const auto& [key, value] : rows[0].items()) keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"id", "role", "type", "content", "url", "duration", "created_at"}));
        // Sent with two spaces on each side; the service stores the trimmed text.
        QCOMPARE(json::text(rows[0], "content"), QStringLiteral("你好"));
        QCOMPARE(json::text(rows[0], "role"), QStringLiteral("user"));
        // The fallbacks differ, 0 and -1, so two absent ids cannot compare equal.
        QCOMPARE(json::integerOr(rows[0], "id", 0), json::integerOr(first.data(), "id", -1));
        QCOMPARE(json::text(rows[0], "created_at"), json::text(first.data(), "created_at"));
        // The acknowledgement, one second after the first message, and none for the second.
        QCOMPARE(json::text(rows[1], "role"), QStringLiteral("service"));
        QCOMPARE(json::text(rows[1], "content"), kCsAutoReplyWorking);
        QCOMPARE(
            QDateTime::fromString(json::text(rows[1], "created_at"), u"yyyy-MM-dd HH:mm:ss"_qs),
            QDateTime::fromString(json::text(rows[0], "created_at"), u"yyyy-MM-dd HH:mm:ss"_qs).addSecs(1));
        QCOMPARE(json::text(rows[2], "content"), QStringLiteral("还在吗"));
        // The history does not expose the origin, as its keys above show, so it is read from the
        // table. There is a single service message at this point.
        QCOMPARE(service_->db().value(u"SELECT origin FROM cs_messages WHERE role = 'service'"_qs).toString(),
                 QStringLiteral("auto"));
        QCOMPARE(history(b_).size(), 0u);

        // Eleven minutes after the acknowledgement, out of hours: another one, with the other text.
        service_->clock().set(at8(2026, 12, 14, 17, 59, 2).toLocalTime());
        // The clock now reads 18:00:02, just past closing and 12 minutes 1 second after the
        // acknowledgement. Both conditions matter: the gap allows a new one, and the hour decides
        // its text.
        service_->clock().advance(60'000);
        QCOMPARE(sendText(a_, "晚上好").code(), 1000);
        const Json later = history(a_);
        // Three earlier rows, the new message and its acknowledgement, which is last.
        QCOMPARE(later.size(), 5u);
        QCOMPARE(json::text(later[4], "content"), kCsAutoReplyOffHours);
    }

    void unreadCountsServiceMessagesAndMarkReadIsIdempotent() {
        QCOMPARE(unread(a_), 0);
        QCOMPARE(sendText(a_, "你好").code(), 1000);
        // The user's own message does not count; the one unread is the automatic acknowledgement.
        // The operator's reply below makes it two.
        QCOMPARE(unread(a_), 1);
        QCOMPARE(
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "text"}, {"content", "您好"}})).code(),
            1000);
        QCOMPARE(unread(a_), 2);
        QCOMPARE(unread(b_), 0);
        const ServiceReply read = service_->post(kServiceCustomerServiceMarkRead,
                                                 jsonObject({{"phone", json::str(a_.phone)}}), a_.token);
        QCOMPARE(read.code(), 1000);
        // Both service messages change here. The repeated call further down succeeds too, but
        // reports 0 because nothing is left to mark.
        QCOMPARE(json::integerOr(read.data(), "updated", -1), 2);
        QCOMPARE(unread(a_), 0);
        QCOMPARE(json::integerOr(service_
                                     ->post(kServiceCustomerServiceMarkRead,
                                            jsonObject({{"phone", json::str(a_.phone)}}), a_.token)
                                     .data(),
                                 "updated", -1),
                 0);
        // Another user's conversation is not the caller's to read or mark.
        QCOMPARE(service_
                     ->post(kServiceCustomerServiceMarkRead, jsonObject({{"phone", json::str(a_.phone)}}),
                            b_.token)
                     .status,
                 403);
        QCOMPARE(service_->get(kHistory + a_.phone, b_.token).status, 403);
        QCOMPARE(service_->get(kUnread + a_.phone, b_.token).status, 403);
    }

    // The bodies leave out the phone, which textRefusals adds. Bad or absent fields expect status
    // 400 with code 2003, while a type this route does not take as JSON expects status 200 with
    // code 3603, so status and code are both compared.
    void textRefusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("blank") << QByteArray(R"({"type":"text","content":"   "})") << 400 << 2003;
        // One character over the limit; textAtTheLimitsIsTaken sends exactly 2,000.
        QTest::newRow("2001 characters")
            << (QByteArray(R"({"type":"text","content":")") + QByteArray(2001, 'a') + "\"}") << 400 << 2003;
        QTest::newRow("no content") << QByteArray(R"({"type":"text"})") << 400 << 2003;
        QTest::newRow("numeric content") << QByteArray(R"({"type":"text","content":12})") << 400 << 2003;
        QTest::newRow("no type") << QByteArray(R"({"content":"x"})") << 400 << 2003;
        QTest::newRow("picture as JSON") << QByteArray(R"({"type":"image","content":"x"})") << 200 << 3603;
        QTest::newRow("unknown type") << QByteArray(R"({"type":"sticker","content":"x"})") << 200 << 3603;
    }
    void textRefusals() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        // Dereferenced without a check, so every body in the table must be valid JSON.
        Json request = *json::parse(body);
        request["phone"] = json::str(a_.phone);
        const ServiceReply refused = service_->post(kServiceCustomerServiceSend, request, a_.token);
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.code(), code);
        // An empty history shows that neither the message nor an acknowledgement of it was stored.
        QCOMPARE(history(a_).size(), 0u);
    }

    void textAtTheLimitsIsTaken() {
        // 2,000 characters outside the basic plane are 4,000 UTF-16 units: still within the limit.
        QString emoji;
        for (int i = 0; i < 2000; ++i) emoji += QStringLiteral("😀");
        QCOMPARE(sendText(a_, json::str(emoji)).code(), 1000);
        QCOMPARE(sendText(a_, "x").code(), 1000);
        // 2,000 characters of one UTF-16 unit each, but 6,000 bytes in UTF-8: the limit does not
        // count bytes either.
        QCOMPARE(sendText(b_, json::str(QString(2000, u'字'))).code(), 1000);
    }

    void mediaIsJudgedBoundedAndKept() {
        const QString png = fileOf(u"a.png"_qs, serviceCustomerServicePngBytes());
        const ServiceReply picture = sendFile(a_, u"image"_qs, png);
        QCOMPARE(picture.code(), 1000);
        const QString url = json::text(picture.data(), "url");
        QVERIFY(url.startsWith(u"http://127.0.0.1:8443/mosstally/media/file/"_qs));
        // The acknowledgement is stamped one second after the picture, so a two-second step puts
        // the voice after it. The rows are then at 10:00:00, 10:00:01, 10:00:02 and 10:00:04, and
        // the indexes below rely on that order.
        service_->clock().advance(2000);
        QCOMPARE(sendFile(a_, u"voice"_qs, fileOf(u"v.wav"_qs, wavBytes()), u"12"_qs).code(), 1000);
        service_->clock().advance(2000);
        QCOMPARE(sendFile(a_, u"video"_qs, fileOf(u"m.webm"_qs, webmBytes())).code(), 1000);

        const Json rows = history(a_);
        QCOMPARE(rows.size(), 4u);  // the picture, its acknowledgement, the voice, the video
        QCOMPARE(json::text(rows[0], "type"), QStringLiteral("image"));
        QCOMPARE(json::text(rows[0], "url"), url);
        QCOMPARE(json::text(rows[2], "type"), QStringLiteral("voice"));
        QCOMPARE(json::integerOr(rows[2], "duration", -1), 12);
        QCOMPARE(json::text(rows[3], "type"), QStringLiteral("video"));
        // The video was sent without a duration, and the history reports 0. The fallback of -1
        // tells that apart from an absent key.
        QCOMPARE(json::integerOr(rows[3], "duration", -1), 0);
        // The picture is the user's to fetch, and no one else's.
        const QString path = QUrl(url).path();
        const ServiceReply fetched = service_->get(path, a_.token);
        // The download must match the upload byte for byte, so the service may not encode the
        // picture again.
        QCOMPARE(fetched.raw, serviceCustomerServicePngBytes());
        QCOMPARE(fetched.contentType, QByteArray("image/png"));
        // Unlike the conversation routes, which answer 403, a foreign file is reported as not
        // found.
        QCOMPARE(service_->get(path, b_.token).status, 404);
    }

    // Each row must be refused and leave nothing behind. The file name is the same throughout, so
    // it cannot tell the service what kind of file it gets; the bytes have to.
    void mediaRefusals_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("duration");  // "-" for none
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("text file as picture")
            << u"image"_qs << QByteArray("plain text") << u"-"_qs << 200 << 3603;
        // A perfectly good picture, refused because the bytes do not match the declared type.
        QTest::newRow("picture as voice")
            << u"voice"_qs << serviceCustomerServicePngBytes() << u"-"_qs << 200 << 3603;
        QTest::newRow("voice as video") << u"video"_qs << wavBytes() << u"-"_qs << 200 << 3603;
        QTest::newRow("text type in a form")
            << u"text"_qs << serviceCustomerServicePngBytes() << u"-"_qs << 200 << 3603;
        QTest::newRow("mixed from a user")
            << u"mixed"_qs << serviceCustomerServicePngBytes() << u"-"_qs << 200 << 3603;
        // Pictures are decoded whole.
        QTest::newRow("png cut short")
            << u"image"_qs << picture_bytes::cutShort(picture_bytes::noise(200, 200, "PNG")) << u"-"_qs << 200
            << 3603;
        QTest::newRow("jpeg cut short")
            << u"image"_qs << picture_bytes::cutShort(picture_bytes::noise(200, 200, "JPG")) << u"-"_qs << 200
            << 3603;
        QTest::newRow("random bytes after a png signature")
            << u"image"_qs << QByteArray("\x89PNG\r\n\x1a\n", 8) + picture_bytes::randomBytes(4096) << u"-"_qs
            << 200 << 3603;
        // The declared size comes to ten thousand million pixels. The expected code is 3604, the
        // one for files over the size limit, not the 3603 of a damaged picture.
        QTest::newRow("100000 x 100000")
            << u"image"_qs << picture_bytes::pngDeclaring(100000, 100000) << u"-"_qs << 200 << 3604;
        // In this row and the next two the file is acceptable, so only the duration can cause the
        // refusal: it must be a whole number, not negative and not empty.
        QTest::newRow("fraction duration") << u"voice"_qs << wavBytes() << u"1.5"_qs << 400 << 2003;
        QTest::newRow("negative duration") << u"voice"_qs << wavBytes() << u"-3"_qs << 400 << 2003;
        QTest::newRow("empty duration") << u"voice"_qs << wavBytes() << QString() << 400 << 2003;
    }
    void mediaRefusals() {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, duration);
        QFETCH(int, status);
        QFETCH(int, code);
        // "-" becomes an absent field, while an empty string is sent as it is.
        const ServiceReply refused = sendFile(a_, type, fileOf(u"f.bin"_qs, bytes),
                                              duration == u"-" ? std::nullopt : std::optional(duration));
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.code(), code);
        QCOMPARE(history(a_).size(), 0u);
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM media_files"_qs).toInt(), 0);
        // The table and the directory are checked separately, since a refusal could leave a file
        // without a row or a row without a file. A directory that does not exist also lists as
        // empty.
        QCOMPARE(QDir(QDir(service_->dataDir()).filePath(u"media"_qs)).entryList(QDir::Files), QStringList());
    }

    void formNeedsItsFieldsAndItsOwner() {
        const QString png = fileOf(u"a.png"_qs, serviceCustomerServicePngBytes());
        // The empty list sends a form with no file part; the next request has the file but no
        // type.
        const ServiceReply noFile = service_->form(
            kServiceCustomerServiceSend, {{u"phone"_qs, a_.phone}, {u"type"_qs, u"image"_qs}}, {}, a_.token);
        QCOMPARE(noFile.status, 400);
        QCOMPARE(noFile.code(), 2003);
        const ServiceReply noType = service_->form(kServiceCustomerServiceSend, {{u"phone"_qs, a_.phone}},
                                                   {{u"file"_qs, png}}, a_.token);
        QCOMPARE(noType.status, 400);
        // Another user's phone in the form: refused, nothing stored for either.
        const ServiceReply foreign =
            service_->form(kServiceCustomerServiceSend, {{u"phone"_qs, b_.phone}, {u"type"_qs, u"image"_qs}},
                           {{u"file"_qs, png}}, a_.token);
        QCOMPARE(foreign.status, 403);
        // Sizes cannot be negative, so a sum of zero means that both histories are empty.
        QCOMPARE(history(a_).size() + history(b_).size(), 0u);
    }

    void picturesOverTwentyMegabytesAreRefused() {
        QByteArray big = serviceCustomerServicePngBytes();
        // Pads the picture to 20,971,521 bytes, one over 20 MiB. The existing size is subtracted
        // so that the total is exact.
        big.append(QByteArray(20 * 1024 * 1024 + 1 - big.size(), '\0'));
        const ServiceReply refused = sendFile(a_, u"image"_qs, fileOf(u"big.png"_qs, big));
        QCOMPARE(refused.code(), 3604);
        // Taking one byte off reaches the limit itself, which is accepted. It also shows that
        // zeros after the end of the picture do not spoil it.
        big.chop(1);
        QCOMPARE(sendFile(a_, u"image"_qs, fileOf(u"edge.png"_qs, big)).code(), 1000);
        QByteArray voice = wavBytes();
        // Voice has a lower limit: 10,485,761 bytes is one over 10 MiB, though far below what a
        // picture may take.
        voice.append(QByteArray(10 * 1024 * 1024 + 1 - voice.size(), '\0'));
        QCOMPARE(sendFile(a_, u"voice"_qs, fileOf(u"big.wav"_qs, voice)).code(), 3604);
    }

    // The operator's pictures are decoded whole too; nothing of a refused one stays.
    void operatorPicturesAreDecodedWhole() {
        // Posts directly instead of through operatorMedia, which turns every refusal into 0 and
        // would hide the code.
        const auto store = [this](const QByteArray& bytes) {
            return service_->form(kServiceCustomerServiceOperatorMedia, {{QStringLiteral("phone"), a_.phone}},
                                  {{QStringLiteral("file"), fileOf(u"o.png"_qs, bytes)}}, QString(),
                                  operatorHeaders());
        };
        QCOMPARE(store(picture_bytes::cutShort(picture_bytes::noise(200, 200, "PNG"))).code(), 3603);
        QCOMPARE(store(picture_bytes::pngDeclaring(100000, 100000)).code(), 3604);
        // Must stay ahead of the last upload, which succeeds and is expected to be kept.
        QCOMPARE(service_->db().value(u"SELECT COUNT(*) FROM media_files"_qs).toInt(), 0);
        QCOMPARE(QDir(QDir(service_->dataDir()).filePath(u"media"_qs)).entryList(QDir::Files), QStringList());
        QCOMPARE(store(picture_bytes::noise(20, 20, "PNG")).code(), 1000);
    }

    void operatorRepliesWithTextAndTheUsersOwnMedia() {
        const QString png = fileOf(u"a.png"_qs, serviceCustomerServicePngBytes());
        // The same picture is stored once for each user, so the later refusal of the second id can
        // only come from whose file it is.
        const qint64 mine = operatorMedia(a_, png);
        const qint64 others = operatorMedia(b_, png);
        QVERIFY(mine && others);
        const ServiceReply text =
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "text"}, {"content", "您好"}}));
        QCOMPARE(text.code(), 1000);
        QCOMPARE(json::integerOr(text.data(), "delivered", -1), 0);
        QCOMPARE(reply(jsonObject({{"phone", json::str(a_.phone)},
                                   {"type", "mixed"},
                                   {"content", "看图"},
                                   {"media_id", mine}}))
                     .code(),
                 1000);
        // Another user's file, none, or one of another kind: refused.
        QCOMPARE(reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "image"}, {"media_id", others}}))
                     .code(),
                 3603);
        // An image reply has to name a stored file; the voice reply after it names one, but of a
        // picture.
        QCOMPARE(reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "image"}})).code(), 3603);
        QCOMPARE(
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "voice"}, {"media_id", mine}})).code(),
            3603);
        QCOMPARE(
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "sticker"}, {"content", "x"}})).code(),
            3603);
        QCOMPARE(
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "text"}, {"content", " "}})).status,
            400);
        // No user was added with this phone, which gives a code of its own instead of the 3603 of
        // a bad reply.
        QCOMPARE(reply(jsonObject({{"phone", "13500009999"}, {"type", "text"}, {"content", "x"}})).code(),
                 3101);
        // Without the operator's token: refused.
        QCOMPARE(service_
                     ->post(kOperatorReply,
                            jsonObject({{"phone", json::str(a_.phone)}, {"type", "text"}, {"content", "x"}}),
                            a_.token)
                     .status,
                 403);

        const Json rows = history(a_);
        // Only the two accepted replies are there. The refused ones left no row, and the
        // operator's messages are not acknowledged automatically.
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(json::text(rows[1], "type"), QStringLiteral("mixed"));
        QCOMPARE(json::text(rows[1], "content"), QStringLiteral("看图"));
        QVERIFY(json::text(rows[1], "url").endsWith(u"/mosstally/media/file/"_qs + QString::number(mine)));
    }

    void operatorListsConversationsAndReadsThem() {
        QCOMPARE(sendText(a_, "一").code(), 1000);
        service_->clock().advance(2000);
        QCOMPARE(sendText(b_, "二").code(), 1000);
        service_->clock().advance(2000);
        QCOMPARE(sendText(b_, "三").code(), 1000);
        // A lambda, because the list is fetched again after the operator's reply to see how it
        // changed.
        auto conversations = [&] {
            return service_->request("GET", kOperatorConversations, {}, QString(), operatorHeaders()).data();
        };
        Json list = conversations();
        QCOMPARE(list.size(), 2u);
        // The user with the latest message comes first: this one wrote at 10:00:02 and 10:00:04,
        // the other at 10:00:00.
        QCOMPARE(json::text(list[0], "phone"), b_.phone);
        // Both messages still count although the first was acknowledged, so an automatic
        // acknowledgement is not an answer.
        QCOMPARE(json::integerOr(list[0], "unanswered", -1), 2);
        QCOMPARE(json::integerOr(list[1], "unanswered", -1), 1);
        QStringList keys;
        for (const auto& [key, value] : list[0].items()) keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"phone", "last_at", "unanswered"}));

        service_->clock().advance(2000);
        QCOMPARE(
            reply(jsonObject({{"phone", json::str(a_.phone)}, {"type", "text"}, {"content", "在的"}})).code(),
            1000);
        list = conversations();
        // The operator's reply is now the latest message, which moves this conversation to the
        // top. As a real answer it also brings the count down to 0.
        QCOMPARE(json::text(list[0], "phone"), a_.phone);
        QCOMPARE(json::integerOr(list[0], "unanswered", -1), 0);

        const ServiceReply conversation = service_->request(
            "GET", kOperatorConversation + u"?phone="_qs + b_.phone, {}, QString(), operatorHeaders());
        QCOMPARE(conversation.code(), 1000);
        // Two messages and one acknowledgement. The second message came one second after that
        // acknowledgement, so it got none.
        QCOMPARE(conversation.data().size(), 3u);
        // Opening the conversation is what marks its messages as read by the operator; the history
        // route has no such field, so the table is queried.
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM cs_messages WHERE user_id = ? AND read_by_operator = 0"_qs,
                            {b_.id})
                     .toInt(),
                 0);
        // This conversation was answered but not opened, so the user's message stays unread. The
        // count of 1 also shows that the acknowledgement and the reply are not stored as unread
        // for the operator.
        QCOMPARE(service_->db()
                     .value(u"SELECT COUNT(*) FROM cs_messages WHERE user_id = ? AND read_by_operator = 0"_qs,
                            {a_.id})
                     .toInt(),
                 1);
        QCOMPARE(service_
                     ->request("GET", kOperatorConversation + u"?phone=13500009999"_qs, {}, QString(),
                               operatorHeaders())
                     .code(),
                 3101);
        // A valid user token does not stand in for the operator's header.
        QCOMPARE(service_->request("GET", kOperatorConversations, {}, a_.token).status, 403);
    }
};

MOSS_TEST(TestCsAutoReply, unit)
MOSS_TEST(TestServiceCustomerService, unit)

#include "test_service_customer_service.moc"
