/*
 * Checks which page the start gate gives way to for a given stored session and refresh answer, and
 * that the HTTP hooks it binds go on working after it has gone. A test that needs a session writes
 * it to the login cache and registers its replies before opening the gate, which acts on both as
 * soon as it is shown. Apart from the first test, which starts the real application, the gate gets
 * two page factories that log what they make. The outcome is then read from the navigator's top
 * page, the log and the requests that reached the fake service. The later tests send requests
 * through HttpService themselves to try the write guard, session expiry and notices.
 */
#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "core/app/headless_bootstrap.h"
#include "core/foundation/startup/home_prewarm.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QLabel>
#include <QTest>

namespace {

const QString kSplashGatePhone = QStringLiteral("13800138000");
const QString kSplashGateRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");
const QString kLedgerList = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kSplashGateRecordList = QStringLiteral("/mosstally/record/list/13800138000");
// The log line counted in the expiry test to tell how many times the cache was cleared.
const QString kSplashGateCacheCleared = QStringLiteral("📦 登录缓存已清除（手机号已保留）");

// Stands in for the login page or the home screen: which one, and for which phone.
class FakePage : public QLabel {
    Q_OBJECT
public:
    enum class Kind { login, home };
    FakePage(Kind kind, QString phone) : kind(kind), phone(std::move(phone)) {
        // The parameter has been moved from by now, so the text is built from the member, which
        // this-> selects.
        setText((kind == Kind::login ? QStringLiteral("login ") : QStringLiteral("home ")) + this->phone);
    }
    const Kind kind;
    const QString phone;
};

// Keeps an entry for every page made, in order, even after the page is deleted. The navigator
// shows just the present state; this log shows how many times a page was opened.
struct PageLog {
    QList<QPair<FakePage::Kind, QString>> made;
    int count(FakePage::Kind kind) const {
        return int(
            std::count_if(made.begin(), made.end(), [kind](const auto& p) { return p.first == kind; }));
    }
};

// Both factories hold the log through a shared pointer, so it stays alive however long they are
// kept; the expiry tests have pages made after the gate is gone. The pages are made without the
// offered parent.
SplashGatePages fakePages(std::shared_ptr<PageLog> log) {
    return {
        .login = [log](LoginManager&, const QString& phone, QWidget*) -> QWidget* {
            log->made.append({FakePage::Kind::login, phone});
            return new FakePage(FakePage::Kind::login, phone);
        },
        .home = [log](const QString& phone, LoginManager&, QWidget*) -> QWidget* {
            log->made.append({FakePage::Kind::home, phone});
            return new FakePage(FakePage::Kind::home, phone);
        },
    };
}

// The expiry times lie far ahead, so neither token counts as outdated by its date. Without a
// refresh token the access token is still filled in, which makes that session look signed in but
// impossible to renew.
LoginSaveOptions signedIn(bool withRefreshToken = true, bool pendingDeletion = false) {
    return {.accessToken = QStringLiteral("acc-old"),
            .accessTokenExpire = QStringLiteral("2099-01-01 08:00:00"),
            .refreshToken = withRefreshToken ? QStringLiteral("ref-old") : QString(),
            .refreshTokenExpire = QStringLiteral("2099-01-30 08:00:00"),
            .pendingDeletion = pendingDeletion};
}

// The session a sign-in leaves in the login cache.
void storeSession(LoginSaveOptions options = signedIn()) {
    // A manager of its own, so the session reaches the gate through the cache and not through the
    // manager the bed holds.
    LoginManager writer;
    awaitTask(writer.saveLoginState(kSplashGatePhone, options));
}

// Each token differs from the one in signedIn, so acc-new in a session proves a renewal and
// acc-old proves that it was kept.
FakeReply refreshed() {
    return FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                      {"refresh_token", "ref-new"},
                                      {"access_token_expire", "2099-01-01 10:00:00"},
                                      {"refresh_token_expire", "2099-02-01 08:00:00"}});
}

// Null while the top page is something else, such as the gate itself, which is what settle polls
// for.
FakePage* topFake(Navigator* navigator) {
    return qobject_cast<FakePage*>(navigator->top());
}

}  // namespace

class TestSplashGate : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::shared_ptr<PageLog> pages_;

    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }
    Navigator* navigator() { return bed_->navigator(); }

    // The application window with the gate as its first page.
    QPointer<SplashGate> openGate() {
        // The gate is deleted when a page replaces it, and the guarded pointer then turns null;
        // tests check it before asking for its state.
        QPointer<SplashGate> gate = new SplashGate(fakePages(pages_));
        // QVERIFY leaves the function with a bare return, which does not compile where a value is
        // returned. The lambda takes that return; the failure is still recorded.
        [&] { QVERIFY(bed_->open(gate)); }();
        return gate;
    }

    // Opens the gate and waits until it has given way to a page.
    FakePage* settle() {
        openGate();
        [&] { QTRY_VERIFY(topFake(navigator())); }();
        return topFake(navigator());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        pages_ = std::make_shared<PageLog>();
        // The device report follows a renewal by itself, so its answer is in place for every test.
        // The refresh path has no default, and each test that renews a session sets its own.
        service().on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
    }

    void cleanup() { bed_.reset(); }

    void firstPageOfTheApplicationIsTheGate() {
        MainApp app;
        auto* gate = qobject_cast<SplashGate*>(app.window()->navigator()->top());
        QVERIFY(gate);
        // Nothing has been waited for yet, so the gate is still at its first step.
        QVERIFY(gate->isChecking());
        QCOMPARE(gate->statusText(), QStringLiteral("正在检查登录状态..."));
        QCOMPARE(gate->findChild<QLabel*>(QStringLiteral("splashStatus"))->text(), gate->statusText());
        // Without a session it gives way to the real login page.
        QTRY_COMPARE(app.window()->navigator()->top()->objectName(), QStringLiteral("loginPage"));
        // Depth 1 means the gate was replaced and not covered: there is no way back to it.
        QCOMPARE(app.window()->navigator()->depth(), 1);
    }

    // An empty cache is enough to decide, so the service is not asked, and the login page gets an
    // empty phone.
    void noCacheOpensTheLoginPageWithoutRequests() {
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::login);
        QCOMPARE(page->phone, QString());
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(service().requests().isEmpty());
    }

    void sessionWithoutRefreshTokenOpensTheLoginPagePrefilled() {
        // The stored access token does not count by itself: with nothing to renew it the user has
        // to sign in, but keeps the phone number.
        storeSession(signedIn(false));
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::login);
        QCOMPARE(page->phone, kSplashGatePhone);
        QVERIFY(service().requests().isEmpty());
    }

    // Either sign of a refusal is enough. 3108 arrives at HTTP 200, so the code alone decides;
    // 4001 arrives at HTTP 401, so there the status decides, given a readable envelope. The next
    // test has the 401 without one.
    void refusedRefreshSignsOutToTheLoginPage_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("3107 at HTTP 401") << FakeReply::envelope(3107, nullptr, QString(), 401);
        QTest::newRow("3108 at HTTP 200") << FakeReply::envelope(3108);
        QTest::newRow("HTTP 401 with another code") << FakeReply::envelope(4001, nullptr, QString(), 401);
    }
    void refusedRefreshSignsOutToTheLoginPage() {
        QFETCH(FakeReply, reply);
        storeSession();
        service().on("POST", kSplashGateRefreshPath, reply);
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::login);
        QCOMPARE(page->phone, kSplashGatePhone);
        QVERIFY(!manager().session()->isLoggedIn);
        QVERIFY(manager().session()->accessToken.isEmpty());
        // A second manager sees only what the cache holds: loading reports no session, yet the
        // phone is still there for the next sign-in.
        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), false);
        QCOMPARE(reader.session()->phone, kSplashGatePhone);
        // One request in all, so the refusal was not retried and no device report was sent.
        QCOMPARE(service().requests().size(), 1);
        QCOMPARE(service().requests().first().path, kSplashGateRefreshPath);
        QCOMPARE(service().requests().first().json(), Json({{"refresh_token", "ref-old"}}));
    }

    // None of these answers says that the session is invalid, so a dropped connection, a failing
    // server or a foreign page in between must not sign the user out.
    void unreachableServiceKeepsTheSessionAndOpensHome_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("connection dropped") << FakeReply::dropped();
        QTest::newRow("service unavailable") << FakeReply::envelope(5001, nullptr, QString(), 500);
        QTest::newRow("401 without a readable body") << FakeReply::raw("<html></html>", "text/html", 401);
    }
    void unreachableServiceKeepsTheSessionAndOpensHome() {
        QFETCH(FakeReply, reply);
        storeSession();
        service().on("POST", kSplashGateRefreshPath, reply);
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::home);
        QCOMPARE(page->phone, kSplashGatePhone);
        QVERIFY(manager().session()->isLoggedIn);
        QCOMPARE(manager().session()->accessToken, QStringLiteral("acc-old"));
        // No automatic login succeeded, so no device report.
        QCOMPARE(service().countOf("POST", DeviceInfoReporter::kPath), 0);
    }

    void renewedSessionOpensHomeAndReportsTheDevice() {
        storeSession();
        // The held reply stays back until it is released, which keeps the gate in its restoring
        // state long enough to be looked at.
        service().on("POST", kSplashGateRefreshPath, refreshed().held(QStringLiteral("refresh")));
        QPointer<SplashGate> gate = openGate();
        // The request has to have arrived before the state is read; until then the gate may still
        // be checking the cache.
        QTRY_COMPARE(service().heldCount(QStringLiteral("refresh")), 1);
        QVERIFY(gate && gate->isRestoring());
        QCOMPARE(gate->statusText(), QStringLiteral("正在恢复登录状态..."));
        QCOMPARE(gate->findChild<QLabel*>(QStringLiteral("splashStatus"))->text(), gate->statusText());
        service().release(QStringLiteral("refresh"));
        QTRY_VERIFY(topFake(navigator()));
        QCOMPARE(topFake(navigator())->kind, FakePage::Kind::home);
        QCOMPARE(topFake(navigator())->phone, kSplashGatePhone);
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(manager().session()->accessToken, QStringLiteral("acc-new"));
        // The report may go out after the page has opened, so it is waited for.
        QTRY_COMPARE(service().countOf("POST", DeviceInfoReporter::kPath), 1);
        const FakeRequest report = service().requestsTo(DeviceInfoReporter::kPath).first();
        QCOMPARE(json::text(report.json(), "phone"), kSplashGatePhone);
        // The new token in the header shows that the report was sent after the renewed tokens had
        // been stored.
        QCOMPARE(report.header("Authorization"), QByteArray("Bearer acc-new"));
    }

    void pendingDeletionOpensTheLoginPageAndStillReports() {
        // The refresh reply carries no deletion flag, so the flag checked below is the stored one
        // and has to survive the renewal.
        storeSession(signedIn(true, true));
        service().on("POST", kSplashGateRefreshPath, refreshed());
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::login);
        QCOMPARE(page->phone, kSplashGatePhone);
        // Still signed in: the login page offers to undo the deletion.
        QVERIFY(manager().session()->isLoggedIn);
        QVERIFY(manager().session()->pendingDeletion);
        QTRY_COMPARE(service().countOf("POST", DeviceInfoReporter::kPath), 1);
    }

    void sessionRestoredByAHeadlessStartOpensHomeAtOnce() {
        storeSession();
        service().on("POST", kSplashGateRefreshPath, refreshed());
        // This start loads and renews the session before the gate exists. The single refresh
        // counted below is therefore its own.
        HeadlessBootstrap::instance().start();
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::home);
        QCOMPARE(page->phone, kSplashGatePhone);
        // The gate neither loaded nor renewed the session a second time.
        QCOMPARE(service().countOf("POST", kSplashGateRefreshPath), 1);
        // The report belongs to a renewal made by the gate, and here it made none.
        QCOMPARE(service().countOf("POST", DeviceInfoReporter::kPath), 0);
    }

    // With an empty cache the headless start has nothing to hand over. The gate must not wait for
    // it or take it for a session, and still ends on the login page.
    void headlessStartThatFoundNoSessionLeavesTheCheckToTheGate() {
        HeadlessBootstrap::instance().start();
        FakePage* page = settle();
        QCOMPARE(page->kind, FakePage::Kind::login);
        QVERIFY(service().requests().isEmpty());
    }

    void aGateThatLeftTheScreenChangesNothing() {
        storeSession();
        service().on("POST", kSplashGateRefreshPath, refreshed().held(QStringLiteral("refresh")));
        QPointer<SplashGate> gate = openGate();
        QTRY_COMPARE(service().heldCount(QStringLiteral("refresh")), 1);
        QVERIFY(gate && gate->isRestoring());
        auto* other = new QLabel(QStringLiteral("other"));
        // Removes the gate while its refresh is still unanswered, so the answer finds another page
        // on screen.
        navigator()->replaceAll(other);
        service().release(QStringLiteral("refresh"));
        // The refresh completes (the tokens are stored) but no page is opened. Joining the refresh
        // in flight resumes this test after the gate, which waited on it first, has done all it
        // would do with the answer.
        QCOMPARE(awaitTask(HttpService::refreshSession()), RefreshStatus::success);
        QTRY_COMPARE(manager().session()->accessToken, QStringLiteral("acc-new"));
        QCOMPARE(bed_->sentCount(DeviceInfoReporter::kPath), 0);
        QCOMPARE(navigator()->top(), other);
        QCOMPARE(navigator()->depth(), 1);
        // The log also rules out a page that was built and then dropped without reaching the
        // navigator.
        QVERIFY(pages_->made.isEmpty());
        QCOMPARE(service().countOf("POST", DeviceInfoReporter::kPath), 0);
    }

    void gateReplacesTheHeadlessHooksWithAllOfItsOwn() {
        HeadlessBootstrap::instance().start();
        // Without a window the context binds everything but the user interface's notices.
        QVERIFY(HttpService::accessTokenProvider && HttpService::onSessionExpired);
        QVERIFY(HttpService::currentLedgerReadOnly && HttpService::isReadOnlyLedgerWrite);
        QVERIFY(!HttpService::onNotice);
        // onNotice is the hook that goes from unset to set here; the others must still be bound
        // once the gate has taken over.
        settle();
        QVERIFY(HttpService::accessTokenProvider);
        QVERIFY(HttpService::refreshTokenProvider);
        QVERIFY(HttpService::onTokensRefreshed);
        QVERIFY(HttpService::onSessionExpired);
        QVERIFY(HttpService::currentLedgerReadOnly);
        QVERIFY(HttpService::ledgerReadOnlyByName);
        QVERIFY(HttpService::ledgerReadOnlyById);
        QVERIFY(HttpService::onNotice);
    }

    // The write guard's hooks read the shared manager and the ledger cache, and its refusals reach
    // the user as 4-second toasts on the window, long after the gate has gone.
    void writeGuardRefusalsShowAsToasts_data() {
        // The three rows are the ways a write is tied to a ledger: by the current one when the
        // body names none, by name, and by id. In the last two the current ledger is left alone,
        // so the refusal has to come from the body.
        QTest::addColumn<QString>("bodyText");
        QTest::addColumn<bool>("currentLedgerReadOnly");
        QTest::newRow("current ledger shared read-only")
            << QStringLiteral("{\"phone\":\"13800138000\"}") << true;
        QTest::newRow("named ledger shared read-only")
            << QStringLiteral("{\"phone\":\"13800138000\",\"ledger\":\"家庭账本\"}") << false;
        QTest::newRow("ledger id shared read-only")
            << QStringLiteral("{\"phone\":\"13800138000\",\"ledger_id\":9}") << false;
    }
    void writeGuardRefusalsShowAsToasts() {
        QFETCH(QString, bodyText);
        QFETCH(bool, currentLedgerReadOnly);
        // Without a refresh token the gate stops at the login page and sends nothing. The sign-in
        // below then happens as it would on that page.
        storeSession(signedIn(false));
        service().on(
            "GET", kLedgerList,
            FakeReply::envelope(
                1000,
                Json::array(
                    {{{"id", 1}, {"name", "私人"}, {"is_shared", false}},
                     {{"id", 9}, {"name", "家庭账本"}, {"is_shared", true}, {"share_permission", "read"}}})));
        settle();
        awaitTask(manager().saveLoginState(kSplashGatePhone, signedIn()));
        // The lookups by name and by id read this cache, so it must be filled before the write is
        // tried. Both 家庭账本 and 9 lead to the same entry, which is shared with read permission.
        awaitTask(LedgerTypeStore::ensureLoaded(kSplashGatePhone));
        if (currentLedgerReadOnly)
            awaitTask(manager().updateCurrentLedger(
                QStringLiteral("家庭账本"),
                {.ledgerId = 9, .isShared = true, .permission = SharePermission::read}));
        // Drops the ledger list request, so that an empty list afterwards proves the write never
        // left the client.
        service().clearRequests();

        const HttpReply reply =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/record/save"), *json::parse(bodyText)));
        // The client makes this 403 itself; the service has no part in it.
        QCOMPARE(reply.statusCode, 403);
        QVERIFY(service().requests().isEmpty());
        AppToast* toast = bed_->toast();
        QVERIFY(toast);
        QVERIFY(toast->text().startsWith(QStringLiteral("该账本是别人共享给你的")));
        QCOMPARE(toast->bar().duration, std::chrono::milliseconds(4000));
        // Of 4000 ms more than 3000 must be left, which shows that the toast has just started and
        // allows a slow machine up to a second.
        QVERIFY(toast->remainingTime() > 3000);
    }

    // The counterpart of the refusals: a write to the user's own ledger reaches the service and
    // raises no toast, with the hooks bound by a gate that has already given way to the login
    // page.
    void ownLedgerWritesGoOut() {
        storeSession(signedIn(false));
        service().on("POST", QStringLiteral("/mosstally/record/save"),
                     FakeReply::envelope(1000, {{"id", 1}}));
        settle();
        const HttpReply reply =
            awaitTask(HttpService::post(QStringLiteral("/mosstally/record/save"),
                                        {{"phone", kSplashGatePhone.toStdString()}, {"ledger", "私人"}}));
        QCOMPARE(reply.statusCode, 200);
        QVERIFY(!bed_->toast());
    }

    // After a sign-in made on the login page, the gate is gone; an invalid session still returns
    // the user to the login page, once, however many requests fail with it.
    void expiryAfterAnInSessionSignInReturnsToTheLoginPage() {
        FakePage* login = settle();
        QCOMPARE(login->kind, FakePage::Kind::login);
        // The list request fails as unauthorised and the refresh that follows is refused, which
        // together make the session invalid.
        service().on("GET", kSplashGateRecordList, FakeReply::envelope(3108, nullptr, QString(), 401));
        service().on("POST", kSplashGateRefreshPath, FakeReply::envelope(3107, nullptr, QString(), 401));

        // The second round shows that the expiry handling works again after it has fired once.
        for (int round = 1; round <= 2; ++round) {
            // What the login page does after a successful sign-in: each sign-in brings new tokens.
            LoginSaveOptions signIn = signedIn();
            signIn.refreshToken = QStringLiteral("ref-%1").arg(round);
            awaitTask(manager().saveLoginState(kSplashGatePhone, signIn));
            navigator()->replace(new FakePage(FakePage::Kind::home, kSplashGatePhone));
            // Two pages deep, so that depth 1 at the end proves the whole stack was replaced and
            // not just its top.
            navigator()->push(new QLabel(QStringLiteral("a page over home")));
            QCOMPARE(navigator()->depth(), 2);
            bed_->log().clear();
            service().clearRequests();
            // The first round starts at 1, the page settle found, and must end at 2; the second
            // goes from 2 to 3.
            const int loginPagesBefore = pages_->count(FakePage::Kind::login);

            // All three are started before any is awaited, so they are under way together with the
            // same token. They have to share one refresh, one sign-out and one login page.
            auto first = HttpService::get(kSplashGateRecordList);
            auto second = HttpService::get(kSplashGateRecordList);
            auto third = HttpService::get(kSplashGateRecordList);
            QCOMPARE(awaitTask(std::move(first)).statusCode, 401);
            QCOMPARE(awaitTask(std::move(second)).statusCode, 401);
            QCOMPARE(awaitTask(std::move(third)).statusCode, 401);
            QTRY_COMPARE(pages_->count(FakePage::Kind::login), loginPagesBefore + 1);

            QCOMPARE(service().countOf("POST", kSplashGateRefreshPath), 1);
            QCOMPARE(bed_->log().linesContaining(kSplashGateCacheCleared).size(), 1);
            QVERIFY(!manager().session()->isLoggedIn);
            QCOMPARE(navigator()->depth(), 1);
            QCOMPARE(topFake(navigator())->kind, FakePage::Kind::login);
            QCOMPARE(topFake(navigator())->phone, kSplashGatePhone);

            // A request that was still out with the old token finds nothing left to expire: the
            // login page the user is on stays.
            QWidget* loginPage = navigator()->top();
            // The client awaits the expiry hook inside the request: what it does is done by now.
            QCOMPARE(awaitTask(HttpService::get(kSplashGateRecordList)).statusCode, 401);
            // The same object and not merely the same kind: a new login page would throw away what
            // the user had typed.
            QCOMPARE(navigator()->top(), loginPage);
            QCOMPARE(pages_->count(FakePage::Kind::login), loginPagesBefore + 1);
        }
    }

    // Here the home screen was opened by the gate itself and not after a sign-in on the login
    // page; expiry must lead to the same place.
    void expiryOnTheHomeScreenOpenedByTheGate() {
        storeSession();
        service().on("POST", kSplashGateRefreshPath, refreshed());
        QCOMPARE(settle()->kind, FakePage::Kind::home);
        // Takes the place of the successful answer that let the gate through, so the next refresh
        // is refused.
        service().on("POST", kSplashGateRefreshPath, FakeReply::envelope(3107, nullptr, QString(), 401));
        service().on("GET", kSplashGateRecordList, FakeReply::envelope(3108, nullptr, QString(), 401));
        QCOMPARE(awaitTask(HttpService::get(kSplashGateRecordList)).statusCode, 401);
        QTRY_COMPARE(topFake(navigator())->kind, FakePage::Kind::login);
        QCOMPARE(topFake(navigator())->phone, kSplashGatePhone);
        QVERIFY(!manager().session()->isLoggedIn);
    }

    void noticesShowForTheLifeOfTheWindow() {
        settle();
        // Called the way the client would call it, with the gate already gone, so the hook cannot
        // depend on the gate.
        HttpService::onNotice(QStringLiteral("提示"));
        QCOMPARE(bed_->toastText(), QStringLiteral("提示"));
        // The window is gone: nothing to show on, nothing happens.
        bed_->close();
        // The hook is still bound after the window has closed; the test passes if this call simply
        // returns.
        HttpService::onNotice(QStringLiteral("提示"));
    }
};

MOSS_GUI_TEST(TestSplashGate, ui)
#include "test_splash_gate.moc"
