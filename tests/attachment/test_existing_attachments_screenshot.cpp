/*
 * Brings the library page, its menus and the related dialogs into chosen states and saves a
 * picture of each. For pages and dialogs it also checks that the part lies inside the window and
 * that no label or button is cut off; for menus only that a picture was taken. No picture is
 * compared with a stored one here. Each test starts from the library and the two thumbnails
 * scripted in init() and replaces a reply where its state needs another.
 */
#include "base/seam.h"
#include "library_page_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/attachment/acct_attachment_picker.h"
#include "ui/attachment/ai_naming_option_dialog.h"
#include "ui/attachment/attachment_bound_records_page.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kExistingAttachmentsScreenshotPhone = u"13800138000"_s;

// Shown labels and buttons narrower than their one-line text (unless they wrap).
QStringList existingAttachmentsScreenshotClipped(const QWidget* root) {
    // Sees only real labels and buttons. The cards are drawn by the view's delegate, so text cut
    // off on a card is not reported.
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        // One pixel of difference is tolerated: a label that wants 100 passes at 99 and is listed
        // at 98. Wrapping labels are left out above, since being narrower than their hint is
        // normal for them.
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width() - 1)
            out << button->text();
    }
    return out;
}

QList<library_fixtures::Row> existingAttachmentsScreenshotLibrary() {
    // Newest first, the shown rows are ids 4, 2, 1, 6, 5, 3. The tests pick cards by these
    // positions, so changing a date here can move a test to another card. The long first name
    // gives the card more text than a narrow window holds.
    return {
        {.id = 1,
         .name = u"2024年3月上海增值税电子普通发票（餐饮服务）.pdf"_s,
         .createdAt = u"2024-03-05 10:00:00"_s,
         .refCount = 2,
         .voucherRefCount = 1},
        {.id = 2, .name = u"午餐小票.jpg"_s, .createdAt = u"2024-03-06 12:30:00"_s, .refCount = 1},
        {.id = 3, .name = u"房租合同.docx"_s, .createdAt = u"2024-02-28 09:00:00"_s},
        {.id = 4, .name = u"打车行程单.png"_s, .createdAt = u"2024-03-07 21:15:00"_s},
        {.id = 5, .name = u"会议录音.m4a"_s, .createdAt = u"2024-03-01 15:00:00"_s, .refCount = 3},
        {.id = 6, .name = u"银行回单.pdf"_s, .createdAt = u"2024-03-02 08:00:00"_s, .voucherRefCount = 2}};
}

}  // namespace

// The library screen in its three modes, its menu and its states, the records that use an
// attachment, the AI naming question and the accounting pick's sheets, as drawn on a real X server.
class TestExistingAttachmentsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    ExistingAttachmentsPage* page_ = nullptr;

    // The window and whatever pops up over it (menus are windows of their own).
    QImage grabWithPopups(const QString& name) {
        settleWindow(bed_->window());
        // Window number 0 means the whole screen, so the grab is limited to the window's frame in
        // screen coordinates. Grabbing the widget itself would leave out the menu, and a menu
        // reaching beyond the frame is cut.
        const QRect area = bed_->window()->frameGeometry();
        const QPixmap shot =
            bed_->window()->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path =
            QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath())).filePath(name);
        // A picture that cannot be saved fails no test; the image is returned all the same, and
        // the callers check only that it is not null.
        if (shot.save(path)) qInfo().noquote() << "screenshot:" << path;
        return shot.toImage();
    }
    void checkDrawn(const QString& name, const QWidget* part) {
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        // The part must be a child of the window, at any depth, for the mapping to work. A dialog
        // that outgrows the 420 by 760 window fails here.
        QVERIFY(bed_->window()->rect().contains(QRect(part->mapTo(bed_->window(), QPoint()), part->size())));
        const QStringList cut = existingAttachmentsScreenshotClipped(part);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | ")));
    }
    void open(std::optional<qint64> recordId, const QString& draftLabel, bool multiSelect) {
        // Like its counterpart in the page test, this waits for loading to end without checking
        // for an error, so that the failed load can use it.
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsScreenshotPhone, recordId,
                                                       draftLabel, multiSelect));
        QTRY_VERIFY(!page_->isLoading());
    }
    // Waits until the pictures on the cards are in.
    void waitForThumbnails() {
        for (int row = 0; row < page_->proxy()->rowCount(); ++row) {
            const QModelIndex index = page_->proxy()->index(row, 0);
            // Only picture rows are waited for. The others would never receive a thumbnail, and
            // waiting for them would run into the timeout.
            if (index.data(ExistingAttachmentsModel::PictureRole).toBool())
                QTRY_VERIFY(!index.data(ExistingAttachmentsModel::ThumbnailRole).value<QImage>().isNull());
        }
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
        bed_->service().on("GET", library_fixtures::kAll,
                           FakeReply::envelope(1000, rows(existingAttachmentsScreenshotLibrary())));
        // Ids 2 and 4 are the picture files of the library. One thumbnail is wider than high and
        // the other higher than wide, so both ways of fitting a picture into a card are drawn.
        bed_->service().on(
            "GET", u"/mosstally/attachment/file/2"_s,
            FakeReply::raw(library_fixtures::pngBytes(QColor(0xE8, 0xC3, 0x7A), QSize(160, 120)),
                           "image/png"));
        bed_->service().on(
            "GET", u"/mosstally/attachment/file/4"_s,
            FakeReply::raw(library_fixtures::pngBytes(QColor(0x5B, 0x9B, 0xD5), QSize(120, 160)),
                           "image/png"));
    }
    void cleanup() { bed_.reset(); }

    void managementWithASelection() {
        open(std::nullopt, QString(), true);
        waitForThumbnails();
        library_fixtures::clickCard(page_, 0);
        library_fixtures::clickCard(page_, 2);
        checkDrawn(u"existing_attachments_manage.png"_s, page_);
    }

    void aRecordsMenuWithABlockedDelete() {
        open(42, QString(), false);
        waitForThumbnails();
        // Row 3 is id 6, held by two vouchers, so its delete entry is blocked and shows the
        // reason.
        QVERIFY(library_fixtures::openCardMenu(page_, 3));
        QVERIFY(!grabWithPopups(u"existing_attachments_record_menu.png"_s).isNull());
    }

    void aDraftsMenu() {
        open(std::nullopt, u"引用到正在记账的条目"_s, false);
        waitForThumbnails();
        // The text is set but not submitted, and the list is not read again before the menu opens.
        // All six cards are still there, and row 5 is id 3, which nothing references, so its
        // delete entry is enabled.
        bed_->find<QLineEdit>(u"existing_attachments_search"_s)->setText(u"发票"_s);
        QVERIFY(library_fixtures::openCardMenu(page_, 5));
        QVERIFY(!grabWithPopups(u"existing_attachments_draft_menu.png"_s).isNull());
    }

    void aFailedLoad() {
        bed_->service().on("GET", library_fixtures::kAll, FakeReply::dropped());
        open(std::nullopt, QString(), true);
        checkDrawn(u"existing_attachments_error.png"_s, page_);
    }

    void anEmptyLibrary() {
        bed_->service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, Json::array()));
        open(std::nullopt, QString(), true);
        checkDrawn(u"existing_attachments_empty.png"_s, page_);
    }

    void theShareInProgress() {
        // No file reply ever finishes, which keeps the progress dialog open for the picture. The
        // thumbnails hang as well, so this test must not call waitForThumbnails().
        bed_->service().on("GET", u"/mosstally/attachment/file/*"_s, FakeReply::hanging());
        open(std::nullopt, QString(), true);
        library_fixtures::clickCard(page_, 1);
        QTest::mouseClick(bed_->find<QPushButton>(u"existing_attachments_share_selected"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"attachmentShareProgress"_s));
        checkDrawn(u"existing_attachments_share_progress.png"_s,
                   bed_->find<AppDialog>(u"attachmentShareProgress"_s));
    }

    void boundRecords() {
        // Three shapes of record: one with every field filled; an unposted income without
        // description or ledger; and one that lacks the ledger and both flags and has a category
        // long enough to strain the line.
        Json records = Json::array();
        records.push_back({{"id", 3},
                           {"category", "餐饮"},
                           {"amount", 32.5},
                           {"description", "和客户吃午饭，讨论下季度合作"},
                           {"is_expense", true},
                           {"is_posted", true},
                           {"ledger", "个体户"},
                           {"record_date", "2024-03-05"},
                           {"record_time", "12:10"}});
        records.push_back({{"id", 4},
                           {"category", "报销款"},
                           {"amount", 1280},
                           {"is_expense", false},
                           {"is_posted", false},
                           {"record_date", "2024-03-08"},
                           {"record_time", "09:00"}});
        records.push_back({{"id", 5},
                           {"category", "交通出行（出租车、网约车、地铁）"},
                           {"amount", 46.8},
                           {"description", "打车"},
                           {"record_date", "2024-03-07"},
                           {"record_time", "21:15"}});
        bed_->service().on("GET", u"/mosstally/attachment/refs/1"_s, FakeReply::envelope(1000, records));
        auto* page = bed_->push(new AttachmentBoundRecordsPage({.id = 1, .name = u"发票.pdf"_s}));
        QTRY_VERIFY(!page->isLoading());
        checkDrawn(u"attachment_bound_records.png"_s, page);

        // Another id has its own path, so the empty page can be pushed on top of the first without
        // touching its reply.
        bed_->service().on("GET", u"/mosstally/attachment/refs/2"_s,
                           FakeReply::envelope(1000, Json::array()));
        auto* empty = bed_->push(new AttachmentBoundRecordsPage({.id = 2, .name = u"小票.jpg"_s}));
        QTRY_VERIFY(!empty->isLoading());
        checkDrawn(u"attachment_bound_records_empty.png"_s, empty);
    }

    void theAiNamingQuestion() {
        open(std::nullopt, QString(), false);
        // The dialog runs inside this task, so the task is kept while the picture is taken. Escape
        // then ends the question, and awaiting the task lets it finish before cleanup() destroys
        // the window under it.
        auto task = showAiNamingOptionDialog(page_, 14, 12);
        QTRY_VERIFY(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        checkDrawn(u"ai_naming_dialog.png"_s, bed_->find<AppDialog>(u"aiNamingOptionDialog"_s));
        QTest::keyClick(bed_->find<AppDialog>(u"aiNamingOptionDialog"_s), Qt::Key_Escape);
        awaitTask(std::move(task));
    }

    void theAccountingPicksSheets() {
        // The pick needs only some page to stand on, so an empty widget serves and the library
        // page stays out of the picture.
        QWidget* page = bed_->push(new QWidget());
        auto task = pickAcctAttachment(page, page);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctAttachmentSourceSheet"_s));
        checkDrawn(u"acct_attachment_source_sheet.png"_s,
                   bed_->find<AppDialog>(u"acctAttachmentSourceSheet"_s));
        // The second sheet belongs to the same pick: choosing the existing attachments leads on to
        // it within one task, which Escape on that sheet then brings to its end.
        QTest::mouseClick(bed_->find<QToolButton>(u"acct_attachment_source_existing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctExistingAttachmentSheet"_s));
        checkDrawn(u"acct_existing_attachment_sheet.png"_s,
                   bed_->find<AppDialog>(u"acctExistingAttachmentSheet"_s));
        QTest::keyClick(bed_->find<AppDialog>(u"acctExistingAttachmentSheet"_s), Qt::Key_Escape);
        awaitTask(std::move(task));
    }
};

MOSS_GUI_TEST(TestExistingAttachmentsScreenshot, x11)
#include "test_existing_attachments_screenshot.moc"
