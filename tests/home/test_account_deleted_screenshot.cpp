/*
 * Raises the account notice over a page in a test window, saves a picture of it, checks that its
 * parts lie inside and that the button is red, then clicks the button to end it. The bed with its
 * window is built anew for each message, so no dialog carries over from one row to the next.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/home/account_deleted_dialog.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The layout makes the bar a child of the page, and the stretch below keeps it at the top.
QWidget* accountDeletedScreenshotHomeLikePage() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("可视化"), nullptr, false));
    layout->addStretch(1);
    return page;
}

}  // namespace

// The notice of a deleted account as the window shows it, with the default text and with a long
// one; the pictures are saved for a person to look at.
class TestAccountDeletedScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open(accountDeletedScreenshotHomeLikePage()));
    }
    void cleanup() { bed_.reset(); }

    void notice_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("file");
        QTest::newRow("default") << QStringLiteral("您的账号已被注销，如有疑问请联系客服")
                                 << QStringLiteral("account_deleted_notice.png");
        QTest::newRow("long")
            << QStringLiteral(
                   "您的账号已于 2026 年 12 月 14 "
                   "日完成注销，账号内的全部记账数据、会计凭证、账簿与归档档案已按约定清除，"
                   "不可恢复。如有疑问请联系客服。")
            << QStringLiteral("account_deleted_notice_long.png");
    }
    void notice() {
        QFETCH(QString, message);
        QFETCH(QString, file);
        QWidget* page = bed_->navigator()->top();
        // The task is kept and not awaited yet: it ends when the dialog is answered, and the click
        // for that comes at the end of this test.
        auto task = showAccountDeletedDialog(page, message);
        auto* dialog = bed_->find<AppDialog>(QStringLiteral("accountDeletedDialog"));
        QVERIFY(dialog);
        const QImage shot = grabAndSave(bed_->window(), file);
        QVERIFY(!shot.isNull());
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("accountDeletedConfirm"));
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("accountDeletedMessage"));
        // The dialog lies inside the window, its text and button inside the dialog.
        QVERIFY(bed_->window()->rect().contains(dialog->geometry()));
        // mapTo turns the button's corner into the dialog's coordinates, so this holds even if the
        // button sits in a nested widget.
        QVERIFY(dialog->rect().contains(QRect(confirm->mapTo(dialog, QPoint()), confirm->size())));
        QVERIFY(dialog->rect().contains(QRect(text->mapTo(dialog, QPoint()), text->size())));
        // The button is the notice's red, its text white.
        const QPoint inButton = confirm->mapTo(bed_->window(), QPoint(6, confirm->height() / 2));
        // The picture is measured in device pixels, the point in logical ones: at a ratio of 2,
        // (10, 20) is found at (20, 40). Six pixels in from the left edge at half height keeps
        // clear of the text in the middle.
        const QColor button = shot.pixelColor(inButton * shot.devicePixelRatio());
        // Bounds instead of an exact colour leave room for small changes of shade.
        QVERIFY2(button.red() > 200 && button.green() < 90 && button.blue() < 90, qPrintable(button.name()));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Returns once the click has closed the notice; without the click this would have nothing
        // to end it.
        awaitTask(std::move(task));
    }
};

MOSS_GUI_TEST(TestAccountDeletedScreenshot, x11)
#include "test_account_deleted_screenshot.moc"
