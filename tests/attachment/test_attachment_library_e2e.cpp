#include "core/attachment/attachment_library.h"
#include "core/attachment/attachment_record_wire.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

constexpr qint64 kMaxUpload = 64 * 1024;
const QString kAttachmentLibraryE2ePhone = QStringLiteral("13600000041");

qint64 codeOf(const HttpReply& reply) {
    return readServiceReply(reply.statusCode, reply.body, {.missingCode = -1}).code;
}

}  // namespace

// The client's attachment requests against the real local service: the multipart upload of
// HttpService read by the service's form handling (Chinese names, content-corrected extensions),
// the retry on a taken name, the library's names, the quiet rename, downloads and the size limit.
class TestAttachmentLibraryE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    std::unique_ptr<TestEnvironment> environment_;
    QString token_;
    qint64 recordId_ = 0;

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(environment_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
        return path;
    }
    QList<AttachmentRecord> recordAttachments() {
        const ServiceReply reply =
            awaitTask(service_.get(QStringLiteral("/mosstally/attachment/list/%1").arg(recordId_), token_));
        return readAttachmentRecords(reply.data(), 1).value_or(QList<AttachmentRecord>());
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start(
                     {.arguments = {QStringLiteral("--max-upload-bytes"), QString::number(kMaxUpload)}})),
                 qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kAttachmentLibraryE2ePhone);
        token_ = json::text(login.body, "access_token");
        QVERIFY(!token_.isEmpty());
        Json record = Json::object();
        record["phone"] = json::str(kAttachmentLibraryE2ePhone);
        record["category"] = "餐饮";
        record["amount"] = 32;
        record["description"] = "午饭";
        record["is_expense"] = true;
        record["is_posted"] = true;
        record["record_date"] = "2024-03-05";
        record["record_time"] = "12:10";
        record["client_request_id"] = "rec-e2e-attachment-1";
        recordId_ = json::integerOr(
            awaitTask(service_.post(QStringLiteral("/mosstally/record/save"), record, token_)).data(), "id",
            0);
        QVERIFY(recordId_ > 0);
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanup() {
        settings_.reset();
        environment_.reset();
    }

    void uploadRetriesUnderTheTimeSuffixOnce() {
        // JPEG content under a png name: the service keeps what the client's guard made of it.
        const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');
        const QString file = writeFile(QStringLiteral("IMG_0001.png"), jpeg);
        const QDateTime shotAt(QDate(2024, 3, 5), QTime(12, 10, 0));
        const HttpReply first =
            awaitTask(uploadAttachmentWithRetry(file, shotAt, QStringLiteral("午餐 小票.png"), recordId_));
        QCOMPARE(codeOf(first), qint64(1000));
        const HttpReply second =
            awaitTask(uploadAttachmentWithRetry(file, shotAt, QStringLiteral("午餐 小票.png"), recordId_));
        QCOMPARE(codeOf(second), qint64(1000));

        const QList<AttachmentRecord> attached = recordAttachments();
        QCOMPARE(attached.size(), 2);
        QCOMPARE(attached[0].name, QStringLiteral("午餐 小票.jpg"));
        QCOMPARE(attached[1].name, QStringLiteral("午餐 小票_20240305-121000.jpg"));
        QCOMPARE(attached[1].fileSize, qint64(jpeg.size()));
        QCOMPARE(attached[1].refCount, qint64(1));

        const std::optional<QStringList> names = awaitTask(fetchAttachmentLibraryNames());
        QVERIFY(names);
        QVERIFY(names->contains(QStringLiteral("午餐 小票.jpg")));
        QVERIFY(!awaitTask(fetchAttachmentLibraryNames(attached[0].id))
                     ->contains(QStringLiteral("午餐 小票.jpg")));

        // Its bytes come back through the client, authorised.
        const HttpReply download = awaitTask(HttpService::get(attached[1].filePath));
        QCOMPARE(download.statusCode, 200);
        QCOMPARE(download.body, jpeg);
        QCOMPARE(download.header("Content-Type"), QByteArray("image/jpeg"));
    }

    void quietRenameToASuggestion() {
        const QString file = writeFile(QStringLiteral("scan.pdf"), "%PDF-1.4 rename");
        QCOMPARE(codeOf(awaitTask(
                     uploadAttachmentWithRetry(file, std::nullopt, QStringLiteral("扫描件.pdf"), recordId_))),
                 qint64(1000));
        QCOMPARE(codeOf(awaitTask(
                     uploadAttachmentWithRetry(file, std::nullopt, QStringLiteral("水电费.pdf"), recordId_))),
                 qint64(1000));
        qint64 id = 0;
        for (const AttachmentRecord& record : recordAttachments()) {
            if (record.name == u"扫描件.pdf") id = record.id;
        }
        QVERIFY(id > 0);
        // "水电费.pdf" is taken: the suggestion gets the day of the bill.
        const QDateTime billed(QDate(2024, 2, 29), QTime(0, 0));
        QVERIFY(awaitTask(acctRenameAttachmentBySuggestion(id, QStringLiteral("扫描件.pdf"), billed,
                                                           QStringLiteral("水电费"))));
        QVERIFY(awaitTask(fetchAttachmentLibraryNames())->contains(QStringLiteral("水电费_20240229.pdf")));
        // The service decides a clash the client did not see: one request, no retry.
        const ServiceResult clash = awaitTask(requestAttachmentRename(id, QStringLiteral("水电费.PDF")));
        QCOMPARE(clash.code, qint64(3712));
    }

    void fileOverTheLimitIsRefused() {
        const QString over = writeFile(QStringLiteral("big.bin"), QByteArray(kMaxUpload + 100, 'b'));
        QCOMPARE(codeOf(awaitTask(
                     uploadAttachmentWithRetry(over, std::nullopt, QStringLiteral("大文件.bin"), recordId_))),
                 qint64(3702));
        // Far over: the service answers 413 and closes the connection before reading the body. Qt
        // reads no answer of a connection closed while it still sends, so the client sees the
        // transport failure that the upload screens word as "the file may be too large".
        const QString far =
            writeFile(QStringLiteral("huge.bin"), QByteArray(kMaxUpload + 2 * 1024 * 1024, 'h'));
        try {
            const HttpReply reply = awaitTask(
                uploadAttachmentWithRetry(far, std::nullopt, QStringLiteral("超大文件.bin"), recordId_));
            QCOMPARE(reply.statusCode, 413);
        } catch (const NetworkError&) {
        }
        for (const AttachmentRecord& record : recordAttachments()) {
            QVERIFY(!record.name.startsWith(u"大文件"));
            QVERIFY(!record.name.startsWith(u"超大文件"));
        }
    }
};

MOSS_TEST(TestAttachmentLibraryE2e, e2e)
#include "test_attachment_library_e2e.moc"
