/*
 * Drives the attachment page of one record in a test window and checks what it shows, what it
 * sends and the boolean it closes with. Before a test, init() installs a fake file picker and a
 * fake recorder, opens the window and scripts default replies; a test then replaces single replies
 * before the step that triggers the request. Input goes through buttons, menus and dialogs, and
 * the outcome is read from the toast, the recorded requests and the close result. Replies arrive
 * through the event loop, so effects are waited for rather than checked at once. The number of
 * GETs on the list path is the recurring evidence: the first load makes one, a reload makes the
 * second.
 */
#include "base/error_code.h"
#include "base/seam.h"
#include "core/foundation/files/temp_files.h"
#include "library_page_fixtures.h"
#include "platform/audio_recorder.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/multipart.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_page.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/voice_recorder.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kAttachmentPagePhone = u"13800138000"_s;
// The id also stands as text at the end of kList and inside the expected JSON bodies and form
// fields, so a change here has to be made there too.
constexpr qint64 kRecord = 41;
const QString kList = u"/mosstally/attachment/list/41"_s;
const QString kAttachmentPageAll = u"/mosstally/attachment/all"_s;
const QString kAttachmentPageUpload = u"/mosstally/attachment/upload"_s;
const QString kUnreference = u"/mosstally/attachment/unreference"_s;
const QString kAttachmentPageDelete = u"/mosstally/attachment/delete"_s;
const QString kAttachmentPageRename = u"/mosstally/attachment/rename"_s;
const QString kAttachmentPageReference = u"/mosstally/attachment/reference"_s;

// Builds one list entry as the service sends it. Without a refCount the "ref_count" key is left
// out altogether rather than sent as null. The file path follows from the id: id 7 gives
// /mosstally/attachment/file/7, the path the download test scripts.
Json attachmentPageRow(qint64 id, const QString& name, std::optional<qint64> refCount, qint64 size = 2048) {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = json::str(name);
    object["file_path"] = json::str(u"/mosstally/attachment/file/%1"_s.arg(id));
    object["file_size"] = size;
    object["created_at"] = "2026-12-01 10:00:00";
    if (refCount) object["ref_count"] = *refCount;
    return object;
}

// 发票.pdf (referenced by this record only), 合同.pdf (by two records), 收据.png (no ref_count).
Json threeRows() {
    // Tests address these rows by position, so 0, 1 and 2 must stay ids 7, 8 and 9. Ids, names and
    // counts reappear in the expected questions and request bodies.
    return Json::array({attachmentPageRow(7, u"发票.pdf"_s, 1), attachmentPageRow(8, u"合同.pdf"_s, 2),
                        attachmentPageRow(9, u"收据.png"_s, std::nullopt)});
}

// A microphone the test holds: start and stop succeed unless told, and the file appears on start.
class FakeAudioRecorder : public AudioRecorder {
public:
    // Set to false by a test to play a refused microphone.
    bool available = true;
    // Paths in the order recordings began; the size also proves that a refused press started none.
    QStringList started;
    int stops = 0;

    bool microphoneAvailable() override { return available; }
    // There is no co_await in the body, so the path is noted and the file written before the task
    // completes.
    QCoro::Task<> start(QString path) override {
        started << path;
        // The length is passed because the data begins with a zero byte and would otherwise be
        // taken as an empty string. The literal is split after \x18 because the following f is a
        // hex digit and would be read as part of the escape.
        QFile file(path);
        // The head of an MPEG-4 audio file, as the real recorder writes it.
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("\0\0\0\x18" "ftypM4A \0\0\0\0isomM4A ", 24));
        co_return;
    }
    QCoro::Task<> stop() override {
        ++stops;
        co_return;
    }
};

}  // namespace

// The record's attachment screen against a scripted service: its list and menus, a file or a
// library attachment added, the upload with its progress and every way it can fail, unreference,
// delete and rename with their refusals, the spoken note, and the "changed" result it closes with.
class TestAttachmentPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    // Engaged from init() to cleanup(). The fake is declared ahead of its override and so outlives
    // it.
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    FakeAudioRecorder recorder_;
    std::optional<ScopedOverride<AudioRecorder>> useRecorder_;
    // Set by open() and handed to the bed at once; the test never deletes it.
    AttachmentPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Returns a value, so the QVERIFY macros, which leave with a bare return, cannot be used here;
    // a failed or short write ends the whole run through qFatal instead.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    // Returns after the first load has ended, so one GET of the list is already on record. A reply
    // scripted after this call affects later requests only, which lets a test load good rows first
    // and fail afterwards.
    void open() {
        page_ = bed_->push(new AttachmentPage(kAttachmentPagePhone, kRecord));
        QTRY_VERIFY(!page_->isLoading());
    }
    // Chooses a source in the sheet the add button opens.
    void addFrom(const QString& sourceKey) {
        // The key completes an object name: "file" looks for acct_attachment_source_file. The
        // lookup is repeated until the sheet has put its buttons up.
        QTest::mouseClick(page_->addButton(), Qt::LeftButton);
        QToolButton* source = nullptr;
        QTRY_VERIFY((source = bed_->find<QToolButton>(u"acct_attachment_source_"_s + sourceKey)));
        QTest::mouseClick(source, Qt::LeftButton);
    }
    // Gathers the values of one text field over all uploads so far, in request order. Parts with a
    // file name are skipped, so file content never mixes in. A result with exactly one value
    // therefore also shows that the field was sent once.
    QStringList uploadedFields(const QString& field) {
        QStringList values;
        for (const FakeRequest& request : service().requestsTo(kAttachmentPageUpload))
            for (const MultipartPart& part : multipartParts(request.header("Content-Type"), request.body))
                if (part.name == field && !part.fileName) values << QString::fromUtf8(part.data);
        return values;
    }
    // Triggers the entry by object name instead of by mouse, so no menu position matters. The menu
    // is closed on both paths, and false means the row does not offer that action, which callers
    // turn into a failure with QVERIFY.
    bool chooseMenu(int row, const QString& action) {
        QMenu* menu = page_->menuFor(row);
        for (QAction* entry : menu->actions()) {
            if (entry->objectName() != action) continue;
            entry->trigger();
            menu->close();
            return true;
        }
        menu->close();
        return false;
    }
    // Joins the label texts of the visible dialogs only, since a closed dialog can remain a child
    // of the window until it is deleted. Callers search the joined text with contains().
    QString dialogText() const {
        QStringList texts;
        for (const AppDialog* dialog : bed_->window()->findChildren<AppDialog*>())
            if (dialog->isVisible())
                for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        return texts.join(u'|');
    }
    // Leaves the page and waits for the value it hands back: true when the record's attachments
    // changed, false otherwise. Tests call it last, because the page is gone from the screen
    // afterwards.
    QVariant closeAndTakeResult() {
        page_->goBack();
        return awaitTask(bed_->resultOf(page_));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        // One test object serves every test function and data row, so the fakes are replaced to
        // drop the picked path and the recordings of the run before.
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        recorder_ = FakeAudioRecorder();
        useRecorder_.emplace(recorder_);
        QVERIFY(bed_->open());
        // The microphone was allowed earlier in this run.
        QVERIFY(passMicPermissionNotice(*bed_));
        // Defaults for a page that loads three rows and accepts uploads. A test that calls on()
        // again with the same method and path gets its own reply from then on.
        service().on("GET", kList, FakeReply::envelope(1000, threeRows()));
        service().on("GET", kAttachmentPageAll, FakeReply::envelope(1000, Json::array()));
        service().on("POST", kAttachmentPageUpload,
                     FakeReply::envelope(1000, attachmentPageRow(10, u"new.pdf"_s, 1)));
    }
    // Undoes init() in reverse: the window and its pages go while the fakes are still installed,
    // and only then are the overrides lifted.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        useRecorder_.reset();
        usePicker_.reset();
    }

    // A count of 1 offers delete, a count of 2 offers unreference, and rename is there in both
    // cases. The third row has no count and must be read as 1, so it gets the same menu as the
    // first.
    void menusFollowTheReferenceCount() {
        open();
        QCOMPARE(page_->rows().size(), 3);
        const QList<QStringList> expected = {{u"attachment_rename"_s, u"attachment_delete"_s},
                                             {u"attachment_rename"_s, u"attachment_unreference"_s},
                                             // No "ref_count": this record's own reference.
                                             {u"attachment_rename"_s, u"attachment_delete"_s}};
        for (int i = 0; i < 3; ++i) {
            QMenu* menu = page_->menuFor(i);
            QStringList names;
            for (const QAction* action : menu->actions()) names << action->objectName();
            menu->close();
            QCOMPARE(names, expected[i]);
        }
        QCOMPARE(page_->rows()[2].refCount, 1);
    }

    // The ⋮ of a card sits at the window's right edge: its menu opens beside it, inside the window.
    void aCardsMenuOpensInsideTheWindow() {
        open();
        auto* button = page_->findChild<QToolButton*>(u"attachment_menu_7"_s);
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* menu = nullptr;
        // The menu is assigned inside the condition, so each retry looks it up again until it
        // exists and is visible.
        QTRY_VERIFY((menu = page_->findChild<QMenu*>(u"attachmentMenu"_s)) && menu->isVisible());
        const QRect window = bed_->window()->frameGeometry();
        const QRect placed = menu->geometry();
        QVERIFY2(
            window.contains(placed),
            qPrintable(
                u"%1,%2 %3x%4"_s.arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        // The button's rectangle is mapped to screen coordinates, because the menu is a popup
        // whose geometry is given in them too. Not intersecting means the menu leaves its own
        // button uncovered.
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(!placed.intersects(anchor));
        menu->close();
    }

    // Two ways for a reload to fail: no answer at all, and an answer with the success code whose
    // id is text where a number belongs, so that reading the row fails rather than the request.
    void aListThatFailsKeepsTheRowsQuietly_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("time-out") << FakeReply::hanging();
        QTest::newRow("id as text") << FakeReply::json(
            Json::parse(R"({"code": 1000, "data": [{"id": "7"}]})"));
    }
    void aListThatFailsKeepsTheRowsQuietly() {
        QFETCH(FakeReply, reply);
        open();
        // Has to follow open(): the first load needs the good rows that the failed reload must
        // then leave in place.
        service().on("GET", kList, reply);
        // A rename reloads the list.
        service().on("GET", kAttachmentPageAll, FakeReply::envelope(1000, threeRows()));
        service().on("POST", kAttachmentPageRename,
                     FakeReply::envelope(1000, attachmentPageRow(7, u"账单.pdf"_s, 1)));
        QVERIFY(chooseMenu(0, u"attachment_rename"_s));
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = bed_->find<QLineEdit>(u"attachment_rename_input"_s)));
        field->setText(u"账单.pdf"_s);
        QPushButton* confirm = bed_->find<QPushButton>(u"attachment_rename_save"_s);
        QVERIFY(confirm);
        confirm->click();
        QTRY_COMPARE(service().countOf("GET", kList), 2);
        // The hanging reply ends only when the request times out, hence a limit above the usual
        // five seconds of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(!page_->isLoading(), 15000);
        QCOMPARE(page_->rows().size(), 3);
        // The rename itself succeeded, yet the old name stays, since the rows come from the list
        // reply and not from the answer to the rename.
        QCOMPARE(page_->rows()[0].name, u"发票.pdf"_s);
        // A rename alone is no change of the record's attachments.
        QCOMPARE(closeAndTakeResult(), QVariant(false));
    }

    void aFileIsUploadedWithProgressAndTheListReloaded() {
        open();
        // Large enough for several progress reports.
        const QString path = writeFile(u"报价单.pdf"_s, "%PDF-1.4\n" + QByteArray(3 * 1024 * 1024, 'x'));
        picker_.picked = path;
        QList<double> seen;
        // Notes each value the page's progress object reports, for the checks on the whole course
        // once the upload is over.
        connect(page_->uploadProgress(), &UploadProgress::changed, this,
                [this, &seen] { seen << page_->uploadProgress()->value(); });
        // The reply is held under a name, which freezes the upload between sending and answer.
        // Without that the dialog could be gone before the test looks at it.
        service().on("POST", kAttachmentPageUpload, [](const FakeRequest&) {
            return FakeReply::envelope(1000, attachmentPageRow(10, u"报价单.pdf"_s, 1)).held(u"upload"_s);
        });
        addFrom(u"file"_s);
        QTRY_VERIFY(bed_->find<UploadingDialog>());
        // One held reply means the request has reached the service and only the answer is
        // outstanding; the dialog must still be up at this point.
        QTRY_COMPARE(service().heldCount(u"upload"_s), 1);
        QVERIFY(bed_->find<UploadingDialog>());
        service().release(u"upload"_s);
        QTRY_COMPARE(bed_->toastText(), u"附件已添加"_s);
        QTRY_VERIFY(!page_->isBusy());
        // Either state will do, as the dialog may be deleted already or merely hidden.
        QVERIFY(!bed_->find<UploadingDialog>() || !bed_->find<UploadingDialog>()->isVisible());
        QCOMPARE(uploadedFields(u"record_id"_s), QStringList{u"41"_s});
        QCOMPARE(uploadedFields(u"name"_s), QStringList{u"报价单.pdf"_s});
        // Real progress: values between 0 and 1 on the way, and all of it at the end.
        QVERIFY2(std::any_of(seen.begin(), seen.end(), [](double v) { return v > 0 && v < 1; }),
                 qPrintable(QString::number(seen.size())));
        // Comes before the order check because it proves the list is not empty, which end() - 1
        // relies on. The order check leaves out the last value, which may be a reset to 0.
        QVERIFY(seen.contains(1.0));
        QVERIFY(std::is_sorted(seen.begin(), seen.end() - 1) || seen.last() == 0);
        QCOMPARE(service().countOf("GET", kList), 2);
        // The user's own file stays where it was.
        QVERIFY(QFile::exists(path));
        QCOMPARE(closeAndTakeResult(), QVariant(true));
    }

    // Puts the dialog up by hand on the page's progress object, so values can be set directly
    // without any upload running.
    void theUploadingDialogShowsItsProgress() {
        open();
        UploadProgress* progress = page_->uploadProgress();
        auto* dialog = new UploadingDialog(page_, progress);
        openDialog(dialog);
        QCOMPARE(dialog->statusLabel()->text(), u"文件上传中"_s);
        // Each tick adds a dot: after two ticks the text ends in two.
        bed_->tickers().fireAll(2);
        QCOMPARE(dialog->statusLabel()->text(), u"文件上传中.."_s);
        // 0.426 is 42.6 percent and is shown rounded, as 43%.
        progress->setValue(0.426);
        QCOMPARE(dialog->percentLabel()->text(), u"43%"_s);
        // A value above 1 is shown as 100%, and reaching the end also switches the status from
        // uploading to saving.
        progress->setValue(7);
        QCOMPARE(dialog->percentLabel()->text(), u"100%"_s);
        QCOMPARE(dialog->statusLabel()->text(), u"正在保存..."_s);
        // Closing may delete the dialog, so it is watched through a QPointer and a null pointer
        // counts as closed.
        const QPointer<UploadingDialog> watched(dialog);
        progress->setDismissed(true);
        QTRY_VERIFY(!watched || watched->isClosed());
    }

    // The same reply gives different words for a picked file and for a spoken note, hence the
    // voice column. Where the expected text comes from ErrorCode, the page must show the table's
    // message for that code; an object without any code is treated like 5999.
    void failedUploadsSayWhy_data() {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        const Json tooLarge = Json::parse(R"({"code": 2003, "message": "too large"})");
        QTest::newRow("413") << false << FakeReply::json(tooLarge, 413)
                             << u"文件超过上传大小上限，请压缩后重试"_s;
        QTest::newRow("3303") << false << FakeReply::envelope(3303) << u"附件文件大小超过限制"_s;
        QTest::newRow("3703") << false << FakeReply::envelope(3703) << ErrorCode::getMessage(3703);
        QTest::newRow("no code") << false << FakeReply::json(Json::object()) << ErrorCode::getMessage(5999);
        QTest::newRow("not json") << false << FakeReply::raw("<html>", "text/html")
                                  << u"上传失败，请稍后重试"_s;
        QTest::newRow("dropped") << false << FakeReply::dropped()
                                 << u"上传失败：文件可能过大，或网络连接中断"_s;
        QTest::newRow("voice 413") << true << FakeReply::json(tooLarge, 413) << u"语音文件过大，无法上传"_s;
        QTest::newRow("voice 3303") << true << FakeReply::envelope(3303) << u"语音上传失败，请重试"_s;
        QTest::newRow("voice not json")
            << true << FakeReply::raw("<html>", "text/html") << u"语音上传失败，请稍后重试"_s;
    }
    void failedUploadsSayWhy() {
        QFETCH(bool, voice);
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        open();
        service().on("POST", kAttachmentPageUpload, reply);
        if (voice) {
            QTest::mousePress(page_->voiceRecorder()->button(), Qt::LeftButton);
            QTRY_VERIFY(page_->voiceRecorder()->isRecording());
            QCOMPARE(page_->voiceLabel()->text(), u"正在录音..."_s);
            // Lets two ticks pass, because a note released before the first tick is refused as too
            // short and would never reach the upload.
            bed_->tickers().fireAll(2);
            QTest::mouseRelease(page_->voiceRecorder()->button(), Qt::LeftButton);
            QTRY_COMPARE(page_->voiceLabel()->text(), u"按住 说话"_s);
        } else {
            picker_.picked = writeFile(u"单据.pdf"_s, "%PDF-1.4\n");
            addFrom(u"file"_s);
        }
        QTRY_COMPARE(service().countOf("POST", kAttachmentPageUpload), 1);
        QTRY_COMPARE(bed_->toastText(), text);
        QTRY_VERIFY(!page_->isBusy());
        // Still the single GET of the first load: a failed upload neither reloads the list nor
        // counts as a change.
        QCOMPARE(service().countOf("GET", kList), 1);
        QCOMPARE(closeAndTakeResult(), QVariant(false));
    }

    void aSpokenNoteIsUploadedAndKept() {
        open();
        QTest::mousePress(page_->voiceRecorder()->button(), Qt::LeftButton);
        QTRY_VERIFY(page_->voiceRecorder()->isRecording());
        // The clock on the button advances with the tickers, not with real time, so three ticks
        // read 00:03.
        bed_->tickers().fireAll(3);
        QCOMPARE(page_->voiceRecorder()->button()->text(), u"00:03"_s);
        QTest::mouseRelease(page_->voiceRecorder()->button(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"语音已添加"_s);
        QCOMPARE(recorder_.started.size(), 1);
        const QString path = recorder_.started.first();
        QVERIFY(QFileInfo(path).fileName().startsWith(u"voice_"_s));
        QVERIFY(path.endsWith(u".m4a"_s));
        // The name sent to the service is the recording's own file name, and the local file must
        // outlast the upload.
        QCOMPARE(uploadedFields(u"name"_s), QStringList{QFileInfo(path).fileName()});
        QVERIFY(QFile::exists(path));
        QTRY_VERIFY(!page_->isBusy());
        QCOMPARE(closeAndTakeResult(), QVariant(true));
    }

    void aTooShortOrImpossibleRecordingUploadsNothing() {
        open();
        QTest::mousePress(page_->voiceRecorder()->button(), Qt::LeftButton);
        QTRY_VERIFY(page_->voiceRecorder()->isRecording());
        // No tick is fired between press and release, so the recording has no length.
        QTest::mouseRelease(page_->voiceRecorder()->button(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"录音时间太短"_s);
        // The fake created this file on start, so its absence shows that the page discarded the
        // recording. value(0) avoids reading past an empty list; the size check below confirms
        // that one recording did start.
        QVERIFY(!QFile::exists(recorder_.started.value(0)));

        recorder_.available = false;
        QTest::mousePress(page_->voiceRecorder()->button(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"未获得麦克风权限，语音输入不可用"_s);
        QTest::mouseRelease(page_->voiceRecorder()->button(), Qt::LeftButton);
        // Still only the first recording: the refused press must not reach start().
        QCOMPARE(recorder_.started.size(), 1);
        QCOMPARE(service().countOf("POST", kAttachmentPageUpload), 0);
    }

    void anAttachmentOfTheLibraryIsReferenced() {
        open();
        service().on("GET", kAttachmentPageAll,
                     FakeReply::envelope(1000, Json::array({attachmentPageRow(20, u"旧合同.pdf"_s, 0)})));
        service().on("POST", kAttachmentPageReference, FakeReply::envelope(1000));
        addFrom(u"existing"_s);
        ExistingAttachmentsPage* library = nullptr;
        QTRY_VERIFY((library = bed_->top<ExistingAttachmentsPage>()));
        QTRY_VERIFY(!library->isLoading());
        // The library screen references it itself, then closes with the selection.
        QVERIFY(library_fixtures::chooseFromMenu(library, 0, u"existing_attachment_reference"_s));
        // Waiting for the same page on top shows that the library screen has closed and that no
        // second attachment page was pushed.
        QTRY_COMPARE(bed_->top<AttachmentPage>(), page_);
        QTRY_COMPARE(bed_->toastText(), u"附件已引用"_s);
        const Json body = service().requestsTo(kAttachmentPageReference).first().json();
        QCOMPARE(body, Json::parse(R"({"attachment_id": 20, "record_id": 41})"));
        QTRY_COMPARE(service().countOf("GET", kList), 2);
        QCOMPARE(closeAndTakeResult(), QVariant(true));
    }

    // Each row names the menu entry, the confirm button, the expected question, the scripted reply
    // and the resulting toast and body. Unreference sends the attachment and the record, delete
    // only the attachment's id.
    void unreferenceAndDeleteAskThenSayWhat_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("confirmKey");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("question");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("body");
        // The count in the question leaves out this record: 合同.pdf has 2 references, so 1 other
        // remains.
        const QString unref = u"确定从当前记录解除对\"合同.pdf\"的引用吗？\n附件仍会被其他 1 条记录引用。"_s;
        const QString del = u"确定要删除\"发票.pdf\"吗？"_s;
        QTest::newRow("unreference") << 1 << "attachment_unreference"
                                     << "attachment_unreference_confirm" << kUnreference << unref
                                     << FakeReply::envelope(1000) << u"已解除引用"_s
                                     << R"({"attachment_id": 8, "record_id": 41})";
        QTest::newRow("unreference refused")
            << 1 << "attachment_unreference"
            << "attachment_unreference_confirm" << kUnreference << unref << FakeReply::envelope(3709)
            << ErrorCode::getMessage(3709) << R"({"attachment_id": 8, "record_id": 41})";
        QTest::newRow("unreference offline")
            << 1 << "attachment_unreference"
            << "attachment_unreference_confirm" << kUnreference << unref << FakeReply::dropped()
            << u"网络连接失败，请稍后重试"_s << R"({"attachment_id": 8, "record_id": 41})";
        QTest::newRow("delete") << 0 << "attachment_delete"
                                << "attachment_delete_confirm" << kAttachmentPageDelete << del
                                << FakeReply::envelope(1000) << u"已删除"_s << R"({"id": 7})";
        QTest::newRow("delete held by vouchers")
            << 0 << "attachment_delete"
            << "attachment_delete_confirm" << kAttachmentPageDelete << del << FakeReply::envelope(3711)
            << ErrorCode::getMessage(3711) << R"({"id": 7})";
        QTest::newRow("delete held by records")
            << 0 << "attachment_delete"
            << "attachment_delete_confirm" << kAttachmentPageDelete << del << FakeReply::envelope(3707)
            << ErrorCode::getMessage(3707) << R"({"id": 7})";
    }
    void unreferenceAndDeleteAskThenSayWhat() {
        QFETCH(int, row);
        QFETCH(QString, action);
        QFETCH(QString, confirmKey);
        QFETCH(QString, path);
        QFETCH(QString, question);
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(QString, body);
        open();
        service().on("POST", path, reply);
        QVERIFY(chooseMenu(row, action));
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(confirmKey)) && confirm->isVisible());
        QVERIFY2(dialogText().contains(question), qPrintable(dialogText()));
        confirm->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        QTRY_VERIFY(!page_->isBusy());
        QCOMPARE(service().requestsTo(path).size(), 1);
        // Compares parsed JSON, so spacing in the expected text does not matter.
        QCOMPARE(service().requestsTo(path).first().json(), Json::parse(body.toStdString()));
        // Success is told from the toast, so a new succeeding row with another text has to be
        // added here. Success means a second GET and the result true; a refusal leaves one GET and
        // false.
        const bool succeeded = toast == u"已解除引用"_s || toast == u"已删除"_s;
        QTRY_COMPARE(service().countOf("GET", kList), succeeded ? 2 : 1);
        QCOMPARE(closeAndTakeResult(), QVariant(succeeded));
    }

    void cancellingTheQuestionSendsNothing() {
        open();
        QVERIFY(chooseMenu(0, u"attachment_delete"_s));
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(u"attachment_delete_confirm"_s)) &&
                    confirm->isVisible());
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<QPushButton>(u"attachment_delete_confirm"_s));
        // Checked once the question has gone, when a confirmed delete would already have been on
        // its way.
        QCOMPARE(service().countOf("POST", kAttachmentPageDelete), 0);
    }

    // The first download is saved under the attachment's name in the private temp folder and
    // handed to the system. The second answers 404 with a body, which must be neither opened nor
    // left behind as 合同.pdf.
    void openingDownloadsOnlyWithStatus200() {
        open();
        // Declared before its override, so it is destroyed after it.
        FakeSystemShell shell;
        ScopedOverride<SystemShell> useShell(shell);
        service().on("GET", u"/mosstally/attachment/file/7"_s,
                     FakeReply::raw("%PDF-1.4\n", "application/pdf"));
        page_->tapCard(0);
        QTRY_COMPARE(shell.opened.size(), 1);
        QCOMPARE(QFileInfo(shell.opened.first()).fileName(), u"发票.pdf"_s);
        QCOMPARE(QFileInfo(shell.opened.first()).absolutePath(), QDir(privateTempDir()).absolutePath());

        service().on("GET", u"/mosstally/attachment/file/8"_s,
                     FakeReply::raw("<html>gone</html>", "text/html", 404));
        page_->tapCard(1);
        QTRY_COMPARE(bed_->toastText(), u"文件下载失败，请检查网络"_s);
        QCOMPARE(shell.opened.size(), 1);
        QVERIFY(!QFile::exists(QDir(privateTempDir()).filePath(u"合同.pdf"_s)));
    }

    // A .png is previewed in the app rather than handed over directly. The bytes are no image
    // despite their content type, so decoding fails, and the file already downloaded is passed on
    // only after the button is clicked.
    void aPictureThatFailsOffersTheSystemApp() {
        open();
        FakeSystemShell shell;
        ScopedOverride<SystemShell> useShell(shell);
        service().on("GET", u"/mosstally/attachment/file/9"_s, FakeReply::raw("not a picture", "image/png"));
        page_->tapCard(2);
        QPushButton* openWith = nullptr;
        QTRY_VERIFY((openWith = bed_->find<QPushButton>(u"attachment_preview_open_with_system"_s)));
        QVERIFY(dialogText().contains(u"图片加载失败"_s));
        openWith->click();
        QTRY_COMPARE(shell.opened.size(), 1);
        QCOMPARE(QFileInfo(shell.opened.first()).fileName(), u"收据.png"_s);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
MOSS_GUI_TEST(TestAttachmentPage, ui)
#include "test_attachment_page.moc"
