/*
 * Checks how pictures are told from other files and how the service's name suggestions are spread
 * over a batch. A test writes small files into a temporary home, scripts the reply of the
 * recognize path, awaits the call, and then reads back the last multipart request and the captured
 * log. The result list has one slot per input, in input order, and a slot stays empty when its
 * input is no picture or gets no usable name. Failures of the service never surface as errors,
 * only as empty slots and, in some cases, a warning.
 */
#include "base/seam.h"
#include "core/attachment/attachment_ai_naming.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/multipart.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAttachmentAiNamingRecognize = u"/mosstally/ai/recognize"_s;
// The explicit length keeps the zero bytes: 8 bytes of signature, 4 of chunk length and 4 of IHDR
// make 16. Built from the literal alone, the array would end at the first zero.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const QByteArray kAttachmentAiNamingJpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
const QByteArray kAttachmentAiNamingPdf("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");

using Suggestions = QList<std::optional<QString>>;

}  // namespace

// The picture test and the service's suggestions for the pictures of a batch, against a scripted
// service: what is sent, how the reply's names land on the inputs, and what is left alone.
class TestAttachmentAiNaming : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    // Built from *service_, so the service has to exist before it and outlive it.
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<LogCapture> log_;

    QString pathOf(const QString& name) const { return QDir(environment_->home().path()).filePath(name); }
    // A failed open or short write ends the whole run, so a test never judges a file that is not
    // what it asked for. The file is closed when it goes out of scope, before a caller hands the
    // path on.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = pathOf(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    AcctNameSuggestInput input(const QString& name, const QByteArray& bytes) const {
        return {writeFile(name, bytes), name};
    }
    // Only the last request to the recognize path is looked at, and without a request the list is
    // empty. The Content-Type header is passed along because it carries the boundary that
    // separates the parts.
    QList<MultipartPart> sentParts() const {
        const QList<FakeRequest> sent = service_->requestsTo(kAttachmentAiNamingRecognize);
        return sent.isEmpty() ? QList<MultipartPart>()
                              : multipartParts(sent.last().header("Content-Type"), sent.last().body);
    }
    // A text field is a part without a file name. The marker keeps a missing field apart from one
    // that was sent empty.
    static QString field(const QList<MultipartPart>& parts, const QString& name) {
        for (const MultipartPart& part : parts)
            if (part.name == name && !part.fileName) return QString::fromUtf8(part.data);
        return u"<absent>"_s;
    }
    // The counterpart of field(): only image parts that carry a file name count, in the order they
    // have in the body.
    static QStringList pictureNames(const QList<MultipartPart>& parts) {
        QStringList names;
        for (const MultipartPart& part : parts)
            if (part.name == u"image" && part.fileName) names << *part.fileName;
        return names;
    }
    void answer(const Json& names) {
        service_->on("POST", kAttachmentAiNamingRecognize, FakeReply::envelope(1000, Json{{"names", names}}));
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        log_ = std::make_unique<LogCapture>();
    }
    // Teardown runs against the order of init(): settings_ goes before the service it was built
    // from, and the environment that owns the home directory goes last.
    void cleanup() {
        log_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void isImageFile_data() {
        QTest::addColumn<std::optional<QByteArray>>("bytes");  // none: no file at the path
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("picture");
        using B = std::optional<QByteArray>;
        QTest::newRow("a PDF named like a picture")
            << B(kAttachmentAiNamingPdf) << u"scan.jpg"_s << u"scan.jpg"_s << false;
        QTest::newRow("a PNG named like text") << B(kPng) << u"picture.txt"_s << u"picture.txt"_s << true;
        QTest::newRow("text named like a picture")
            << B("just a note\n") << u"note.jpg"_s << u"note.jpg"_s << false;
        // These four bytes match no known kind, so the extension decides. The two rows above
        // differ: there the content is recognised as PDF or text, and the jpg extension is
        // overruled.
        QTest::newRow("no kind: the extension")
            << B(QByteArray("\x01\x02\x03\x04", 4)) << u"x.webp"_s << u"x.webp"_s << true;
        QTest::newRow("no file, HEIF in capitals") << B() << u"photo.HEIF"_s << u"photo.HEIF"_s << true;
        QTest::newRow("no file, a document") << B() << u"report.PDF"_s << u"report.PDF"_s << false;
        // With no bytes to read, the two names disagree: the path says png, the display name pdf.
        // False shows that the display name is asked first, while the next row falls back to the
        // path because its display name is empty.
        QTest::newRow("the display name before the path") << B() << u"x.png"_s << u"发票.pdf"_s << false;
        QTest::newRow("the path without a display name") << B() << u"x.bmp"_s << QString() << true;
    }
    void isImageFile() {
        QFETCH(std::optional<QByteArray>, bytes);
        QFETCH(QString, fileName);
        QFETCH(QString, displayName);
        QFETCH(bool, picture);
        // Without bytes only the path is built and no file is created, which is how the "no file"
        // rows reach the decision by name.
        const QString path = bytes ? writeFile(fileName, *bytes) : pathOf(fileName);
        QCOMPARE(awaitTask(acctIsImageFile(path, displayName)), picture);
    }

    void anUnreadableFileIsJudgedByItsName() {
        if (geteuid() == 0) QSKIP("root reads files whatever their mode");
        const QString path = writeFile(u"photo.HEIF"_s, kAttachmentAiNamingPdf);
        // With write permission alone the file exists but cannot be opened for reading. Its
        // content is a PDF, so a true result can only come from the HEIF extension.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QVERIFY(awaitTask(acctIsImageFile(path, u"photo.HEIF"_s)));
        QCOMPARE(log_->linesContaining(u"判断文件是否为图片失败（按扩展名兜底）"_s).size(), 1);
    }

    // Only the pictures travel, in input order, with the phone trimmed and name_only; a names entry
    // may be the name itself or an object with "name".
    void onlyPicturesAreSentAndTheirNamesComeBack() {
        // Two names answer two pictures, although there are three inputs. The PDF in the middle
        // takes none, so the second name lands on the third input, trimmed of its blanks.
        answer(Json::array({"上海增值税发票", {{"name", " 午餐小票 "}, {"source", "text"}}}));
        const QList<AcctNameSuggestInput> inputs{input(u"a.png"_s, kPng),
                                                 input(u"合同.pdf"_s, kAttachmentAiNamingPdf),
                                                 input(u"c.jpg"_s, kAttachmentAiNamingJpeg)};
        const Suggestions names = awaitTask(suggestAttachmentDefaultNames(inputs, u" 13800138000 "_s));
        QCOMPARE(names, (Suggestions{u"上海增值税发票"_s, std::nullopt, u"午餐小票"_s}));
        QCOMPARE(service_->countOf("POST", kAttachmentAiNamingRecognize), 1);
        const QList<MultipartPart> parts = sentParts();
        QCOMPARE(field(parts, u"phone"_s), u"13800138000"_s);
        QCOMPARE(field(parts, u"name_only"_s), u"true"_s);
        QCOMPARE(pictureNames(parts), (QStringList{u"a.png"_s, u"c.jpg"_s}));
        // The last part of the body is the second picture, with its bytes unchanged.
        QCOMPARE(parts.last().data, kAttachmentAiNamingJpeg);
    }

    void unusableEntriesLeaveTheirPicturesUnnamed() {
        // Three entries meet four pictures: a blank one, a usable one, an object without "name",
        // and nothing for the fourth. Only 2.png is named, so a bad entry keeps its place and does
        // not shift later names forward.
        answer(Json::array({"   ", {{"name", "收据"}}, {{"other", "x"}}}));
        const QList<AcctNameSuggestInput> inputs{input(u"1.png"_s, kPng), input(u"2.png"_s, kPng),
                                                 input(u"3.png"_s, kPng), input(u"4.png"_s, kPng)};
        const Suggestions names = awaitTask(suggestAttachmentDefaultNames(inputs, u"13800138000"_s));
        QCOMPARE(names, (Suggestions{std::nullopt, u"收据"_s, std::nullopt, std::nullopt}));
        // A reply that is a proper list is no failure, even when most of its entries are of no
        // use.
        QVERIFY(log_->linesContaining(u"附件默认名取名失败"_s).isEmpty());
    }

    void atMostNinePicturesAreNamed() {
        Json reply = Json::array();
        QList<AcctNameSuggestInput> inputs;
        for (int i = 1; i <= 12; ++i) {
            inputs << input(u"p%1.png"_s.arg(i), kPng);
            // The reply offers twelve names on purpose. Only nine pictures are sent, so the names
            // for positions 10 to 12 must not reach the inputs either.
            reply.push_back(json::str(u"名称%1"_s.arg(i)));
        }
        answer(reply);
        const Suggestions names = awaitTask(suggestAttachmentDefaultNames(inputs, u"13800138000"_s));
        QCOMPARE(pictureNames(sentParts()).size(), 9);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(names[i], i < 9 ? std::optional<QString>(u"名称%1"_s.arg(i + 1)) : std::nullopt);
        QCOMPARE(log_->linesContaining(u"一次最多为 9 张图片取名，其余保持原文件名（本次 12 张）"_s).size(),
                 1);
    }

    // A refusal leaves every name as it was, quietly; a reply that cannot be read, or none, with the
    // warning.
    void failuresLeaveEveryNameAlone_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("warned");
        QTest::newRow("refused") << FakeReply::envelope(3401, nullptr, u"AI 服务暂不可用"_s) << false;
        QTest::newRow("not JSON") << FakeReply::raw("<html>502</html>", "text/html", 502) << true;
        // The code says success, but a string where the list belongs makes the reply unreadable.
        // It is not taken as the name of the single picture.
        QTest::newRow("names not a list") << FakeReply::envelope(1000, Json{{"names", "发票"}}) << true;
        QTest::newRow("dropped") << FakeReply::dropped() << true;
    }
    void failuresLeaveEveryNameAlone() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, warned);
        service_->on("POST", kAttachmentAiNamingRecognize, reply);
        const Suggestions names = awaitTask(suggestAttachmentDefaultNames(
            {input(u"a.png"_s, kPng), input(u"b.pdf"_s, kAttachmentAiNamingPdf)}, u"13800138000"_s));
        QCOMPARE(names, (Suggestions{std::nullopt, std::nullopt}));
        QCOMPARE(log_->linesContaining(u"附件默认名取名失败（按原文件名继续）"_s).size(), warned ? 1 : 0);
    }

    void withoutAPhoneTheStoredSessionNamesTheCaller() {
        answer(Json::array({"发票"}));
        const QList<AcctNameSuggestInput> inputs{input(u"a.png"_s, kPng)};
        // Nobody signed in: nothing is sent.
        QCOMPARE(awaitTask(suggestAttachmentDefaultNames(inputs, u"  "_s)), (Suggestions{std::nullopt}));
        // A phone of blanks counts as none, and with no stored session to fall back on the call
        // ends before any request.
        QCOMPARE(service_->countOf("POST", kAttachmentAiNamingRecognize), 0);

        {
            // The inner scope destroys this manager before the next call, so the phone has to come
            // from the saved login state and not from this object.
            LoginManager manager;
            awaitTask(manager.saveLoginState(u"13900139000"_s));
        }
        QCOMPARE(awaitTask(suggestAttachmentDefaultNames(inputs, QString())), (Suggestions{u"发票"_s}));
        QCOMPARE(field(sentParts(), u"phone"_s), u"13900139000"_s);
    }

    void noPictureNoRequest() {
        answer(Json::array({"发票"}));
        const Suggestions names = awaitTask(suggestAttachmentDefaultNames(
            {input(u"a.pdf"_s, kAttachmentAiNamingPdf), input(u"b.txt"_s, "text\n")}, u"13800138000"_s));
        QCOMPARE(names, (Suggestions{std::nullopt, std::nullopt}));
        // An empty batch gives an empty list, not a list with an empty slot. The count below
        // covers this call and the one before it.
        QCOMPARE(awaitTask(suggestAttachmentDefaultNames({}, u"13800138000"_s)), Suggestions());
        QCOMPARE(service_->countOf("POST", kAttachmentAiNamingRecognize), 0);
    }
};

MOSS_TEST(TestAttachmentAiNaming, unit)
#include "test_attachment_ai_naming.moc"
