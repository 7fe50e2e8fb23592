/*
 * Drives the record page and its entry sheet through real widgets against a fake server and a fake
 * file picker, and checks what reaches the network, the reported record list and the store of kept
 * attachments. The sheet tests go through openSheet() first, then the pick helpers, then the save
 * button; the last three slots call the store directly and open no page. Server replies are
 * registered before each test, and a test that needs another outcome registers the same route
 * again just before the step that uses it. Since saving and uploading run asynchronously, widget
 * steps wait with the QTRY macros and direct calls go through awaitTask().
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/attachment/queued_record_attachments.h"
#include "core/attachment/record_attachments.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/offline_records_sync.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/existing_attachments_model.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/ledger/record_entry_sheet.h"
#include "ui/ledger/record_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kRecordEntryAttachmentsPhone = u"13800138000"_s;
const QString kRecordEntryAttachmentsSave = u"/mosstally/record/save"_s;
const QString kUpload = u"/mosstally/attachment/upload"_s;
const QString kReference = u"/mosstally/attachment/reference"_s;
const QString kAll = u"/mosstally/attachment/all"_s;

// The data part of a successful save. Tests pass different ids (41 for a direct save, 57 for a
// queued one), so that an upload's record_id shows which reply it came from.
Json recordEntryAttachmentsSaved(qint64 id) {
    Json data = Json::object();
    data["id"] = id;
    return data;
}

// One row of the library listing. The id is repeated in file_path, and both reference counts are
// zero, so the row stands for an attachment nothing uses yet.
Json libraryRow(qint64 id, const QString& name) {
    Json row = Json::object();
    row["id"] = id;
    row["name"] = json::str(name);
    row["file_path"] = json::str(u"/mosstally/attachment/file/%1"_s.arg(id));
    row["file_size"] = 10;
    row["created_at"] = "2026-12-01 10:00:00";
    row["ref_count"] = 0;
    row["voucher_ref_count"] = 0;
    return row;
}

}  // namespace

// The attachments of a record being entered: picked in the sheet (files with their names settled
// against the library, at most ten a pick, and attachments of the library), counted on the badge,
// attached once the save gave the record its id, and kept with a save that went to the offline
// queue until the queue is uploaded.
class TestRecordEntryAttachments : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The override works on this very object: tests change pickedMany after it is installed and
    // the page sees the change. Declared before usePicker_, it is also destroyed after it.
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    // The list as the page last reported it through entriesChanged, so tests read the outcome of a
    // save here and not from the widgets.
    QList<RecordEntry> entries_;
    // A QPointer turns null when the page is destroyed, which lets the entriesChanged callback
    // test it before use.
    QPointer<RecordPage> page_;
    // Set by openSheet() and valid only while the bed lives; the pick helpers need it.
    RecordEntrySheet* sheet_ = nullptr;

    // Usable only between init() and cleanup(), as it reaches into the optional bed.
    FakeService& service() { return bed_->service(); }
    // Writes into the bed's home folder and returns the full path. It aborts with qFatal because
    // QVERIFY returns without a value and so cannot be used in a function that returns one.
    QString writeFile(const QString& name, const QByteArray& bytes = "%PDF-1.4\n") const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    void openSheet() {
        bed_->signIn(kRecordEntryAttachmentsPhone);
        page_ = new RecordPage(
            kRecordEntryAttachmentsPhone, bed_->loginManager(),
            {entries_, 0, 0, StatsFilter::posted, StatsFilter::posted},
            {.entriesChanged = [this](QList<RecordEntry> list) {
                // The test plays the page's owner: it stores the new list and hands it straight
                // back as input, so the page shows the entry it has just reported.
                entries_ = std::move(list);
                if (page_) page_->setInputs({entries_, 0, 0, StatsFilter::posted, StatsFilter::posted});
            }});
        QVERIFY(bed_->open(page_));
        // Started without waiting for its end, because the steps that follow need the sheet still
        // open.
        spawn(page_->showAmountInput({u"restaurant"_s, u"餐饮"_s, true, std::nullopt}, true), u"test"_s);
        // The assignment sits inside the condition so that the lookup is repeated on each try
        // until the sheet exists and is visible.
        QTRY_VERIFY((sheet_ = bed_->find<RecordEntrySheet>()) && sheet_->isVisible());
        // Every test that saves relies on this amount; none types one itself.
        sheet_->amountEdit()->setText(u"12.5"_s);
    }
    // The key is the ending of the tile's object name: "file" leads to the picker, "existing" to
    // the library.
    void chooseSource(const QString& key) {
        sheet_->attachButton()->click();
        QToolButton* tile = nullptr;
        QTRY_VERIFY((tile = bed_->find<QToolButton>(u"record_attachment_source_"_s + key)) &&
                    tile->isVisible());
        tile->click();
    }
    // Waits for the list to grow, not for an exact count, since a pick may be cut: twelve paths
    // add ten. It does not suit a pick that first asks about a name, because nothing is added
    // until that is answered.
    void pickFiles(const QStringList& paths) {
        const int before = sheet_->attachments().files.size();
        picker_.pickedMany = paths;
        chooseSource(u"file"_s);
        QTRY_VERIFY(sheet_->attachments().files.size() > before);
    }
    // The row counts in the proxy model, that is, in the order shown. The attachment is taken
    // through the row's own menu, as a user would do it.
    void pickFromLibrary(int row) {
        const int before = sheet_->attachments().libraryIds.size();
        chooseSource(u"existing"_s);
        ExistingAttachmentsPage* library = nullptr;
        QTRY_VERIFY((library = bed_->top<ExistingAttachmentsPage>()));
        // The row has no index or rectangle to click before the listing has arrived.
        QTRY_VERIFY(!library->isLoading());
        // The sheet's layer stands aside while the library is open.
        QVERIFY(!sheet_->isVisible());
        QMenu* menu = nullptr;
        const QModelIndex index = library->proxy()->index(row, 0);
        // The menu button is an area inside the row, not a widget, so its place is worked out from
        // the row's rectangle and the click goes to the viewport, which receives an item view's
        // mouse events.
        const QRect rect = library->view()->visualRect(index);
        QTest::mouseClick(library->view()->viewport(), Qt::LeftButton, {},
                          ExistingAttachmentDelegate::menuButtonRect(rect).center());
        // The page may own several menus; the one just opened is the visible one.
        for (QMenu* candidate : library->findChildren<QMenu*>())
            if (candidate->isVisible()) menu = candidate;
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->objectName() == u"existing_attachment_draft") {
                QCOMPARE(action->text(), u"引用到正在记账的条目"_s);
                action->trigger();
            }
        QTRY_COMPARE(sheet_->attachments().libraryIds.size(), before + 1);
        QTRY_VERIFY(sheet_->isVisible());
    }
    // Collects a plain form field from the upload requests in the order sent, leaving out file
    // parts. Attempts whose reply was dropped count too, so a retried file appears twice.
    QStringList uploadedFields(const QString& field) {
        QStringList values;
        for (const FakeRequest& request : service().requestsTo(kUpload))
            for (const MultipartPart& part : multipartParts(request.header("Content-Type"), request.body))
                if (part.name == field && !part.fileName) values << QString::fromUtf8(part.data);
        return values;
    }
    // Position of the first request to the path among all requests, used to compare order. A path
    // never requested gives -1, which compares as earlier than any real position.
    int indexOfRequest(const QString& path) {
        const QList<FakeRequest> all = service().requests();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].path == path) return i;
        return -1;
    }

private slots:
    void init() {
        // The bed comes first, since service() below goes through it.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        entries_.clear();
        service().on("GET", u"/mosstally/ledger/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::parse(R"([{"id": 1, "name": "私人"}])")));
        service().on("GET", u"/mosstally/category/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        service().on("GET", u"/mosstally/record/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        // The library holds a single attachment, id 20. It serves both as the one picked from the
        // library (row 0) and as the taken name in the conflict test.
        service().on("GET", kAll, FakeReply::envelope(1000, Json::array({libraryRow(20, u"旧合同.pdf"_s)})));
        service().on("POST", kRecordEntryAttachmentsSave,
                     FakeReply::envelope(1000, recordEntryAttachmentsSaved(41)));
        service().on("POST", kUpload, FakeReply::envelope(1000));
        service().on("POST", kReference, FakeReply::envelope(1000));
        service().on("GET", u"/mosstally"_s, FakeReply::envelope(1000));
    }
    // The bed goes before the picker override, so the fake picker is still in place while the page
    // is torn down.
    void cleanup() {
        sheet_ = nullptr;
        bed_.reset();
        usePicker_.reset();
    }

    void aPickTakesTenAndTheBadgeCountsEverything() {
        openSheet();
        QVERIFY(sheet_->attachBadge()->isHidden());
        QStringList twelve;
        for (int i = 1; i <= 12; ++i) twelve << writeFile(u"单据%1.pdf"_s.arg(i));
        pickFiles(twelve);
        QCOMPARE(sheet_->attachments().files.size(), 10);
        QCOMPARE(bed_->toastText(), u"一次最多选择 10 个附件，已取前 10 个（其余请再选一次）"_s);
        QCOMPARE(sheet_->attachments().files.first(), (PickedAttachmentFile{u"单据1.pdf"_s, twelve.first()}));
        // The limit of ten holds for one pick, not for the sheet: 10 + 5 = 15. These are paths
        // already picked once, and they are added again.
        pickFiles(twelve.mid(0, 5));
        QCOMPARE(sheet_->attachments().files.size(), 15);
        pickFromLibrary(0);
        QVERIFY(sheet_->attachBadge()->isVisible());
        // Files and library attachments share one count: 15 + 1 = 16.
        QCOMPARE(sheet_->attachBadge()->text(), u"16"_s);
        // Nothing is sent while the sheet is open.
        QCOMPARE(service().countOf("POST", kUpload), 0);
        QCOMPARE(service().countOf("POST", kReference), 0);
    }

    void aNameTakenInTheLibraryIsSettledAtPickTime() {
        openSheet();
        const QString path = writeFile(u"旧合同.pdf"_s);
        picker_.pickedMany = {path};
        // Calls chooseSource() directly because the file joins the list only after the name dialog
        // is confirmed.
        chooseSource(u"file"_s);
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = bed_->find<QLineEdit>(u"attachment_name_conflict_input"_s)) &&
                    field->isVisible());
        // The suggestion puts the number before the extension, so the file type is kept.
        QCOMPARE(field->text(), u"旧合同(2).pdf"_s);
        bed_->find<QPushButton>(u"attachment_name_conflict_save"_s)->click();
        QTRY_COMPARE(sheet_->attachments().files.size(), 1);
        QCOMPARE(sheet_->attachments().files.first().name, u"旧合同(2).pdf"_s);
    }

    void aSavedRecordGetsBothAttachmentsAfterTheSave() {
        openSheet();
        const QString path = writeFile(u"发票.pdf"_s);
        pickFiles({path});
        pickFromLibrary(0);
        sheet_->saveButton()->click();
        // The reference is the last request of the chain, so once it has arrived the upload count
        // and the order can be checked without further waiting.
        QTRY_COMPARE(service().countOf("POST", kReference), 1);
        QCOMPARE(service().countOf("POST", kUpload), 1);
        QVERIFY(indexOfRequest(kRecordEntryAttachmentsSave) < indexOfRequest(kUpload));
        QVERIFY(indexOfRequest(kUpload) < indexOfRequest(kReference));
        QCOMPARE(uploadedFields(u"record_id"_s), QStringList{u"41"_s});
        QCOMPARE(uploadedFields(u"name"_s), QStringList{u"发票.pdf"_s});
        // A library attachment is already on the server, so only its id and the new record's id
        // are sent.
        QCOMPARE(service().requestsTo(kReference).first().json(),
                 Json::parse(R"({"attachment_id": 20, "record_id": 41})"));
        QCOMPARE(entries_.size(), 1);
        QCOMPARE(entries_.first().id, std::optional<qint64>(41));
        QVERIFY(entries_.first().hasAttachment);
        // The user's own file is never deleted.
        QVERIFY(QFile::exists(path));
        // A save that reached the server bypasses the store of kept attachments altogether.
        QVERIFY(!QFile::exists(QueuedRecordAttachments::filePath()));
    }

    void aSaveRefusedAttachesNothing() {
        openSheet();
        pickFiles({writeFile(u"发票.pdf"_s)});
        // The server answers here, but with a refusal. Unlike a dropped reply this does not count
        // as being offline, so nothing is kept for later.
        service().on("POST", kRecordEntryAttachmentsSave,
                     FakeReply::envelope(3301, nullptr, u"保存失败了"_s));
        sheet_->saveButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"保存失败：保存失败了"_s);
        QCOMPARE(service().countOf("POST", kUpload), 0);
        QVERIFY(!QFile::exists(QueuedRecordAttachments::filePath()));
    }

    void aQueuedSaveKeepsItsAttachmentsUntilTheQueueIsUploaded() {
        openSheet();
        const QString path = writeFile(u"发票.pdf"_s, "%PDF-1.4\n发票内容\n");
        pickFiles({path});
        pickFromLibrary(0);
        // No reply at all: the save goes to the offline queue, and its attachments go to the store
        // beside it.
        service().on("POST", kRecordEntryAttachmentsSave, FakeReply::dropped());
        sheet_->saveButton()->click();
        QTRY_VERIFY(QFile::exists(QueuedRecordAttachments::filePath()));
        QTRY_COMPARE(entries_.size(), 1);
        QCOMPARE(service().countOf("POST", kUpload), 0);
        const QList<Json> queued = awaitTask(OfflineCache::getAll());
        QCOMPARE(queued.size(), 1);
        const QList<Json> kept = awaitTask(QueuedRecordAttachments::entries());
        QCOMPARE(kept.size(), 1);
        // The shared client_request_id ties the kept attachments to the queued save, which has no
        // record id yet.
        QCOMPARE(json::text(kept.first(), "client_request_id"),
                 json::text(queued.first(), "client_request_id"));
        QCOMPARE(json::member(kept.first(), "library_ids"), Json::array({20}));
        // A copy in the application's folder, so that the user may move the file meanwhile.
        const QString copy = json::text(json::member(kept.first(), "files")[0], "path");
        QVERIFY2(copy.startsWith(pickedFilesDir() + u'/'), qPrintable(copy));
        // With the original gone, the upload below can only succeed from the copy.
        QFile::remove(path);

        // The queue goes up: the record gets its id, then its attachments.
        service().on("POST", kRecordEntryAttachmentsSave,
                     FakeReply::envelope(1000, recordEntryAttachmentsSaved(57)));
        awaitTask(syncOfflineRecords(kRecordEntryAttachmentsPhone, bed_->loginManager(), {}));
        QCOMPARE(service().countOf("POST", kUpload), 1);
        QCOMPARE(uploadedFields(u"record_id"_s), QStringList{u"57"_s});
        QCOMPARE(uploadedFields(u"name"_s), QStringList{u"发票.pdf"_s});
        const QList<MultipartPart> parts =
            multipartParts(service().requestsTo(kUpload).first().header("Content-Type"),
                           service().requestsTo(kUpload).first().body);
        // The file part must carry the exact bytes written at the start, which proves that the
        // copy was complete.
        QVERIFY(std::any_of(parts.begin(), parts.end(), [](const MultipartPart& p) {
            return p.fileName && p.data == "%PDF-1.4\n发票内容\n";
        }));
        QCOMPARE(service().requestsTo(kReference).first().json(),
                 Json::parse(R"({"attachment_id": 20, "record_id": 57})"));
        // Once uploaded, the copy and its entry are both removed, so a later run has nothing to
        // send again.
        QVERIFY(!QFile::exists(copy));
        QVERIFY(awaitTask(QueuedRecordAttachments::entries()).isEmpty());
    }

    void attachmentsThatCannotBeKeptAreSaid() {
        openSheet();
        const QString path = writeFile(u"发票.pdf"_s);
        pickFiles({path});
        // Gone before the save: nothing can be copied.
        QFile::remove(path);
        service().on("POST", kRecordEntryAttachmentsSave, FakeReply::dropped());
        sheet_->saveButton()->click();
        QTRY_COMPARE(bed_->toastText(),
                     u"网络不可用，记录已离线保存，但附件未能保留，请联网后在记录里重新添加"_s);
        // The record itself is not lost with its attachments: it stays queued, while no entry is
        // kept for it.
        QCOMPARE(awaitTask(OfflineCache::getAll()).size(), 1);
        QVERIFY(awaitTask(QueuedRecordAttachments::entries()).isEmpty());
    }

    // A damaged file of kept attachments is set aside once, bytes unchanged, with one warning;
    // reads after it find an empty store and new entries are kept again.
    void aDamagedStoreIsSetAsideOnce() {
        const QByteArray damaged =
            R"({"v":1,"data_b64":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","cmac":"00"})";
        QFile file(QueuedRecordAttachments::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        QVERIFY(awaitTask(QueuedRecordAttachments::entries()).isEmpty());
        // The second read and hasReady() find no file to set aside again, hence the single copy
        // and single warning checked below.
        QVERIFY(awaitTask(QueuedRecordAttachments::entries()).isEmpty());
        QVERIFY(!awaitTask(QueuedRecordAttachments::hasReady(kRecordEntryAttachmentsPhone)));
        const QDir folder = QFileInfo(QueuedRecordAttachments::filePath()).dir();
        // The name ends in a part that varies, so the copy is found by pattern.
        const QStringList aside =
            folder.entryList({u"offline_record_attachments.json.damaged-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(bed_->log()
                     .linesContaining(u"⚠️ 离线记录附件文件无法解码，已另存为"_s)
                     .size(),
                 1);
        // Damage is reported as its own case and does not also raise the general read error.
        QVERIFY(bed_->log().linesContaining(u"❌ 离线记录附件读取失败"_s).isEmpty());
        QVERIFY(awaitTask(QueuedRecordAttachments::keep(kRecordEntryAttachmentsPhone, u"rec-after"_s,
                                                        {.libraryIds = {3}})));
        QCOMPARE(awaitTask(QueuedRecordAttachments::entries()).size(), 1);
    }

    void anUploadCutShortIsTriedAgainOnTheNextRun() {
        awaitTask(QueuedRecordAttachments::keep(
            kRecordEntryAttachmentsPhone, u"rec-1"_s,
            {.files = {{u"a.pdf"_s, writeFile(u"a.pdf"_s)}, {u"b.pdf"_s, writeFile(u"b.pdf"_s)}}}));
        awaitTask(QueuedRecordAttachments::assignRecordId(u"rec-1"_s, 9));
        // A keep for another phone is left alone.
        awaitTask(QueuedRecordAttachments::keep(u"13900000000"_s, u"rec-2"_s, {.libraryIds = {3}}));
        awaitTask(QueuedRecordAttachments::assignRecordId(u"rec-2"_s, 10));
        // The replies match the uploads in order: a.pdf succeeds, b.pdf is dropped, and b.pdf
        // succeeds on the second run.
        service().onSequence("POST", kUpload,
                             {FakeReply::envelope(1000), FakeReply::dropped(), FakeReply::envelope(1000)});
        // One upload gets through in each run, so both calls return 1.
        QCOMPARE(awaitTask(QueuedRecordAttachments::uploadReady(kRecordEntryAttachmentsPhone)), 1);
        QList<Json> left = awaitTask(QueuedRecordAttachments::entries());
        QCOMPARE(left.size(), 2);
        // a.pdf has left the entry as soon as it was sent, so the next run starts at b.pdf and
        // does not send a.pdf twice.
        QCOMPARE(json::member(left.first(), "files").size(), std::size_t(1));
        QCOMPARE(awaitTask(QueuedRecordAttachments::uploadReady(kRecordEntryAttachmentsPhone)), 1);
        QCOMPARE(uploadedFields(u"name"_s), (QStringList{u"a.pdf"_s, u"b.pdf"_s, u"b.pdf"_s}));
        left = awaitTask(QueuedRecordAttachments::entries());
        QCOMPARE(left.size(), 1);
        QCOMPARE(json::text(left.first(), "phone"), u"13900000000"_s);
        // rec-2 has a record id and a library attachment ready to go, so the absence of any
        // reference shows that the phone alone holds it back.
        QCOMPARE(service().countOf("POST", kReference), 0);
    }

    // A queue walk that stored the save before its attachments were kept: the kept entry takes the
    // record id it was given, so the attachments still go; a save never stored stays waiting.
    void attachmentsKeptAfterTheirSaveWasStoredStillGo() {
        // No entry exists under this id yet; the store has to remember the record id until the
        // keep that follows.
        awaitTask(QueuedRecordAttachments::assignRecordId(u"rec-early"_s, 21));
        awaitTask(QueuedRecordAttachments::keep(kRecordEntryAttachmentsPhone, u"rec-early"_s,
                                                {.files = {{u"a.pdf"_s, writeFile(u"a.pdf"_s)}}}));
        awaitTask(QueuedRecordAttachments::keep(kRecordEntryAttachmentsPhone, u"rec-waiting"_s,
                                                {.files = {{u"b.pdf"_s, writeFile(u"b.pdf"_s)}}}));
        service().on("POST", kUpload, FakeReply::envelope(1000));
        QCOMPARE(awaitTask(QueuedRecordAttachments::uploadReady(kRecordEntryAttachmentsPhone)), 1);
        QCOMPARE(uploadedFields(u"name"_s), QStringList{u"a.pdf"_s});
        const QList<Json> left = awaitTask(QueuedRecordAttachments::entries());
        QCOMPARE(left.size(), 1);
        QCOMPARE(json::text(left.first(), "client_request_id"), u"rec-waiting"_s);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included below, after
// the full definition.
MOSS_GUI_TEST(TestRecordEntryAttachments, ui)
#include "test_record_entry_attachments.moc"
