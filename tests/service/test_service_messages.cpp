/*
 * Exercises system messages and media files inside the test process: the operator routes write
 * them, and the user routes list, count, mark, delete and fetch them. Every test and data row gets
 * a fresh service with two new users, so counts start at zero and no test depends on another. The
 * helpers go through the service's routes rather than its database, and the second user is there
 * to show that the first one's requests leave other people's data alone. A reply is judged by its
 * HTTP status and by its envelope's code, as a refusal can come with status 200.
 */
#include "service/message/media_files.h"
#include "service/message/operator_console.h"
#include "support/test_registry.h"
#include "service_harness.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Ends in a slash because the phone is appended to it; the paths below are complete and take their
// arguments in the body.
const QString kList = QStringLiteral("/mosstally/message/list/");
const QString kServiceMessagesMarkRead = QStringLiteral("/mosstally/message/markRead");
const QString kServiceMessagesDelete = QStringLiteral("/mosstally/message/delete");
const QString kDeleteAll = QStringLiteral("/mosstally/message/deleteAll");
const QString kOperatorMessage = QStringLiteral("/mosstally/operator/message");
const QString kServiceMessagesOperatorMedia = QStringLiteral("/mosstally/operator/media");

// Gives the same bytes at each call; the media test relies on that when it compares a downloaded
// file with a second call.
QByteArray serviceMessagesPngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes into `bytes` without owning it, so `bytes` has to be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// The system messages of the service in process: the list, read state, deletion one by one and in
// bulk, the media files and the operator console that writes them.
class TestServiceMessages : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    // Both users are replaced by init(), so their tokens are valid for the current service alone.
    ServiceHarness::User a_;
    ServiceHarness::User b_;

    // Read from the file at each call, because every test has a new service. When the file cannot
    // be opened the token is empty, and the operator routes then refuse the request.
    QString operatorToken() const {
        QFile file(QDir(service_->dataDir()).filePath(operator_console::kTokenFile));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(file.readAll().trimmed());
    }
    QList<std::pair<QByteArray, QByteArray>> operatorHeaders() const {
        return {{"X-Operator-Token", operatorToken().toLatin1()}};
    }

    // An operator message for `user`; its id (0 when refused).
    qint64 notify(const ServiceHarness::User& user, const QString& title, Json extra = Json::object()) {
        // The fixed keys are written over the extra ones, so `extra` cannot change phone, title or
        // content. The content is the title with a suffix: "一" becomes "一的正文".
        Json body = extra;
        body["phone"] = json::str(user.phone);
        body["title"] = json::str(title);
        body["content"] = json::str(title + QStringLiteral("的正文"));
        // No user token is sent: the operator header alone gives the right to write.
        const ServiceReply reply =
            service_->request("POST", kOperatorMessage, json::dumpBytes(body), QString(), operatorHeaders());
        return reply.code() == 1000 ? json::integerOr(reply.data(), "id", 0) : 0;
    }

    Json list(const ServiceHarness::User& user) { return service_->get(kList + user.phone, user.token).data(); }
    QList<qint64> listedIds(const ServiceHarness::User& user) {
        QList<qint64> ids;
        // The loop keeps the returned list alive until it ends. A row without an id shows up as 0
        // instead of being dropped, so a comparison of ids still notices it.
        for (const Json& row : list(user)) ids << json::integerOr(row, "id", 0);
        return ids;
    }
    // -1 when the reply has no count, so a refused request is not taken for an empty inbox.
    qint64 unread(const ServiceHarness::User& user) {
        return json::integerOr(
            service_->get(QStringLiteral("/mosstally/message/unread/count/") + user.phone, user.token).data(),
            "count", -1);
    }
    ServiceReply markRead(const ServiceHarness::User& user, qint64 id) {
        return service_->post(kServiceMessagesMarkRead,
                              jsonObject({{"phone", json::str(user.phone)}, {"id", id}}), user.token);
    }
    // Sends the id without a phone, so whose message it may be follows from the token.
    ServiceReply deleteOne(const ServiceHarness::User& user, qint64 id) {
        return service_->post(kServiceMessagesDelete, jsonObject({{"id", id}}), user.token);
    }

private slots:
    // Runs before every test and every data row, after the rows themselves were built: a _data
    // function cannot use the users set here.
    void init() {
        // With a standing clock time moves when a test advances it, so two messages written in a
        // row get the same time.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        a_ = service_->addUser(QStringLiteral("13500000301"));
        b_ = service_->addUser(QStringLiteral("13500000302"));
    }
    void cleanup() { service_.reset(); }

    void listsNewestFirstWithEveryKey() {
        Json extra = Json::object();
        extra["images"] = Json::array({"https://127.0.0.1:8443/a.png"});
        extra["segments"] = Json::parse("[{\"type\":\"text\",\"content\":\"正文\"},{\"type\":\"link\",\"url\":\"https://x\",\"text\":\"看看\"}]");
        extra["biz_type"] = "compliance_reminder";
        extra["biz_target"] = Json::parse("{\"page\":\"acct_reminders\",\"ledger_id\":7}");
        const qint64 first = notify(a_, QStringLiteral("一"));
        // One second, the smallest step that shows in created_at.
        service_->clock().advance(1000);
        const qint64 second = notify(a_, QStringLiteral("二"), extra);
        // Same second as the second: the id decides.
        const qint64 third = notify(a_, QStringLiteral("三"));
        notify(b_, QStringLiteral("别人的"));
        QVERIFY(first && second && third);

        const Json rows = list(a_);
        // The third comes before the second although their times are equal, so among equals the
        // higher id goes first. The parentheses keep the commas inside the braces from splitting
        // the macro's arguments.
        QCOMPARE(listedIds(a_), (QList<qint64>{third, second, first}));
        // The middle row is the second message, the one sent with the extra keys.
        const Json& row = rows[1];
        QStringList keys;
        for (const auto& [key, value] : row.items()) keys << QString::fromStdString(key);
        // Compares the order of the keys as well as their names, so a key moved within the row
        // fails too.
        QCOMPARE(keys, (QStringList{"id", "title", "content", "created_at", "is_read", "images", "segments",
                                    "biz_type", "biz_target"}));
        QCOMPARE(row["images"], extra["images"]);
        QCOMPARE(row["segments"], extra["segments"]);
        QCOMPARE(row["biz_target"], extra["biz_target"]);
        QCOMPARE(json::text(row, "biz_type"), QStringLiteral("compliance_reminder"));
        // The read state is a number, 0 or 1, and not a boolean.
        QCOMPARE(row["is_read"], Json(0));
        QVERIFY(QDateTime::fromString(json::text(row, "created_at"), u"yyyy-MM-dd HH:mm:ss"_qs).isValid());
        // The newest message was sent without extras: missing images read as an empty array, a
        // missing target as null.
        QCOMPARE(rows[0]["images"], Json::array());
        QCOMPARE(rows[0]["biz_target"], Json());
        // Another's list is asked with another's phone: refused.
        QCOMPARE(service_->get(kList + b_.phone, a_.token).status, 403);
    }

    void markReadIsIdempotentAndOwnerOnly() {
        const qint64 id = notify(a_, QStringLiteral("读"));
        const qint64 other = notify(b_, QStringLiteral("别人的"));
        QCOMPARE(unread(a_), 1);
        QCOMPARE(markRead(a_, id).code(), 1000);
        QCOMPARE(unread(a_), 0);
        QCOMPARE(list(a_)[0]["is_read"], Json(1));
        // Marking a read message again succeeds, so a client may repeat the request.
        QCOMPARE(markRead(a_, id).code(), 1000);
        QCOMPARE(deleteOne(a_, id).code(), 1000);
        // The user's own message still counts as found after its deletion, unlike a foreign or an
        // unknown id below.
        QCOMPARE(markRead(a_, id).code(), 1000);
        const ServiceReply foreign = markRead(a_, other);
        QCOMPARE(foreign.code(), 4001);
        QCOMPARE(unread(b_), 1);
        // An id that does not exist gets the same code as another user's message.
        QCOMPARE(markRead(a_, 999999).code(), 4001);
        // A number written as text is refused as malformed, with status 400, and is not converted.
        const ServiceReply textId = service_->post(
            kServiceMessagesMarkRead, jsonObject({{"phone", json::str(a_.phone)}, {"id", "12"}}), a_.token);
        QCOMPARE(textId.status, 400);
        QCOMPARE(textId.code(), 2003);
    }

    void deleteOneKeepsOthersAndUnreadCount() {
        const qint64 unreadOne = notify(a_, QStringLiteral("未读"));
        const qint64 kept = notify(a_, QStringLiteral("留下"));
        const qint64 other = notify(b_, QStringLiteral("别人的"));
        QCOMPARE(unread(a_), 2);
        QCOMPARE(deleteOne(a_, unreadOne).code(), 1000);
        QCOMPARE(listedIds(a_), QList<qint64>{kept});
        // Down from 2 to 1: a deleted message no longer counts as unread.
        QCOMPARE(unread(a_), 1);
        // Deleting it a second time succeeds as well and changes nothing.
        QCOMPARE(deleteOne(a_, unreadOne).code(), 1000);
        const ServiceReply foreign = deleteOne(a_, other);
        QCOMPARE(foreign.code(), 4001);
        // The refusal is in the envelope alone; the HTTP status is still 200.
        QCOMPARE(foreign.status, 200);
        QCOMPARE(listedIds(b_), QList<qint64>{other});
    }

    // Each row starts from five messages, two read and three unread: "unread" deletes 3 and leaves
    // 2, "read" deletes 2 and leaves 3. A refused request leaves all 5, and its -1 means that
    // there is no count to compare.
    void deleteAllByReadState_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("left");
        QTest::newRow("all") << QByteArray("{}") << 200 << 1000 << 5 << 0;
        QTest::newRow("unread") << QByteArray("{\"is_read\":0}") << 200 << 1000 << 3 << 2;
        QTest::newRow("read") << QByteArray("{\"is_read\":1}") << 200 << 1000 << 2 << 3;
        // The state has to be the number 0 or 1: another number, a text and a boolean are all
        // refused.
        QTest::newRow("state 2") << QByteArray("{\"is_read\":2}") << 400 << 2003 << -1 << 5;
        QTest::newRow("state as text") << QByteArray("{\"is_read\":\"1\"}") << 400 << 2003 << -1 << 5;
        QTest::newRow("state true") << QByteArray("{\"is_read\":true}") << 400 << 2003 << -1 << 5;
    }
    void deleteAllByReadState() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(int, deleted);
        QFETCH(int, left);
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i) ids << notify(a_, QStringLiteral("消息%1").arg(i));
        notify(b_, QStringLiteral("别人的"));
        QCOMPARE(markRead(a_, ids[0]).code(), 1000);
        QCOMPARE(markRead(a_, ids[1]).code(), 1000);
        // Dereferenced unchecked, so each row's body must be valid JSON. The phone is added here
        // because a_ is not yet set when the rows are built.
        Json request = *json::parse(body);
        request["phone"] = json::str(a_.phone);
        const ServiceReply reply = service_->post(kDeleteAll, request, a_.token);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        if (deleted >= 0) QCOMPARE(json::integerOr(reply.data(), "deleted_count", -1), deleted);
        QCOMPARE(listedIds(a_).size(), left);
        // The other user's message survives in each row, even when everything of the first user's
        // goes.
        QCOMPARE(listedIds(b_).size(), 1);
        // Nothing is deleted twice: the count is this request's.
        if (code == 1000)
            QCOMPARE(json::integerOr(service_->post(kDeleteAll, request, a_.token).data(), "deleted_count", -1), 0);
    }

    void operatorRoutesNeedTheTokenFromThisMachine() {
        const QString token = operatorToken();
        // The token is 64 lower-case hexadecimal digits; the wrong tokens below are made from it
        // and rely on that form.
        QCOMPARE(token.size(), 64);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_qs).match(token).hasMatch());
        // Masks out the owner's rights: what is left must be empty, so neither the group nor
        // others may read or write the token file.
        QCOMPARE(QFile(QDir(service_->dataDir()).filePath(operator_console::kTokenFile)).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // A valid body, so that the refusals below can come from the token alone; the last request
        // sends the same bytes and succeeds.
        const QByteArray body =
            json::dumpBytes(jsonObject({{"phone", json::str(a_.phone)}, {"title", "t"}, {"content", "c"}}));
        struct Case {
            const char* name;
            QList<std::pair<QByteArray, QByteArray>> headers;
            QString token;
        };
        // Changes just the first digit, "0" to "1" and anything else to "0", so the result has the
        // right length and form and yet differs from the token.
        QString wrong = token;
        wrong[0] = wrong[0] == u'0' ? u'1' : u'0';
        // The short token is the right one without its last digit: a matching beginning must not
        // be enough.
        const QList<Case> refused = {
            {"no header", {}, QString()},
            {"wrong token", {{"X-Operator-Token", wrong.toLatin1()}}, QString()},
            {"short token", {{"X-Operator-Token", token.left(63).toLatin1()}}, QString()},
            // A user's own token is no operator's.
            {"user token", {}, a_.token},
        };
        for (const Case& c : refused) {
            const ServiceReply reply = service_->request("POST", kOperatorMessage, body, c.token, c.headers);
            QVERIFY2(reply.status == 403 && reply.code() == 2003, c.name);
        }
        // The refused requests must not have stored anything either.
        QVERIFY(list(a_).empty());
        QCOMPARE(service_->request("POST", kOperatorMessage, body, QString(), operatorHeaders()).code(), 1000);
        QCOMPARE(list(a_).size(), size_t(1));
    }

    // Optional keys of the wrong type are refused like a missing title, while a target of null is
    // accepted.
    void operatorMessageChecksItsBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("images not texts") << QByteArray("{\"title\":\"t\",\"content\":\"c\",\"images\":[1]}") << 2003;
        QTest::newRow("segments not objects") << QByteArray("{\"title\":\"t\",\"content\":\"c\",\"segments\":[\"x\"]}") << 2003;
        QTest::newRow("target not object") << QByteArray("{\"title\":\"t\",\"content\":\"c\",\"biz_target\":\"x\"}") << 2003;
        QTest::newRow("no title") << QByteArray("{\"content\":\"c\"}") << 2003;
        QTest::newRow("null target") << QByteArray("{\"title\":\"t\",\"content\":\"c\",\"biz_target\":null}") << 1000;
    }
    void operatorMessageChecksItsBody() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        Json request = *json::parse(body);
        request["phone"] = json::str(a_.phone);
        const ServiceReply reply =
            service_->request("POST", kOperatorMessage, json::dumpBytes(request), QString(), operatorHeaders());
        QCOMPARE(reply.code(), code);
        // The accepted row is sent again for a phone that nobody has, which gives 3101. Rows with
        // a faulty body skip this, as they are refused with 2003 already.
        Json unknown = request;
        unknown["phone"] = "13500000399";
        if (code == 1000)
            QCOMPARE(service_->request("POST", kOperatorMessage, json::dumpBytes(unknown), QString(), operatorHeaders())
                         .code(),
                     3101);
    }

    void mediaFilesBelongToTheirUser() {
        QTemporaryDir dir;
        // Both files are named .png and differ in content, so the name cannot be what decides.
        const QString picture = dir.filePath(QStringLiteral("p.png"));
        const QString text = dir.filePath(QStringLiteral("t.png"));
        QFile p(picture);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(serviceMessagesPngBytes());
        // Closing writes the buffered bytes out before the upload reads the file by its path.
        p.close();
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("just text, named like a picture");
        t.close();

        // The operator uploads, but the phone in the form names the user the file will belong to.
        const ServiceReply stored =
            service_->form(kServiceMessagesOperatorMedia, {{QStringLiteral("phone"), a_.phone}},
                           {{QStringLiteral("file"), picture}}, QString(), operatorHeaders());
        QCOMPARE(stored.code(), 1000);
        const qint64 id = json::integerOr(stored.data(), "id", 0);
        QCOMPARE(json::text(stored.data(), "url"),
                 QStringLiteral("http://127.0.0.1:8443/mosstally/media/file/%1").arg(id));
        const ServiceReply file = service_->get(QStringLiteral("/mosstally/media/file/%1").arg(id), a_.token);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, QByteArray("image/png"));
        QCOMPARE(file.raw, serviceMessagesPngBytes());
        // Another user gets 404 for the file, not the 403 that another user's message list gives.
        const ServiceReply foreign = service_->get(QStringLiteral("/mosstally/media/file/%1").arg(id), b_.token);
        QCOMPARE(foreign.status, 404);
        QCOMPARE(foreign.code(), 4001);

        // The text file is refused for its content, in spite of its picture name and a valid
        // operator token.
        QCOMPARE(service_
                     ->form(kServiceMessagesOperatorMedia, {{QStringLiteral("phone"), a_.phone}},
                            {{QStringLiteral("file"), text}}, QString(), operatorHeaders())
                     .code(),
                 3603);
        const ServiceReply noToken =
            service_->form(kServiceMessagesOperatorMedia, {{QStringLiteral("phone"), a_.phone}},
                           {{QStringLiteral("file"), picture}});
        QCOMPARE(noToken.status, 403);
        // One row from three uploads: neither refused file left a record behind.
        QCOMPARE(service_->db().value(QStringLiteral("SELECT COUNT(*) FROM media_files")).toInt(), 1);
    }

    // Each row is the beginning of a file, the kind expected for it and its content type; an empty
    // kind means that the bytes are not accepted.
    void judgesMediaByTheirFirstBytes_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("type");
        // Zero bytes after the signature, so that a head is longer than its signature as in a real
        // file.
        const QByteArray pad(32, '\0');
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n") + pad << "image" << QByteArray("image/png");
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0") + pad << "image" << QByteArray("image/jpeg");
        QTest::newRow("gif") << QByteArray("GIF89a") + pad << "image" << QByteArray("image/gif");
        // The explicit length is needed because the literal holds zero bytes, at which the array
        // would otherwise end: 4 for "RIFF", 4 zeros and 8 letters make 16. WebP, WAV and AVI
        // share that start and are told apart by the letters from offset 8.
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) + pad << "image" << QByteArray("image/webp");
        QTest::newRow("bmp") << QByteArray("BM") + pad << "image" << QByteArray("image/bmp");
        QTest::newRow("wav") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) + pad << "voice" << QByteArray("audio/wav");
        QTest::newRow("mp3 tag") << QByteArray("ID3\x04") + pad << "voice" << QByteArray("audio/mpeg");
        QTest::newRow("mp3 frame") << QByteArray("\xFF\xFB\x90\x00") + pad << "voice" << QByteArray("audio/mpeg");
        // The container is the same for sound and video; the codec name decides, here after 6 + 32
        // = 38 bytes.
        QTest::newRow("ogg vorbis") << QByteArray("OggS\0\x02", 6) + pad + "\x01vorbis" << "voice"
                                    << QByteArray("audio/ogg");
        QTest::newRow("ogg theora") << QByteArray("OggS\0\x02", 6) + pad + "\x80theora" << "video"
                                    << QByteArray("video/ogg");
        // The literal is split because "f" is a hexadecimal digit and would be read as part of the
        // escape before it. The four letters after "ftyp" separate M4A, MP4 and QuickTime.
        QTest::newRow("m4a") << QByteArray("\0\0\0\x20" "ftypM4A ", 12) + pad << "voice" << QByteArray("audio/mp4");
        QTest::newRow("mp4") << QByteArray("\0\0\0\x20" "ftypisom", 12) + pad << "video" << QByteArray("video/mp4");
        QTest::newRow("mov") << QByteArray("\0\0\0\x14" "ftypqt  ", 12) + pad << "video"
                             << QByteArray("video/quicktime");
        // WebM and Matroska begin with the same four bytes and differ in the type name that
        // follows.
        QTest::newRow("webm") << QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm") + pad << "video"
                              << QByteArray("video/webm");
        QTest::newRow("mkv") << QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska") + pad << "video"
                             << QByteArray("video/x-matroska");
        QTest::newRow("avi") << QByteArray("RIFF\0\0\0\0AVI LIST", 16) + pad << "video"
                             << QByteArray("video/x-msvideo");
        QTest::newRow("text") << QByteArray("hello world") + pad << "" << QByteArray();
        QTest::newRow("pdf") << QByteArray("%PDF-1.7") + pad << "" << QByteArray();
        // A RIFF file of a form not listed above is refused: the first four letters alone do not
        // make it media.
        QTest::newRow("riff other") << QByteArray("RIFF\0\0\0\0CDXA", 12) + pad << "" << QByteArray();
        // Input without any bytes has to give no result.
        QTest::newRow("empty") << QByteArray() << "" << QByteArray();
    }
    void judgesMediaByTheirFirstBytes() {
        QFETCH(QByteArray, head);
        QFETCH(QString, kind);
        QFETCH(QByteArray, type);
        // Calls the function directly, without a request; no result is compared as an empty kind
        // and an empty type.
        const std::optional<media_files::Judged> judged = media_files::judgeBytes(head);
        QCOMPARE(judged ? judged->kind : QString(), kind);
        QCOMPARE(judged ? judged->contentType : QByteArray(), type);
    }
};

MOSS_TEST(TestServiceMessages, unit)
#include "test_service_messages.moc"
