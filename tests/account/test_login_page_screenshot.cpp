#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_registry.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/dialogs.h"
#include "ui/account/login_page.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/kit/navigator.h"
#include "ui/account/pending_deletion_dialog.h"
#include "ui/account/sign_in_widgets.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

QImage grabAndSave(QWidget* window, const QString& name) {
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
    const QString path = QDir(dir).filePath(name);
    if (shot.save(path)) qInfo().noquote() << "screenshot:" << path;
    return shot.toImage();
}

QColor pixelAt(const QImage& image, const QWidget* window, const QWidget* widget, QPoint at) {
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QPoint p = widget->mapTo(window, at);
    return image.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio)));
}

}  // namespace

// The login page as drawn on a real X server: both modes, the error banner and the dialog.
class TestLoginPageScreenshot : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<LoginManager> manager_;

private slots:
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }
    void init() {
        home_ = std::make_unique<TestHome>();
        manager_ = std::make_unique<LoginManager>();
    }
    void cleanup() {
        manager_.reset();
        home_.reset();
    }

    void passwordMode() {
        MainApp app(new LoginPage(*manager_, QStringLiteral("13800138000")));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QWidget* window = app.window();
        auto* card = window->findChild<QWidget*>(QStringLiteral("card"));
        auto* login = window->findChild<QPushButton*>(QStringLiteral("loginButton"));
        QTest::qWait(100);
        const QImage image = grabAndSave(window, QStringLiteral("login_password.png"));

        // The whole form is on screen at the default size, the card white, the button green.
        QVERIFY(window->rect().contains(QRect(login->mapTo(window, QPoint()), login->size())));
        QCOMPARE(pixelAt(image, window, card, QPoint(card->width() / 2, 8)), QColor(Qt::white));
        const QColor button = pixelAt(image, window, login, QPoint(6, login->height() / 2));
        QVERIFY2(button.green() > button.red() + 40, qPrintable(button.name()));
        // The backdrop is not the plain window colour.
        QVERIFY(pixelAt(image, window, window, QPoint(4, 4)) != QColor(0xF7, 0xF8, 0xF5));
    }

    void codeModeWithTheBanner() {
        MainApp app(new LoginPage(*manager_));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QWidget* window = app.window();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("loginModeSwitch")), Qt::LeftButton);
        window->findChild<QLineEdit*>(QStringLiteral("signInEdit"))->setText(QStringLiteral("13800138000"));
        auto* banner = window->findChild<BottomBanner*>();
        banner->showMessage(QStringLiteral("该手机号尚未注册，请先注册"));
        QTest::qWait(100);
        const QImage image = grabAndSave(window, QStringLiteral("login_code.png"));
        QCOMPARE(banner->geometry().bottom(), banner->parentWidget()->height() - 1);
        const QColor red = pixelAt(image, window, banner, QPoint(4, banner->height() / 2));
        QVERIFY2(red.red() > 180 && red.green() < 100, qPrintable(red.name()));
    }

    void pendingDeletionDialog() {
        MainApp app(new LoginPage(*manager_, QStringLiteral("13800138000")));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        auto task = showPendingDeletionDialog(app.window()->navigator()->top());
        auto* dialog = app.window()->findChild<AppDialog*>(QStringLiteral("pendingDeletionDialog"));
        QVERIFY(dialog);
        QTest::qWait(150);
        grabAndSave(app.window(), QStringLiteral("login_pending_deletion.png"));
        QVERIFY(app.window()->rect().contains(dialog->geometry()));
        dialog->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void fieldErrorsAndBusyButton() {
        MainApp app(new LoginPage(*manager_, QStringLiteral("1380013800")));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QWidget* window = app.window();
        auto* login = window->findChild<QPushButton*>(QStringLiteral("loginButton"));
        QTest::mouseClick(login, Qt::LeftButton);
        auto* phone = window->findChild<SignInField*>(QStringLiteral("loginPhone"));
        QCOMPARE(phone->error(), QStringLiteral("手机号必须为11位数字"));
        setSignInButtonBusy(login, true);
        QTest::qWait(100);
        grabAndSave(window, QStringLiteral("login_errors_busy.png"));
        setSignInButtonBusy(login, false);
    }

    void shortWindowScrolls() {
        MainApp app(new LoginPage(*manager_));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        app.window()->resize(380, 600);
        QTest::qWait(100);
        grabAndSave(app.window(), QStringLiteral("login_short.png"));
    }
};

MOSS_GUI_TEST(TestLoginPageScreenshot, x11)
#include "test_login_page_screenshot.moc"
