/*
 * Drives ExistingAttachmentsPage with simulated clicks and keys, then checks what left it:
 * requests, temp files, clipboard contents, system opens, toasts and log lines. Before each test,
 * init() builds a fresh PageTestBed, swaps in the fakes and scripts default replies; cleanup()
 * takes it all down again. A test scripts any special reply, shows the page with open() or its own
 * push, and acts on a card by its row in the sorted list. Results arrive through the event loop,
 * so checks that depend on a reply are retried, while counts taken beforehand show that nothing
 * extra was sent.
 */
#include "base/seam.h"
#include "core/foundation/files/temp_files.h"
#include "library_page_fixtures.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/existing_attachments_model.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/ui_kit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kExistingAttachmentsActionsPhone = u"13800138000"_s;
// The trailing star lets one handler serve the file of whichever attachment is asked for; the
// handler takes the id from the last path section.
const QString kFiles = u"/mosstally/attachment/file/*"_s;
const QString kExistingAttachmentsActionsRename = u"/mosstally/attachment/rename"_s;
const QString kExistingAttachmentsActionsDelete = u"/mosstally/attachment/delete"_s;
const QString kExistingAttachmentsActionsLibraryUpload = u"/mosstally/attachment/library/upload"_s;
const QString kExistingAttachmentsActionsRecognize = u"/mosstally/ai/recognize"_s;
const QByteArray kExistingAttachmentsActionsPdf = "%PDF-1.4\n合同正文\n";
// The length is given because the data holds a zero byte after the first four; built from the bare
// literal, the array would end there instead of at 11 bytes.
const QByteArray kExistingAttachmentsActionsJpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);

// Newest first as listed: 发票.png, 合同.pdf, 清单:3月?.xlsx, 旧收据.pdf.
QList<library_fixtures::Row> existingAttachmentsActionsLibrary() {
    // Given out of date order on purpose, so the order on screen must come from sorting. Sorted,
    // row 0 is id 11, row 1 is id 12, row 2 is id 13 and row 3 is id 14; the tests address cards
    // by these rows. The colon and question mark in the name of id 13 exercise the cleaning of
    // temp file names.
    return {{.id = 14, .name = u"旧收据.pdf"_s, .createdAt = u"2024-05-01 08:00"_s, .refCount = 1},
            {.id = 12, .name = u"合同.pdf"_s, .createdAt = u"2024-06-02 09:00"_s},
            {.id = 11, .name = u"发票.png"_s, .createdAt = u"2024-06-03 09:00"_s},
            {.id = 13, .name = u"清单:3月?.xlsx"_s, .createdAt = u"2024-06-01 09:00"_s}};
}

// Gives the files distinct contents, so a saved copy can be matched to its attachment. Id 11 must
// be a real PNG because it is decoded for the thumbnail, the clipboard and the preview; id 14
// falls to the default case.
QByteArray fileBytes(qint64 id) {
    switch (id) {
        case 11:
            return library_fixtures::pngBytes();
        case 12:
            return kExistingAttachmentsActionsPdf;
        case 13:
            return "PK\x03\x04 workbook";
        default:
            return "old receipt";
    }
}

}  // namespace

// What the library screen does with its attachments, against a scripted service: share (one or a
// selection, through private copies and the clipboard), open (in the app or with the system),
// rename, delete, the batch upload with AI names, and thumbnails loaded as cards are painted.
// Downloads count only with status 200, and only from the service's own host.
class TestExistingAttachmentsActions : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Tests change these fakes and read them back while the overrides are in place, so each
    // override has to refer to the member itself. The fakes outlive a single test and are
    // therefore assigned anew in init().
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // Set by open() or by a test that pushes the page itself; null between tests.
    ExistingAttachmentsPage* page_ = nullptr;
    // The status each file is served with (200 when absent).
    QHash<qint64, int> fileStatus_;

    FakeService& service() { return bed_->service(); }
    // Where the page puts its copies: an opened file goes under its cleaned name, a shared one
    // under mt_share_, the id and the cleaned name.
    QString tempPath(const QString& name) const { return QDir(privateTempDir()).filePath(name); }
    // A file that can't be opened yields a marker instead of empty bytes, so a failed comparison
    // tells a missing file from an empty one.
    QByteArray readFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Puts a file to be picked for upload under the bed's home directory. It aborts with qFatal on
    // a short write because QVERIFY returns without a value and so can't be used in a function
    // that returns a path.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    // For a picture this includes thumbnail loads, since they read the same path as share and
    // open.
    int fileRequests(qint64 id) { return bed_->service().countOf("GET", library_fixtures::filePathOf(id)); }
    // Null when no share is running, so the tests use the pointer itself as the running flag.
    AppDialog* shareProgress() const { return bed_->find<AppDialog>(u"attachmentShareProgress"_s); }
    QPushButton* shareSelected() const {
        return bed_->find<QPushButton>(u"existing_attachments_share_selected"_s);
    }
    // Collects the names the page asked the service to store, in request order. Only the plain
    // form field called name counts; a part that carries a file name is the file itself and is
    // skipped.
    QStringList uploadedNames() {
        QStringList names;
        for (const FakeRequest& request :
             bed_->service().requestsTo(kExistingAttachmentsActionsLibraryUpload))
            for (const MultipartPart& part : multipartParts(request.header("Content-Type"), request.body))
                if (part.name == u"name" && !part.fileName) names << QString::fromUtf8(part.data);
        return names;
    }

    // Expects the default four-row library. Tests that script another list push the page
    // themselves, as the row count check here would fail.
    void open(bool multiSelect = false) {
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsActionsPhone, std::nullopt,
                                                       QString(), multiSelect));
        QTRY_VERIFY(!page_->isLoading());
        QCOMPARE(page_->proxy()->rowCount(), 4);
    }
    // Uploads `paths` through the app bar's button and waits until the page is done with them.
    void startUpload(const QStringList& paths) {
        // Must be set before the click, which is what makes the page ask the picker. Control comes
        // back after the click; waiting for the end is left to waitForUploadEnd(), because a batch
        // with pictures first stops at the AI naming dialog.
        picker_.pickedMany = paths;
        QTest::mouseClick(bed_->find<QToolButton>(u"existing_attachments_upload"_s), Qt::LeftButton);
    }
    // The upload button stays disabled from the pick until the batch is finished or cancelled, so
    // its being enabled again marks the end.
    void waitForUploadEnd() {
        QTRY_VERIFY(bed_->find<QToolButton>(u"existing_attachments_upload"_s)->isEnabled());
    }

private slots:
    // The fakes are reset and installed, and the default replies scripted, before any page is
    // pushed, since a page starts reading the library as soon as it is shown. A test may script
    // the same path again to replace a default.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        shell_ = FakeSystemShell();
        useShell_.emplace(shell_);
        NativeHost::install();
        fileStatus_.clear();
        QVERIFY(bed_->open());
        // The unqualified rows() is found through its argument's type, which comes from
        // library_fixtures. Calls that pass a braced list have no such type and must name the
        // namespace.
        service().on("GET", library_fixtures::kAll,
                     FakeReply::envelope(1000, rows(existingAttachmentsActionsLibrary())));
        // The status is looked up at each request, not when the handler is set, so a test can
        // change fileStatus_ at any time, even between two loads of the same file. Any status but
        // 200 comes with an HTML body, the kind of content that must not end up in an attachment's
        // copy.
        service().on("GET", kFiles, [this](const FakeRequest& request) {
            const qint64 id = request.path.section(u'/', -1).toLongLong();
            const int status = fileStatus_.value(id, 200);
            if (status != 200) return FakeReply::raw("<html>not found</html>", "text/html", status);
            return FakeReply::raw(fileBytes(id), "application/octet-stream");
        });
    }
    // The bed goes first, so the page is torn down while the fake shell, clipboard and picker are
    // still installed. page_ is cleared last because it would otherwise point at a page that went
    // with the bed.
    void cleanup() {
        bed_.reset();
        useShell_.reset();
        useClipboard_.reset();
        usePicker_.reset();
        page_ = nullptr;
    }

    // ---- share ----

    void aSelectionIsSharedInListOrder() {
        // Only the shared files are held: a picture card's thumbnail reads the same path.
        service().on("GET", kFiles, [](const FakeRequest& request) {
            const qint64 id = request.path.section(u'/', -1).toLongLong();
            if (id == 12 || id == 13) return FakeReply::raw("late", "application/octet-stream").held(u"file"_s);
            return FakeReply::raw(fileBytes(id), "application/octet-stream");
        });
        // Multi-select mode is what makes a click on a card select it and offers the share button
        // for the selection.
        open(true);
        // Clicked in the reverse of list order, id 13 before id 12; the copies below must still
        // come out as 12, then 13.
        library_fixtures::clickCard(page_, 2);
        library_fixtures::clickCard(page_, 1);
        QTest::mouseClick(shareSelected(), Qt::LeftButton);
        QTRY_VERIFY(shareProgress());
        QCOMPARE(shareProgress()->findChild<QLabel*>(u"attachmentShareProgressText"_s)->text(),
                 u"正在下载附件，准备分享..."_s);
        // One share at a time.
        QVERIFY(!shareSelected()->isEnabled());
        // With a download held back the share can't finish, so the progress dialog has to be up
        // still.
        QTRY_COMPARE(service().heldCount(u"file"_s), 1);
        QVERIFY(shareProgress());
        // The downloads are answered as they come.
        QTRY_VERIFY((service().release(u"file"_s), !shareProgress()));
        // The colon and question mark of the name become underscores in the copy's name, and the
        // id keeps copies of equally named attachments apart.
        const QStringList copies{tempPath(u"mt_share_12_合同.pdf"_s),
                                 tempPath(u"mt_share_13_清单_3月_.xlsx"_s)};
        // One clipboard call carrying both paths; a call per file would leave only the last one to
        // paste.
        QCOMPARE(clipboard_.files, QList<QStringList>{copies});
        QCOMPARE(readFile(tempPath(u"mt_share_12_合同.pdf"_s)), QByteArray("late"));
        QCOMPARE(fileRequests(12), 1);
        QCOMPARE(fileRequests(13), 1);
        QCOMPARE(bed_->toastText(), u"文件已复制到剪贴板，可直接粘贴发送"_s);
        QVERIFY(shareSelected()->isEnabled());
    }

    void aSinglePictureIsCopiedAsAPicture() {
        // Row 0 is the PNG. Shared alone it goes to the clipboard as an image of 32 by 24 pixels
        // and not as a file path, though the temp copy is still written.
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_share"_s));
        QTRY_COMPARE(bed_->toastText(), u"文件已复制到剪贴板，可直接粘贴发送"_s);
        QCOMPARE(clipboard_.images.size(), 1);
        QCOMPARE(clipboard_.images.first().size(), QSize(32, 24));
        QVERIFY(clipboard_.files.isEmpty());
        QCOMPARE(readFile(tempPath(u"mt_share_11_发票.png"_s)), library_fixtures::pngBytes());
    }

    // An error page is never shared as the file: the first download without status 200 stops the
    // share before anything is copied.
    void aFailedDownloadSharesNothing() {
        // Rows 1 to 3 are ids 12, 13 and 14, so the failure falls in the middle: 12 has already
        // been fetched, 13 fails and 14 must not be requested at all.
        fileStatus_[13] = 404;
        open(true);
        for (int row = 1; row <= 3; ++row) library_fixtures::clickCard(page_, row);
        QTest::mouseClick(shareSelected(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"附件下载失败，请检查网络后重试"_s);
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(AppColors::kError));
        // The file fetched before the failure must not be shared on its own either, so all three
        // kinds of clipboard content have to be empty.
        QVERIFY(clipboard_.files.isEmpty() && clipboard_.images.isEmpty() && clipboard_.texts.isEmpty());
        QCOMPARE(fileRequests(14), 0);
        QVERIFY(!QFile::exists(tempPath(u"mt_share_13_清单_3月_.xlsx"_s)));
        QVERIFY(!shareProgress());
        QVERIFY(shareSelected()->isEnabled());
    }

    // A file address off the service host is never fetched (the access token would go with it).
    void anAddressOffTheServiceIsNeverFetched_data() {
        // Three ways a path can lead away from the service: a full address, a path that would run
        // into the host name when appended to it, and a leading at sign, which would turn the
        // service's host into the user part of the address and make the rest the host.
        QTest::addColumn<QString>("filePath");
        QTest::newRow("another host") << u"https://files.example.com/mosstally/attachment/file/12"_s;
        QTest::newRow("no leading slash") << u"mosstally/attachment/file/12"_s;
        QTest::newRow("a host after an at sign") << u"@files.example.com/x"_s;
    }
    void anAddressOffTheServiceIsNeverFetched() {
        QFETCH(QString, filePath);
        service().on("GET", library_fixtures::kAll,
                     FakeReply::envelope(1000, library_fixtures::rows({{.id = 12,
                                                                        .name = u"合同.pdf"_s,
                                                                        .createdAt = u"2024-06-02"_s,
                                                                        .filePath = filePath}})));
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsActionsPhone));
        QTRY_COMPARE(page_->proxy()->rowCount(), 1);
        // Counted once the list is loaded. The only card is a PDF, so no thumbnail request can
        // disturb the count.
        const int before = bed_->sentCount();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_share"_s));
        // Share and open report the failure with different texts, so the second wait can't be
        // satisfied by the toast left from the first.
        QTRY_COMPARE(bed_->toastText(), u"附件下载失败，请检查网络后重试"_s);
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_open"_s));
        QTRY_COMPARE(bed_->toastText(), u"文件下载失败，请检查网络"_s);
        QCOMPARE(bed_->sentCount(), before);
        QVERIFY(shell_.opened.isEmpty());
        QVERIFY(clipboard_.files.isEmpty());
    }

    // Covers the fallbacks after the clipboard refuses files: the paths go in as text with an
    // ordinary toast, or, when text is refused too, the share fails with an error toast.
    void whatTheClipboardTookIsTold_data() {
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        QTest::newRow("paths as text") << false << true << u"图片复制失败，已改为复制文字内容"_s << false;
        QTest::newRow("nothing") << false << false << u"分享失败，请稍后重试"_s << true;
    }
    void whatTheClipboardTookIsTold() {
        QFETCH(bool, files);
        QFETCH(bool, text);
        QFETCH(QString, toast);
        QFETCH(bool, error);
        clipboard_.acceptsFiles = files;
        clipboard_.acceptsText = text;
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_share"_s));
        QTRY_COMPARE(bed_->toastText(), toast);
        // An error toast sets its own background colour and an ordinary one leaves it unset, so
        // having a value is the test for an error.
        QCOMPARE(bed_->toast()->bar().backgroundColor.has_value(), error);
    }

    // ---- open ----

    void aPictureOpensInTheAppPreview() {
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_open"_s));
        QTRY_VERIFY(bed_->find<ImagePreviewDialog>());
        QCOMPARE(bed_->find<ImagePreviewDialog>()->titleLabel()->text(), u"发票.png"_s);
        // The preview also goes through a temp copy, here under the plain name without the share
        // prefix.
        QCOMPARE(readFile(tempPath(u"发票.png"_s)), library_fixtures::pngBytes());
        QVERIFY(shell_.opened.isEmpty());
    }

    void otherFilesOpenWithTheSystem() {
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_open"_s));
        QTRY_COMPARE(shell_.opened, QStringList{tempPath(u"合同.pdf"_s)});
        QCOMPARE(readFile(tempPath(u"合同.pdf"_s)), kExistingAttachmentsActionsPdf);
        // A successful open shows no toast. This also makes sure that the toast awaited below
        // comes from the second open.
        QVERIFY(bed_->toastText().isEmpty());

        // From here the shell reports failure, yet it still records the path it was given, so the
        // cleaned file name can be checked along with the toast.
        shell_.result = {false, u"no application"_s};
        QVERIFY(library_fixtures::chooseFromMenu(page_, 2, u"existing_attachment_open"_s));
        QTRY_COMPARE(bed_->toastText(), u"无法打开该文件，请确认本机已安装可打开该类型的应用"_s);
        QCOMPARE(shell_.opened.last(), tempPath(u"清单_3月_.xlsx"_s));
    }

    // A downloaded program is never handed to the system, whatever its name says.
    void aProgramIsNeverOpened() {
        open();
        // Name and content type both claim a PDF, while the bytes begin with the ELF signature, so
        // only a look at the content can tell. The literal is split after \x7f because the E that
        // follows is a hex digit and would be read as part of the escape.
        service().on("GET", library_fixtures::filePathOf(12),
                     FakeReply::raw(QByteArray("\x7f"
                                               "ELF\x02\x01\x01",
                                               7) +
                                        QByteArray(64, 0),
                                    "application/pdf"));
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_open"_s));
        QTRY_COMPARE(bed_->toastText(), u"无法打开该文件，请确认本机已安装可打开该类型的应用"_s);
        // The toast is the same as for a failed system open; the empty list shows that the shell
        // was not even asked.
        QVERIFY(shell_.opened.isEmpty());
    }

    // Only a reply with status 200 is written and opened: an error page under the attachment's
    // name would be opened as if it were the file.
    void anErrorPageIsNeitherWrittenNorOpened_data() {
        // 206 is a success status but announces partial content, so the check has to be for
        // exactly 200 and not for the whole 2xx range.
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("206") << 206;
    }
    void anErrorPageIsNeitherWrittenNorOpened() {
        QFETCH(int, status);
        fileStatus_[12] = status;
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_open"_s));
        QTRY_COMPARE(bed_->toastText(), u"文件下载失败，请检查网络"_s);
        // The file must be absent, not merely unopened: a leftover error page would sit there
        // under the attachment's name.
        QVERIFY(!QFile::exists(tempPath(u"合同.pdf"_s)));
        QVERIFY(shell_.opened.isEmpty());
        QCOMPARE(bed_->log().linesContaining(u"附件下载失败"_s).size(), 1);
    }

    void anAttachmentWithoutAFile() {
        service().on(
            "GET", library_fixtures::kAll,
            FakeReply::envelope(
                1000, library_fixtures::rows({{.id = 12, .name = u"合同.pdf"_s, .filePath = QString()}})));
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsActionsPhone));
        QTRY_COMPARE(page_->proxy()->rowCount(), 1);
        // The refusal needs no reply from the service, which is why the toast is compared at once
        // and the request count must not move.
        const int before = bed_->sentCount();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_open"_s));
        QCOMPARE(bed_->toastText(), u"该附件缺少文件地址，无法打开"_s);
        QCOMPARE(bed_->sentCount(), before);
    }

    // ---- rename ----

    void renameAndReload() {
        service().on("POST", kExistingAttachmentsActionsRename, FakeReply::envelope(1000));
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_rename"_s));
        QTRY_VERIFY(bed_->find<QLineEdit>(u"attachment_rename_input"_s));
        QLineEdit* field = bed_->find<QLineEdit>(u"attachment_rename_input"_s);
        QCOMPARE(field->text(), u"合同.pdf"_s);
        // Selecting everything and inserting replaces the old name the way typing over it would.
        field->selectAll();
        field->insert(u"租房合同.pdf"_s);
        // Taken just before saving, so the one extra read below can only be the reload that
        // follows a successful rename.
        const int reads = bed_->sentCount(library_fixtures::kAll);
        QTest::mouseClick(bed_->find<QPushButton>(u"attachment_rename_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->sentCount(library_fixtures::kAll), reads + 1);
        // The whole body is compared, so nothing beyond the id and the new name may be sent.
        QCOMPARE(json::dump(service().requestsTo(kExistingAttachmentsActionsRename).last().json()),
                 uR"({"id":12,"name":"租房合同.pdf"})"_s);
        QTRY_VERIFY(!page_->isLoading());
        QCOMPARE(bed_->toastText(), u"已重命名为「租房合同.pdf」"_s);
    }

    void aRefusedRenameKeepsTheList() {
        // The request itself succeeds and the refusal lies in the envelope's code. Its message is
        // appended to the toast, and without a change there is no reason to read the list again.
        service().on("POST", kExistingAttachmentsActionsRename,
                     FakeReply::envelope(3705, nullptr, u"名称不可用"_s));
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_rename"_s));
        QTRY_VERIFY(bed_->find<QLineEdit>(u"attachment_rename_input"_s));
        bed_->find<QLineEdit>(u"attachment_rename_input"_s)->setText(u"新名.pdf"_s);
        const int reads = bed_->sentCount(library_fixtures::kAll);
        QTest::mouseClick(bed_->find<QPushButton>(u"attachment_rename_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"重命名失败：名称不可用"_s);
        QCOMPARE(bed_->sentCount(library_fixtures::kAll), reads);
    }

    // ---- delete ----

    void deleteAfterConfirmation() {
        service().on("POST", kExistingAttachmentsActionsDelete, FakeReply::envelope(1000));
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_delete"_s));
        QTRY_VERIFY(bed_->find<AppDialog>());
        AppDialog* dialog = bed_->find<AppDialog>();
        // The text states that no record refers to the attachment, which fits id 12: its row is
        // scripted without a refCount.
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"删除附件"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"dialogMessage"_s)->text(),
                 u"将删除附件「合同.pdf」及其文件，删除后不可恢复。\n"
                 "该附件尚未绑定任何记账记录，也未被任何合规凭证引用，删除不影响账目。"_s);
        // The button is looked up by its label; if none matches, the pointer stays null and the
        // check after the loop stops the test before the click.
        QPushButton* confirm = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == u"确认删除") confirm = button;
        QVERIFY(confirm);
        QCOMPARE(confirm->property("destructive").toBool(), true);
        const int reads = bed_->sentCount(library_fixtures::kAll);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已删除附件「合同.pdf」"_s);
        QCOMPARE(json::dump(service().requestsTo(kExistingAttachmentsActionsDelete).last().json()),
                 uR"({"id":12})"_s);
        // Not retried: the reload must already have been requested when the toast appears.
        QCOMPARE(bed_->sentCount(library_fixtures::kAll), reads + 1);
    }

    void aCancelledDeleteSendsNothing() {
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_delete"_s));
        QTRY_VERIFY(bed_->find<AppDialog>());
        QTest::keyClick(bed_->find<AppDialog>(), Qt::Key_Escape);
        // A closed dialog may still be findable for a while, so either its absence or its closed
        // state will do.
        QTRY_VERIFY(!bed_->find<AppDialog>() || bed_->find<AppDialog>()->isClosed());
        QCOMPARE(service().countOf("POST", kExistingAttachmentsActionsDelete), 0);
    }

    // Three failures, three texts: the service's own message when it sends one, a general request
    // to retry when it doesn't, and a network hint when the connection is dropped.
    void aRefusedDelete_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("with a message")
            << FakeReply::envelope(3707, nullptr, u"附件仍被记录引用"_s) << u"删除失败：附件仍被记录引用"_s;
        QTest::newRow("without") << FakeReply::envelope(3706) << u"删除失败：请稍后重试"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << u"删除失败，请检查网络"_s;
    }
    void aRefusedDelete() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kExistingAttachmentsActionsDelete, reply);
        open();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_delete"_s));
        QTRY_VERIFY(bed_->find<AppDialog>());
        // Accepts the dialog directly; finding and clicking the confirm button is covered by
        // deleteAfterConfirmation().
        QMetaObject::invokeMethod(bed_->find<AppDialog>(), "accept");
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(page_->proxy()->rowCount(), 4);
    }

    // ---- batch upload ----

    void aBatchWithAiNames() {
        // The two names come in different shapes, a bare string and an object with a name field,
        // and both must be understood.
        service().on(
            "POST", kExistingAttachmentsActionsRecognize,
            FakeReply::envelope(1000, Json{{"names", Json::array({"午餐发票", {{"name", "打车票"}}})}}));
        service().on("POST", kExistingAttachmentsActionsLibraryUpload,
                     FakeReply::envelope(1000, Json{{"id", 20}}));
        open();
        const int reads = bed_->sentCount(library_fixtures::kAll);
        startUpload({writeFile(u"a.png"_s, library_fixtures::pngBytes()),
                     writeFile(u"b.jpg"_s, kExistingAttachmentsActionsJpeg),
                     writeFile(u"c.pdf"_s, kExistingAttachmentsActionsPdf)});
        QTRY_VERIFY(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        AppDialog* dialog = bed_->find<AppDialog>(u"aiNamingOptionDialog"_s);
        // Counts all the picked files but singles out the pictures, as only they are sent for
        // naming.
        QCOMPARE(dialog->findChild<QLabel*>(u"aiNamingCount"_s)->text(),
                 u"本次选择 3 个文件，其中 2 个是图片。"_s);
        QVERIFY(!bed_->find<QToolButton>(u"existing_attachments_upload"_s)->isEnabled());
        QTest::mouseClick(dialog->findChild<QCheckBox*>(u"ai_naming_tick"_s), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"ai_naming_start"_s), Qt::LeftButton);
        waitForUploadEnd();
        // The suggested names are given to the pictures in the order picked and each takes over
        // its file's extension, so a.png becomes 午餐发票.png and b.jpg becomes 打车票.jpg. The PDF keeps
        // its own name.
        QCOMPARE(uploadedNames(), (QStringList{u"午餐发票.png"_s, u"打车票.jpg"_s, u"c.pdf"_s}));
        const QList<MultipartPart> parts = multipartParts(
            service().requestsTo(kExistingAttachmentsActionsRecognize).last().header("Content-Type"),
            service().requestsTo(kExistingAttachmentsActionsRecognize).last().body);
        QCOMPARE(parts.size(), 4);  // phone, name_only and the two pictures
        // One read for the name check, one to show the new list.
        QCOMPARE(bed_->sentCount(library_fixtures::kAll), reads + 2);
        QCOMPARE(bed_->toastText(), u"已上传 3 个附件到附件库（未绑定记账流水，可随时引用）"_s);
        QCOMPARE(bed_->toast()->bar().duration, 3000ms);
    }

    void refusedOrDeclinedAiNamesKeepTheFilesNames_data() {
        // Either way the upload must go through under the files' own names: when the service
        // refuses the naming request, and when the box is left unticked and no such request is
        // made.
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("recognitions");
        QTest::newRow("refused") << true << 1;
        QTest::newRow("declined") << false << 0;
    }
    void refusedOrDeclinedAiNamesKeepTheFilesNames() {
        QFETCH(bool, tick);
        QFETCH(int, recognitions);
        service().on("POST", kExistingAttachmentsActionsRecognize,
                     FakeReply::envelope(3401, nullptr, u"AI 服务暂不可用"_s));
        service().on("POST", kExistingAttachmentsActionsLibraryUpload,
                     FakeReply::envelope(1000, Json{{"id", 20}}));
        open();
        startUpload({writeFile(u"a.png"_s, library_fixtures::pngBytes()),
                     writeFile(u"c.pdf"_s, kExistingAttachmentsActionsPdf)});
        QTRY_VERIFY(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        AppDialog* dialog = bed_->find<AppDialog>(u"aiNamingOptionDialog"_s);
        if (tick) QTest::mouseClick(dialog->findChild<QCheckBox*>(u"ai_naming_tick"_s), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"ai_naming_start"_s), Qt::LeftButton);
        waitForUploadEnd();
        QCOMPARE(service().countOf("POST", kExistingAttachmentsActionsRecognize), recognitions);
        QCOMPARE(uploadedNames(), (QStringList{u"a.png"_s, u"c.pdf"_s}));
    }

    // With no picture in the batch there is nothing to name, so the dialog must not appear and the
    // upload starts straight after the pick.
    void documentsAloneUploadWithoutAsking() {
        service().on("POST", kExistingAttachmentsActionsLibraryUpload,
                     FakeReply::envelope(1000, Json{{"id", 20}}));
        open();
        startUpload({writeFile(u"1.pdf"_s, kExistingAttachmentsActionsPdf),
                     writeFile(u"2.pdf"_s, kExistingAttachmentsActionsPdf),
                     writeFile(u"3.pdf"_s, kExistingAttachmentsActionsPdf)});
        waitForUploadEnd();
        QTRY_COMPARE(bed_->toastText(), u"已上传 3 个附件到附件库（未绑定记账流水，可随时引用）"_s);
        QVERIFY(!bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        QCOMPARE(uploadedNames(), (QStringList{u"1.pdf"_s, u"2.pdf"_s, u"3.pdf"_s}));
    }

    void cancellingUploadsNothing() {
        open();
        // An empty result is how the picker reports that the user chose nothing; the call count
        // proves that it was shown.
        picker_.pickedMany = {};
        QTest::mouseClick(bed_->find<QToolButton>(u"existing_attachments_upload"_s), Qt::LeftButton);
        QCOMPARE(picker_.calls, 1);

        startUpload({writeFile(u"a.png"_s, library_fixtures::pngBytes())});
        QTRY_VERIFY(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        // Escape in the naming dialog gives up the whole batch, not just the AI names, so neither
        // an upload nor a recognition may be sent.
        QTest::keyClick(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s), Qt::Key_Escape);
        waitForUploadEnd();
        QCOMPARE(service().countOf("POST", kExistingAttachmentsActionsLibraryUpload), 0);
        QCOMPARE(service().countOf("POST", kExistingAttachmentsActionsRecognize), 0);
    }

    // One failure does not stop the others; the toast names each failed file.
    void failuresAreListedAfterTheOthers_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << FakeReply::envelope(3703, nullptr, u"文件类型不支持"_s)
                                 << u"b.pdf：文件类型不支持"_s;
        QTest::newRow("refused, no message") << FakeReply::envelope(3701) << u"b.pdf：上传失败"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << u"b.pdf：网络异常"_s;
    }
    void failuresAreListedAfterTheOthers() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, line);
        // Told apart by the file name inside the multipart body, so only the middle upload of
        // three fails. The reply is captured by value because the service keeps the handler after
        // this function's locals are gone.
        service().on("POST", kExistingAttachmentsActionsLibraryUpload, [reply](const FakeRequest& request) {
            return request.body.contains("b.pdf") ? reply : FakeReply::envelope(1000, Json{{"id", 20}});
        });
        open();
        startUpload({writeFile(u"a.pdf"_s, kExistingAttachmentsActionsPdf),
                     writeFile(u"b.pdf"_s, kExistingAttachmentsActionsPdf),
                     writeFile(u"c.pdf"_s, kExistingAttachmentsActionsPdf)});
        waitForUploadEnd();
        QTRY_COMPARE(bed_->toastText(), u"已上传 2 个；1 个失败："_s + line);
        // Twice as long as the 3000 ms of a fully successful batch, since there are failures to
        // read.
        QCOMPARE(bed_->toast()->bar().duration, 6000ms);
        // Three requests for three files: the failure neither stops c.pdf nor causes b.pdf to be
        // sent again.
        QCOMPARE(service().countOf("POST", kExistingAttachmentsActionsLibraryUpload), 3);
        if (line.endsWith(u"网络异常"_s))
            QCOMPARE(bed_->log().linesContaining(u"附件库上传失败：b.pdf"_s).size(), 1);
    }

    // ---- thumbnails ----

    // Only the cards on screen fetch their pictures; the rest wait until they are scrolled to.
    void thumbnailsLoadAsCardsArePainted() {
        QList<library_fixtures::Row> many;
        // The number is padded to three digits so that the times sort correctly as text: 7 becomes
        // 007 and stays below 010. The highest id is therefore the newest and lands in row 0.
        for (int i = 1; i <= 400; ++i)
            many << library_fixtures::Row{.id = i,
                                          .name = u"照片%1.png"_s.arg(i),
                                          .createdAt = u"2024-01-01 00:00:%1"_s.arg(i, 3, 10, QChar(u'0'))};
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, rows(many)));
        service().on("GET", kFiles,
                     FakeReply::raw(library_fixtures::pngBytes(Qt::red, QSize(200, 120)), "image/png"));
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsActionsPhone));
        QTRY_COMPARE(page_->proxy()->rowCount(), 400);
        const QModelIndex top = page_->proxy()->index(0, 0);
        QTRY_VERIFY(!top.data(ExistingAttachmentsModel::ThumbnailRole).value<QImage>().isNull());
        QCOMPARE(top.data(ExistingAttachmentsModel::IdRole).toLongLong(), 400);
        const QImage thumbnail = top.data(ExistingAttachmentsModel::ThumbnailRole).value<QImage>();
        // The shorter side is scaled to the thumbnail size, so the picture fills the square and
        // its longer side sticks out. For the 200 by 120 source that is the height.
        QCOMPARE(std::min(thumbnail.width(), thumbnail.height()), ExistingAttachmentsModel::kThumbnailSide);
        // The division gives the cards that fit whole; the two added allow for cards cut off at
        // the top and bottom edges. If six fit, between six and eight loads may start, far from
        // the 400 in the list.
        const int visible = page_->view()->viewport()->height() / ExistingAttachmentDelegate::kCardHeight + 2;
        QTRY_VERIFY(page_->model()->thumbnailLoadsStarted() >= visible - 2);
        QVERIFY2(page_->model()->thumbnailLoadsStarted() <= visible,
                 qPrintable(QString::number(page_->model()->thumbnailLoadsStarted())));

        page_->view()->scrollToBottom();
        const QModelIndex bottom = page_->proxy()->index(399, 0);
        QTRY_VERIFY(!bottom.data(ExistingAttachmentsModel::ThumbnailRole).value<QImage>().isNull());
        // Jumping to the end must load only the cards shown there; loading those passed on the way
        // would take the count into the hundreds.
        QVERIFY(page_->model()->thumbnailLoadsStarted() < 60);
    }

    // A picture that cannot be fetched keeps its icon and is not asked for on every paint; a reload
    // tries again. One off the service is never asked for.
    void aFailedThumbnailWaitsForAReload() {
        fileStatus_[11] = 404;
        service().on(
            "GET", library_fixtures::kAll,
            FakeReply::envelope(
                1000, library_fixtures::rows({{.id = 11, .name = u"发票.png"_s, .createdAt = u"2024-06-03"_s},
                                              {.id = 15,
                                               .name = u"外链.png"_s,
                                               .createdAt = u"2024-06-01"_s,
                                               .filePath = u"https://files.example.com/15.png"_s}})));
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsActionsPhone));
        QTRY_COMPARE(page_->proxy()->rowCount(), 2);
        QTRY_COMPARE(fileRequests(11), 1);
        // The failed load has to be over before the repaints, otherwise they would only show that
        // a running load isn't started twice.
        QTRY_COMPARE(page_->model()->thumbnailLoadsRunning(), 0);
        for (int i = 0; i < 3; ++i) {
            page_->view()->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(fileRequests(11), 1);
        // Of the two pictures only id 11 counts as started; the one with a foreign address is
        // turned down before a load begins.
        QCOMPARE(page_->model()->thumbnailLoadsStarted(), 1);
        QVERIFY(page_->proxy()
                    ->index(0, 0)
                    .data(ExistingAttachmentsModel::ThumbnailRole)
                    .value<QImage>()
                    .isNull());

        // The service now answers with the picture, but the page learns of it only by asking
        // again. Return in the search field reloads the list, which lifts the block on the failed
        // thumbnail.
        fileStatus_.remove(11);
        QTest::keyClick(bed_->find<QLineEdit>(u"existing_attachments_search"_s), Qt::Key_Return);
        QTRY_VERIFY(!page_->proxy()
                         ->index(0, 0)
                         .data(ExistingAttachmentsModel::ThumbnailRole)
                         .value<QImage>()
                         .isNull());
        // Exactly one more attempt after the reload, and the matching total of started loads shows
        // that the foreign picture was again left alone.
        QCOMPARE(fileRequests(11), 2);
        QCOMPARE(page_->model()->thumbnailLoadsStarted(), 2);
    }
};

// The moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has its
// generated code compiled in that same file.
MOSS_GUI_TEST(TestExistingAttachmentsActions, ui)
#include "test_existing_attachments_actions.moc"
