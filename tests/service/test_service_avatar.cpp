/*
 * Runs the local service in a test bed and checks over HTTP how it stores, serves and refuses a
 * user's avatar. One signed-in phone uploads pictures as hand-built multipart bodies, and the
 * replies are compared with both the user-info answer and the files found in the service's data
 * directory. The start-up slot fills the token that the uploads use, so it has to succeed first.
 * The slots share one service and one directory: the first of them counts on an empty avatar
 * directory, and the later ones compare with what they find on entry.
 */
#include "support/await_task.h"
#include "support/picture_bytes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kServiceAvatarPhone = u"13600000095"_s;
// Used in both the Content-Type header and the body, which have to agree. It must not occur inside
// an uploaded file, or the part would end there.
const QByteArray kServiceAvatarBoundary = "mossAvatarBoundary";

// Encodes a plain 32 x 32 picture in memory. `format` picks Qt's image writer, so the same helper
// yields real JPEG or PNG bytes without touching the disk.
QByteArray pictureBytes(const char* format, QColor colour) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Lays out the two form parts, phone first and then the picture. The file name is "a.jpg" and the
// type is octet-stream whatever `file` holds, so the ".png" address expected after a PNG upload
// can only come from the content.
QByteArray serviceAvatarMultipart(const QString& phone, const QByteArray& file) {
    QByteArray body;
    body += "--" + kServiceAvatarBoundary + "\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n" +
            phone.toUtf8() + "\r\n";
    body += "--" + kServiceAvatarBoundary +
            "\r\nContent-Disposition: form-data; name=\"avatar\"; filename=\"a.jpg\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
            file + "\r\n";
    // The two trailing dashes mark the end of the whole form, not the start of another part.
    body += "--" + kServiceAvatarBoundary + "--\r\n";
    return body;
}

}  // namespace

// The avatar on the local service: upload, the open read by name, the refusals, the old file gone.
class TestServiceAvatar : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;

    // Blocks until the reply is there. `phone` goes into the form while the token stays that of
    // the signed-in user, which lets a test name a phone the token does not belong to.
    ServiceReply upload(const QString& phone, const QByteArray& file) {
        return awaitTask(
            service_.send(u"/mosstally/user/avatar/upload"_s, token_,
                          {{"Content-Type", "multipart/form-data; boundary=" + kServiceAvatarBoundary}},
                          serviceAvatarMultipart(phone, file)));
    }
    // QDir sorts by name by default, so two calls can be compared as lists. A directory that does
    // not exist gives an empty list.
    QStringList storedFiles() const {
        return QDir(QDir(service_.dataDir()).filePath(u"avatars"_s)).entryList(QDir::Files);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kServiceAvatarPhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void uploadAndReadWithoutToken() {
        const QByteArray jpeg = pictureBytes("JPG", Qt::darkCyan);
        const ServiceReply first = upload(kServiceAvatarPhone, jpeg);
        QCOMPARE(first.code(), 1000);
        const QString url = json::text(first.data(), "avatar_url");
        QVERIFY2(QRegularExpression(u"^/mosstally/user/avatar/[0-9a-f]{32}\\.jpg$"_s).match(url).hasMatch(),
                 qPrintable(url));
        // User info answers the same address; the picture is read without a token.
        const ServiceReply info =
            awaitTask(service_.get(u"/mosstally/user/info/"_s + kServiceAvatarPhone, token_));
        QCOMPARE(json::text(info.data(), "avatar_url"), url);
        const ServiceReply picture = awaitTask(service_.get(url, QString()));
        QCOMPARE(picture.status, 200);
        // Equal bytes, not merely an equal picture: the upload is served as it came, without being
        // encoded again.
        QCOMPARE(picture.raw, jpeg);
        QCOMPARE(picture.contentType, QByteArray("image/jpeg"));
        QCOMPARE(storedFiles().size(), 1);
        // The name is the picture's only key: the request log keeps it out.
        QTRY_VERIFY(service_.output().contains(u"/mosstally/user/avatar/***"_s));
        // Checked only after the masked line has turned up in the output. Before that, the name
        // could be missing simply because the request had not been logged yet.
        QVERIFY(!service_.output().contains(url.section(u'/', -1)));

        // A second upload replaces the file.
        const ServiceReply second = upload(kServiceAvatarPhone, pictureBytes("PNG", Qt::darkRed));
        QCOMPARE(second.code(), 1000);
        QVERIFY(json::text(second.data(), "avatar_url").endsWith(u".png"_s));
        // The new file ends in .png and the old one in .jpg, so the old one was not overwritten by
        // name: a count of 1 means it was removed.
        QCOMPARE(storedFiles().size(), 1);
        QCOMPARE(awaitTask(service_.get(url, QString())).status, 404);
    }

    // A picture is decoded whole before it is kept: one cut short, damaged or too large is refused
    // and leaves nothing behind.
    void picturesAreDecodedWhole_data() {
        using namespace picture_bytes;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString undecodable = u"图片无法解码"_s;
        QTest::newRow("png cut short") << cutShort(noise(200, 200, "PNG")) << 3304 << undecodable;
        QTest::newRow("jpeg cut short") << cutShort(noise(200, 200, "JPG")) << 3304 << undecodable;
        // The first three bytes are a genuine JPEG start, so a check of the leading mark alone
        // would let this row through.
        QTest::newRow("random bytes after a jpeg mark")
            << QByteArray("\xFF\xD8\xFF", 3) + randomBytes(4096) << 3304 << undecodable;
        // These sides make 10,000,000,000 pixels. The expected code is the one for size, not the
        // one for undecodable data.
        QTest::newRow("100000 x 100000") << pngDeclaring(100000, 100000) << 3303 << u"图片尺寸过大"_s;
        // The accepted row comes last and shows that the refusals above are not caused by the way
        // the rows are sent.
        QTest::newRow("small whole jpeg") << noise(48, 48, "JPG") << 1000 << QString();
    }
    void picturesAreDecodedWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(QString, message);
        const ServiceReply before =
            awaitTask(service_.get(u"/mosstally/user/info/"_s + kServiceAvatarPhone, token_));
        const QStringList stored = storedFiles();
        const ServiceReply reply = upload(kServiceAvatarPhone, bytes);
        QCOMPARE(reply.code(), code);
        // An accepted picture changes the address and the stored file, so the comparisons below
        // hold for refusals only.
        if (code == 1000) return;
        QCOMPARE(reply.message(), message);
        QCOMPARE(storedFiles(), stored);
        const ServiceReply after =
            awaitTask(service_.get(u"/mosstally/user/info/"_s + kServiceAvatarPhone, token_));
        QCOMPARE(json::text(after.data(), "avatar_url"), json::text(before.data(), "avatar_url"));
    }

    void refusals() {
        const QStringList before = storedFiles();
        // 3 MiB is refused before it is read; 2.5 MiB once read; a text file, another phone, no
        // picture part, an unknown name.
        // (The service answers 413 and closes while the body still comes: the client may see the
        // answer or only the closed connection.)
        const ServiceReply big =
            upload(kServiceAvatarPhone, QByteArray("\xFF\xD8\xFF", 3) + QByteArray(3 * 1024 * 1024, 'x'));
        QVERIFY2(big.status == 413 || big.status == 0, qPrintable(QString::number(big.status)));
        // 5 * 512 * 1024 is 2,621,440 bytes, or 2.5 MiB. The filler is no decodable picture
        // either, so 3303 rather than 3304 shows that size is judged before decoding.
        QCOMPARE(upload(kServiceAvatarPhone, QByteArray("\xFF\xD8\xFF", 3) + QByteArray(5 * 512 * 1024, 'x'))
                     .code(),
                 3303);
        QCOMPARE(upload(kServiceAvatarPhone, "just some text").code(), 3304);
        // The picture itself is valid, which leaves the phone, not the token's own, as the reason
        // for the refusal.
        const ServiceReply foreign = upload(u"13600000096"_s, pictureBytes("PNG", Qt::blue));
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.code(), 2003);
        // Written by hand because serviceAvatarMultipart() puts an avatar part into every body.
        QByteArray noFile = "--" + kServiceAvatarBoundary +
                            "\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n" +
                            kServiceAvatarPhone.toUtf8() + "\r\n--" + kServiceAvatarBoundary + "--\r\n";
        const ServiceReply missing = awaitTask(service_.send(
            u"/mosstally/user/avatar/upload"_s, token_,
            {{"Content-Type", "multipart/form-data; boundary=" + kServiceAvatarBoundary}}, noFile));
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.code(), 2003);
        // One name has the right form but was not stored, one hides "../" steps behind encoded
        // slashes, and one is too short. They get the same 404 and code, so the answer does not
        // tell them apart.
        for (const QString& name :
             {u"0123456789abcdef0123456789abcdef.jpg"_s, u"..%2F..%2Fetc.jpg"_s, u"x"_s}) {
            const ServiceReply unknown =
                awaitTask(service_.get(u"/mosstally/user/avatar/"_s + name, QString()));
            QCOMPARE(unknown.status, 404);
            QCOMPARE(unknown.code(), 4001);
        }
        // Comparing names as well as the count would also reveal a file swapped for another.
        QCOMPARE(storedFiles(), before);
    }
};

MOSS_TEST(TestServiceAvatar, e2e)
#include "test_service_avatar.moc"
