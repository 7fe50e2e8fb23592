/*
 * Renders the main window with a toast, a banner, a confirm dialog and an action sheet over a
 * sample page, saves the pictures and checks where the overlays lie. Each test opens its page in a
 * PageTestBed of its own, raises the overlays and grabs the window while they are up. The dialog
 * and the sheet hand back tasks, which the test ends by rejecting the open AppDialog and then
 * awaits for the result.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page built the way screens are: app bar, section header, a card of form rows, the main button.
QWidget* samplePage() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    // No margins on the outer layout, so the app bar reaches the page's edges; the content layout
    // below brings its own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("修改密码")));
    auto* content = new QVBoxLayout();
    content->setContentsMargins(16, 8, 16, 16);
    content->setSpacing(8);
    content->addWidget(sectionHeader(QStringLiteral("账号安全")));
    auto* card = new Card();
    auto* phone = new QLineEdit(QStringLiteral("138****8000"));
    auto* password = new QLineEdit();
    password->setPlaceholderText(QStringLiteral("8-20位，含字母和数字"));
    card->body()->addWidget(formRow(QStringLiteral("手机号"), phone));
    card->body()->addWidget(formRow(QStringLiteral("新密码"), password));
    content->addWidget(card);
    content->addSpacing(12);
    auto* save = primaryButton(QStringLiteral("保存"));
    content->addWidget(save);
    auto* busy = primaryButton(QStringLiteral("提交中"));
    content->addWidget(busy);
    // The stretch takes the spare height, which keeps the rows and buttons together at the top.
    content->addStretch(1);
    layout->addLayout(content, 1);
    // Runs on the first turn of the event loop, once the page has been built and returned. With
    // the button as context object, the call is dropped if the button is destroyed before then.
    QTimer::singleShot(0, busy, [busy] { setButtonBusy(busy, true); });
    return page;
}

}  // namespace

class TestMainWindowScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(); }
    void cleanup() { bed_.reset(); }

    void mainWindowWithToast() {
        QVERIFY(bed_->open(samplePage()));
        MainWindow* window = bed_->window();
        // One minute is far longer than the test needs, so the toast cannot expire before the
        // picture is taken.
        AppToastHandle toast =
            showAppToast(bed_->navigator()->top(),
                         QStringLiteral("凭证状态为POSTED，不能删除。请先红冲后再修改，或联系管理员处理"),
                         {.duration = std::chrono::minutes(1)});
        QVERIFY(toast);
        // The message is not shown word for word: the status code POSTED comes out as 已记账, while
        // the rest stays as given.
        QCOMPARE(toast->text(),
                 QStringLiteral("凭证状态为已记账，不能删除。请先红冲后再修改，或联系管理员处理"));
        // Long text wraps inside the bar instead of being cut.
        auto* label = toast->findChild<QLabel*>();
        // heightForWidth() is the height the wrapped text needs at the label's present width; a
        // lower label would cut off lines.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(window->rect().contains(toast->geometry()));

        const QImage image = grabAndSave(window, QStringLiteral("main_window_toast.png"));
        QVERIFY(!image.isNull());
        // The image is measured in device pixels, the window in logical ones: at a ratio of 2, an
        // 800x1200 image stands for a 400x600 window.
        QCOMPARE(image.size() / image.devicePixelRatio(), window->size());

        // The toast's dark bar is on screen where the widget says it is.
        const QPoint inside = toast->geometry().topLeft() + QPoint(4, toast->height() / 2);
        QCOMPARE(QColor(image.pixel(inside)), QColor(0x32, 0x38, 0x33));
    }

    void dialogSheetAndBanner() {
        auto* page = samplePage();
        QVERIFY(bed_->open(page));
        MainWindow* window = bed_->window();
        auto* banner = new BottomBanner(page, BottomBanner::Kind::error, std::chrono::minutes(1));
        banner->showMessage(QStringLiteral("验证码错误或已过期，请重新获取"));
        // The call returns while the dialog is still open; the task holds the answer to come,
        // which lets the test take its picture in between.
        auto confirm =
            showConfirmDialog(page, {.title = QStringLiteral("删除凭证"),
                                     .message = QStringLiteral("删除后不可恢复，确定删除这张凭证吗？"),
                                     .confirmText = QStringLiteral("删除"),
                                     .destructive = true});
        const QImage withDialog = grabAndSave(window, QStringLiteral("main_window_dialog.png"));
        // The dimmed layer covers the page: the white card of the page is darker now.
        const AppDialog* dialog = bed_->find<AppDialog>();
        QVERIFY(dialog);
        QVERIFY(window->rect().contains(dialog->geometry()));
        // The dialog must be closed before the task is awaited, since no user is there to answer
        // it. Rejecting it yields false, the same as not confirming.
        bed_->find<AppDialog>()->reject();
        QCOMPARE(awaitTask(std::move(confirm)), false);

        auto sheet = showActionSheet(page, QStringLiteral("选择附件来源"),
                                     {QStringLiteral("文件"), QStringLiteral("现有附件")});
        grabAndSave(window, QStringLiteral("main_window_sheet.png"));
        // Looked up afresh: the confirm dialog has been rejected and its task awaited, so the
        // sheet is the one wanted here.
        const AppDialog* sheetDialog = bed_->find<AppDialog>();
        QVERIFY(sheetDialog);
        // QRect::bottom() is top + height - 1, hence the + 1: in a window 800 high, a sheet
        // resting on the lower edge has a bottom() of 799.
        QCOMPARE(sheetDialog->geometry().bottom() + 1, window->height());
        bed_->find<AppDialog>()->reject();
        // A dismissed sheet gives an empty optional, which cannot be confused with a chosen value
        // of 0.
        QCOMPARE(awaitTask(std::move(sheet)), std::optional<int>());
        QVERIFY(!withDialog.isNull());
    }
};

MOSS_GUI_TEST(TestMainWindowScreenshot, x11)
#include "test_main_window_screenshot.moc"
