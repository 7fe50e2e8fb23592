/*
 * Drives the picker through its dialogs while a fake service, file picker and system shell stand
 * at its edges. A test that goes through the sheet scripts the replies, starts the task, clicks,
 * and only then awaits the result, since the task waits for those clicks. The checks cover the
 * pick, the toast, the requests sent and the files left on disk. The upload and the preview are
 * also called directly, without the sheet. init() puts the fakes in place before the window opens,
 * and cleanup() closes the window before it lifts them.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/files/temp_files.h"
#include "library_page_fixtures.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/acct_attachment_picker.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
namespace {

const QString kAcctAttachmentPickerLibraryUpload = u"/mosstally/attachment/library/upload"_s;
// Enough content to be recognised as a PDF: uploads() writes these bytes to scan.bin and expects
// the name sent to end in .pdf.
const QByteArray kAcctAttachmentPickerPdf = "%PDF-1.4\n";

using Pick = std::optional<AcctAttachmentPick>;

}  // namespace

// Lets a Pick be a column of test data and be read back by QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Pick)

// The accounting screens' pick of an attachment against a scripted service: the source sheet, the
// choice from the library, the upload of a picked file, and the preview of a library attachment
// by its id.
class TestAcctAttachmentPicker : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // Set anew by init() for each test, and not to be used once cleanup() has reset the bed.
    QWidget* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Null while no such dialog is open, so it can be polled with QTRY_VERIFY or negated to show
    // that a sheet is absent.
    AppDialog* sheet(const QString& name) const { return bed_->find<AppDialog>(name); }
    // Null both when the sheet is closed and when it has no such source. The key completes the
    // object name: file gives acct_attachment_source_file.
    QToolButton* sourceButton(const QString& key) const {
        AppDialog* open = sheet(u"acctAttachmentSourceSheet"_s);
        return open ? open->findChild<QToolButton*>(u"acct_attachment_source_"_s + key) : nullptr;
    }
    // Creates the folder when it is missing. The file is closed on return, so the upload reads
    // complete content.
    QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    // The name field of the last upload. The part that carries the file has a file name of its own
    // and is passed over. The two markers let a failed comparison tell an upload that was never
    // sent from one that lacked the field.
    QString sentName() {
        const QList<FakeRequest> sent = service().requestsTo(kAcctAttachmentPickerLibraryUpload);
        if (sent.isEmpty()) return u"<none>"_s;
        for (const MultipartPart& part : multipartParts(sent.last().header("Content-Type"), sent.last().body))
            if (part.name == u"name" && !part.fileName) return QString::fromUtf8(part.data);
        return u"<absent>"_s;
    }
    // Call it after the task has been started: the button belongs to the sheet which that task
    // opens, and the wait gives the sheet time to appear.
    void chooseSource(const QString& key) {
        QTRY_VERIFY(sourceButton(key));
        QTest::mouseClick(sourceButton(key), Qt::LeftButton);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        shell_ = FakeSystemShell();
        useShell_.emplace(shell_);
        QVERIFY(bed_->open());
        page_ = bed_->push(new QWidget());
        // An empty library is the default, so the name check before an upload finds no entry to
        // clash with. Tests that need other entries script the same path again.
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, Json::array()));
    }
    void cleanup() {
        // The bed goes first, so the window and its dialogs never outlive the fakes they call.
        bed_.reset();
        useShell_.reset();
        usePicker_.reset();
    }

    // ---- the source sheet ----

    void theSheetOffersFileThenExisting() {
        // The task is kept and awaited last. Awaiting it here would block the test that has to
        // press Escape for it.
        auto task = pickAcctAttachment(page_, page_);
        QTRY_VERIFY(sheet(u"acctAttachmentSourceSheet"_s));
        QList<QToolButton*> buttons = sheet(u"acctAttachmentSourceSheet"_s)->findChildren<QToolButton*>();
        QStringList labels;
        for (const QToolButton* button : buttons) labels << button->text();
        QCOMPARE(labels, (QStringList{u"文件"_s, u"现有附件"_s}));
        QVERIFY(!sourceButton(u"image"_s));
        QTest::keyClick(sheet(u"acctAttachmentSourceSheet"_s), Qt::Key_Escape);
        QCOMPARE(awaitTask(std::move(task)), Pick());
        // Opening the sheet reads nothing; the library is requested only after a source has been
        // chosen.
        QCOMPARE(bed_->sentCount(), 0);
    }

    // ---- an attachment of the library ----

    void anExistingAttachmentIsPicked() {
        // Four entries give two rows. The id 12 comes as text and is read as a number, and its
        // name loses the spaces around it; the entry with a blank name and the one whose id is not
        // a number are left out.
        Json library = Json::array();
        library.push_back({{"id", "12"}, {"name", " 发票.pdf "}});
        library.push_back({{"id", 3}, {"name", "   "}});
        library.push_back({{"id", "x"}, {"name", "无编号.pdf"}});
        library.push_back({{"id", 5}, {"name", "合同.pdf"}});
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, library));
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"existing"_s);
        QTRY_VERIFY(sheet(u"acctExistingAttachmentSheet"_s));
        AppDialog* list = sheet(u"acctExistingAttachmentSheet"_s);
        QCOMPARE(list->findChild<QLabel*>(u"acctExistingAttachmentHeading"_s)->text(),
                 u"选择要引用的现有附件"_s);
        auto* rows = list->findChild<QListWidget*>(u"acct_existing_attachment_list"_s);
        QCOMPARE(rows->count(), 2);
        QCOMPARE(rows->item(0)->text(), u"发票.pdf"_s);
        QCOMPARE(rows->item(1)->text(), u"合同.pdf"_s);
        // Item views take mouse events on their viewport, in whose coordinates visualItemRect()
        // answers. One click on the row is enough to pick it.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
        QCOMPARE(awaitTask(std::move(task)),
                 Pick(AcctAttachmentPick{.attachmentId = 12, .name = u"发票.pdf"_s, .fromLibrary = true}));
        // The library is asked for as a whole, with no query.
        QCOMPARE(service().requestsTo(library_fixtures::kAll).last().query, QString());
    }

    // An empty library, and one that answers with another code, show the same note.
    void anEmptyLibraryPointsToTheFileSource_data() {
        QTest::addColumn<FakeReply>("reply");
        // Success with null in place of an array counts as an empty library.
        QTest::newRow("empty") << FakeReply::envelope(1000, nullptr);
        QTest::newRow("refused") << FakeReply::envelope(3704, nullptr, u"x"_s);
    }
    void anEmptyLibraryPointsToTheFileSource() {
        QFETCH(FakeReply, reply);
        service().on("GET", library_fixtures::kAll, reply);
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"existing"_s);
        QTRY_VERIFY(sheet(u"acctExistingAttachmentSheet"_s));
        AppDialog* list = sheet(u"acctExistingAttachmentSheet"_s);
        QCOMPARE(list->findChild<QLabel*>(u"acctExistingAttachmentEmpty"_s)->text(),
                 u"暂无现有附件，可改用「文件」上传"_s);
        // The note replaces the list widget, which is not created at all.
        QVERIFY(!list->findChild<QListWidget*>());
        QVERIFY(bed_->toastText().isEmpty());
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(awaitTask(std::move(task)), Pick());
    }

    // Unlike a refusal, a lost reply ends the pick at once with a toast and a log line, and the
    // library sheet does not open.
    void anUnreadableLibraryIsTold() {
        service().on("GET", library_fixtures::kAll, FakeReply::dropped());
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"existing"_s);
        QCOMPARE(awaitTask(std::move(task)), Pick());
        QCOMPARE(bed_->toastText(), u"读取现有附件失败，请检查网络后重试"_s);
        QCOMPARE(bed_->log().linesContaining(u"读取现有附件失败"_s).size(), 1);
        QVERIFY(!sheet(u"acctExistingAttachmentSheet"_s));
    }

    // ---- a file of the user's ----

    // The file's name is checked against the library, uploaded, and the picker's own copy goes.
    void aPickedFileIsUploadedAndItsCopyDeleted() {
        service().on("POST", kAcctAttachmentPickerLibraryUpload,
                     FakeReply::envelope(1000, Json{{"id", "21"}}));
        const QString copy = writeFile(ensurePickedFilesDir(), u"银行回单.pdf"_s, kAcctAttachmentPickerPdf);
        picker_.picked = copy;
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"file"_s);
        QCOMPARE(
            awaitTask(std::move(task)),
            Pick(AcctAttachmentPick{.attachmentId = 21, .name = u"银行回单.pdf"_s, .fromLibrary = false}));
        // The one read of the library is the check of the name. With no entries there, the name
        // goes out unchanged.
        QCOMPARE(service().countOf("GET", library_fixtures::kAll), 1);
        QCOMPARE(sentName(), u"银行回单.pdf"_s);
        QVERIFY(!QFile::exists(copy));
    }

    // The copy is deleted only after a successful upload, so a refusal leaves the picked file in
    // place. The toast joins a fixed beginning with the message of the service.
    void aFileThatFailsToUploadIsKept() {
        service().on("POST", kAcctAttachmentPickerLibraryUpload,
                     FakeReply::envelope(3703, nullptr, u"附件类型不支持"_s));
        const QString copy = writeFile(ensurePickedFilesDir(), u"回单.pdf"_s, kAcctAttachmentPickerPdf);
        picker_.picked = copy;
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"file"_s);
        QCOMPARE(awaitTask(std::move(task)), Pick());
        QCOMPARE(bed_->toastText(), u"附件上传失败：附件类型不支持"_s);
        QVERIFY(QFile::exists(copy));
    }

    void nothingPickedNothingSent() {
        picker_.picked.reset();
        auto task = pickAcctAttachment(page_, page_);
        chooseSource(u"file"_s);
        QCOMPARE(awaitTask(std::move(task)), Pick());
        QCOMPARE(picker_.calls, 1);
        // The check of the name comes after the file is picked, so an abandoned choice does not
        // even read the library.
        QCOMPARE(bed_->sentCount(), 0);
    }

    // ---- the upload ----

    void uploads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<Pick>("pick");
        QTest::addColumn<QString>("toast");
        // The name is trimmed but gains no suffix, although the upload itself is named with one.
        const Pick uploaded =
            AcctAttachmentPick{.attachmentId = 7, .name = u"扫描件"_s, .fromLibrary = false};
        QTest::newRow("id as a number")
            << FakeReply::envelope(1000, Json{{"id", 7}}) << uploaded << QString();
        QTest::newRow("id as numeric text")
            << FakeReply::envelope(1000, Json{{"id", "7"}}) << uploaded << QString();
        // A success code alone is not enough: without an id there is nothing to refer to, so the
        // result is empty and the toast says so.
        QTest::newRow("no id") << FakeReply::envelope(1000, Json::object()) << Pick()
                               << u"附件上传成功，但没有取到附件编号，请稍后重试"_s;
        QTest::newRow("refused") << FakeReply::envelope(3702, nullptr, u"附件文件大小超过限制"_s) << Pick()
                                 << u"附件上传失败：附件文件大小超过限制"_s;
        // With no message from the service, the toast ends in a general request to try later.
        QTest::newRow("refused, no message")
            << FakeReply::envelope(3701) << Pick() << u"附件上传失败：请稍后重试"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << Pick() << u"附件上传失败，请检查网络后重试"_s;
        // A body that is not JSON is told in the same words as a lost connection.
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502) << Pick()
                                  << u"附件上传失败，请检查网络后重试"_s;
    }
    // Each row uploads the same file, and sentName() is checked for the failing rows too, since
    // the request has gone out before the reply decides the outcome.
    void uploads() {
        QFETCH(FakeReply, reply);
        QFETCH(Pick, pick);
        QFETCH(QString, toast);
        service().on("POST", kAcctAttachmentPickerLibraryUpload, reply);
        const QString path = writeFile(bed_->home().path(), u"scan.bin"_s, kAcctAttachmentPickerPdf);
        QCOMPARE(awaitTask(uploadAcctAttachmentFile(page_, u"  扫描件 "_s, path)), pick);
        QCOMPARE(bed_->toastText(), toast);
        // The name goes corrected by its content; the pick keeps the name as given.
        QCOMPARE(sentName(), u"扫描件.pdf"_s);
        // Picks out the dropped and the not JSON rows by the end of their toast. Only for these is
        // a log line expected.
        if (toast.endsWith(u"请检查网络后重试"_s))
            QCOMPARE(bed_->log().linesContaining(u"附件上传失败"_s).size(), 1);
    }

    // A name of spaces alone is empty once trimmed, so the file name in the path stands in for it.
    // Its suffix already fits the content and is not added twice.
    void aBlankNameTakesTheFilesOwn() {
        service().on("POST", kAcctAttachmentPickerLibraryUpload, FakeReply::envelope(1000, Json{{"id", 9}}));
        const QString path = writeFile(bed_->home().path(), u"回单.pdf"_s, kAcctAttachmentPickerPdf);
        const Pick pick = awaitTask(uploadAcctAttachmentFile(page_, u"  "_s, path));
        // QVERIFY leaves the test on failure, so an empty pick is not dereferenced below.
        QVERIFY(pick);
        QCOMPARE(pick->name, u"回单.pdf"_s);
        QCOMPARE(sentName(), u"回单.pdf"_s);
    }

    // ---- the preview ----

    void previewByTheLibrarysEntry() {
        // Each entry takes another way: 11 is an image with its id as text, 12 has a null
        // file_path and is found through url, and 13 has no name.
        Json library = Json::array();
        library.push_back({{"id", "11"},
                           {"name", "发票.png"},
                           {"file_path", library_fixtures::filePathOf(11).toStdString()}});
        library.push_back({{"id", 12},
                           {"name", "合同:副本.pdf"},
                           {"file_path", nullptr},
                           {"url", library_fixtures::filePathOf(12).toStdString()}});
        library.push_back({{"id", 13}, {"file_path", library_fixtures::filePathOf(13).toStdString()}});
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, library));
        service().on("GET", library_fixtures::filePathOf(11),
                     FakeReply::raw(library_fixtures::pngBytes(), "image/png"));
        service().on("GET", library_fixtures::filePathOf(12),
                     FakeReply::raw(kAcctAttachmentPickerPdf, "application/pdf"));
        service().on("GET", library_fixtures::filePathOf(13), FakeReply::raw("plain", "text/plain"));

        // Spawned and not awaited, so that the test can look at the dialog and close it while it
        // is open.
        spawn(previewAcctLibraryAttachment(11, page_, page_), u"test"_s);
        QTRY_VERIFY(bed_->find<ImagePreviewDialog>());
        QCOMPARE(bed_->find<ImagePreviewDialog>()->titleLabel()->text(), u"发票.png"_s);
        bed_->find<ImagePreviewDialog>()->reject();

        awaitTask(previewAcctLibraryAttachment(12, page_, page_));
        // The colon becomes an underscore in the name of the temporary file. The exact list also
        // shows that the image before it did not go to the system shell.
        QCOMPARE(shell_.opened, QStringList{QDir(privateTempDir()).filePath(u"合同_副本.pdf"_s)});

        // From here the shell reports failure. The file is still handed to it, under the fallback
        // name attachment and without a suffix, and the user gets a toast.
        shell_.result = {false, u"no viewer"_s};
        awaitTask(previewAcctLibraryAttachment(13, page_, page_));
        QCOMPARE(shell_.opened.last(), QDir(privateTempDir()).filePath(u"attachment"_s));
        QCOMPARE(bed_->toastText(), u"无法打开该附件，请确认本机已安装可打开该类型的应用"_s);
    }

    void previewFailures_data() {
        QTest::addColumn<FakeReply>("library");
        QTest::addColumn<FakeReply>("file");
        QTest::addColumn<QString>("toast");
        const Json entry = Json::array({{{"id", 11},
                                         {"name", "合同.pdf"},
                                         {"file_path", library_fixtures::filePathOf(11).toStdString()}}});
        // The entry is complete, but its address is on another host, and the preview must refuse
        // to fetch from there.
        const Json offHost =
            Json::array({{{"id", 11}, {"name", "合同.pdf"}, {"file_path", "https://files.example.com/11"}}});
        const FakeReply file = FakeReply::raw(kAcctAttachmentPickerPdf, "application/pdf");
        QTest::newRow("not in the library")
            << FakeReply::envelope(1000, Json::array()) << file << u"该附件缺少文件地址，无法预览"_s;
        // A refused library is told like a missing entry, while an unreadable one gets the network
        // message.
        QTest::newRow("library refused")
            << FakeReply::envelope(3704) << file << u"该附件缺少文件地址，无法预览"_s;
        QTest::newRow("library unreadable")
            << FakeReply::dropped() << file << u"读取附件失败，请检查网络后重试"_s;
        QTest::newRow("an error page")
            << FakeReply::envelope(1000, entry) << FakeReply::raw("<html>404</html>", "text/html", 404)
            << u"附件打开失败，请检查网络后重试"_s;
        QTest::newRow("off the service")
            << FakeReply::envelope(1000, offHost) << file << u"附件打开失败，请检查网络后重试"_s;
    }
    void previewFailures() {
        QFETCH(FakeReply, library);
        QFETCH(FakeReply, file);
        QFETCH(QString, toast);
        service().on("GET", library_fixtures::kAll, library);
        // Scripted for each row, even where the preview should stop earlier, so that going on by
        // mistake would find a file to open.
        service().on("GET", library_fixtures::filePathOf(11), file);
        awaitTask(previewAcctLibraryAttachment(11, page_, page_));
        QCOMPARE(bed_->toastText(), toast);
        QVERIFY(shell_.opened.isEmpty());
        // No failure may leave a file under the name of the attachment; for the error page this
        // means that its HTML is not saved as a PDF.
        QVERIFY(!QFile::exists(QDir(privateTempDir()).filePath(u"合同.pdf"_s)));
    }
};

MOSS_GUI_TEST(TestAcctAttachmentPicker, ui)
#include "test_acct_attachment_picker.moc"
