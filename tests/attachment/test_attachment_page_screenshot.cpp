/*
 * Draws the attachment page with cards, without any, and under the uploading dialog, and saves a
 * picture of each state. Every test scripts the list reply before it pushes the page, waits for
 * loading to end, grabs the window and then looks for labels cut off by the layout. The picture is
 * saved first, so it is there to look at when the label check fails.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Unlike a real reply that may lack it, every row here carries a reference count.
Json attachmentPageScreenshotRow(qint64 id, const QString& name, qint64 size, qint64 refCount) {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = json::str(name);
    object["file_path"] = json::str(u"/mosstally/attachment/file/%1"_s.arg(id));
    object["file_size"] = size;
    object["created_at"] = "2026-12-01 10:00:00";
    object["ref_count"] = refCount;
    return object;
}

// Shown labels narrower than their one-line text (unless they wrap or elide on purpose).
QStringList attachmentPageScreenshotClipped(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // Hidden, wrapping and empty labels cannot be cut off in this sense, and the card's name
        // label is exempt because it shortens long names itself.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
        if (label->objectName() == u"attachmentCardName") continue;
        // One pixel of shortfall is tolerated: a label wanting 100 passes at 99 and is reported at
        // 98.
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    return out;
}

}  // namespace

// The record's attachment screen with its cards, empty, and under the uploading dialog, as drawn
// on a real X server.
class TestAttachmentPageScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void pageWithCards() {
        // The rows stretch the layout: a long name, a size of 1023 just below 1024, and one of
        // 3145728, which is 3 × 1024 × 1024.
        bed_->service().on(
            "GET", u"/mosstally/attachment/list/41"_s,
            FakeReply::envelope(1000,
                                Json::array({
                                    attachmentPageScreenshotRow(
                                        1, u"2026年12月上海增值税电子普通发票（餐饮服务）.pdf"_s, 245760, 1),
                                    attachmentPageScreenshotRow(2, u"午餐小票.jpg"_s, 1023, 2),
                                    attachmentPageScreenshotRow(3, u"voice_1765700000000.m4a"_s, 3145728, 1),
                                })));
        auto* page = bed_->push(new AttachmentPage(u"13800138000"_s, 41));
        QTRY_VERIFY(!page->isLoading());
        grabAndSave(bed_->window(), u"attachment_page.png"_s);
        QCOMPARE(attachmentPageScreenshotClipped(page), QStringList());
    }

    void emptyPage() {
        bed_->service().on("GET", u"/mosstally/attachment/list/41"_s,
                           FakeReply::envelope(1000, Json::array()));
        auto* page = bed_->push(new AttachmentPage(u"13800138000"_s, 41));
        QTRY_VERIFY(!page->isLoading());
        grabAndSave(bed_->window(), u"attachment_page_empty.png"_s);
        QCOMPARE(attachmentPageScreenshotClipped(page), QStringList());
    }

    void uploadingDialog() {
        bed_->service().on(
            "GET", u"/mosstally/attachment/list/41"_s,
            FakeReply::envelope(1000,
                                Json::array({attachmentPageScreenshotRow(2, u"午餐小票.jpg"_s, 1023, 1)})));
        auto* page = bed_->push(new AttachmentPage(u"13800138000"_s, 41));
        QTRY_VERIFY(!page->isLoading());
        // Shares the page's progress object, so setting values there moves the dialog without an
        // upload.
        auto* dialog = new UploadingDialog(page, page->uploadProgress());
        openDialog(dialog);
        page->uploadProgress()->setValue(0.37);
        bed_->tickers().fireAll(2);
        grabAndSave(bed_->window(), u"attachment_uploading.png"_s);
        QCOMPARE(attachmentPageScreenshotClipped(dialog), QStringList());
        // The full value turns the dialog to its saving text, which is measured separately since
        // its width differs.
        page->uploadProgress()->setValue(1);
        grabAndSave(bed_->window(), u"attachment_uploading_saving.png"_s);
        QCOMPARE(attachmentPageScreenshotClipped(dialog), QStringList());
    }
};

MOSS_GUI_TEST(TestAttachmentPageScreenshot, x11)
#include "test_attachment_page_screenshot.moc"
