/*
 * Draws the login page in several states and saves a picture of each for a person to look at.
 * Where a property can be stated in numbers, such as a widget lying inside the window or a pixel
 * having a certain colour, the test checks it as well. Each test starts from a fresh bed, opens
 * the page through one helper and brings it into the wanted state before the grab, since a later
 * change would not be in the image.
 */
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/account/pending_deletion_dialog.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Reads the colour at a point given in the widget's own coordinates. The point is mapped to the
// window and then scaled to image pixels: with a ratio of 2, a widget at (100, 300) and the point
// (6, 20) give (106, 320) and then pixel (212, 640). The image must be a grab of that same window.
QColor pixelAt(const QImage& image, const QWidget* window, const QWidget* widget, QPoint at) {
    // A ratio of 0 would send all points to the top left pixel, so 1.0 stands in for it.
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QPoint p = widget->mapTo(window, at);
    return image.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio)));
}

}  // namespace

// The login page as drawn on a real X server: both modes, the error banner and the dialog.
class TestLoginPageScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // The window with the login page as its only page.
    QWidget* open(const QString& phone = QString()) {
        return bed_->open(new LoginPage(bed_->loginManager(), phone)) ? bed_->window() : nullptr;
    }

private slots:
    void init() { bed_.emplace(); }
    void cleanup() { bed_.reset(); }

    void passwordMode() {
        QWidget* window = open(QStringLiteral("13800138000"));
        QVERIFY(window);
        auto* card = bed_->find<QWidget>(QStringLiteral("card"));
        auto* login = bed_->find<QPushButton>(QStringLiteral("loginButton"));
        const QImage image = grabAndSave(window, QStringLiteral("login_password.png"));

        // The whole form is on screen at the default size, the card white, the button green.
        QVERIFY(window->rect().contains(QRect(login->mapTo(window, QPoint()), login->size())));
        QCOMPARE(pixelAt(image, window, card, QPoint(card->width() / 2, 8)), QColor(Qt::white));
        const QColor button = pixelAt(image, window, login, QPoint(6, login->height() / 2));
        // The margin rules out white and grey, whose green and red are equal: with red at 80,
        // green has to be at least 121.
        QVERIFY2(button.green() > button.red() + 40, qPrintable(button.name()));
        // The backdrop is not the plain window colour.
        QVERIFY(pixelAt(image, window, window, QPoint(4, 4)) != QColor(0xF7, 0xF8, 0xF5));
    }

    void codeModeWithTheBanner() {
        QWidget* window = open();
        QVERIFY(window);
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("loginModeSwitch")), Qt::LeftButton);
        bed_->find<QLineEdit>(QStringLiteral("signInEdit"))->setText(QStringLiteral("13800138000"));
        auto* banner = bed_->find<BottomBanner>();
        banner->showMessage(QStringLiteral("该手机号尚未注册，请先注册"));
        const QImage image = grabAndSave(window, QStringLiteral("login_code.png"));
        // QRect::bottom() is top + height - 1, so a banner flush with the lower edge of a parent
        // 800 high reports 799.
        QCOMPARE(banner->geometry().bottom(), banner->parentWidget()->height() - 1);
        const QColor red = pixelAt(image, window, banner, QPoint(4, banner->height() / 2));
        // Both bounds are needed, as white has a high red value too but fails on green.
        QVERIFY2(red.red() > 180 && red.green() < 100, qPrintable(red.name()));
    }

    void pendingDeletionDialog() {
        QWidget* window = open(QStringLiteral("13800138000"));
        QVERIFY(window);
        // The task is kept and not awaited yet: the dialog has to stay open for the picture, and
        // the task finishes once reject() is called.
        auto task = showPendingDeletionDialog(bed_->navigator()->top());
        auto* dialog = bed_->find<AppDialog>(QStringLiteral("pendingDeletionDialog"));
        QVERIFY(dialog);
        grabAndSave(window, QStringLiteral("login_pending_deletion.png"));
        QVERIFY(window->rect().contains(dialog->geometry()));
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void fieldErrorsAndBusyButton() {
        // Ten digits, one short of a valid number, so the click below ends in the field's error.
        QWidget* window = open(QStringLiteral("1380013800"));
        QVERIFY(window);
        auto* login = bed_->find<QPushButton>(QStringLiteral("loginButton"));
        QTest::mouseClick(login, Qt::LeftButton);
        auto* phone = bed_->find<SignInField>(QStringLiteral("loginPhone"));
        QCOMPARE(phone->error(), QStringLiteral("手机号必须为11位数字"));
        // Set by hand, because the refused click leaves no running request that would show the
        // busy look.
        setSignInButtonBusy(login, true);
        grabAndSave(window, QStringLiteral("login_errors_busy.png"));
        setSignInButtonBusy(login, false);
    }

    void shortWindowScrolls() {
        QWidget* window = open();
        QVERIFY(window);
        // Too low for the whole form; the picture is the only result here, with no check on its
        // pixels.
        window->resize(380, 600);
        grabAndSave(window, QStringLiteral("login_short.png"));
    }
};

MOSS_GUI_TEST(TestLoginPageScreenshot, x11)
#include "test_login_page_screenshot.moc"
