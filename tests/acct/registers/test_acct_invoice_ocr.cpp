/*
 * Follows picked pictures through the import: paths become numbered images, the images go out in a
 * recognition request, the reply becomes drafts, and the drafts are checked for name clashes,
 * repeated numbers and closed months. Images and drafts are joined by id: images are numbered i1,
 * i2 and so on, and a reply entry names its image in source_id. One fake service serves the whole
 * class, while the environment, the clock override and the folder of picked pictures are made anew
 * for each test. Coroutines are run to their end with awaitTask.
 */
#include "base/seam.h"
#include "core/acct/acct_service.h"
#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"
#include "core/foundation/files/temp_files.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/multipart.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text has to be valid JSON, since the result is unwrapped without a check.
Json acctInvoiceOcrParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Builds an image without text or lines, as the import leaves it when nothing is recognised on the
// device. The file name is derived from the path, so "/p/a.png" gives "a.png".
AcctInvoiceImage image(const QString& id, const QString& path) {
    AcctInvoiceImage out;
    out.id = id;
    out.path = path;
    out.fileName = acctInvoiceFileName(path);
    return out;
}

// Every draft made here has the id i1 whatever its path, so the checks that use it have to tell
// pictures apart by path.
AcctInvoiceDraft kept(const QString& path, AcctInvoiceDraft::Fields fields = {}) {
    return AcctInvoiceDraft("2025-03-01", true, AcctInvoiceKind::invoice, "i1", 1, path, std::move(fields));
}

// Has no picture and no number, as the closed-month check is only about the date.
AcctInvoiceDraft dated(const QString& date) {
    return AcctInvoiceDraft(date, false, AcctInvoiceKind::invoice, "", 0, "");
}

}  // namespace

// The picture import: pictures to images, the request, drafts from the reply and the checks
// before saving, with today fixed at 2025-03-15.
class TestAcctInvoiceOcr : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2025, 3, 15), QTime(9, 0))};
    std::unique_ptr<ScopedOverride<Clock>> clockOverride_;
    std::optional<TestEnvironment> environment_;
    // Plays the user's own folder. It is apart from the private temporary folder, where the
    // converted copies go, so a test can tell an original from a copy.
    std::optional<QTemporaryDir> picked_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;

    // A small picture written in `format` under `name` in the picked folder; no format: bytes
    // that are no picture.
    QString pictureOf(const QString& name, const char* format) {
        // The bytes follow `format` and not the name, so a file called ".png" can hold a BMP and
        // "scan" can be a picture without any extension.
        QImage pixels(8, 6, QImage::Format_RGB32);
        pixels.fill(Qt::darkGreen);
        const QString path = QDir(picked_->path()).filePath(name);
        bool written = false;
        if (format) {
            written = pixels.save(path, format);
        } else {
            QFile file(path);
            written = file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0;
        }
        // Stops the run at once: a picture that was never written would otherwise look like one
        // the import skipped.
        if (!written) qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    void cleanupTestCase() {
        // The settings were built on the service, so they go first.
        settings_.reset();
        service_.reset();
    }
    void init() {
        // The service outlives the single test; without this, requests().value(0) could be a
        // request of an earlier one.
        service_->clearRequests();
        environment_.emplace();
        clockOverride_ = std::make_unique<ScopedOverride<Clock>>(clock_);
        picked_.emplace();
    }
    void cleanup() {
        // Taken down in the reverse order of init().
        picked_.reset();
        clockOverride_.reset();
        environment_.reset();
    }

    // At most nine images; JPEG and PNG as they are, whatever the case of the extension; every
    // other picture as a PNG copy with a name of its own; an undecodable one skipped without a
    // number.
    void picturesToImages() {
        // The three "scan" names share one base name, so their copies would all be scan.png; they
        // show how the import keeps them apart.
        const QString jpg = pictureOf("A.JPG", "JPG");
        const QString bmp = pictureOf("scan.bmp", "BMP");
        const QString bare = pictureOf("scan", "BMP");
        const QString dotted = pictureOf("scan.", "BMP");
        // Text under a picture's extension: it cannot be decoded, so it is skipped with a warning.
        const QString heic = pictureOf("b.heic", nullptr);
        // Nothing stands before the dot, so ".png" is the whole name and not an extension. The
        // file is converted like any other and its copy becomes ".png.png".
        const QString hidden = pictureOf(".png", "BMP");
        QStringList paths{jpg, bmp, heic, bare, dotted, hidden};
        // Six paths are there already, so this one is added four times. Paths seven to nine are
        // taken, each as an image of its own, and the tenth is left out: 9 looked at less 1
        // skipped gives 8.
        const QString png = pictureOf("c.png", "PNG");
        while (paths.size() < 10) paths.append(png);
        // Has to exist before the import runs in order to catch its warning.
        LogCapture log(LogLevel::warn);
        const QList<AcctInvoiceImage> images = awaitTask(acctInvoiceImagesFromPaths(paths));
        // Ten paths: the first nine are looked at, one is skipped.
        QCOMPARE(images.size(), 8);
        QCOMPARE(images[0].path, jpg);
        QCOMPARE(images[0].id, QStringLiteral("i1"));
        const QString dir = QDir(privateTempDir()).filePath("ocr_converted");
        QCOMPARE(images[1].path, QDir(dir).filePath("scan.png"));
        QCOMPARE(images[1].id, QStringLiteral("i2"));
        // The undecodable picture takes no number.
        QCOMPARE(images[2].path, QDir(dir).filePath("scan-2.png"));
        QCOMPARE(images[2].id, QStringLiteral("i3"));
        QCOMPARE(images[3].path, QDir(dir).filePath("scan-3.png"));
        QCOMPARE(images[4].fileName, QStringLiteral(".png.png"));
        QCOMPARE(images[5].path, png);
        // The ids run without a gap over the images that were kept, so the last of eight is i8.
        QCOMPARE(images[7].id, QStringLiteral("i8"));
        QVERIFY(!QImage(images[1].path).isNull());
        QCOMPARE(log.linesContaining(QStringLiteral("图片来源格式不支持且无法转换，已跳过：b.heic")).size(),
                 1);
        QCOMPARE(images[0].toJson(),
                 acctInvoiceOcrParsed(R"({"id":"i1","file_name":"A.JPG","text":"","lines":[]})"));
        QVERIFY(!images[0].hasText());

        // The next import that converts starts with an empty folder.
        const QList<AcctInvoiceImage> again = awaitTask(acctInvoiceImagesFromPaths({bmp}));
        // value(0) gives an empty image for an empty list, so a failed import shows up as a wrong
        // path and not as an access out of range.
        QCOMPARE(again.value(0).path, QDir(dir).filePath("scan.png"));
        QVERIFY(!QFile::exists(QDir(dir).filePath("scan-2.png")));
    }

    // Only converted copies are ever removed.
    void removesOnlyConvertedCopies() {
        const QString own = pictureOf("scan.bmp", "BMP");
        const QList<AcctInvoiceImage> images = awaitTask(acctInvoiceImagesFromPaths({own}));
        const QString copy = images.value(0).path;
        QVERIFY(QFile::exists(copy));
        // A picture the user picked in the private temporary folder itself stays.
        const QString beside = QDir(privateTempDir()).filePath("scan.png");
        // Has the same file name as the converted copy but lies one folder higher, so the name
        // alone must not decide what is removed.
        QVERIFY(QFile::copy(copy, beside));
        awaitTask(acctInvoiceDeleteCachedCopy(beside));
        // This path starts with the converted folder but leads back to the picture beside it. A
        // mere comparison of the path's beginning would delete the user's file.
        awaitTask(acctInvoiceDeleteCachedCopy(QDir(privateTempDir()).filePath("ocr_converted/../scan.png")));
        awaitTask(acctInvoiceDeleteCachedCopy(own));
        awaitTask(acctInvoiceDeleteCachedCopy("   "));
        QVERIFY(QFile::exists(beside));
        QVERIFY(QFile::exists(own));
        // The blanks around the path are trimmed, so the real copy is found and removed.
        awaitTask(acctInvoiceDeleteCachedCopy(" " + copy + " "));
        QVERIFY(!QFile::exists(copy));
        // A file in the converted folder that the import did not make stays too.
        const QString stranger = QDir(QFileInfo(copy).absolutePath()).filePath("picked.png");
        // Copied from the picture beside it, because the converted copy is gone by now. Lying in
        // the converted folder is not enough for a file to be removed.
        QVERIFY(QFile::copy(beside, stranger));
        awaitTask(acctInvoiceDeleteCachedCopy(stranger));
        QVERIFY(QFile::exists(stranger));
    }

    // On this build the pictures go to the service as one multipart request; its reply becomes
    // the drafts, one empty draft for the picture nothing was read from.
    void recognitionRequestOnTheDesktop() {
        // The rest of the test depends on this: without recognition on the device the images carry
        // no text, and the pictures themselves are uploaded.
        QVERIFY(!acctInvoiceLocalOcrAvailable());
        const QList<AcctInvoiceImage> images =
            awaitTask(acctInvoiceImagesFromPaths({pictureOf("a.png", "PNG"), pictureOf("b.bmp", "BMP")}));
        QCOMPARE(images.size(), 2);
        QVERIFY(!images[0].hasText() && !images[1].hasText());
        // The reply names only i2, so the first picture is the one nothing was read from.
        service_->on("POST", QStringLiteral("/mosstally/api/acct/document/recognize"),
                     FakeReply::envelope(
                         1000, acctInvoiceOcrParsed(
                                   R"({"vouchers":[{"source_id":"i2","no":"12345678","amount":113}]})")));
        QStringList paths;
        for (const AcctInvoiceImage& image : images) paths << image.path;
        const AcctResult result = awaitTask(AcctService::rawUploadFiles(
            QStringLiteral("/mosstally/api/acct/document/recognize"),
            acctInvoiceRecognizeMultipartFields(" 青禾小店 ", AcctInvoiceKind::invoice, 12, "13800138000"),
            paths));
        QVERIFY2(result.success(), qPrintable(result.message()));
        const FakeRequest sent = service_->requests().value(0);
        const QList<MultipartPart> parts = multipartParts(sent.header("Content-Type"), sent.body);
        QStringList names;
        for (const MultipartPart& part : parts) names << part.name;
        // The form fields come first and then one part per picture, both under the name "image".
        // That puts the ledger id at index 1, the entity name at 3 and the converted second
        // picture at 5. No field carries the ids i1 and i2.
        QCOMPARE(names, QStringList({"phone", "ledger_id", "kind", "entity_name", "image", "image"}));
        QCOMPARE(QString::fromUtf8(parts[3].data), QStringLiteral("青禾小店"));
        QCOMPARE(QString::fromUtf8(parts[1].data), QStringLiteral("12"));
        // The converted copy is a PNG.
        QVERIFY(parts[5].data.startsWith("\x89PNG"));

        // The drafts follow the images and not the reply, so the empty draft of a.png comes before
        // the one that was read.
        const QList<AcctInvoiceDraft> drafts =
            acctInvoiceDraftsFromResponse(images, AcctInvoiceKind::invoice, result.data());
        QCOMPARE(drafts.size(), 2);
        QCOMPARE(drafts[0].no(), QString());
        QCOMPARE(drafts[1].no(), QStringLiteral("12345678"));
        // A number in the reply becomes text with two decimals, 113 into "113.00".
        QCOMPARE(drafts[1].amount(), QStringLiteral("113.00"));
        // Named after the PNG copy that was uploaded, not after the b.bmp that was picked.
        QCOMPARE(drafts[1].attachmentName(), QStringLiteral("b.png"));

        // A failed transfer is the client's network failure.
        service_->on("POST", QStringLiteral("/mosstally/api/acct/document/recognize"), FakeReply::dropped());
        const AcctResult failed = awaitTask(
            AcctService::rawUploadFiles(QStringLiteral("/mosstally/api/acct/document/recognize"), {}, paths));
        QVERIFY(!failed.success());
        QCOMPARE(failed.message(), AcctService::kNetworkFailureMessage);
    }

    // A build that recognises on the device hands the text and lines on in the JSON body.
    void localRecognitionHook() {
        // The hook is a global, so its value is kept here to be put back.
        const auto original = acctInvoiceLocalOcr;
        QStringList asked;
        // The path is taken by value, so the coroutine holds its own copy for as long as it runs.
        acctInvoiceLocalOcr = [&asked](QString path) -> QCoro::Task<AcctOcrText> {
            asked << path;
            co_return AcctOcrText{
                QStringLiteral(" 发票号码 "),
                Json::array({Json{{"text", "发票号码"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}})};
        };
        const QString path = pictureOf("a.png", "PNG");
        const QList<AcctInvoiceImage> images = awaitTask(acctInvoiceImagesFromPaths({path}));
        // Put back before the first comparison: a failing QCOMPARE returns from the test at once
        // and would leave the hook, with its reference to a local list, in place for later tests.
        acctInvoiceLocalOcr = original;
        QCOMPARE(asked, QStringList({path}));
        QVERIFY(images.value(0).hasText());
        // The recognised text is handed on as it came, blanks included, and the lines keep their
        // coordinates.
        QCOMPARE(images.value(0).toJson(),
                 acctInvoiceOcrParsed(R"({"id":"i1","file_name":"a.png","text":" 发票号码 ",
                            "lines":[{"text":"发票号码","x":1,"y":2,"w":3,"h":4}]})"));
        // The system's own recognition gives empty text on this build.
        QVERIFY(!awaitTask(acctInvoiceLocalOcrByOs(path)).text.size());
    }

    // The picker offers picture files only, several at once, in the picker's order.
    void pickingOffersPictures() {
        FakeFilePicker picker;
        // Deliberately not in alphabetical order, so any sorting of the picked paths would show.
        picker.pickedMany = {QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a.heic")};
        const ScopedOverride<FilePicker> usePicker(picker);
        QCOMPARE(awaitTask(pickAcctInvoiceImagesFromGallery()), picker.pickedMany);
        QCOMPARE(picker.types.label, QStringLiteral("图片"));
        for (const char* kind : {"jpg", "jpeg", "png", "bmp", "heic"})
            QVERIFY2(picker.types.extensions.contains(QString::fromLatin1(kind)), kind);
        QVERIFY(!picker.types.extensions.contains(QStringLiteral("pdf")));
    }

    void requestBodies() {
        const QList<AcctInvoiceImage> images{image("i1", "/p/a.png"), image("i2", "/p/b.jpg")};
        // The JSON body lists the images with their ids even when text and lines are empty, and
        // the entity name is trimmed.
        const Json body =
            acctInvoiceRecognizeBody(" 青禾小店 ", images, AcctInvoiceKind::taxPayment, 12, "138");
        QCOMPARE(
            QString::fromStdString(body.dump()),
            QStringLiteral(R"({"phone":"138","ledger_id":12,"kind":"tax_payment","entity_name":"青禾小店",)"
                           R"("images":[{"id":"i1","file_name":"a.png","text":"","lines":[]},)"
                           R"({"id":"i2","file_name":"b.jpg","text":"","lines":[]}]})"));
        // The same four values as in the JSON body, but as text and without the images, which are
        // sent as file parts: the ledger id 12 becomes "12".
        const QList<QPair<QString, QString>> fields =
            acctInvoiceRecognizeMultipartFields(" 店 ", AcctInvoiceKind::invoice, 12, "138");
        QCOMPARE(fields,
                 (QList<QPair<QString, QString>>{
                     {"phone", "138"}, {"ledger_id", "12"}, {"kind", "invoice"}, {"entity_name", "店"}}));
    }

    void draftsFromTheReply() {
        const QList<AcctInvoiceImage> images{image("i1", "/p/a.png"), image("i2", "/p/b.png"),
                                             image("i3", "/p/c.png")};
        // The reply is out of order on purpose: i2, i1, an unknown x9, i2 again and an entry that
        // is no object. The drafts come out as i1, the two of i2, an empty one for i3 and then x9,
        // which makes five; the last entry gives none.
        const QList<AcctInvoiceDraft> drafts = acctInvoiceDraftsFromResponse(
            images, AcctInvoiceKind::invoice, acctInvoiceOcrParsed(R"({"vouchers":[
                {"source_id":"i2","no":"2a","amount":12.5,"direction":"收票"},
                {"source_id":"i1","no":"1a","amount":" 12.5 ","direction":"收 票","date":"2025-01-02"},
                {"source_id":"x9","no":"lost","attachment_name":"发票_lost"},
                {"source_id":"i2","no":"2b","amount":3,"tax":null,"attachment_name":"发票_2b"},
                "no map"]})"));
        QCOMPARE(drafts.size(), 5);
        QCOMPARE(drafts[0].no(), QStringLiteral("1a"));
        // An amount that came as text is only trimmed, so it stays "12.5", while the number 12.5
        // of the next draft becomes "12.50".
        QCOMPARE(drafts[0].amount(), QStringLiteral("12.5"));
        // A direction other than 开票 or 收票 was not read: it stays empty, as any unread field.
        QCOMPARE(drafts[0].direction(), QString());
        QCOMPARE(drafts[0].date(), QStringLiteral("2025-01-02"));
        // Counted from 1, which leaves 0 free for a draft without a picture.
        QCOMPARE(drafts[0].imageIndex(), 1);
        // The entry brought no name, so the picture's file name is used; a name in the reply wins,
        // as for 发票_2b below.
        QCOMPARE(drafts[0].attachmentName(), QStringLiteral("a.png"));
        QCOMPARE(drafts[1].no(), QStringLiteral("2a"));
        QCOMPARE(drafts[1].amount(), QStringLiteral("12.50"));
        QCOMPARE(drafts[1].direction(), QStringLiteral("收票"));
        // No date of today stands in for one that was not read.
        QCOMPARE(drafts[1].date(), QString());
        QCOMPARE(drafts[2].no(), QStringLiteral("2b"));
        // The second entry of the same picture, counted in the order of the reply.
        QCOMPARE(drafts[2].orderInSource(), 2);
        QCOMPARE(drafts[2].amount(), QStringLiteral("3.00"));
        // A null in the reply reads as an empty field, not as zero.
        QCOMPARE(drafts[2].tax(), QString());
        QCOMPARE(drafts[2].attachmentName(), QStringLiteral("发票_2b"));
        // An image without entries gets one empty draft, undated, with its picture kept.
        QCOMPARE(drafts[3].id(), QStringLiteral("i3"));
        QCOMPARE(drafts[3].no(), QString());
        QCOMPARE(drafts[3].date(), QString());
        QCOMPARE(drafts[3].direction(), QString());
        QVERIFY(drafts[3].keepsImage());
        QCOMPARE(drafts[3].imageIndex(), 3);
        // The unmatched entry comes last, with no picture.
        QCOMPARE(drafts[4].id(), QStringLiteral("x9"));
        QCOMPARE(drafts[4].imageIndex(), 0);
        QCOMPARE(drafts[4].imagePath(), QString());
        QVERIFY(!drafts[4].keepsImage());

        // No usable data: one empty draft per image.
        QCOMPARE(acctInvoiceDraftsFromResponse(images, AcctInvoiceKind::invoice, acctInvoiceOcrParsed("[]"))
                     .size(),
                 3);
        // An object where the list of entries should be counts as no entries.
        QCOMPARE(acctInvoiceDraftsFromResponse(images, AcctInvoiceKind::invoice,
                                               acctInvoiceOcrParsed(R"({"vouchers":{}})"))
                     .size(),
                 3);
    }

    // A red invoice: said so by the service, or read with its amount negative; never for a tax
    // payment. The blue invoice it cancels travels with it.
    void redInvoicesFromTheReply_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("blueNo");
        QTest::newRow("said so, amount read")
            << "invoice"
            << R"({"amount":"-5300.00","tax":"-300.00","red":true,"blue_no":"26337000000611472283"})" << true
            << "26337000000611472283";
        // The flag is enough by itself; neither an amount nor a blue number has to be read.
        QTest::newRow("said so, amount unread") << "invoice"
                                                << R"({"red":true})" << true << "";
        QTest::newRow("a negative amount without the word") << "invoice"
                                                            << R"({"amount":-12.5})" << true << "";
        // The blue number is dropped when the invoice is not red, even though the reply gives one.
        QTest::newRow("a blue invoice") << "invoice"
                                        << R"({"amount":"12.50","blue_no":"1"})" << false << "";
        QTest::newRow("red is a word of invoices") << "tax"
                                                   << R"({"amount":"12.50","red":true})" << false << "";
        // Only a JSON true is a flag; the text "true" is not.
        QTest::newRow("red said as text is no flag") << "invoice"
                                                     << R"({"red":"true"})" << false << "";
    }
    void redInvoicesFromTheReply() {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(bool, red);
        QFETCH(QString, blueNo);
        // Any kind other than "invoice" in the rows stands for a tax payment.
        const AcctInvoiceKind k = kind == u"invoice" ? AcctInvoiceKind::invoice : AcctInvoiceKind::taxPayment;
        const AcctInvoiceDraft draft = acctInvoiceDraftFromJson(
            acctInvoiceOcrParsed(entry.toUtf8().constData()), k, 1, "i1", 1, "/p/a.png");
        QCOMPARE(draft.red(), red);
        QCOMPARE(draft.blueNo(), blueNo);
        // The reason for leaving a draft unsaved is there exactly when the draft is red.
        QCOMPARE(draft.unsavedReason().has_value(), red);
    }

    void taxPaymentNames() {
        // The tax type comes first and the date follows with nothing between them, both trimmed.
        QCOMPARE(acctTaxPaymentAttachmentName(" 2024-05-15 ", " 增值税 "),
                 QStringLiteral("增值税2024-05-15"));
        QCOMPARE(acctTaxPaymentAttachmentName(" ", ""), QString());
        const AcctInvoiceDraft named = acctInvoiceDraftFromJson(
            acctInvoiceOcrParsed(R"({"tax_type":"增值税","date":"2024-05-15","attachment_name":"ignored"})"),
            AcctInvoiceKind::taxPayment, 1, "i1", 1, "/p/t.png");
        // For a tax payment the name is built from type and date, and the name in the reply is
        // ignored.
        QCOMPARE(named.attachmentName(), QStringLiteral("增值税2024-05-15"));
        const AcctInvoiceDraft blank = acctInvoiceDraftFromJson(
            acctInvoiceOcrParsed(R"({})"), AcctInvoiceKind::taxPayment, 1, "i1", 1, "/p/t.png");
        // With neither type nor date the built name is empty, so the picture's file name takes its
        // place.
        QCOMPARE(blank.attachmentName(), QStringLiteral("t.png"));
        QCOMPARE(acctInvoiceFieldText(Json(12.5)), QStringLiteral("12.50"));
        QCOMPARE(acctInvoiceFieldText(Json(3)), QStringLiteral("3.00"));
        QCOMPARE(acctInvoiceFieldText(Json(" x ")), QStringLiteral("x"));
        QCOMPARE(acctInvoiceFieldText(Json()), QString());
    }

    void nameRules() {
        QCOMPARE(acctInvoiceAttachmentNameError(" "), std::optional<QString>("请填写图片名称"));
        // Exactly 60 characters still pass and the 61st is refused.
        QCOMPARE(acctInvoiceAttachmentNameError(QString(60, u'票')), std::nullopt);
        QCOMPARE(acctInvoiceAttachmentNameError(QString(61, u'票')),
                 std::optional<QString>("图片名称不能超过 60 字"));
        QCOMPARE(acctInvoiceAttachmentNameError("a/b"), std::optional<QString>("图片名称不能包含斜杠"));
        QCOMPARE(acctInvoiceAttachmentNameError("a\\b"), std::optional<QString>("图片名称不能包含斜杠"));
    }

    void nameConflicts() {
        const QString batch = QStringLiteral("本次导入里有重名附件，请改名后再保存");
        const QString library = QStringLiteral("附件库里已经有同名附件，请改名后再保存");
        // The first two drafts share a picture, the third has the same name in another case, the
        // fourth has mixed blanks in its name, and the last has the clashing name but no picture,
        // so it never gets an error.
        const QList<AcctInvoiceDraft> drafts{
            kept("/p/one.png", {.attachmentName = "Invoice.png"}),
            kept("/p/one.png", {.orderInSource = 2, .attachmentName = "Invoice.png"}),
            kept("/p/two.png", {.attachmentName = "INVOICE.png"}),
            kept("/p/three.png", {.attachmentName = "存档　 发票.png"}),
            AcctInvoiceDraft("2025-03-01", false, AcctInvoiceKind::invoice, "x", 0, "",
                             {.attachmentName = "Invoice.png"}),
        };
        const auto none = std::optional<QString>();
        // Two entries of one picture never clash; two pictures with one key both do.
        QCOMPARE(acctInvoiceAttachmentNameConflicts(drafts, {}, {}),
                 (QList<std::optional<QString>>{batch, batch, batch, none, none}));
        // The library wins over the batch; blanks and the ideographic space are one blank.
        QCOMPARE(acctInvoiceAttachmentNameConflicts(drafts, {"invoice.PNG", "存档 发票.png"}, {}),
                 (QList<std::optional<QString>>{library, library, library, library, none}));
        // A name given for a path replaces the drafts' own.
        QCOMPARE(acctInvoiceAttachmentNameConflicts(drafts, {}, {{"/p/two.png", "other.png"}}),
                 (QList<std::optional<QString>>{none, none, none, none, none}));

        // One pair for each picture: the second draft of one.png adds nothing and the draft
        // without a picture is left out. The names keep their case and blanks; they are folded
        // only for comparing.
        QCOMPARE(acctInvoiceBoundImages(drafts),
                 (QList<QPair<QString, QString>>{{"Invoice.png", "/p/one.png"},
                                                 {"INVOICE.png", "/p/two.png"},
                                                 {"存档　 发票.png", "/p/three.png"}}));
    }

    void duplicatesAndClosedPeriods() {
        const QList<AcctInvoiceDraft> drafts{kept("a", {.no = " ab12 "}), kept("b", {.no = "AB12"}),
                                             kept("c", {.no = "zz"}), kept("d", {.no = "B7"})};
        // Numbers are compared trimmed and without regard to case, so " ab12 " and "AB12" both
        // match the registered AB12, which is reported once. zz is not registered and Q is in no
        // draft, so neither appears.
        const QStringList duplicates =
            acctInvoiceDuplicateNos(drafts, {{"AB12", "2024-01-01|1"}, {"B7", "x"}, {"Q", "y"}});
        QCOMPARE(duplicates, QStringList({"AB12", "B7"}));
        QCOMPARE(acctInvoiceDuplicateNosConfirmText(duplicates),
                 QStringLiteral("以下发票号已经登记过：AB12、B7。重复登记会让「已开票金额」被算两次，请先核对"
                                "是否同一张发票。确认仍然登记吗？"));

        const QHash<QString, bool> closed{{"2024-03", true}, {"2024-01", true}, {"2024-02", false}};
        // The month is read only from a date written with hyphens; the one with slashes adds
        // nothing, as the next check shows by itself.
        QCOMPARE(acctInvoiceClosedPeriods({dated("2024-03-05"), dated("2024/03/05")}, {{"2024-03", true}}),
                 QStringList({"2024-03"}));
        QCOMPARE(acctInvoiceClosedPeriods({dated("2024/03/05")}, closed), QStringList());
        // The months come out sorted and without repeats: two dates in March and one in January
        // give two entries, and February is listed as open.
        QCOMPARE(acctInvoiceClosedPeriods(
                     {dated(" 2024-03-09 "), dated("2024-02-01"), dated("2024-01-31"), dated("2024-03-01")},
                     closed),
                 QStringList({"2024-01", "2024-03"}));
        QCOMPARE(
            acctInvoiceClosedPeriodsConfirmText(AcctInvoiceKind::invoice, {"2024-03"}),
            QStringLiteral(
                "2024-03 "
                "已经结账：这些发票只会进入台账（台账属辅助账簿），不会修改已记账凭证、账簿与已出的报表口径；"
                "如果本期申报还需要用它核对，请以台账为准手工调整。确认仍然登记吗？"));
        // Several months get an introduction of their own, while a single one opens the sentence
        // itself.
        QVERIFY(acctInvoiceClosedPeriodsConfirmText(AcctInvoiceKind::taxPayment, {"2024-01", "2024-03"})
                    .startsWith(QStringLiteral("以下期间已经结账：2024-01、2024-03：这些完税凭证只会")));
    }

    void outcomeTexts() {
        const auto invoice = AcctInvoiceKind::invoice;
        // The arguments are the pictures that were not saved, the records that were not saved, the
        // reason, the kind and the records that were saved.
        QCOMPARE(acctInvoiceImportResultText(1, 0, "", invoice, 3),
                 QStringLiteral("已保存 3 条发票记录（另有 1 张来源图片没有保存成功）"));
        QCOMPARE(acctInvoiceImportResultText(0, 0, "", AcctInvoiceKind::taxPayment, 2),
                 QStringLiteral("已保存 2 条完税凭证"));
        // With nothing saved, the reason replaces the count; without a reason, the count and the
        // advice to retry are given.
        QCOMPARE(acctInvoiceImportResultText(0, 2, "网络不好", invoice, 0),
                 QStringLiteral("没有保存成功：网络不好"));
        QCOMPARE(acctInvoiceImportResultText(0, 2, "", invoice, 0),
                 QStringLiteral("这 2 条发票记录没有保存成功，请稍后重试"));
        // All parts together: records saved, records not saved with their reason, and the pictures
        // in brackets at the end.
        QCOMPARE(acctInvoiceImportResultText(2, 1, "重复", invoice, 4),
                 QStringLiteral(
                     "已保存 4 条发票记录，另有 1 条没有保存成功：重复（另有 2 张来源图片没有保存成功）"));
        QCOMPARE(acctInvoiceImportResultText(0, 1, "", invoice, 4),
                 QStringLiteral("已保存 4 条发票记录，另有 1 条没有保存成功"));
    }
};

MOSS_TEST(TestAcctInvoiceOcr, unit)
#include "test_acct_invoice_ocr.moc"
