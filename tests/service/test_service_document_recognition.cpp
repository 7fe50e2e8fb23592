/*
 * Drives the document recognition route of a real service process over HTTP and compares its
 * replies with hand-computed results. The setup starts the service, registers two users, finds two
 * ledgers of the first and registers books for just one of them; the tests depend on those tokens
 * and ids and change none of them. Requests go out in two forms, a multipart form with PNG bytes
 * or a JSON body with text already read, and both end at the same path. Replies are judged by the
 * code in their body, with the HTTP status checked where it matters.
 */
#include "base/result_codes.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/picture_bytes.h"
#include "support/service_process.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

const QString kServiceDocumentRecognitionPath = QStringLiteral("/mosstally/api/acct/document/recognize");
// The same value goes into the header and the body, so the two cannot drift apart. It must not
// occur inside a field or a picture, because a multipart reader would end the part there.
const QByteArray kServiceDocumentRecognitionBoundary = "document_boundary_51e0";
// Small, so that a picture past it is cheap to send.
constexpr qint64 kServiceDocumentRecognitionMaxUpload = 512 * 1024;
// The header names the bare boundary; in the body each delimiter has two more dashes in front of
// it.
const QList<QPair<QByteArray, QByteArray>> kServiceDocumentRecognitionMultipartHeaders = {
    {"Content-Type", "multipart/form-data; boundary=" + kServiceDocumentRecognitionBoundary}};

// Builds the form by hand: first the text fields in the given order, then each picture as a part
// named "image" with file names p0.png, p1.png and so on. The pictures are put in byte for byte,
// so broken ones arrive broken, still labelled image/png. An empty picture list gives a valid form
// with fields alone, which refusals() relies on.
QByteArray serviceDocumentRecognitionMultipart(const QList<QPair<QByteArray, QString>>& fields,
                                               const QList<QByteArray>& pictures) {
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += "--" + kServiceDocumentRecognitionBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    for (qsizetype i = 0; i < pictures.size(); ++i)
        body += "--" + kServiceDocumentRecognitionBoundary +
                "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"p" + QByteArray::number(i) +
                ".png\"\r\nContent-Type: image/png\r\n\r\n" + pictures[i] + "\r\n";
    // The two dashes after the last boundary close the form; without them a reader would see it as
    // cut off.
    return body + "--" + kServiceDocumentRecognitionBoundary + "--\r\n";
}

// Encodes in memory: the buffer writes straight into `bytes`, which is declared first so that it
// outlives the buffer pointing at it.
QByteArray serviceDocumentRecognitionPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray serviceDocumentRecognitionBlank() {
    QImage image(80, 60, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill the picture would be random
    // content instead of one that surely has no text.
    image.fill(Qt::white);
    return serviceDocumentRecognitionPng(image);
}

}  // namespace

// Invoices and tax-payment certificates read on the local service: pictures through recognition
// and the rules, texts given as JSON through the rules alone, and who may ask.
class TestServiceDocumentRecognition : public QObject {
    Q_OBJECT

    ServiceProcess service_;
    // Two accounts: the owner holds the ledgers the tests use, the stranger is there to ask for
    // what is not theirs.
    const QString owner_ = QStringLiteral("13600000071");
    const QString stranger_ = QStringLiteral("13600000072");
    QString ownerToken_;
    QString strangerToken_;
    // Both stay 0 until initTestCase() looks them up. Books are registered for ledger_ and not for
    // personal_.
    qint64 ledger_ = 0;
    qint64 personal_ = 0;

    // Ledger names repeat between users, so the phone is part of the condition. A result that is
    // no number turns into 0, which the caller checks for.
    qint64 ledgerOf(const QString& phone, const QString& name) {
        return service_
            .queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                       "WHERE u.phone = ? AND l.name = ?"),
                        {phone, name})
            .toLongLong();
    }
    // Sends pictures as a form. A ledger of 0 stands for ledger_ and an empty token for the
    // owner's. The phone is the owner's whatever the token, so passing the stranger's token makes
    // phone and caller disagree.
    ServiceReply pictures(const QString& kind, const QList<QByteArray>& images, qint64 ledger = 0,
                          const QString& token = QString()) {
        // The entity name goes out with a space on each side, while the printed invoice has it
        // without; invoicePictures() still expects the seller to be recognised as this entity.
        const QByteArray body =
            serviceDocumentRecognitionMultipart({{"phone", owner_},
                                                 {"ledger_id", QString::number(ledger ? ledger : ledger_)},
                                                 {"kind", kind},
                                                 {"entity_name", QStringLiteral(" 青禾小店 ")}},
                                                images);
        // Recognition takes its time on a busy machine.
        return awaitTask(
            service_.send(kServiceDocumentRecognitionPath, token.isEmpty() ? ownerToken_ : token,
                          kServiceDocumentRecognitionMultipartHeaders, body, std::chrono::seconds(115)),
            std::chrono::seconds(120));
    }
    // Sends texts as JSON. Unlike pictures(), the phone follows the token: any token given
    // switches it to the stranger's, so the caller is consistent and only the ledger belongs to
    // someone else.
    ServiceReply texts(Json images, const char* kind = "invoice", const QString& token = QString(),
                       qint64 ledger = 0) {
        Json body = Json::object();
        body["phone"] = json::str(token.isEmpty() ? owner_ : stranger_);
        body["ledger_id"] = ledger ? ledger : ledger_;
        body["kind"] = kind;
        body["entity_name"] = "青禾小店";
        body["images"] = std::move(images);
        return awaitTask(
            service_.post(kServiceDocumentRecognitionPath, body, token.isEmpty() ? ownerToken_ : token));
    }
    // Carries its text in "text" and leaves "lines" empty; givenTexts() writes out the opposite
    // case by hand.
    static Json image(const char* id, const QString& text) {
        return Json{{"id", id}, {"file_name", "a.png"}, {"text", json::str(text)}, {"lines", Json::array()}};
    }

private slots:
    void initTestCase() {
        // The service gets the same small limit that the oversized row of
        // unreadablePictures_data() is built from.
        QVERIFY2(
            awaitTask(service_.start({.arguments = {QStringLiteral("--max-upload-bytes"),
                                                    QString::number(kServiceDocumentRecognitionMaxUpload)}})),
            qPrintable(service_.output()));
        // The service is given the hashed form of the password, as its API expects, not the plain
        // text.
        const QString password = hashPasswordForApi(QStringLiteral("Abcdefg1!"));
        ownerToken_ = json::text(awaitTask(service_.registerAndSignIn(owner_, password)).body, "access_token");
        strangerToken_ =
            json::text(awaitTask(service_.registerAndSignIn(stranger_, password)).body, "access_token");
        QVERIFY(!ownerToken_.isEmpty() && !strangerToken_.isEmpty());
        // Registering alone has created both ledgers; nothing here adds them.
        ledger_ = ledgerOf(owner_, QStringLiteral("个体户"));
        personal_ = ledgerOf(owner_, QStringLiteral("私人"));
        QVERIFY(ledger_ > 0 && personal_ > 0);
        // Recognition is refused for a ledger without registered books, so this save must succeed
        // before any test runs. It covers ledger_ alone, which leaves personal_ for the refusal at
        // the end.
        Json profile{{"phone", json::str(owner_)},     {"ledger_id", ledger_},    {"enabled", true},
                     {"book_type", "FULL"},            {"registered_capital", 300000.0},
                     {"monthly_sales", 50000.0},       {"filed", true},          {"filed_at", "2026-01-05 09:30:00"},
                     {"basic_forms", Json::array()},   {"start_year", 2026},     {"start_month", 1}};
        const ServiceReply saved = awaitTask(service_.post(QStringLiteral("/mosstally/api/acct/profile/save"),
                                                           profile, ownerToken_));
        QVERIFY2(saved.code() == codes::kOk, qPrintable(saved.message()));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    // A printed invoice is read into its fields (its total confirmed by the total row of its two
    // rows, its day by the year its code was printed in); a picture without text gives no entry.
    void invoicePictures() {
        // The figures agree with each other: 60.00 + 40.00 = 100.00, 7.80 + 5.20 = 13.00, and
        // 100.00 + 13.00 = 113.00, also in words. Changing one row means changing the totals and
        // the expected values below.
        const QByteArray invoice = serviceDocumentRecognitionPng(printedTextPicture(
            {QStringLiteral("发票代码：033002400111"), QStringLiteral("发票号码：12345678"),
             QStringLiteral("开票日期：2024年03月05日"), QStringLiteral("购买方"),
             QStringLiteral("名称：杭州科技有限公司"), QStringLiteral("销售方"),
             QStringLiteral("名称：青禾小店"), QStringLiteral("项目名称 金额 税率 税额"),
             QStringLiteral("*餐饮服务*餐费 60.00 13% 7.80"), QStringLiteral("*餐饮服务*茶歇 40.00 13% 5.20"),
             QStringLiteral("合计 ¥100.00 ¥13.00"),
             QStringLiteral("价税合计(大写) 壹佰壹拾叁元整 (小写) ¥113.00")}));
        // The blank picture goes first, so the invoice is the second one sent.
        const ServiceReply reply =
            pictures(QStringLiteral("invoice"), {serviceDocumentRecognitionBlank(), invoice});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), codes::kOk);
        const Json& vouchers = reply.data()["vouchers"];
        QCOMPARE(vouchers.size(), size_t(1));
        const Json& entry = vouchers[0];
        // Pictures are numbered from 1 in the order sent, and one that gives no entry still uses
        // up its number: the only entry is i2, not i1.
        QCOMPARE(json::text(entry, "source_id"), QStringLiteral("i2"));
        QCOMPARE(json::text(entry, "no"), QStringLiteral("12345678"));
        QCOMPARE(json::text(entry, "date"), QStringLiteral("2024-03-05"));
        QCOMPARE(json::text(entry, "amount"), QStringLiteral("113.00"));
        QCOMPARE(json::text(entry, "tax"), QStringLiteral("13.00"));
        // The entity is the seller on this invoice, so it counts as issued and the partner is the
        // buyer, not the entity itself.
        QCOMPARE(json::text(entry, "direction"), QStringLiteral("开票"));
        QCOMPARE(json::text(entry, "partner"), QStringLiteral("杭州科技有限公司"));
        QCOMPARE(json::text(entry, "attachment_name"), QStringLiteral("发票_12345678"));
    }

    // A printed certificate: its total confirmed by the paid column, its day by its period.
    void taxPaymentPicture() {
        // The single row pays 88.50, the same as the printed total. Its period runs from
        // 2024-04-01 to 2024-06-30, and the fill-in day comes after that period ends.
        const QByteArray certificate = serviceDocumentRecognitionPng(printedTextPicture(
            {QStringLiteral("税收完税证明"), QStringLiteral("票证号码：320240715000123"),
             QStringLiteral("填发日期：2024年07月15日"), QStringLiteral("税种 税款所属时期 实缴金额"),
             QStringLiteral("印花税 2024-04-01至2024-06-30 88.50"), QStringLiteral("金额合计 ¥88.50")}));
        const ServiceReply reply = pictures(QStringLiteral("tax_payment"), {certificate});
        QCOMPARE(reply.code(), codes::kOk);
        const Json& vouchers = reply.data()["vouchers"];
        QCOMPARE(vouchers.size(), size_t(1));
        const Json& entry = vouchers[0];
        QCOMPARE(json::text(entry, "source_id"), QStringLiteral("i1"));
        QCOMPARE(json::text(entry, "tax_type"), QStringLiteral("印花税"));
        QCOMPARE(json::text(entry, "date"), QStringLiteral("2024-07-15"));
        QCOMPARE(json::text(entry, "no"), QStringLiteral("320240715000123"));
        QCOMPARE(json::text(entry, "amount"), QStringLiteral("88.50"));
        // A range of months is reported by the month it starts in: April to June gives 2024-04.
        QCOMPARE(json::text(entry, "period"), QStringLiteral("2024-04"));
    }

    // A picture that cannot be read fails the import with its reason, also beside a good one.
    void unreadablePictures_data() {
        using namespace picture_bytes;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The first four rows share this code, so only the message tells an undecodable picture
        // from one that is too large in its dimensions.
        const int failed = codes::kImageRecognitionFailed;
        const QString undecodable = QStringLiteral("图片无法解码");
        QTest::newRow("png cut short") << cutShort(noise(300, 200, "PNG")) << failed << undecodable;
        QTest::newRow("jpeg cut to its header") << noise(300, 200, "JPG").left(300) << failed << undecodable;
        QTest::newRow("random bytes") << randomBytes(4096) << failed << undecodable;
        QTest::newRow("100000 x 100000")
            << pngDeclaring(100000, 100000) << failed << QStringLiteral("图片尺寸过大，无法识别");
        // Eight signature bytes plus 524288 filler bytes make 524296, just past the limit of
        // 524288. The bytes are no decodable picture either, so the expected code also shows that
        // size is judged before decoding.
        QTest::newRow("over the upload limit")
            << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(kServiceDocumentRecognitionMaxUpload, '\x01')
            << codes::kAttachmentTooLarge << QStringLiteral("附件文件大小超过限制");
    }
    void unreadablePictures() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The bad picture is sent alone and then after a blank one. The blank is acceptable by
        // itself, so the second round shows that one unreadable picture fails the whole batch
        // instead of being left out.
        for (const QList<QByteArray>& batch :
             {QList<QByteArray>{bytes}, QList<QByteArray>{serviceDocumentRecognitionBlank(), bytes}}) {
            const ServiceReply reply = pictures(QStringLiteral("invoice"), batch);
            // These failures are reported in the body's code; the HTTP status stays 200.
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.code(), code);
            QCOMPARE(reply.message(), message);
        }
    }

    void givenTexts() {
        // Three ways a text can arrive: "a" has its fields in "text", "b" has none and must give
        // no entry, and "c" has an empty "text" and is read from "lines", where one line has a
        // position and the other none.
        const ServiceReply reply = texts(Json::array(
            {image("a", "发票号码：12345678\n价税合计（大写）伍拾元整（小写）¥50.00"), image("b", "没有字段"),
             Json{{"id", "c"},
                  {"file_name", "c.png"},
                  {"text", ""},
                  {"lines", Json::array({Json{{"text", "发票代码 033002400111"}},
                                         Json{{"text", "开票日期 2024年1月2日"}, {"x", 1}}})}}}));
        QCOMPARE(reply.code(), codes::kOk);
        const Json& vouchers = reply.data()["vouchers"];
        QCOMPARE(vouchers.size(), size_t(2));
        // Given ids come back as they were sent, in the order sent, with "b" left out.
        QCOMPARE(json::text(vouchers[0], "source_id"), QStringLiteral("a"));
        QCOMPARE(json::text(vouchers[0], "amount"), QStringLiteral("50.00"));
        QCOMPARE(json::text(vouchers[1], "source_id"), QStringLiteral("c"));
        QCOMPARE(json::text(vouchers[1], "date"), QStringLiteral("2024-01-02"));
    }

    void refusals() {
        // Ten in one request are too many, whether they come as texts or as pictures.
        Json ten = Json::array();
        for (int i = 0; i < 10; ++i) ten.push_back(image("x", "发票号码：12345678"));
        const ServiceReply tooMany = texts(ten);
        QCOMPARE(tooMany.code(), codes::kInvalidInput);
        QCOMPARE(pictures(QStringLiteral("invoice"), QList<QByteArray>(10, serviceDocumentRecognitionBlank()))
                     .code(),
                 codes::kInvalidInput);
        // The form is well formed but has no "image" part; this is refused with HTTP 400 as well
        // as the code.
        const ServiceReply none = pictures(QStringLiteral("invoice"), {});
        QCOMPARE(none.status, 400);
        QCOMPARE(none.code(), codes::kInvalidInput);
        // Neither "receipt" nor "bill" is a known kind; each form is tried with one of them.
        QCOMPARE(texts(Json::array({image("a", "x")}), "receipt").code(), codes::kInvalidInput);
        QCOMPARE(pictures(QStringLiteral("bill"), {serviceDocumentRecognitionBlank()}).code(),
                 codes::kInvalidInput);
        // Another user's ledger is out of reach, by either form.
        QCOMPARE(texts(Json::array({image("a", "x")}), "invoice", strangerToken_).code(), codes::kLedgerNotFound);
        // Built here because pictures() would send the owner's phone, which is refused earlier for
        // another reason. With the stranger's phone and token matching, the owner's ledger is the
        // only thing wrong.
        const QByteArray foreign =
            serviceDocumentRecognitionMultipart({{"phone", stranger_},
                                                 {"ledger_id", QString::number(ledger_)},
                                                 {"kind", QStringLiteral("invoice")}},
                                                {serviceDocumentRecognitionBlank()});
        QCOMPARE(awaitTask(service_.send(kServiceDocumentRecognitionPath, strangerToken_,
                                         kServiceDocumentRecognitionMultipartHeaders, foreign))
                     .code(),
                 codes::kLedgerNotFound);
        // A phone that is not the caller's.
        QCOMPARE(pictures(QStringLiteral("invoice"), {serviceDocumentRecognitionBlank()}, 0, strangerToken_)
                     .status,
                 403);
        // Books not registered.
        QCOMPARE(texts(Json::array({image("a", "x")}), "invoice", QString(), personal_).code(),
                 codes::kAcctNotEnabled);
    }
};

MOSS_GUI_TEST(TestServiceDocumentRecognition, e2e)
#include "test_service_document_recognition.moc"
