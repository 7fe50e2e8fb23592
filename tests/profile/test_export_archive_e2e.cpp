/*
 * Runs the export from end to end: records and two attachments are saved through a running
 * service, the archive is built from them, and its ZIP entries are compared with the uploaded
 * bytes. The service is started and signed in to once for the class, and the token from that
 * sign-in serves the later requests. Each test gets a fresh page test bed pointed at the same
 * service. The expected entry counts and total follow from which records the test saves and on
 * which dates.
 */
#include "core/attachment/record_attachments.h"
#include "core/bill/bill_file.h"
#include "core/foundation/net/http_service.h"
#include "core/profile/export_archive.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <zip.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExportArchiveE2ePhone = u"13600000091"_s;

// The entries of a ZIP file by name.
QHash<QString, QByteArray> zipEntries(const QString& path) {
    QHash<QString, QByteArray> out;
    int error = 0;
    // An archive that cannot be opened gives an empty hash, which the callers notice as a wrong
    // entry count.
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // stat.size is the uncompressed length, which is what zip_fread delivers.
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // The name belongs to the archive, so it is copied into a QString before the archive is
        // discarded.
        out.insert(QString::fromUtf8(stat.name), content);
    }
    // Nothing was changed, so the archive is discarded rather than closed with a write.
    zip_discard(archive);
    return out;
}

}  // namespace

// The export against the real local service: records of a range with their uploaded attachments
// come back in the archive, byte for byte; the posting filter keeps posted records only.
class TestExportArchiveE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    // Optional so that init can build a new bed for each test and cleanup can destroy it.
    std::optional<PageTestBed> bed_;
    QByteArray picture_;
    QByteArray document_;

    // Returns the new record's id, or 0 when the reply holds none, which the callers test with ">
    // 0".
    qint64 save(const QString& date, bool posted, const QString& description) {
        Json record = Json::object();
        record["phone"] = json::str(kExportArchiveE2ePhone);
        record["category"] = "餐饮";
        // The same amount each time: the two May records make 20.5 + 20.5 = 41.00 in the sheet.
        record["amount"] = 20.5;
        record["description"] = json::str(description);
        record["is_expense"] = true;
        record["is_posted"] = posted;
        record["record_date"] = json::str(date);
        record["record_time"] = "12:10";
        record["client_request_id"] = json::str(u"rec-e2e-export-"_s + description);
        return json::integerOr(awaitTask(service_.post(u"/mosstally/record/save"_s, record, token_)).data(),
                               "id", 0);
    }
    // Needs the bed of init, whose home directory takes the file. A failure aborts through qFatal,
    // because QVERIFY cannot return from a function with a result.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kExportArchiveE2ePhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false});
        bed_->pointAt(service_);
        // save() passes token_ itself, while the upload and export calls take no token argument.
        // The provider is static and reads token_ when it is called.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void recordsWithAttachmentsComeBack() {
        const qint64 posted = save(u"2024-05-03"_s, true, u"午饭"_s);
        const qint64 unposted = save(u"2024-05-09"_s, false, u"晚饭"_s);
        // Lies one day after the exported range, so it must be missing from the sheet and from the
        // total.
        QVERIFY(save(u"2024-06-01"_s, true, u"六月"_s) > 0);
        QVERIFY(posted > 0 && unposted > 0);
        // A PNG picture and a PDF document of some size, partly random.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        picture_ = png;
        document_ = "%PDF-1.4\n";
        for (int i = 0; i < 4096; ++i) document_.append(char(QRandomGenerator::global()->bounded(256)));
        document_.append("\n%%EOF\n");
        // The local name p.png differs from the name given to the upload, so the archive's entry
        // name shows which of the two was kept.
        QVERIFY(awaitTask(uploadRecordAttachment(RecordUploadKind::file, writeFile(u"p.png"_s, picture_),
                                                 u"发票.png"_s, posted))
                    .ok);
        QVERIFY(awaitTask(uploadRecordAttachment(RecordUploadKind::file, writeFile(u"d.pdf"_s, document_),
                                                 u"合同.pdf"_s, unposted))
                    .ok);

        const auto run = [](QString posting) {
            return awaitTask(buildExportArchive(
                {kExportArchiveE2ePhone, u"全部"_s, std::nullopt, posting, QDate(2024, 5, 1),
                 QDate(2024, 5, 31)},
                [] { return false; }, [] { return true; }));
        };
        ExportOutcome all = run(u"全部"_s);
        QVERIFY2(all.archive, qPrintable(all.toast));
        QVERIFY(all.archive->name.startsWith(u"记账数据-全部账本_"_s));
        QHash<QString, QByteArray> entries = zipEntries(all.archive->path);
        // The workbook and the two attachments.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.value(u"附件/2024-05-03_发票.png"_s), picture_);
        QCOMPARE(entries.value(u"附件/2024-05-09_合同.pdf"_s), document_);
        // Chopping the four characters of ".zip" gives the base name that the workbook shares with
        // the archive.
        const QString cells = extractXlsx(entries.value(all.archive->name.chopped(4) + u".xlsx"_s));
        QVERIFY(cells.contains(u"午饭"_s) && cells.contains(u"晚饭"_s) && !cells.contains(u"六月"_s));
        QVERIFY(cells.contains(u"总支出：41.00"_s));
        QFile::remove(all.archive->path);

        ExportOutcome onlyPosted = run(u"入账"_s);
        QVERIFY(onlyPosted.archive);
        entries = zipEntries(onlyPosted.archive->path);
        // The workbook and the picture: the PDF belongs to the unposted record and is left out
        // with it.
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.contains(u"附件/2024-05-03_发票.png"_s));
        QFile::remove(onlyPosted.archive->path);
    }
};

MOSS_GUI_TEST(TestExportArchiveE2e, e2e)
#include "test_export_archive_e2e.moc"
