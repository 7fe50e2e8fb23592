#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString kAccountDeletedPhone = QStringLiteral("13800138000");
const QString kSocketPath = QStringLiteral("/mosstally/ws/message/13800138000");
const QString kAccountDeletedRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kAccountDeletedRecordList = QStringLiteral("/mosstally/record/list/13800138000");
const QString kAccountDeletedCacheCleared = QStringLiteral("📦 登录缓存已清除（手机号已保留）");

// The login page the gate would open: which phone it was given.
class StandInLogin : public QLabel {
    Q_OBJECT
public:
    explicit StandInLogin(QString phone) : phone(std::move(phone)) {
        setText(QStringLiteral("login ") + this->phone);
    }
    const QString phone;
};

// The home screen as far as the message socket goes: it holds the badge and the socket and
// connects at its start, as the home screen does.
class StandInHome : public QLabel {
    Q_OBJECT
public:
    StandInHome(const QString& phone, LoginManager& manager) : unread(phone), socket(phone, manager, unread) {
        setText(QStringLiteral("home ") + phone);
        socket.connectWebSocket();
    }
    UnreadCount unread;
    MessageSocket socket;
};

SplashGatePages standInPages() {
    return {
        .login = [](LoginManager&, const QString& phone, QWidget*) -> QWidget* {
            return new StandInLogin(phone);
        },
        .home = [](const QString& phone, LoginManager& manager, QWidget*) -> QWidget* {
            return new StandInHome(phone, manager);
        },
    };
}

}  // namespace

// The message socket's report of a deleted account, through the application context to the
// window: a notice that only its button closes, then a signed-out session and the login page
// without a phone.
class TestAccountDeleted : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }
    Navigator* navigator() { return bed_->navigator(); }

    // The gate restores a stored session and gives way to the stand-in home screen, whose socket
    // then registers; the service's side of that socket.
    FakeWebSocketConnection* signedInHome() {
        FakeWebSocketConnection* connection = nullptr;
        [&] {
            LoginManager writer;
            awaitTask(writer.saveLoginState(kAccountDeletedPhone,
                                            {.accessToken = QStringLiteral("acc-old"),
                                             .accessTokenExpire = QStringLiteral("2099-01-01 08:00:00"),
                                             .refreshToken = QStringLiteral("ref-old"),
                                             .refreshTokenExpire = QStringLiteral("2099-01-30 08:00:00")}));
            QVERIFY(bed_->open(new SplashGate(standInPages())));
            QTRY_VERIFY(bed_->top<StandInHome>());
            QTRY_COMPARE(service().webSockets().size(), 1);
            connection = service().webSockets().first();
            QTRY_COMPARE(connection->received().size(), 1);
        }();
        return connection;
    }

    AppDialog* notice() const { return bed_->find<AppDialog>(QStringLiteral("accountDeletedDialog")); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        service().on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        service().on("POST", kAccountDeletedRefreshPath,
                     FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                {"refresh_token", "ref-new"},
                                                {"access_token_expire", "2099-01-01 10:00:00"},
                                                {"refresh_token_expire", "2099-02-01 08:00:00"}}));
        service().on("GET", QStringLiteral("/mosstally/message/unread/count/*"),
                     FakeReply::envelope(1000, {{"count", 0}}));
        service().on("GET", QStringLiteral("/mosstally/customer_service/unread/count/*"),
                     FakeReply::envelope(1000, {{"count", 0}}));
        service().onWebSocket(kSocketPath);
    }

    void cleanup() { bed_.reset(); }

    void noticeThenLoginPageWithoutPhone_data() {
        QTest::addColumn<Json>("frame");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the service's text")
            << Json{{"type", "account_deleted"}, {"message", "账号已于 12 月 14 日注销\n<b>数据已清除</b>"}}
            << QStringLiteral("账号已于 12 月 14 日注销\n<b>数据已清除</b>");
        QTest::newRow("no text") << Json{{"type", "account_deleted"}}
                                 << QStringLiteral("您的账号已被注销，如有疑问请联系客服");
    }
    void noticeThenLoginPageWithoutPhone() {
        QFETCH(Json, frame);
        QFETCH(QString, shown);
        FakeWebSocketConnection* connection = signedInHome();
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc-new"));
        bed_->log().clear();
        connection->sendJson(frame);
        QTRY_VERIFY(notice());
        AppDialog* dialog = notice();
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("accountDeletedMessage"));
        QCOMPARE(message->accessibleName(), shown);
        // Shown as text, never read as markup.
        QVERIFY(!message->text().contains(QStringLiteral("<b>")));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("accountDeletedTitle"))->text(),
                 QStringLiteral("账号已注销"));

        // Neither Esc nor a click beside it closes the notice; nothing is cleared meanwhile.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(bed_->window(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(notice() && notice()->isVisible());
        QVERIFY(manager().session()->isLoggedIn);
        QVERIFY(bed_->top<StandInHome>());

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("accountDeletedConfirm")),
                          Qt::LeftButton);
        QTRY_VERIFY(bed_->top<StandInLogin>());
        QCOMPARE(bed_->top<StandInLogin>()->phone, QString());
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!manager().session()->isLoggedIn);
        QVERIFY(manager().session()->accessToken.isEmpty());
        QCOMPARE(bed_->log().linesContaining(kAccountDeletedCacheCleared).size(), 1);
        QTRY_VERIFY(!notice());
        // The home screen went, and its socket with it.
        QTRY_VERIFY(!connection->isOpen());
    }

    // A second report while the notice is up shows no second notice; an expired session meanwhile
    // (the service ended the account's sessions) does not take the user elsewhere first.
    void oneNoticeAndOneRoadBack() {
        FakeWebSocketConnection* connection = signedInHome();
        connection->sendJson({{"type", "account_deleted"}});
        QTRY_VERIFY(notice());
        connection->sendJson({{"type", "account_deleted"}, {"message", "again"}});
        service().on("GET", kAccountDeletedRecordList, FakeReply::envelope(3107, nullptr, QString(), 401));
        service().on("POST", kAccountDeletedRefreshPath, FakeReply::envelope(3107, nullptr, QString(), 401));
        QCOMPARE(awaitTask(HttpService::get(kAccountDeletedRecordList)).statusCode, 401);
        QCOMPARE(bed_->window()->findChildren<AppDialog*>(QStringLiteral("accountDeletedDialog")).size(), 1);
        QVERIFY(bed_->top<StandInHome>());
        QVERIFY(manager().session()->isLoggedIn);

        QTest::mouseClick(notice()->findChild<QPushButton*>(QStringLiteral("accountDeletedConfirm")),
                          Qt::LeftButton);
        QTRY_VERIFY(bed_->top<StandInLogin>());
        QCOMPARE(bed_->top<StandInLogin>()->phone, QString());
        QCOMPARE(bed_->log().linesContaining(kAccountDeletedCacheCleared).size(), 1);
        QCOMPARE(navigator()->depth(), 1);
    }

    // Without a window to show it on, the report still signs the session out.
    void withoutAWindowTheSessionIsCleared() {
        signIn(manager(), kAccountDeletedPhone, TestSession::tokenOnly());
        AppContext::instance().bind();
        awaitTask(AppContext::instance().accountDeleted(QStringLiteral("已注销"), nullptr));
        QVERIFY(!manager().session()->isLoggedIn);
        QCOMPARE(manager().session()->phone, kAccountDeletedPhone);
    }
};

MOSS_GUI_TEST(TestAccountDeleted, ui)
#include "test_account_deleted.moc"
