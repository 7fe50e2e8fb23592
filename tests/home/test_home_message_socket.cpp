#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/splash_gate.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

const QString kHomeMessageSocketPhone = u"13800138000"_s;
const QString kSocketPath = u"/mosstally/ws/message/13800138000"_s;
const QString kHomeMessageSocketMessageCount = u"/mosstally/message/unread/count/13800138000"_s;
const QString kHomeMessageSocketServiceCount = u"/mosstally/customer_service/unread/count/13800138000"_s;
const QString kStats = u"/mosstally/record/stats/13800138000"_s;
const QString kRefreshPath = u"/mosstally/api/auth/refresh"_s;

FakeReply homeMessageSocketCounted(int count) {
    return FakeReply::envelope(1000, {{"count", count}});
}

// The login page the gate would open: which phone it was given.
class StandInLogin : public QLabel {
    Q_OBJECT
public:
    explicit StandInLogin(QString phone) : phone(std::move(phone)) {}
    const QString phone;
};

}  // namespace

// The home screen with its message socket: connected from its start, pushes that raise the badge
// and reload the message tab, closed in the background and opened again once in the foreground,
// and a deleted account that takes the user from the home screen back to the login page.
class TestHomeMessageSocket : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    FakeAppLifecycle lifecycle_;
    std::optional<ScopedOverride<AppLifecycle>> useLifecycle_;
    std::optional<PageTestBed> bed_;

    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }

    HomePage* openHome() {
        if (!bed_->navigator() && !bed_->open()) return nullptr;
        auto* page = new HomePage(kHomeMessageSocketPhone, manager());
        bed_->navigator()->replaceAll(page);
        return page;
    }

    // The fake service's sockets that are still open.
    QList<FakeWebSocketConnection*> openConnections() {
        QList<FakeWebSocketConnection*> open;
        for (FakeWebSocketConnection* connection : service().webSockets())
            if (connection->isOpen()) open << connection;
        return open;
    }

    // The one open socket once the home screen has registered its phone on it.
    FakeWebSocketConnection* awaitRegistered() {
        FakeWebSocketConnection* found = nullptr;
        [&] {
            QTRY_COMPARE(openConnections().size(), 1);
            found = openConnections().first();
            QTRY_COMPARE(found->received().size(), 1);
            QCOMPARE(found->received().first(), uR"({"type":"register","phone":"13800138000"})"_s);
        }();
        return found;
    }

    AppDialog* notice() const { return bed_->find<AppDialog>(u"accountDeletedDialog"_s); }

private slots:
    void init() {
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        useClock_.emplace(clock_);
        useLifecycle_.emplace(lifecycle_);
        lifecycle_.setState(AppLifecycleState::resumed);
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        service().on("GET", kStats, FakeReply::envelope(1000, Json::array()));
        service().on("GET", u"/mosstally/record/list/13800138000"_s,
                     FakeReply::envelope(1000, Json::array()));
        service().on("GET", kHomeMessageSocketMessageCount, homeMessageSocketCounted(0));
        service().on("GET", kHomeMessageSocketServiceCount, homeMessageSocketCounted(0));
        service().onWebSocket(kSocketPath);
    }
    void cleanup() {
        bed_.reset();
        useLifecycle_.reset();
        useClock_.reset();
    }

    // A system or a customer-service message: the badge shows the service's new count and the
    // message tab reloads; a completed registration reads the badge alone.
    void pushesRaiseTheBadge_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("tabReloads");
        QTest::newRow("new message") << u"new_message"_s << 1;
        QTest::newRow("customer service message") << u"customer_service_message"_s << 1;
        QTest::newRow("registered") << u"registered"_s << 0;
    }
    void pushesRaiseTheBadge() {
        QFETCH(QString, type);
        QFETCH(int, tabReloads);
        bed_->signIn(kHomeMessageSocketPhone);
        HomePage* page = openHome();
        QVERIFY(page);
        FakeWebSocketConnection* connection = awaitRegistered();
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc"));
        QTRY_COMPARE(service().countOf("GET", kHomeMessageSocketServiceCount), 1);
        QVERIFY(page->tabBar()->badge()->isHidden());
        const int ticksBefore = page->messageRefreshTick();

        service().on("GET", kHomeMessageSocketMessageCount, homeMessageSocketCounted(4));
        service().on("GET", kHomeMessageSocketServiceCount, homeMessageSocketCounted(1));
        // The start read the counts just before the socket's first registration, which leaves
        // them alone; a later one reads them.
        if (type == u"registered") connection->sendJson({{"type", "registered"}});
        connection->sendJson({{"type", type.toStdString()}});
        QTRY_COMPARE(page->tabBar()->badge()->text(), u"5"_s);
        QCOMPARE(service().countOf("GET", kHomeMessageSocketServiceCount), 2);
        QVERIFY(page->tabBar()->badge()->isVisible());
        QCOMPARE(page->messageRefreshTick(), ticksBefore + tabReloads);
        QCOMPARE(page->currentTab(), int(HomePage::kChartTab));
    }

    // In the background the socket is closed and nothing reconnects; back in the foreground the
    // statistics reload and one socket opens again, also after a quick trip out and back.
    void theSocketLivesInTheForeground() {
        bed_->signIn(kHomeMessageSocketPhone);
        HomePage* page = openHome();
        QVERIFY(page);
        FakeWebSocketConnection* first = awaitRegistered();
        QSignalSpy gone(first, &FakeWebSocketConnection::disconnected);
        const int statsBefore = bed_->sentCount(kStats);

        lifecycle_.setState(AppLifecycleState::hidden);
        QVERIFY(!page->messageSocket().hasChannel());
        QVERIFY(gone.wait(moss::testing::kFailureWaitMs));
        lifecycle_.setState(AppLifecycleState::paused);
        QVERIFY(!page->messageSocket().hasChannel());
        QVERIFY(openConnections().isEmpty());
        QCOMPARE(service().upgradeRequests().size(), 1);
        QCOMPARE(bed_->log().linesContaining(u"WebSocket"_s).size(), 0);

        lifecycle_.setState(AppLifecycleState::resumed);
        QTRY_VERIFY(bed_->sentCount(kStats) > statsBefore);
        FakeWebSocketConnection* second = awaitRegistered();
        QCOMPARE(service().upgradeRequests().size(), 2);

        // Out and straight back: the socket it had is closed and one other takes its place.
        lifecycle_.setState(AppLifecycleState::paused);
        lifecycle_.setState(AppLifecycleState::resumed);
        QTRY_VERIFY(!second->isOpen());
        QTRY_VERIFY(page->messageSocket().isOpen());
        QVERIFY(awaitRegistered() != second);
        QTRY_COMPARE(page->messageSocket().findChildren<QWebSocket*>().size(), 1);
        QCOMPARE(openConnections().size(), 1);
        QCOMPARE(service().upgradeRequests().size(), 3);
    }

    // The gate's road from a stored session to the home screen, then the service's word that the
    // account is gone: the notice, a signed-out session and the login page without a phone; the
    // home screen and its socket go with the old stack.
    void aDeletedAccountLeavesTheHomeScreen() {
        bed_->signIn(kHomeMessageSocketPhone);
        service().on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        service().on("POST", kRefreshPath,
                     FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                {"refresh_token", "ref-new"},
                                                {"access_token_expire", "2099-01-01 10:00:00"},
                                                {"refresh_token_expire", "2099-02-01 08:00:00"}}));
        SplashGatePages pages = SplashGatePages::standard();
        pages.login = [](LoginManager&, const QString& phone, QWidget*) -> QWidget* {
            return new StandInLogin(phone);
        };
        QVERIFY(bed_->open(new SplashGate(pages)));
        QTRY_VERIFY(bed_->top<HomePage>());
        QPointer<HomePage> home = bed_->top<HomePage>();
        FakeWebSocketConnection* connection = awaitRegistered();
        QCOMPARE(connection->header("Authorization"), QByteArray("Bearer acc-new"));

        connection->sendJson({{"type", "account_deleted"}});
        QTRY_VERIFY(notice());
        QCOMPARE(notice()->findChild<QLabel*>(u"accountDeletedMessage"_s)->accessibleName(),
                 u"您的账号已被注销，如有疑问请联系客服"_s);
        QVERIFY(manager().session()->isLoggedIn);
        QTest::mouseClick(notice()->findChild<QPushButton*>(u"accountDeletedConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<StandInLogin>());
        QCOMPARE(bed_->top<StandInLogin>()->phone, QString());
        QCOMPARE(bed_->navigator()->depth(), 1);
        QVERIFY(!manager().session()->isLoggedIn);
        QTRY_VERIFY(!home);
        QTRY_VERIFY(!connection->isOpen());
        QCOMPARE(service().upgradeRequests().size(), 1);
    }
};

MOSS_GUI_TEST(TestHomeMessageSocket, ui)
#include "test_home_message_socket.moc"
