/*
 * Checks the attachment library's requests and the rules for naming attachments against a scripted
 * service. For each row the first class sets up a fresh home, service, log capture and fixed
 * clock; a test then scripts replies, awaits one call and compares its result, the requests that
 * arrived and the log lines. An upload is repeated once under a time suffix when its name is
 * refused as a duplicate, while a rename reads the library first, settles a clash itself and is
 * sent at most once. The second class needs no service and feeds replies straight to the list
 * reader.
 */
#include "base/app_error.h"
#include "base/seam.h"
#include "core/attachment/acct_attachment_pick_wire.h"
#include "core/attachment/attachment_library.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

namespace {

const QString kAttachmentLibraryAll = QStringLiteral("/mosstally/attachment/all");
const QString kAttachmentLibraryUpload = QStringLiteral("/mosstally/attachment/upload");
const QString kAttachmentLibraryRename = QStringLiteral("/mosstally/attachment/rename");

// The value of a text field of a multipart body.
QString fieldOf(const FakeRequest& request, const QByteArray& name) {
    // A field's value starts after the empty line that closes the part's headers, so this matches
    // only when the name is the last thing in them.
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const qsizetype start = request.body.indexOf(marker);
    // A missing field gives a null string, which compares equal to an empty one. Tests that must
    // prove absence search the body itself, as libraryUploadsAreRead() does.
    if (start < 0) return QString();
    const qsizetype from = start + marker.size();
    // The value ends at the line break before the next boundary, which begins with two dashes. For
    // "17\r\n--" this cuts out "17".
    return QString::fromUtf8(request.body.mid(from, request.body.indexOf("\r\n--", from) - from));
}

// A null id or name leaves its key out of the row, so {Json(7), Json()} becomes {"id":7}. Other
// values keep their JSON type, which lets a test send an id as text or a name as a number.
Json attachmentLibraryLibrary(std::initializer_list<std::pair<Json, Json>> rows) {
    Json list = Json::array();
    for (const auto& [id, name] : rows) {
        Json row = Json::object();
        if (!id.is_null()) row["id"] = id;
        if (!name.is_null()) row["name"] = name;
        list.push_back(row);
    }
    return list;
}

}  // namespace

// The requests of the naming rules against a scripted service: the library's names, the record
// upload with one retry on a duplicate name, and the quiet rename to a suggested name.
class TestAttachmentLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<LogCapture> log_;
    std::unique_ptr<FakeClock> clock_;
    std::optional<ScopedOverride<Clock>> useClock_;

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = environment_->home().path() + u'/' + name;
        // The file is flushed and closed when this goes out of scope on return, so the code under
        // test reads the full content.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
        return path;
    }
    int countOf(const QByteArray& method, const QString& path) const {
        return service_->countOf(method, path);
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        log_ = std::make_unique<LogCapture>();
        clock_ = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)));
        // The fixed time is what secondDuplicateIsReported() expects as the suffix
        // 20261214-093005, because that upload brings no time of its own.
        useClock_.emplace(*clock_);
    }
    void cleanup() {
        // The override refers to *clock_, so it ends first. The clock object itself stays until
        // the next init() replaces it, when no override points to it any more.
        useClock_.reset();
        log_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void libraryNamesInTheServicesOrder() {
        service_->on("GET", kAttachmentLibraryAll,
                     FakeReply::envelope(1000, attachmentLibraryLibrary({{Json(3), Json("发票.jpg")},
                                                                         {Json("12"), Json("收据.pdf")},
                                                                         {Json(), Json("无编号.png")},
                                                                         {Json(7), Json()},
                                                                         {Json(8), Json(42)}})));
        // A row counts even without an id, a missing name becomes an empty string, and the number
        // 42 is taken as its text. Five rows therefore give four names here, or rather five slots
        // minus none: only an excluded id removes one.
        QCOMPARE(awaitTask(fetchAttachmentLibraryNames()),
                 (QStringList{QStringLiteral("发票.jpg"), QStringLiteral("收据.pdf"),
                              QStringLiteral("无编号.png"), QString(), QStringLiteral("42")}));
        // The id is read from its text, so "12" is the attachment 12.
        QCOMPARE(awaitTask(fetchAttachmentLibraryNames(12)),
                 (QStringList{QStringLiteral("发票.jpg"), QStringLiteral("无编号.png"), QString(),
                              QStringLiteral("42")}));
        // This is the request of the call without an id, and it carries no query.
        const FakeRequest request = service_->requests().first();
        QCOMPARE(request.path, kAttachmentLibraryAll);
        QCOMPARE(request.query, QString());
    }

    void libraryNamesSkipWhatIsNoObject() {
        Json data = attachmentLibraryLibrary({{Json(1), Json("a.pdf")}});
        // A bare string and a null are passed over, even though the string looks like a file name.
        data.push_back("b.pdf");
        data.push_back(nullptr);
        service_->on("GET", kAttachmentLibraryAll, FakeReply::envelope(1000, data));
        QCOMPARE(awaitTask(fetchAttachmentLibraryNames()), QStringList{QStringLiteral("a.pdf")});
        // Success without data reads as an empty library. That is a present but empty list, unlike
        // the nullopt that unreadableLibrary() expects.
        service_->on("GET", kAttachmentLibraryAll, FakeReply::envelope(1000));
        QCOMPARE(awaitTask(fetchAttachmentLibraryNames()), QStringList());
    }

    void unreadableLibrary_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("logged");
        QTest::newRow("refused") << FakeReply::envelope(3107, nullptr, QString(), 200) << false;
        // Only code 1000 means success; the success flag does not stand in for it.
        QTest::newRow("success flag without code 1000")
            << FakeReply::json({{"success", true}, {"data", Json::array()}}) << false;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502) << true;
        QTest::newRow("data not a list") << FakeReply::envelope(1000, Json::object()) << true;
        QTest::newRow("connection dropped") << FakeReply::dropped() << true;
    }
    void unreadableLibrary() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, logged);
        service_->on("GET", kAttachmentLibraryAll, reply);
        // All rows end in nullopt, and only the log differs. An answer that was understood but is
        // no success passes quietly, while one that cannot be read, or never came, is logged once
        // as an error.
        QCOMPARE(awaitTask(fetchAttachmentLibraryNames()), std::nullopt);
        const QStringList lines = log_->linesContaining(QStringLiteral("读取附件库名称失败"));
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            QVERIFY(lines.first().contains(QStringLiteral("\"level\":\"ERROR\"")));
            QVERIFY(lines.first().contains(QStringLiteral("\"logger\":\"app\"")));
        }
    }

    void uploadRetriesOnceUnderTheTimeSuffix() {
        const QString file =
            writeFile(QStringLiteral("shot.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + "rest");
        // The replies are used up in order: the first upload is refused as a duplicate, the second
        // accepted.
        service_->onSequence(
            "POST", kAttachmentLibraryUpload,
            {FakeReply::envelope(3712, nullptr, QStringLiteral("附件库里已经有同名附件，请改名后再保存")),
             FakeReply::envelope(1000, {{"id", 41}})});
        // This time turns into the suffix 20240305-090702, which goes between the base name and
        // the extension. The fixed clock is not used when a time is given.
        const QDateTime shotAt(QDate(2024, 3, 5), QTime(9, 7, 2));
        const HttpReply reply =
            awaitTask(uploadAttachmentWithRetry(file, shotAt, QStringLiteral("午餐.png"), 17));
        // The caller gets the reply of the second upload, so the first refusal is visible only in
        // the log.
        QCOMPARE(readServiceReply(reply.statusCode, reply.body).code, qint64(1000));
        const QList<FakeRequest> sent = service_->requestsTo(kAttachmentLibraryUpload);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(fieldOf(sent[0], "record_id"), QStringLiteral("17"));
        QCOMPARE(fieldOf(sent[0], "name"), QStringLiteral("午餐.png"));
        // The retry changes the name alone and stays bound to the same record.
        QCOMPARE(fieldOf(sent[1], "record_id"), QStringLiteral("17"));
        QCOMPARE(fieldOf(sent[1], "name"), QStringLiteral("午餐_20240305-090702.png"));
        QCOMPARE(
            log_->linesContaining(
                    QStringLiteral("截图附件名被服务端判为重复，改用「午餐_20240305-090702.png」重试上传"))
                .size(),
            1);
        QVERIFY(log_->linesContaining(QStringLiteral("重试上传"))
                    .first()
                    .contains(QStringLiteral("\"logger\":\"auto\"")));
    }

    // A second 3712 is the answer: there is never a third upload.
    void secondDuplicateIsReported() {
        const QString file = writeFile(QStringLiteral("shot.png"), "plain text");
        // The same refusal answers any number of uploads, so a third attempt would show in the
        // count below.
        service_->on("POST", kAttachmentLibraryUpload, FakeReply::envelope(3712));
        const HttpReply reply =
            awaitTask(uploadAttachmentWithRetry(file, std::nullopt, QStringLiteral("截图.txt"), 5));
        QCOMPARE(readServiceReply(reply.statusCode, reply.body).code, qint64(3712));
        const QList<FakeRequest> sent = service_->requestsTo(kAttachmentLibraryUpload);
        QCOMPARE(sent.size(), 2);
        // Without a time, the clock's.
        QCOMPARE(fieldOf(sent[1], "name"), QStringLiteral("截图_20261214-093005.txt"));
    }

    void otherRepliesAreAnsweredAsTheyCame_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("success") << FakeReply::envelope(1000) << 200;
        QTest::newRow("another refusal") << FakeReply::envelope(3702) << 200;
        QTest::newRow("too large") << FakeReply::envelope(2003, nullptr, QString(), 413) << 413;
        // A code sent as text is not recognised as the duplicate code 3712, so it triggers no
        // retry.
        QTest::newRow("code as text") << FakeReply::json({{"code", "3712"}}) << 200;
        QTest::newRow("not JSON") << FakeReply::raw("oops", "text/plain", 500) << 500;
    }
    void otherRepliesAreAnsweredAsTheyCame() {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        const QString file = writeFile(QStringLiteral("a.txt"), "text");
        service_->on("POST", kAttachmentLibraryUpload, reply);
        const HttpReply answered =
            awaitTask(uploadAttachmentWithRetry(file, std::nullopt, QStringLiteral("a.txt"), 5));
        QCOMPARE(answered.statusCode, status);
        // The body is handed back byte for byte, also when it is no JSON, and the status with it.
        // Reading the reply is left to the caller.
        QCOMPARE(answered.body, reply.body);
        QCOMPARE(countOf("POST", kAttachmentLibraryUpload), 1);
    }

    void uploadNameOfAPickedFile() {
        // JPEG content under a png name: the name follows the content.
        const QString file =
            writeFile(QStringLiteral("IMG_0001.png"), QByteArray("\xFF\xD8\xFF\xE0", 4) + "jpeg");
        const QDateTime shotAt(QDate(2024, 3, 5), QTime(9, 7, 2));
        // The stored name has its extension in capitals, while the new one ends in .jpg. The two
        // must still count as the same name.
        const QStringList names{QStringLiteral("午餐 发票.JPG")};
        // No library list means that a clash cannot be checked, so there is no name at all. The
        // empty list in the next call is different: it is known to hold no clash.
        QCOMPARE(acctResolveUploadAttachmentName(std::nullopt, file, shotAt, QStringLiteral("IMG_0001.png"),
                                                 QStringLiteral("午餐 发票")),
                 std::nullopt);
        // The picked file is called png, but its bytes are JPEG, so the result ends in .jpg.
        QCOMPARE(acctResolveUploadAttachmentName(QStringList(), file, shotAt, QStringLiteral("IMG_0001.png"),
                                                 QStringLiteral("午餐 发票")),
                 QStringLiteral("午餐 发票.jpg"));
        // The clash with the stored name, which differs only in case, brings in the suffix made
        // from shotAt.
        QCOMPARE(acctResolveUploadAttachmentName(names, file, shotAt, QStringLiteral("IMG_0001.png"),
                                                 QStringLiteral("午餐 发票")),
                 QStringLiteral("午餐 发票_20240305-090702.jpg"));
        // Without a path the name is not checked by content.
        QCOMPARE(acctResolveUploadAttachmentName(QStringList(), QString(), shotAt,
                                                 QStringLiteral("IMG_0001.png"), QStringLiteral("午餐")),
                 QStringLiteral("午餐.png"));
    }

    void silentRenameSendsTheSuggestion() {
        service_->on("GET", kAttachmentLibraryAll,
                     FakeReply::envelope(1000, attachmentLibraryLibrary({{Json(9), Json("IMG_0001.JPG")}})));
        service_->on("POST", kAttachmentLibraryRename, FakeReply::envelope(1000));
        // The suggestion has no extension, so it takes the one of the current name in lower case:
        // IMG_0001.JPG leads to 午餐 发票.jpg.
        QVERIFY(awaitTask(acctRenameAttachmentBySuggestion(9, QStringLiteral("IMG_0001.JPG"), std::nullopt,
                                                           QStringLiteral("午餐 发票"))));
        const QList<FakeRequest> renames = service_->requestsTo(kAttachmentLibraryRename);
        QCOMPARE(renames.size(), 1);
        // Comparing the whole body shows that the id travels as a number and that nothing but id
        // and name is sent.
        QCOMPARE(renames.first().json(), Json::parse(R"({"id":9,"name":"午餐 发票.jpg"})"));
        QCOMPARE(log_->linesContaining(QStringLiteral("附件已按识别内容重命名：午餐 发票.jpg")).size(), 1);
    }

    void silentRenameTakesTheTimeSuffixOnAClash() {
        service_->on("GET", kAttachmentLibraryAll,
                     FakeReply::envelope(1000, attachmentLibraryLibrary({{Json(9), Json("scan.pdf")},
                                                                         {Json(4), Json("水电费.PDF")}})));
        service_->on("POST", kAttachmentLibraryRename, FakeReply::envelope(1000));
        // A time of midnight gives a suffix of the date alone, _20240305, without the -000000 that
        // a full time would add.
        const QDateTime billed(QDate(2024, 3, 5), QTime(0, 0));
        QVERIFY(awaitTask(acctRenameAttachmentBySuggestion(9, QStringLiteral("scan.pdf"), billed,
                                                           QStringLiteral("水电费"))));
        // 水电费.pdf clashes with 水电费.PDF of attachment 4 because case is ignored. The suffix is
        // settled before sending, so the service sees only the final name.
        QCOMPARE(service_->requestsTo(kAttachmentLibraryRename).first().json()["name"],
                 Json("水电费_20240305.pdf"));
        QCOMPARE(
            log_->linesContaining(QStringLiteral("附件改名与已有附件重名，已按时间后缀自动改名：水电费.pdf → "
                                                 "水电费_20240305.pdf"))
                .size(),
            1);
        // The library was read without this attachment.
        QCOMPARE(countOf("GET", kAttachmentLibraryAll), 1);
    }

    void silentRenameDoesNothing_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<int>("libraryReads");
        QTest::newRow("no id") << qint64(0) << QStringLiteral("a.png") << QStringLiteral("发票") << 0;
        // The suggestion's own extension does not count: 发票.jpg would take the current .png and so
        // equal the name it already has.
        QTest::newRow("same name") << qint64(3) << QStringLiteral("发票.png") << QStringLiteral("发票.jpg")
                                   << 0;
        // Underscores alone leave nothing that could serve as a name.
        QTest::newRow("suggestion of filler")
            << qint64(3) << QStringLiteral("a.png") << QStringLiteral("___") << 0;
    }
    void silentRenameDoesNothing() {
        QFETCH(qint64, id);
        QFETCH(QString, current);
        QFETCH(QString, suggestion);
        QFETCH(int, libraryReads);
        // The library would answer if asked, so a false result cannot come from a failed read. The
        // expected count of 0 shows that these cases are settled before the library is read.
        service_->on("GET", kAttachmentLibraryAll, FakeReply::envelope(1000, Json::array()));
        QVERIFY(!awaitTask(acctRenameAttachmentBySuggestion(id, current, std::nullopt, suggestion)));
        QCOMPARE(countOf("GET", kAttachmentLibraryAll), libraryReads);
        QCOMPARE(countOf("POST", kAttachmentLibraryRename), 0);
    }

    // Without the library's names a clash cannot be ruled out, so the rename is given up and never
    // sent unchecked. The caller sees only false, and the reason goes to the log.
    void silentRenameGivesUpWithoutTheLibrary() {
        service_->on("GET", kAttachmentLibraryAll, FakeReply::dropped());
        QVERIFY(!awaitTask(acctRenameAttachmentBySuggestion(3, QStringLiteral("a.png"), std::nullopt,
                                                            QStringLiteral("发票"))));
        QCOMPARE(countOf("POST", kAttachmentLibraryRename), 0);
        const QStringList warning =
            log_->linesContaining(QStringLiteral("附件改名未执行：读不到附件库名称，无法核对是否重名"));
        QCOMPARE(warning.size(), 1);
        QVERIFY(warning.first().contains(QStringLiteral("\"logger\":\"auto\"")));
    }

    // A refusal, 3712 included, is reported once: the rename is never sent again.
    void silentRenameRefused_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("warning");
        QTest::newRow("duplicate with its message")
            << FakeReply::envelope(3712, nullptr, QStringLiteral("附件库里已经有同名附件，请改名后再保存"))
            << QStringLiteral("附件自动重命名未成功：附件库里已经有同名附件，请改名后再保存");
        // When the reply has no message, the bare code takes its place in the warning.
        QTest::newRow("no message: the code")
            << FakeReply::json({{"code", 3705}}) << QStringLiteral("附件自动重命名未成功：3705");
        // An array is valid JSON but no reply envelope, so it counts as a failure and not as a
        // refusal, and gets the other wording. The expected text stops at the colon because
        // linesContaining() matches a part of the line, which leaves the reason after it open.
        QTest::newRow("not an object") << FakeReply::raw("[1]", "application/json")
                                       << QStringLiteral("附件自动重命名失败（已忽略，保留原文件名）：");
        QTest::newRow("dropped") << FakeReply::dropped()
                                 << QStringLiteral("附件自动重命名失败（已忽略，保留原文件名）：");
    }
    void silentRenameRefused() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, warning);
        // An empty library rules out a clash, so the suggestion is sent and the outcome depends on
        // the rename's reply alone.
        service_->on("GET", kAttachmentLibraryAll, FakeReply::envelope(1000, Json::array()));
        service_->on("POST", kAttachmentLibraryRename, reply);
        QVERIFY(!awaitTask(acctRenameAttachmentBySuggestion(3, QStringLiteral("a.png"), std::nullopt,
                                                            QStringLiteral("发票"))));
        QCOMPARE(countOf("POST", kAttachmentLibraryRename), 1);
        const QStringList lines = log_->linesContaining(warning);
        QCOMPARE(lines.size(), 1);
        // A failed rename is a warning, because the attachment simply keeps its old name. An
        // unreadable library in unreadableLibrary() is logged as an error.
        QVERIFY(lines.first().contains(QStringLiteral("\"level\":\"WARN\"")));
    }

    // ---- the library's own files ----

    void serviceFilePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("a path") << QStringLiteral("/mosstally/attachment/file/5") << true;
        QTest::newRow("with a query") << QStringLiteral("/mosstally/attachment/file/5?v=2") << true;
        // As a URL reference, two leading slashes would introduce a host. Here the text still
        // counts as a path, because it starts with a slash.
        QTest::newRow("double slash stays a path") << QStringLiteral("//files.example.com/x") << true;
        QTest::newRow("another host") << QStringLiteral("https://files.example.com/x") << false;
        // A whole address is refused even when it points to the local machine; the accepted rows
        // all begin with a slash.
        QTest::newRow("a whole address") << QStringLiteral("http://127.0.0.1/x") << false;
        QTest::newRow("relative") << QStringLiteral("mosstally/attachment/file/5") << false;
        QTest::newRow("an at sign first") << QStringLiteral("@files.example.com/x") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void serviceFilePaths() {
        QFETCH(QString, path);
        QFETCH(bool, fetched);
        QCOMPARE(isServiceFilePath(path), fetched);
    }

    void libraryUploadsAreRead_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        QTest::newRow("uploaded") << FakeReply::envelope(1000, Json{{"id", 8}})
                                  << int(ServiceResult::Kind::ok) << qint64(1000);
        // The flag without a code is a refusal. It has no code of its own to report, so 5999
        // appears, the same as for the dropped connection, and only the kind tells the two apart.
        QTest::newRow("success flag alone")
            << FakeReply::json(Json{{"success", true}}) << int(ServiceResult::Kind::refused) << qint64(5999);
        QTest::newRow("refused") << FakeReply::envelope(3712, nullptr, QStringLiteral("重名"))
                                 << int(ServiceResult::Kind::refused) << qint64(3712);
        QTest::newRow("dropped") << FakeReply::dropped() << int(ServiceResult::Kind::network) << qint64(5999);
    }
    void libraryUploadsAreRead() {
        QFETCH(FakeReply, reply);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        service_->on("POST", QStringLiteral("/mosstally/attachment/library/upload"), reply);
        // Neither the file's extension nor the given name says PDF, only the content does. The
        // .pdf expected in the request below can therefore come from nowhere else.
        const QString path = writeFile(QStringLiteral("scan.bin"), "%PDF-1.4\n");
        const ServiceResult result = awaitTask(uploadLibraryAttachment(QStringLiteral("扫描件"), path));
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.code, code);
        // The request is recorded before its reply is played, so it can be examined in the dropped
        // row too.
        const FakeRequest sent =
            service_->requestsTo(QStringLiteral("/mosstally/attachment/library/upload")).last();
        // The name travels corrected by the content, bound to no record.
        QCOMPARE(fieldOf(sent, "name"), QStringLiteral("扫描件.pdf"));
        QVERIFY(!sent.body.contains("record_id"));
    }

    // No reply is scripted, because the upload has to fail over the file itself. The failure comes
    // back as a result with an error text and not as an exception.
    void aMissingFileIsAFailureOfItsOwn() {
        const ServiceResult result =
            awaitTask(uploadLibraryAttachment(QStringLiteral("a.pdf"), QStringLiteral("/no/such/file.pdf")));
        QVERIFY(result.isFailed());
        QVERIFY(!result.error.isEmpty());
    }
};

MOSS_TEST(TestAttachmentLibrary, unit)

using AcctLibraryEntriesRead = std::optional<QList<AcctLibraryEntry>>;
// Lets QTest carry the type as a table column. The macro has to stand at namespace scope, ahead of
// the class that uses the column.
Q_DECLARE_METATYPE(AcctLibraryEntriesRead)

// The library list as the accounting screens read it, from the replies the service sends.
class TestAcctLibraryEntries : public QObject {
    Q_OBJECT

    // The reply's kind (as an int, for the table) and its data as text.
    static std::pair<int, QByteArray> acctLibraryReply(ServiceResult::Kind kind, const char* data) {
        // A null pointer means a reply without data. It becomes an empty byte array, which
        // readAsTheReplySays() turns into a null value.
        return {int(kind), data ? QByteArray(data) : QByteArray()};
    }
    // Spreads the pair over the first two columns, so the order here must match the addColumn
    // calls in readAsTheReplySays_data().
    static void acctLibraryRow(const char* name, std::pair<int, QByteArray> reply,
                               AcctLibraryEntriesRead entries) {
        QTest::newRow(name) << reply.first << reply.second << entries;
    }

private slots:
    void readAsTheReplySays_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<AcctLibraryEntriesRead>("entries");
        using Kind = ServiceResult::Kind;
        using Entries = AcctLibraryEntriesRead;
        // The name is trimmed, file_path becomes the entry's third value, and the missing mime
        // leaves the fourth one empty. The sizes and counts in the row have no place in the
        // expected entry.
        acctLibraryRow(
            "a record of the service", acctLibraryReply(Kind::ok, R"([{"id":5,"name":" 发票.pdf ",
            "file_path":"/mosstally/attachment/file/5","file_size":10,"created_at":"2026-03-01 10:00:00",
            "ref_count":0,"voucher_ref_count":1,"register_ref_count":0}])"),
            Entries(QList<AcctLibraryEntry>{
                {5, QStringLiteral("发票.pdf"), QStringLiteral("/mosstally/attachment/file/5"), QString()}}));
        // The id is read from its text, so "7" becomes 7. With no file_path the url is used,
        // trimmed like the name.
        acctLibraryRow(
            "an id as text, a url, a mime",
            acctLibraryReply(Kind::ok, R"([{"id":"7","name":"a.png","url":" /f/7 ","mime":"image/png"}])"),
            Entries(QList<AcctLibraryEntry>{
                {7, QStringLiteral("a.png"), QStringLiteral("/f/7"), QStringLiteral("image/png")}}));
        // "x" is no integer, 3 is no object and the third row has no id, so these three go. Id 2
        // stays although its name is empty, since only the id decides.
        acctLibraryRow(
            "rows without an integer id or no object are left out",
            acctLibraryReply(Kind::ok, R"([{"id":"x","name":"a"},3,{"name":"b"},{"id":2,"name":""}])"),
            Entries(QList<AcctLibraryEntry>{{2, QString(), QString(), QString()}}));
        acctLibraryRow("no data: an empty library", acctLibraryReply(Kind::ok, nullptr),
                       Entries(QList<AcctLibraryEntry>()));
        // A refusal counts as an empty library here. This differs from
        // fetchAttachmentLibraryNames(), which answers a refusal with nullopt.
        acctLibraryRow("a refusal: an empty library", acctLibraryReply(Kind::refused, nullptr),
                       Entries(QList<AcctLibraryEntry>()));
        // An object is not searched for a list inside it. The result is nullopt, meaning that the
        // content is unknown, and not an empty library.
        acctLibraryRow("data that is no list", acctLibraryReply(Kind::ok, R"({"list":[]})"), Entries());
        acctLibraryRow("no reply", acctLibraryReply(Kind::network, nullptr), Entries());
        acctLibraryRow("an unreadable reply", acctLibraryReply(Kind::unreadable, nullptr), Entries());
    }
    void readAsTheReplySays() {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(AcctLibraryEntriesRead, entries);
        ServiceResult reply;
        reply.kind = ServiceResult::Kind(kind);
        // An empty text is not valid JSON and parsing it would throw, so it is mapped to a null
        // value first.
        reply.data = data.isEmpty() ? Json() : Json::parse(data.toStdString());
        QCOMPARE(acctLibraryEntriesOf(reply), entries);
    }
};

MOSS_TEST(TestAcctLibraryEntries, unit)

#include "test_attachment_library.moc"
