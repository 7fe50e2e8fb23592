/*
 * Opens the void-reason prompt over a plain page, confirms it empty to bring up the field error,
 * then types a reason, saving a picture of both states. The prompt is a coroutine that runs beside
 * the test, which works on the dialog's widgets and finally rejects it.
 */
#include "base/spawn.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/registers/acct_void_reason_dialog.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The void-reason dialog as a user sees it: empty, with its error, and typed; the pictures are saved
// for a person to look at.
class TestAcctVoidScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)}); }
    void cleanup() { bed_.reset(); }

    void voidReasonDialog() {
        auto* page = new QWidget();
        QVERIFY(bed_->open(page));
        // The lambda captures nothing and takes the task as a parameter, so the task lives in the
        // coroutine's frame until the prompt ends. The result is dropped, because only the
        // dialog's look matters here.
        spawn(
            [](QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
                co_await std::move(task);
            }(promptAcctVoidReason(page, u"发票 No.04432118"_s)),
            u"测试"_s);
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_void_confirm_button"_s));
        // The reason is still empty, so confirming must show the error.
        bed_->find<QPushButton>(u"acct_void_confirm_button"_s)->click();
        QVERIFY(bed_->find<QLabel>(u"formFieldError"_s)->isVisible());
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_void_reason_error.png"_s);
        typeText(bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s),
                 u"票号录错，已重新登记正确的发票"_s);
        grabAndSave(bed_->window(), u"acct_void_reason_typed.png"_s);
        bed_->find<AppDialog>()->reject();
    }
};

MOSS_GUI_TEST(TestAcctVoidScreenshot, x11)
#include "test_acct_void_screenshot.moc"
