/*
 * Tests picture naming at two levels, then the reading of bills from a picture. The pure functions
 * for cleaning a line, choosing a name and building a date name run on tables of literal values,
 * with no service. The recognition route is tested over HTTP: pictures are drawn and encoded in
 * memory, wrapped as form parts, joined into a multipart body by hand and sent with the token that
 * initTestCase obtained. The upload limit given to the service at its start is the same constant
 * from which the tests build a picture that is too large.
 */
#include "service/recognition/picture_names.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kRecognize = QStringLiteral("/mosstally/ai/recognize");
// The header announces this boundary and the body is split on it, so both must use the same value
// and no part may contain it.
const QByteArray kServiceRecognitionBoundary = "recognize_boundary_7c1d";
const QList<QPair<QByteArray, QByteArray>> kServiceRecognitionMultipartHeaders = {
    {"Content-Type", "multipart/form-data; boundary=" + kServiceRecognitionBoundary}};
// Small, so that a picture past it is cheap to send.
constexpr qint64 kServiceRecognitionMaxUpload = 200 * 1024;

// One part of the form. The optional file name decides whether it is written as a plain field or
// as a file; an unset name differs from an empty one, which would still be sent as a file.
struct ServiceRecognitionPart {
    QByteArray name;
    QByteArray value;
    std::optional<QByteArray> fileName;
};

// Writes each part as a delimiter line, its headers, a blank line and the value. A field name_only
// with value true becomes --recognize_boundary_7c1d, then Content-Disposition: form-data;
// name="name_only", an empty line and true. Names go in unescaped, so they must hold no quote or
// line break.
QByteArray serviceRecognitionMultipart(const QList<ServiceRecognitionPart>& parts) {
    QByteArray body;
    for (const ServiceRecognitionPart& part : parts) {
        body += "--" + kServiceRecognitionBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                part.name + '"';
        if (part.fileName)
            body += "; filename=\"" + *part.fileName + "\"\r\nContent-Type: application/octet-stream";
        // The line break after the value belongs to the next delimiter and not to the value, so
        // picture bytes arrive exactly as they were given.
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    // The two trailing dashes mark the end of the form. With no parts the body is this closing
    // line alone.
    return body + "--" + kServiceRecognitionBoundary + "--\r\n";
}

ServiceRecognitionPart field(const QByteArray& name, const QString& value) {
    return {name, value.toUtf8(), std::nullopt};
}

// The file name is set here whatever the bytes are, so text that is no picture is still sent as a
// file under "image".
ServiceRecognitionPart picture(const QByteArray& bytes, const QByteArray& fileName = "picture.png") {
    return {"image", bytes, fileName};
}

// Encodes in memory through a buffer that writes straight into the returned array. PNG is
// lossless, so drawn print reaches the service with sharp edges.
QByteArray serviceRecognitionPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray printed(const QStringList& lines) {
    return serviceRecognitionPng(printedTextPicture(lines));
}

// A valid picture with nothing to recognise. Plain white also compresses to far below the upload
// limit, so size never decides the answer.
QByteArray serviceRecognitionBlank(int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return serviceRecognitionPng(image);
}

QString nameOf(const Json& entry) {
    return json::text(entry, "name");
}

}  // namespace

// The test tables carry their values through Qt's meta type system, and these two list types are
// columns in them. The macro has to stand at global scope, hence its place after the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<RecognizedLine>)
Q_DECLARE_METATYPE(QList<ServiceRecognitionPart>)

// Choosing a picture's name from its recognised lines.
class TestPictureNames : public QObject {
    Q_OBJECT

private slots:
    // A run of blanks shrinks to one between Latin words and disappears beside a Chinese
    // character, because recognition tends to put gaps between such characters.
    void cleanLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks between characters")
            << QStringLiteral("上 海 市 发 票") << QStringLiteral("上海市发票");
        QTest::newRow("blanks beside latin")
            << QStringLiteral("星巴克 Coffee  拿铁") << QStringLiteral("星巴克Coffee拿铁");
        QTest::newRow("latin words keep one blank")
            << QStringLiteral("  Grand \t Hotel  ") << QStringLiteral("Grand Hotel");
        QTest::newRow("noise marks dropped") << QStringLiteral("|» 收 据 “”… ©") << QStringLiteral("收据");
        // Dot, hyphen and brackets survive cleaning, as does the blank before the bracket, since
        // neither of its neighbours is Chinese.
        QTest::newRow("kept marks") << QStringLiteral("No.12-3 (副本)") << QStringLiteral("No.12-3 (副本)");
    }
    void cleanLine() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(cleanRecognizedLine(text), expected);
    }

    // Each line is a text with a number for how sure the recognition was. An empty expected value
    // means that no name is found.
    void nameFromLines_data() {
        QTest::addColumn<QList<RecognizedLine>>("lines");
        QTest::addColumn<QString>("expected");
        using L = QList<RecognizedLine>;
        // The counts of Chinese characters are 0, 7 and 4, so the second line wins although the
        // third is surer.
        QTest::newRow("most Chinese among the first lines")
            << L{{"2024-03-05", 90}, {"上海增值税发票", 88}, {"金额 合计", 92}}
            << QStringLiteral("上海增值税发票");
        // Both lines hold four Chinese characters, so the earlier one is kept.
        QTest::newRow("first of equals")
            << L{{"午餐小票", 90}, {"晚餐小票", 90}} << QStringLiteral("午餐小票");
        // Seven characters at 20 lose to four at 80: an unsure line is left out before the
        // counting.
        QTest::newRow("unsure lines do not count")
            << L{{"鑫鑫鑫鑫鑫鑫鑫", 20}, {"收款收据", 80}} << QStringLiteral("收款收据");
        // The seventh line would win with its seven characters, but the six single letters before
        // it use up the lines that are looked at.
        QTest::newRow("only the first six readable lines")
            << L{{"a", 90}, {"b", 90}, {"c", 90}, {"d", 90}, {"e", 90}, {"f", 90}, {"中华人民共和国", 90}}
            << QString();
        // A line of digits alone is passed over although it comes first and is the surest.
        QTest::newRow("latin when no Chinese")
            << L{{"12", 90}, {"INVOICE 2024", 85}, {"TAX", 85}} << QStringLiteral("INVOICE 2024");
        QTest::newRow("one Chinese character is not enough")
            << L{{"元", 90}, {"TOTAL", 90}} << QStringLiteral("TOTAL");
        QTest::newRow("nothing readable") << L{{"|", 90}, {"ab", 90}, {"  ", 95}} << QString();
        QTest::newRow("no lines") << L{} << QString();
        QTest::newRow("cut to thirty") << L{{QString(40, u'票'), 90}} << QString(30, u'票');
        // Cleaning a line keeps dots, but the name as stored loses them, and the underscores too.
        QTest::newRow("stored form") << L{{"__发票..副本.", 90}} << QStringLiteral("发票副本");
    }
    // The function returns an optional; value_or turns a missing name into the empty string that
    // the table uses for it.
    void nameFromLines() {
        QFETCH(QList<RecognizedLine>, lines);
        QFETCH(QString, expected);
        QCOMPARE(pictureNameFromLines(lines).value_or(QString()), expected);
    }

    // Single digits are padded to two, so 9:07:02 on 5 March becomes 20240305-090702.
    void dateName() {
        QCOMPARE(datePictureName(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))),
                 QStringLiteral("图片_20240305-090702"));
    }
};

// "/mosstally/ai/recognize" with name_only against the real service and its Tesseract: names from
// printed Chinese text, date names for pictures without text, and every failure answered per
// picture. One service for the class, with a small upload limit.
class TestServiceRecognition : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The account of the token. A form that names another phone is refused with 403, as the
    // refusal table shows.
    const QString phone_ = QStringLiteral("13600000061");
    QString token_;

    // The request is given 110 seconds and the wait 120, so the request's own limit is reached
    // before the wait gives up.
    ServiceReply recognize(const QList<ServiceRecognitionPart>& parts, const QString& token) {
        // Recognition takes its time on a busy machine.
        return awaitTask(service_.send(kRecognize, token, kServiceRecognitionMultipartHeaders,
                                       serviceRecognitionMultipart(parts), std::chrono::seconds(110)),
                         std::chrono::seconds(120));
    }
    // Asks for names only, with one "image" part for each picture in the given order. The answers
    // come back in that order, so names[i] belongs to pictures[i].
    ServiceReply recognize(const QList<QByteArray>& pictures) {
        QList<ServiceRecognitionPart> parts{field("phone", phone_),
                                            field("name_only", QStringLiteral("true"))};
        for (const QByteArray& bytes : pictures) parts << picture(bytes);
        return recognize(parts, token_);
    }

private slots:
    // Runs once before the tests. If the service does not start, its output becomes the failure
    // message; without a token the later requests would be refused.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.arguments = {QStringLiteral("--max-upload-bytes"),
                                                         QString::number(kServiceRecognitionMaxUpload)}})),
                 qPrintable(service_.output()));
        token_ = json::text(service_.signInReply(phone_).body, "access_token");
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void eachPictureIsAnsweredOnItsOwn() {
        const QByteArray invoice = printed({QStringLiteral("上海市增值税电子普通发票"),
                                            QStringLiteral("金额 128.00"), QStringLiteral("2024-03-05")});
        const QByteArray receipt = printed({QStringLiteral("星巴克咖啡"), QStringLiteral("拿铁 大杯 32.00")});
        // The 8 bytes of signature and 204,810 of filler make 204,818, which is 18 past the limit
        // of 204,800. The filler is no readable picture, yet the answer expected below is the one
        // for size.
        const QByteArray tooLarge =
            QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(kServiceRecognitionMaxUpload + 10, '\x01');
        const ServiceReply reply =
            recognize({invoice, serviceRecognitionBlank(), "not a picture at all", tooLarge, receipt});
        // The request as a whole succeeds although two of its pictures fail; their codes stand in
        // their own entries.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        const Json& names = reply.data()["names"];
        QVERIFY(names.is_array());
        // A failed picture keeps its place in the list, so the indexes below match the order of
        // sending.
        QCOMPARE(names.size(), size_t(5));

        // Twelve Chinese characters in this line against two in the amount line. For the last
        // picture it is five against four.
        QCOMPARE(nameOf(names[0]), QStringLiteral("上海市增值税电子普通发票"));
        QCOMPARE(json::text(names[0], "source"), QStringLiteral("text"));
        QCOMPARE(nameOf(names[4]), QStringLiteral("星巴克咖啡"));

        // No text: the date it was named on.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^图片_\\d{8}-\\d{6}$")).match(nameOf(names[1])).hasMatch(),
            qPrintable(nameOf(names[1])));
        QCOMPARE(json::text(names[1], "source"), QStringLiteral("date"));

        QCOMPARE(nameOf(names[2]), QString());
        QCOMPARE(names[2]["code"], Json(3402));
        QCOMPARE(json::text(names[2], "message"), QStringLiteral("图片无法解码"));
        QCOMPARE(nameOf(names[3]), QString());
        QCOMPARE(names[3]["code"], Json(3702));
        QCOMPARE(json::text(names[3], "message"), QStringLiteral("附件文件大小超过限制"));

        // Nothing of the pictures stays behind.
        QCOMPARE(
            QDir(QDir(service_.dataDir()).filePath(QStringLiteral("recognition"))).entryList(QDir::Files),
            QStringList());
    }

    // A picture of 8,200 pixels a side is read scaled down as it is decoded, a PNG and a JPEG alike;
    // its print, large on the page, stays readable.
    void largePicturesAreReadScaledDown() {
        const QImage print = printedTextPicture({QStringLiteral("青禾小店收据")}, 120);
        // One byte a pixel makes this about 9.8 MB in memory. It is nearly all white, so it
        // encodes to less than the upload limit.
        QImage page(8200, 1200, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the page is encoded.
        QPainter(&page).drawImage(300, 300, print);
        QList<QByteArray> pictures{serviceRecognitionPng(page)};
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPG", 90);
        pictures << jpeg;
        // A precondition of the test: a larger file would be answered for its size and never be
        // read.
        QVERIFY(pictures[0].size() < kServiceRecognitionMaxUpload &&
                jpeg.size() < kServiceRecognitionMaxUpload);
        const ServiceReply reply = recognize(pictures);
        QCOMPARE(reply.code(), 1000);
        const Json& names = reply.data()["names"];
        QCOMPARE(names.size(), size_t(2));
        QCOMPARE(nameOf(names[0]), QStringLiteral("青禾小店收据"));
        // Both pictures carry the same print, so the second name gets a counter to stay distinct
        // within the request.
        QCOMPARE(nameOf(names[1]), QStringLiteral("青禾小店收据-2"));
    }

    void namesOfOneBatchAreDistinctAndTheTenthIsRefused() {
        // Ten equal blanks all fall back to a date name, which makes a clash of names as likely as
        // it can be.
        QList<QByteArray> pictures(10, serviceRecognitionBlank(40, 40));
        const ServiceReply reply = recognize(pictures);
        QCOMPARE(reply.code(), 1000);
        const Json& names = reply.data()["names"];
        QCOMPARE(names.size(), size_t(10));
        const QString first = nameOf(names[0]);
        QVERIFY(first.startsWith(QStringLiteral("图片_")));
        // The same second for all of them, told apart by a counter (or a later second).
        QSet<QString> distinct;
        for (int i = 0; i < 9; ++i) distinct.insert(nameOf(names[size_t(i)]));
        // A set drops repeats, so nine entries mean that the nine names all differ.
        QCOMPARE(distinct.size(), 9);
        QCOMPARE(nameOf(names[9]), QString());
        QCOMPARE(names[9]["code"], Json(2003));
        QCOMPARE(json::text(names[9], "message"), QStringLiteral("一次最多为 9 张图片取名"));
    }

    void billsOfAPaymentPage() {
        const QByteArray page =
            printed({QStringLiteral("支付成功"), QStringLiteral("全家便利店"),
                     QStringLiteral("实付款 ¥36.50"), QStringLiteral("2026-02-03 09:05")});
        const ServiceReply reply =
            recognize({field("phone", phone_), field("ledger", QStringLiteral("个体户")),
                       field("ledger_type", QStringLiteral("business")), picture(page)},
                      token_);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(reply.data()["is_ai"], Json(false));
        const Json& items = reply.data()["items"];
        QCOMPARE(items.size(), size_t(1));
        const Json& item = items[0];
        QStringList keys;
        for (auto it = item.begin(); it != item.end(); ++it) keys << QString::fromStdString(it.key());
        // Lists are compared in order, so this fixes the order of the members as well as their
        // names.
        QCOMPARE(keys,
                 (QStringList{"category", "amount", "is_expense", "description", "record_date", "record_time",
                              "attachment_name", "category_private", "category_business"}));
        QCOMPARE(item["amount"], Json(36.5));
        QCOMPARE(item["is_expense"], Json(true));
        QCOMPARE(json::text(item, "description"), QStringLiteral("全家便利店"));
        QCOMPARE(json::text(item, "record_date"), QStringLiteral("2026-02-03"));
        QCOMPARE(json::text(item, "record_time"), QStringLiteral("09:05"));
        QCOMPARE(json::text(item, "category_private"), QStringLiteral("购物"));
        // A business ledger's category is the business one.
        QCOMPARE(json::text(item, "category"), json::text(item, "category_business"));
        QVERIFY(!json::text(item, "attachment_name").isEmpty());
    }

    // With one picture its failure is the code of the whole reply, unlike in a batch of names. A
    // picture without text is no failure: it gives 1000 and an empty list.
    void billAnswers_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << serviceRecognitionBlank() << 1000 << QString();
        QTest::newRow("not a picture")
            << QByteArray("not a picture at all") << 3402 << "图片识别失败，请重试";
        QTest::newRow("too large") << QByteArray("\x89PNG\r\n\x1a\n", 8) +
                                          QByteArray(kServiceRecognitionMaxUpload + 10, '\x01')
                                   << 3702 << "附件文件大小超过限制";
    }
    void billAnswers() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(QString, message);
        const ServiceReply reply = recognize({field("phone", phone_), picture(bytes)}, token_);
        QCOMPARE(reply.code(), code);
        if (code == 1000)
            QCOMPARE(reply.data()["items"], Json::array());
        else
            QCOMPARE(reply.message(), message);
    }

    void refusals_data() {
        QTest::addColumn<QList<ServiceRecognitionPart>>("parts");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // A valid picture, so that each refusal comes from what else the row sends or leaves out.
        const ServiceRecognitionPart one = picture(serviceRecognitionBlank());
        QTest::newRow("no token") << QList<ServiceRecognitionPart>{field("name_only", "true"), one} << false
                                  << 401 << 3107;
        // A name_only of "false" is refused, while leaving the field out asks for bills.
        QTest::newRow("not name only")
            << QList<ServiceRecognitionPart>{field("name_only", "false"), one} << true << 400 << 2003;
        // Without "name_only" the bills of exactly one picture are read.
        QTest::newRow("bills of two pictures")
            << QList<ServiceRecognitionPart>{one, one} << true << 400 << 2003;
        QTest::newRow("bills without a picture")
            << QList<ServiceRecognitionPart>{field("ledger", "私人")} << true << 400 << 2003;
        QTest::newRow("bills of another ledger type")
            << QList<ServiceRecognitionPart>{field("ledger_type", "family"), one} << true << 400 << 2003;
        // The form is well made and only the ledger is missing, so the status stays 200 and the
        // code tells the reason.
        QTest::newRow("bills of an unknown ledger")
            << QList<ServiceRecognitionPart>{field("ledger", "不存在的账本"), one} << true << 200 << 3507;
        QTest::newRow("bills of another phone")
            << QList<ServiceRecognitionPart>{field("phone", "13600000062"), one} << true << 403 << 2003;
        QTest::newRow("no picture") << QList<ServiceRecognitionPart>{field("name_only", "true")} << true
                                    << 400 << 2003;
        QTest::newRow("another phone")
            << QList<ServiceRecognitionPart>{field("phone", "13600000062"), field("name_only", "true"), one}
            << true << 403 << 2003;
    }
    void refusals() {
        QFETCH(QList<ServiceRecognitionPart>, parts);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        QFETCH(int, code);
        const ServiceReply reply = recognize(parts, withToken ? token_ : QString());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
    }
};

// The name rules need no service and run as a unit test; the second class starts one. The moc
// include has to follow both classes, since it holds the meta code for Q_OBJECT types defined in
// this source.
MOSS_TEST(TestPictureNames, unit)
MOSS_GUI_TEST(TestServiceRecognition, e2e)
#include "test_service_recognition.moc"
