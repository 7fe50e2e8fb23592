/*
 * Runs the library page against a real local service process, with a fake file picker and a fake
 * system shell in place of the desktop's own. Sign-in and one saved record happen once for the
 * class, and their token and id are reused by the tests. The service and its library outlive each
 * test while the window and the fakes are renewed, so a test looks for its file by name and never
 * counts on an empty library. Results are checked on the page and also by asking the service
 * directly.
 */
#include "base/seam.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/http_service.h"
#include "library_page_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/attachment/attachment_bound_records_page.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
namespace {

const QString kExistingAttachmentsE2ePhone = u"13600000071"_s;
// The middle line holds non-ASCII bytes, so the byte-for-byte comparison after opening would also
// catch a text conversion on the way up or down.
const QByteArray kExistingAttachmentsE2ePdf = "%PDF-1.4\n租房合同\n%%EOF\n";

}  // namespace

// The library screen against the real local service: a batch of two pictures with printed Chinese
// text and a document, uploaded with AI naming, gets names from the pictures' text; an attachment
// is referenced to a record and shows it among its bound records; a document opens from its
// downloaded copy. One service for the class.
class TestExistingAttachmentsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    qint64 recordId_ = 0;
    std::optional<PageTestBed> bed_;
    FakeFilePicker picker_;
    // Declared after picker_, so it is destroyed before the fake it was made with, even if
    // cleanup() has not run. useShell_ and shell_ stand in the same order.
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    ExistingAttachmentsPage* page_ = nullptr;

    // Writes under the bed's home, so it works only after init(). It returns a value, which rules
    // out QVERIFY; a failed or short write therefore ends the whole run through qFatal.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    // Asks the service itself, not the page, so a test can tell a file that was really stored from
    // one that is merely shown.
    QStringList libraryNames() {
        QStringList names;
        const ServiceReply reply = awaitTask(service_.get(library_fixtures::kAll, token_));
        for (const Json& row : reply.data()) names << json::text(row, "name");
        return names;
    }
    // The row in shown order, or -1 when the page does not list the name.
    int rowOf(const QString& name) const {
        const QStringList names = library_fixtures::shownNames(page_);
        return int(names.indexOf(name));
    }
    // "租房合同.pdf" in the library, once.
    bool uploadLibraryFile() {
        // Two tests call this and the service keeps its library between them. Without this check
        // the second would upload another file of the same name, and rowOf() could no longer say
        // which card it means.
        if (libraryNames().contains(u"租房合同.pdf"_s)) return true;
        return awaitTask(uploadLibraryAttachment(u"租房合同.pdf"_s,
                                                 writeFile(u"contract.pdf"_s, kExistingAttachmentsE2ePdf)))
            .isOk();
    }
    void open(std::optional<qint64> recordId, bool multiSelect) {
        page_ = bed_->push(
            new ExistingAttachmentsPage(kExistingAttachmentsE2ePhone, recordId, QString(), multiSelect));
        // A failed check in here returns only from open(); the calling test runs on with page_ as
        // it is.
        QTRY_VERIFY(!page_->isLoading());
        QVERIFY(page_->errorText().isEmpty());
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kExistingAttachmentsE2ePhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
        // These values come back in the bound-record test: 128 as ¥128.00, the date and time
        // joined by a blank, is_expense as 支出 and is_posted as 入账.
        Json record = Json::object();
        record["phone"] = json::str(kExistingAttachmentsE2ePhone);
        record["category"] = "餐饮";
        record["amount"] = 128;
        record["description"] = "请客户吃饭";
        record["is_expense"] = true;
        record["is_posted"] = true;
        record["record_date"] = "2024-03-05";
        record["record_time"] = "12:10";
        record["client_request_id"] = "rec-e2e-library-1";
        // A reply without an id gives 0, which the next check turns into a failure of the setup.
        recordId_ = json::integerOr(
            awaitTask(service_.post(u"/mosstally/record/save"_s, record, token_)).data(), "id", 0);
        QVERIFY(recordId_ > 0);
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        // Fresh fakes drop what the previous test picked or opened; the document test counts on
        // shell_.opened starting empty.
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        shell_ = FakeSystemShell();
        useShell_.emplace(shell_);
        QVERIFY(bed_->open());
    }
    void cleanup() {
        // The window goes first, while the fakes are still in place, so code that runs during its
        // teardown cannot reach the real picker or shell.
        bed_.reset();
        useShell_.reset();
        usePicker_.reset();
        page_ = nullptr;
    }

    void picturesAreNamedFromTheirText() {
        open(std::nullopt, true);
        // The two picture paths are only names at this point. The files are printed below, and
        // must exist before the upload button is clicked.
        picker_.pickedMany = {
            QDir(bed_->home().path()).filePath(u"IMG_0001.png"_s),
            QDir(bed_->home().path()).filePath(u"IMG_0002.png"_s),
            writeFile(u"合同扫描.pdf"_s, kExistingAttachmentsE2ePdf),
        };
        QVERIFY(writePrintedTextPng(picker_.pickedMany[0],
                                    {u"上海市增值税电子普通发票"_s, u"金额 128.00"_s, u"2024-03-05"_s}));
        QVERIFY(writePrintedTextPng(picker_.pickedMany[1], {u"星巴克咖啡"_s, u"拿铁 大杯 32.00"_s}));
        QTest::mouseClick(bed_->find<QToolButton>(u"existing_attachments_upload"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        AppDialog* dialog = bed_->find<AppDialog>(u"aiNamingOptionDialog"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"aiNamingCount"_s)->text(),
                 u"本次选择 3 个文件，其中 2 个是图片。"_s);
        // The expected names below hold only if this single click leaves the naming switched on.
        QTest::mouseClick(dialog->findChild<QCheckBox*>(u"ai_naming_tick"_s), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"ai_naming_start"_s), Qt::LeftButton);
        // Two uploads have their text read by the real service, which can outlast the usual five
        // seconds. Waiting for the prefix alone lets the full comparison report a wrong count at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(bed_->toastText().startsWith(u"已上传"_s), 120000);
        QCOMPARE(bed_->toastText(), u"已上传 3 个附件到附件库（未绑定记账流水，可随时引用）"_s);
        // A picture takes its first printed line as its name and keeps its extension; the document
        // keeps its own name although naming is on.
        const QStringList expected{u"上海市增值税电子普通发票.png"_s, u"星巴克咖啡.png"_s, u"合同扫描.pdf"_s};
        for (const QString& name : expected) {
            QVERIFY2(libraryNames().contains(name), qPrintable(libraryNames().join(u", ")));
            QVERIFY2(library_fixtures::shownNames(page_).contains(name),
                     qPrintable(library_fixtures::shownNames(page_).join(u", ")));
        }
    }

    // Referenced from a record's screen, the attachment then lists the record as bound.
    void referencedToARecordAndShownAsBound() {
        QVERIFY(uploadLibraryFile());
        open(recordId_, false);
        const int row = rowOf(u"租房合同.pdf"_s);
        QVERIFY(row >= 0);
        QVERIFY(library_fixtures::chooseFromMenu(page_, row, u"existing_attachment_reference"_s));
        const QVariant result = awaitTask(bed_->resultOf(page_));
        const qint64 id = result.value<ExistingAttachmentSelection>().attachmentId;
        QVERIFY(id > 0);
        const ServiceReply listed =
            awaitTask(service_.get(u"/mosstally/attachment/list/%1"_s.arg(recordId_), token_));
        // Only this test references anything to the class's record, so exactly one attachment is
        // expected, and it must be the one the page handed back.
        QCOMPARE(listed.data().size(), size_t(1));
        QCOMPARE(json::integerOr(listed.data()[0], "id", 0), id);

        // Opened again without a record and without multi-select, the mode in which a tap on a
        // card leads to the bound records.
        open(std::nullopt, false);
        library_fixtures::clickCard(page_, rowOf(u"租房合同.pdf"_s));
        QTRY_VERIFY(bed_->top<AttachmentBoundRecordsPage>());
        auto* bound = bed_->top<AttachmentBoundRecordsPage>();
        QTRY_VERIFY(!bound->isLoading());
        QCOMPARE(bound->model()->rowCount(), 1);
        QCOMPARE(BoundRecordDelegate::textsOf(bound->model()->record(0)),
                 (QStringList{u"支出"_s, u"餐饮"_s, u"¥128.00"_s, u"请客户吃饭"_s, u"2024-03-05 12:10"_s,
                              u"· 私人"_s, u"入账"_s}));
    }

    // The file opened is the one uploaded, fetched with the session from the service.
    void aDocumentOpensFromItsDownloadedCopy() {
        QVERIFY(uploadLibraryFile());
        open(std::nullopt, false);
        QVERIFY(
            library_fixtures::chooseFromMenu(page_, rowOf(u"租房合同.pdf"_s), u"existing_attachment_open"_s));
        // The fake shell notes the path instead of starting a program. The download runs
        // asynchronously, hence the wait.
        QTRY_COMPARE(shell_.opened.size(), 1);
        QFile opened(shell_.opened.first());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), kExistingAttachmentsE2ePdf);
        QCOMPARE(QFileInfo(opened).absolutePath(), QDir(privateTempDir()).absolutePath());
    }
};

MOSS_GUI_TEST(TestExistingAttachmentsE2e, e2e)
#include "test_existing_attachments_e2e.moc"
