/*
 * Drives the real pages and a local service process through one offline round trip: sign in, fill
 * in a record, pick files, stop the service, save, start it again and sync. The outcome is then
 * checked in three places: the local queues, the service's replies and database, and the
 * attachment page. The test is one ordered story, in which each stage needs the state left by the
 * one before. The service process lives for the whole class, while the page bed and the picker
 * override are built anew in init.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/attachment/queued_record_attachments.h"
#include "core/attachment/record_attachments.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/offline_records_sync.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_page.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kRecordAttachmentsE2ePhone = u"13600000039"_s;

}  // namespace

// Against the real local service: a record with two files saved while the service is down goes
// into the offline queue with its attachments kept, and once the queue is uploaded the record
// holds both files, with the bytes the user picked; the record's attachment screen then lists them.
class TestRecordAttachmentsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Engaged only between init and cleanup; writeFile and the test dereference it without a
    // check.
    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    // Built from picker_, which is declared first and therefore outlives it.
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    QList<RecordEntry> entries_;
    // A QPointer becomes null when the page is destroyed, so the entriesChanged callback can test
    // it before use.
    QPointer<RecordPage> page_;
    QString token_;

    // Failure ends the run through qFatal, because QVERIFY returns without a value and so cannot
    // be used in a function that returns a path. The file is closed when it goes out of scope, so
    // its bytes are written out before the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }

private slots:
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed_->pointAt(service_);
        usePicker_.emplace(picker_);
    }
    void cleanup() {
        // The bed is torn down while the fake picker is still installed.
        bed_.reset();
        usePicker_.reset();
    }

    void aRecordSavedOfflineEndsWithBothAttachments() {
        const ServiceReply login = service_.signInReply(kRecordAttachmentsE2ePhone);
        token_ = json::text(login.body, "access_token");
        QVERIFY(!token_.isEmpty());
        // The same token signs the application in and later authorises the test's own requests to
        // the service.
        bed_->signIn(kRecordAttachmentsE2ePhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});

        page_ = new RecordPage(
            kRecordAttachmentsE2ePhone, bed_->loginManager(),
            {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged = [this](QList<RecordEntry> list) {
                // The test plays the owner of the list: it keeps what the page reports and hands
                // it back as new input. page_ is still null until the constructor has returned,
                // hence the check.
                entries_ = std::move(list);
                if (page_) page_->setInputs({entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
            }});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(page_->ledgerNames().contains(u"私人"_s));
        // Started and not awaited, because the test has to go on and operate the sheet while it is
        // open.
        spawn(page_->showAmountInput({u"restaurant"_s, u"餐饮"_s, true, std::nullopt}, true), u"test"_s);
        RecordEntrySheet* sheet = nullptr;
        // The sheet may not exist on the first tries, so each poll looks it up again and the
        // assignment keeps the pointer for the steps below.
        QTRY_VERIFY((sheet = bed_->find<RecordEntrySheet>()) && sheet->isVisible());
        sheet->amountEdit()->setText(u"66"_s);

        // Picked while the service answers: the names are settled against the library.
        const QByteArray pdf = "%PDF-1.4\n晚餐发票\n";
        const QByteArray text = "小票：晚餐 66 元\n";
        const QString first = writeFile(u"晚餐发票.pdf"_s, pdf);
        const QString second = writeFile(u"小票.txt"_s, text);
        // Must be set before the click on the file source, which asks the picker for its files.
        picker_.pickedMany = {first, second};
        sheet->attachButton()->click();
        QToolButton* fileSource = nullptr;
        QTRY_VERIFY((fileSource = bed_->find<QToolButton>(u"record_attachment_source_file"_s)) &&
                    fileSource->isVisible());
        fileSource->click();
        // Both files have to be in the sheet before the service is stopped.
        QTRY_COMPARE(sheet->attachments().files.size(), 2);

        // The service goes away; the save is queued with its attachments.
        awaitTask(service_.stop());
        sheet->saveButton()->click();
        // The save runs on after the click, and this file appearing shows that it ended in the
        // queue. The limit is 20 seconds in place of the default five.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QueuedRecordAttachments::filePath()), 20000);
        // One record makes one cache entry; its two files do not add entries of their own.
        QCOMPARE(awaitTask(OfflineCache::getAll()).size(), 1);
        // The user's own files may go meanwhile: the application kept copies.
        QFile::remove(first);
        QFile::remove(second);

        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        awaitTask(syncOfflineRecords(kRecordAttachmentsE2ePhone, bed_->loginManager(), {}));
        // All three stores must be empty after the sync: the queued record, its attachment entries
        // and the copies of the picked files.
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QVERIFY(awaitTask(QueuedRecordAttachments::entries()).isEmpty());
        QVERIFY(QDir(pickedFilesDir()).entryList(QDir::Files).isEmpty());

        // The id is given by the service, so it is looked up through the user's phone. A query
        // without a row yields 0, which the next check catches.
        const qint64 recordId =
            service_
                .queryValue(
                    u"SELECT r.id FROM records r JOIN users u ON u.id = r.user_id WHERE u.phone = ?"_s,
                    {kRecordAttachmentsE2ePhone})
                .toLongLong();
        QVERIFY(recordId > 0);
        const ServiceReply list =
            awaitTask(service_.get(u"/mosstally/attachment/list/%1"_s.arg(recordId), token_));
        QCOMPARE(list.code(), 1000);
        QCOMPARE(list.data().size(), std::size_t(2));
        // The list keeps the order in which the files were picked.
        QCOMPARE(json::text(list.data()[0], "name"), u"晚餐发票.pdf"_s);
        QCOMPARE(json::text(list.data()[1], "name"), u"小票.txt"_s);
        // The path from the list reply is requested as it stands, which shows that the listed file
        // can really be fetched.
        const ServiceReply bytes = awaitTask(service_.get(json::text(list.data()[0], "file_path"), token_));
        QCOMPARE(bytes.raw, pdf);
        // The flag is stored on the record itself, apart from the attachment list, so it is
        // checked separately.
        QCOMPARE(
            service_.queryValue(u"SELECT has_attachment FROM records WHERE id = ?"_s, {recordId}).toInt(), 1);

        // The record's attachment screen shows them.
        auto* attachments = bed_->push(new AttachmentPage(kRecordAttachmentsE2ePhone, recordId));
        QTRY_VERIFY(!attachments->isLoading());
        QCOMPARE(attachments->rows().size(), 2);
        QCOMPARE(attachments->rows()[1].name, u"小票.txt"_s);
    }
};

MOSS_GUI_TEST(TestRecordAttachmentsE2e, e2e)
#include "test_record_attachments_e2e.moc"
