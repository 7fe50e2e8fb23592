/*
 * Drives the login page with real clicks and key presses against a fake service, then checks what
 * the user sees, which requests went out and which session is stored. A fresh test bed is set up
 * before each test, with replies that let a sign-in succeed; a test that needs another outcome
 * registers its own reply for the same method and path before the click that asks for it. Replies
 * come in through the event loop, so tests wait for a visible result first and count requests or
 * read the session afterwards. Session checks go through the bed's login manager, and some read
 * the stored copy back through a second one.
 */
#include "base/error_code.h"
#include "core/account/sign_in_rules.h"
#include "core/app/app_context.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/login_page.h"
#include "ui/account/register_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/home/home_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <ctime>

using namespace std::chrono_literals;

namespace {

// The number is also spelled out in the check, profile and ledger paths below and in the expected
// request bodies, so all of these change together.
const QString kLoginPagePhone = QStringLiteral("13800138000");
// Passes the local rules with nine characters and a capital. The "no capital" row uses the same
// password with a small first letter, so that only this one rule fails.
const QString kLoginPagePassword = QStringLiteral("Abcdefg1!");
const QString kLoginPath = QStringLiteral("/mosstally/api/login");
const QString kCodeLoginPath = QStringLiteral("/mosstally/api/login_by_code");
const QString kLoginPageCheckPath = QStringLiteral("/mosstally/api/check_phone/13800138000");
const QString kUserInfoPath = QStringLiteral("/mosstally/user/info/13800138000");
const QString kLedgerPath = QStringLiteral("/mosstally/ledger/current/13800138000");
const QString kSendCodePath = QStringLiteral("/mosstally/api/send_code");
const QString kCancelPath = QStringLiteral("/mosstally/api/cancel_delete_account");
const QString kDevicePath = QStringLiteral("/mosstally/api/device/report");
// Expected in two places: in the banner when the login request itself is refused, and as a toast
// when the registration check finds the number unknown after a code login or before a code is
// sent.
const QString kNotRegistered = QStringLiteral("该手机号尚未注册，请先注册");

// The nickname here differs on purpose from the one in the profile reply set up by init(), so a
// test can tell which of the two ended up in the session.
Json loginReply(bool pendingDeletion = false) {
    return signInReplyBody(kLoginPagePhone, {.nickname = QStringLiteral("登录回复里的昵称"),
                                             .pendingDeletion = pendingDeletion,
                                             .accessTokenExpire = QStringLiteral("2026-12-14 11:30:00"),
                                             .refreshTokenExpire = QStringLiteral("2027-01-13 09:30:00")});
}

// A null message leaves the key out of the body, while an empty string sends an empty message. The
// failure rows use both: QString() for the 3102 rows without a message, "" for the expired code.
Json failure(int code, const QString& message) {
    Json body = Json::object();
    body["code"] = code;
    body["success"] = false;
    if (!message.isNull()) body["message"] = json::str(message);
    return body;
}

// Builds only the data part of the check's answer; callers hand it to FakeReply::envelope() next
// to the result code.
Json loginPageRegistered(bool value) {
    Json data = Json::object();
    data["registered"] = value;
    return data;
}

// Notes whether a widget was ever shown.
class ShowSpy : public QObject {
public:
    // The filter sees only events that come after it is installed, so the spy has to exist before
    // the watched widget can first be shown.
    explicit ShowSpy(QWidget* watched) { watched->installEventFilter(this); }
    // Set once and not cleared, so a widget that appeared briefly and was hidden again still
    // counts as shown.
    bool shown = false;

protected:
    // Returning false passes the event on, so the watched widget behaves as it would without the
    // spy.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) shown = true;
        return false;
    }
};

}  // namespace

// The bed exists only between init() and cleanup(), and the helpers dereference it without a
// check, so they can be used only while a test runs. They look pages and widgets up again at each
// call instead of keeping pointers, because a sign-in replaces the page they belong to.
class TestLoginPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Opens the login page, as the only page of the main window.
    LoginPage* open(const QString& phone = QString()) {
        // Gives null when the bed cannot open the page, so callers wrap it in QVERIFY and stop
        // there instead of using a missing page.
        return bed_->open(new LoginPage(bed_->loginManager(), phone)) ? page() : nullptr;
    }
    LoginPage* page() const { return bed_->top<LoginPage>(); }
    // Null while another page is on top, which lets QTRY_VERIFY(homePage()) serve as the wait for
    // the end of a sign-in.
    HomePage* homePage() const { return bed_->top<HomePage>(); }
    FakeService& service() { return bed_->service(); }
    LoginManager& manager() { return bed_->loginManager(); }
    SignInField* field(const QString& name) const { return bed_->find<SignInField>(name); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    // A missing banner and a hidden one both give an empty string, so comparing with QString()
    // means that no banner is on screen.
    QString bannerText() const {
        auto* banner = bed_->find<BottomBanner>();
        return banner && banner->isVisible() ? banner->text() : QString();
    }
    AppDialog* dialog() const { return bed_->find<AppDialog>(QStringLiteral("pendingDeletionDialog")); }

    // Clears first because the page may open with a number filled in. Key clicks pass through the
    // edit's input handling as a user's typing does, whereas setText() would skip a validator. An
    // empty text just leaves the field empty.
    void type(const QString& fieldName, const QString& text) {
        QLineEdit* edit = field(fieldName)->edit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Only clicks the switch, so from code mode the same call leads back to password mode. The
    // countdown test relies on this.
    void switchToCodeMode() { QTest::mouseClick(button(QStringLiteral("loginModeSwitch")), Qt::LeftButton); }
    // Expects the page in password mode, as it opens. It returns right after the click; the caller
    // waits for the outcome.
    void signInWithPassword(const QString& password = kLoginPagePassword) {
        type(QStringLiteral("loginPhone"), kLoginPagePhone);
        type(QStringLiteral("loginPassword"), password);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
    }
    // Switches the mode itself, so it must start from password mode: on a page already in code
    // mode it would switch away from the code field.
    void signInWithCode(const QString& code = QStringLiteral("123456")) {
        switchToCodeMode();
        type(QStringLiteral("loginPhone"), kLoginPagePhone);
        type(QStringLiteral("loginCode"), code);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
    }
    // Lists "METHOD path" in the order the service received the requests, for tests where the
    // sequence matters.
    QStringList paths() {
        QStringList out;
        for (const FakeRequest& r : service().requests()) out << QString::fromLatin1(r.method) + ' ' + r.path;
        return out;
    }
    // The page's work is over once the login button takes clicks again.
    bool settled() const {
        // False as well when the login page is no longer on top. Tests wait for this apart from
        // the hint, so they do not assume that the message and the end of the work come in the
        // same turn of the event loop.
        LoginPage* p = page();
        return p && !p->isBusy();
    }

private slots:
    // Fixes the time zone, since the expiry times in the replies carry none. POSIX offsets count
    // westwards, so "CST-8" is eight hours ahead of UTC: 11:30 local time is 03:30 UTC. tzset()
    // makes the C library take up the changed variable.
    void initTestCase() {
        qputenv("TZ", "CST-8");
        tzset();
    }

    void init() {
        bed_.emplace();
        AppContext::instance().bind();
        // From here on, the defaults for a sign-in in which each step succeeds. Calling on() again
        // with the same method and path puts another reply in place, which is how single tests
        // bring about failures.
        service().on("POST", kLoginPath, FakeReply::json(loginReply()));
        service().on("POST", kCodeLoginPath, FakeReply::json(loginReply()));
        // Needed for code logins too: after the code is accepted the page still asks whether the
        // number is registered, and goes on only if it is.
        service().on("GET", kLoginPageCheckPath, FakeReply::envelope(1000, loginPageRegistered(true)));
        Json profile = Json::object();
        profile["nickname"] = "小禾";
        // Carries a foreign host and a query string so that the password login test can see both
        // go: only the path, /static/avatar/1.png, is kept and put behind the service's own base
        // URL.
        profile["avatar_url"] = "https://elsewhere.example/static/avatar/1.png?x=1";
        service().on("GET", kUserInfoPath, FakeReply::envelope(1000, profile));
        Json ledger = Json::object();
        ledger["ledger"] = "私人";
        service().on("GET", kLedgerPath, FakeReply::envelope(1000, ledger));
        service().on("POST", kDevicePath, FakeReply::envelope(1000));
        service().on("POST", kSendCodePath, FakeReply::envelope(1000));
        service().on("POST", kCancelPath, FakeReply::envelope(1000));
    }

    void cleanup() { bed_.reset(); }

    // The page replaces the splash page fully laid out: the form fits the window, so its scroll
    // bar never shows, not even for the first frame.
    void startsWithoutAScrollBar() {
        // Opens the bed without a page. The open() helper would already have shown the login page,
        // too late for a spy on its scroll bar.
        QVERIFY(bed_->open());
        auto* login = new LoginPage(bed_->loginManager(), kLoginPagePhone);
        auto* scroll = login->findChild<QScrollArea*>(QStringLiteral("loginScroll"));
        QVERIFY(scroll);
        ShowSpy bar(scroll->verticalScrollBar());
        bed_->navigator()->replaceAll(login);
        QTRY_VERIFY(login->isVisible());
        settleWindow(bed_->window());
        // Covers only the final state; the spy's flag below also catches a bar that appeared for a
        // moment during layout.
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!bar.shown);
    }

    void opensWithTheGivenNumber_data() {
        QTest::addColumn<QString>("phone");
        QTest::newRow("with a number") << kLoginPagePhone;
        QTest::newRow("without") << QString();
    }
    void opensWithTheGivenNumber() {
        QFETCH(QString, phone);
        QVERIFY(open(phone));
        QCOMPARE(field(QStringLiteral("loginPhone"))->text(), phone);
        QVERIFY(page()->isPasswordMode());
        QVERIFY(field(QStringLiteral("loginPassword"))->isVisible());
        QVERIFY(field(QStringLiteral("loginPassword"))->isMasked());
        QVERIFY(!field(QStringLiteral("loginCode"))->isVisible());
        QCOMPARE(button(QStringLiteral("loginButton"))->text(), QStringLiteral("登  录"));
        QCOMPARE(button(QStringLiteral("loginModeSwitch"))->text(), QStringLiteral("使用验证码登录"));
        QVERIFY(button(QStringLiteral("loginForgot"))->isVisible());
        // A fresh bed has no stored session, so there is no pending deletion to ask about.
        // pendingDeletionOfTheStoredSessionAsksOnEntry() covers the opposite case.
        QVERIFY(!dialog());
    }

    // Follows a whole password login: request, profile, device report, ledger, home page, then the
    // session in memory and on disk.
    void passwordLoginStoresTheSessionAndGoesHome() {
        QVERIFY(open());
        signInWithPassword();
        QTRY_VERIFY(homePage());

        const QList<FakeRequest> login = service().requestsTo(kLoginPath);
        QCOMPARE(login.size(), 1);
        // Compared as exact text, so the order of the keys and the app version count too. The
        // password must leave the page only in the form hashPasswordForApi() gives it.
        QCOMPARE(QString::fromUtf8(login[0].body),
                 QStringLiteral(R"({"phone":"13800138000","password":"%1","app_version":"1.13.10"})")
                     .arg(hashPasswordForApi(kLoginPagePassword)));
        QVERIFY(!login[0].hasHeader("Authorization"));
        // The profile is read with the new session's token.
        const QList<FakeRequest> profile = service().requestsTo(kUserInfoPath);
        // Needs no wait: the sign-in reads the profile before it shows the home page. The device
        // report and the ledger may still be under way at that point, hence QTRY_COMPARE for
        // those.
        QCOMPARE(profile.size(), 1);
        QCOMPARE(profile[0].header("Authorization"), QByteArray("Bearer acc-1"));
        QTRY_COMPARE(service().countOf("POST", kDevicePath), 1);
        // The current ledger is read by the sign-in and again by the home screen's start.
        QTRY_COMPARE(service().countOf("GET", kLedgerPath), 2);
        // A password login that succeeds does not ask whether the number is registered; only a
        // refusal with 3102 leads to that question.
        QCOMPARE(service().countOf("GET", kLoginPageCheckPath), 0);

        QCOMPARE(homePage()->phone(), kLoginPagePhone);
        QCOMPARE(&homePage()->loginManager(), &manager());
        QCOMPARE(homePage()->currentTab(), int(HomePage::kChartTab));
        // The stack was replaced: nothing to go back to.
        QCOMPARE(bed_->navigator()->depth(), 1);

        const LoginSession& session = *manager().session();
        QVERIFY(session.isLoggedIn);
        QCOMPARE(session.phone, kLoginPagePhone);
        QCOMPARE(session.accessToken, QStringLiteral("acc-1"));
        QCOMPARE(session.refreshToken, QStringLiteral("ref-1"));
        QCOMPARE(session.accessTokenExpire, QStringLiteral("2026-12-14 11:30:00"));
        QCOMPARE(session.refreshTokenExpire, QStringLiteral("2027-01-13 09:30:00"));
        QCOMPARE(session.registerDate, QStringLiteral("2025-03-01 08:00:00"));
        // The profile's nickname wins over the one in the login reply.
        QCOMPARE(session.nickname, QStringLiteral("小禾"));
        QCOMPARE(session.avatarUrl, service().baseUrl() + QStringLiteral("/static/avatar/1.png"));
        QCOMPARE(session.pendingDeletion, false);

        // A second manager starts without a session and loads the stored one, which proves that
        // the sign-in wrote it out and did not merely keep it in memory.
        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        QCOMPARE(reader.session(), manager().session());
    }

    // In code mode the registration check comes after the login request and before the profile is
    // read.
    void codeLoginChecksTheNumberAndGoesHome() {
        QVERIFY(open());
        signInWithCode();
        QTRY_VERIFY(homePage());
        const QList<FakeRequest> login = service().requestsTo(kCodeLoginPath);
        QCOMPARE(login.size(), 1);
        QCOMPARE(QString::fromUtf8(login[0].body),
                 QStringLiteral(R"({"phone":"13800138000","code":"123456","app_version":"1.13.10"})"));
        QCOMPARE(service().countOf("POST", kLoginPath), 0);
        // indexOf() gives -1 for a request that is missing. The login request is known to be
        // there, so its index is at least 0, and the chain of comparisons also fails if the check
        // or the profile request never came.
        const QStringList order = paths();
        QVERIFY(order.indexOf("POST " + kCodeLoginPath) < order.indexOf("GET " + kLoginPageCheckPath));
        QVERIFY(order.indexOf("GET " + kLoginPageCheckPath) < order.indexOf("GET " + kUserInfoPath));
        QVERIFY(manager().session()->isLoggedIn);
    }

    // The service accepts the code here, yet the check says the number is unknown. The page must
    // then drop the login reply: no session in memory, no cache file, no profile request, and a
    // toast instead of the banner.
    void codeLoginOfAnUnregisteredNumberStoresNothing() {
        service().on("GET", kLoginPageCheckPath, FakeReply::envelope(1000, loginPageRegistered(false)));
        QVERIFY(open());
        signInWithCode();
        QTRY_COMPARE(bed_->toastText(), kNotRegistered);
        QTRY_VERIFY(settled());
        QVERIFY(page());
        QVERIFY(!manager().session());
        QVERIFY(!QFile::exists(LoginManager::cacheFilePath()));
        QCOMPARE(service().countOf("GET", kUserInfoPath), 0);
        QCOMPARE(bannerText(), QString());
    }

    // An empty expected error means that the field must show none, so each row also checks that
    // the valid field is left alone.
    void localRulesRefuseBeforeAnyRequest_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phoneError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("no capital") << kLoginPagePhone << "abcdefg1!"
                                    << ""
                                    << "密码必须包含大写字母";
        QTest::newRow("empty password") << kLoginPagePhone << ""
                                        << ""
                                        << "请输入密码";
        QTest::newRow("short phone") << "1380013800" << kLoginPagePassword << "手机号必须为11位数字"
                                     << "";
        // Both fields are judged on one press; a bad number does not hide the password's error.
        // "Abc1!" has five characters and fails on length.
        QTest::newRow("both") << ""
                              << "Abc1!"
                              << "请输入手机号"
                              << "密码长度不能少于8个字符";
    }
    void localRulesRefuseBeforeAnyRequest() {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(QString, phoneError);
        QFETCH(QString, passwordError);
        QVERIFY(open());
        type(QStringLiteral("loginPhone"), phone);
        type(QStringLiteral("loginPassword"), password);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        // Compared without waiting, because the local rules run within the click itself.
        QCOMPARE(field(QStringLiteral("loginPhone"))->error(), phoneError);
        QCOMPARE(field(QStringLiteral("loginPassword"))->error(), passwordError);
        // Checked on both sides: a request that was sent but has not arrived yet would be missing
        // from the service's own list.
        QCOMPARE(bed_->sentCount(), 0);
        QCOMPARE(service().requests().size(), 0);
        QVERIFY(!page()->isBusy());
    }

    void emptyCodeIsRefusedLocally() {
        QVERIFY(open());
        switchToCodeMode();
        type(QStringLiteral("loginPhone"), kLoginPagePhone);
        QTest::mouseClick(button(QStringLiteral("loginButton")), Qt::LeftButton);
        QCOMPARE(field(QStringLiteral("loginCode"))->error(), QStringLiteral("请输入验证码"));
        QCOMPARE(bed_->sentCount(), 0);
        QCOMPARE(service().requests().size(), 0);
    }

    // checkSays is what the registration check would answer, checks is how often it must be asked.
    // Code 3101 already says the number is unknown. Code 3102 can mean that or a wrong password,
    // so password mode asks once to tell them apart.
    void failedLoginShowsItsHintInTheBanner_data() {
        QTest::addColumn<bool>("passwordMode");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("checkSays");
        QTest::addColumn<int>("checks");
        QTest::addColumn<QString>("hint");
        const QString wrong = QStringLiteral("手机号或密码错误");
        QTest::newRow("3101, password")
            << true << FakeReply::json(failure(3101, "用户不存在")) << true << 0 << kNotRegistered;
        QTest::newRow("3101, code") << false << FakeReply::json(failure(3101, "用户不存在")) << true << 0
                                    << kNotRegistered;
        QTest::newRow("3102, not registered")
            << true << FakeReply::json(failure(3102, "手机号或密码错误")) << false << 1 << kNotRegistered;
        // For a registered number the service's own message is shown, with the spaces around it
        // trimmed; without a message the next row expects the fixed text.
        QTest::newRow("3102, registered, own message")
            << true << FakeReply::json(failure(3102, " 密码错误，还可尝试4次 ")) << true << 1
            << "密码错误，还可尝试4次";
        QTest::newRow("3102, registered, no message")
            << true << FakeReply::json(failure(3102, QString())) << true << 1 << wrong;
        // The check would say "not registered" here, but code mode does not ask, so the hint stays
        // the general one.
        QTest::newRow("3102 in code mode checks nothing")
            << false << FakeReply::json(failure(3102, QString())) << false << 0 << wrong;
        QTest::newRow("expired code")
            << false << FakeReply::json(failure(3001, "")) << true << 0 << "验证码无效或已过期";
        // A JSON object without a code counts as a refusal with an unknown reason, whereas a body
        // that is not JSON counts as a network failure, like a dropped connection.
        QTest::newRow("no code") << true << FakeReply::json(Json::object()) << true << 0 << "未知错误";
        QTest::newRow("not JSON") << true << FakeReply::raw("<html>bad gateway</html>", "text/html", 502)
                                  << true << 0 << "网络连接失败，请检查网络状态";
        QTest::newRow("dropped") << true << FakeReply::dropped() << true << 0
                                 << "网络连接失败，请检查网络状态";
    }
    void failedLoginShowsItsHintInTheBanner() {
        QFETCH(bool, passwordMode);
        QFETCH(FakeReply, reply);
        QFETCH(bool, checkSays);
        QFETCH(int, checks);
        QFETCH(QString, hint);
        // Both login routes get the row's reply, so the mode alone decides which one is used.
        service().on("POST", kLoginPath, reply);
        service().on("POST", kCodeLoginPath, reply);
        service().on("GET", kLoginPageCheckPath, FakeReply::envelope(1000, loginPageRegistered(checkSays)));
        QVERIFY(open());
        if (passwordMode)
            signInWithPassword();
        else
            signInWithCode();
        QTRY_COMPARE(bannerText(), hint);
        QTRY_VERIFY(settled());
        QVERIFY(button(QStringLiteral("loginButton"))->isEnabled());
        // Only 3102 in password mode asks whether the number is registered.
        QCOMPARE(service().countOf("GET", kLoginPageCheckPath), checks);
        QVERIFY(!manager().session());
        QCOMPARE(bed_->toastText(), QString());
        // A brace in the body marks the rows where a JSON object came back, the empty one
        // included. Those must log one business failure; the HTML and dropped rows must log none.
        const bool business = QString::fromUtf8(reply.body).contains(u'{');
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("❌ 登录业务失败: code=")).size(),
                 business ? 1 : 0);
        // The log holds the hint that was finally chosen, not the service's text. In the "3102,
        // not registered" row the service speaks of a wrong number or password, but the line must
        // end with kNotRegistered.
        if (QString::fromUtf8(reply.body).contains(QStringLiteral("3102")))
            QCOMPARE(
                bed_->log().linesContaining(QStringLiteral("❌ 登录业务失败: code=3102, msg=") + hint).size(),
                1);
    }

    // A timeout is told apart from a dropped connection: it shows a toast and leaves the banner
    // empty, while a dropped connection uses the banner.
    void timedOutLoginShowsAToast() {
        // The limit passes once the page has been seen busy, however long that takes.
        ManualRequestLimits limits;
        // This reply never comes, so only the request limit can end the login.
        service().on("POST", kLoginPath, FakeReply::hanging());
        QVERIFY(open());
        signInWithPassword();
        QTRY_VERIFY(page()->isBusy());
        QVERIFY(!button(QStringLiteral("loginButton"))->isEnabled());
        // The mode switch stays usable while the request runs.
        QVERIFY(button(QStringLiteral("loginModeSwitch"))->isEnabled());
        QVERIFY(limits.passOnceAt(service(), "POST", kLoginPath));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("网络连接超时，请稍后重试"));
        QTRY_VERIFY(settled());
        QCOMPARE(bannerText(), QString());
        QVERIFY(button(QStringLiteral("loginButton"))->isEnabled());
        QVERIFY(!manager().session());
    }

    // The session is stored as logged in before the question appears, but the sign-in stops there:
    // the ledger is not read until the user has answered. The page is not busy meanwhile.
    void pendingDeletionIsLeftForLater() {
        service().on("POST", kLoginPath, FakeReply::json(loginReply(true)));
        QVERIFY(open());
        signInWithPassword();
        QTRY_VERIFY(dialog());
        QVERIFY(manager().session()->pendingDeletion);
        QVERIFY(manager().session()->isLoggedIn);
        QCOMPARE(service().countOf("GET", kLedgerPath), 0);
        QVERIFY(!page()->isBusy());
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("账号待注销"));
        // Only the fixed end of the message is compared; what stands before it is left open.
        QVERIFY(dialog()
                    ->findChild<QLabel*>(QStringLiteral("dialogMessage"))
                    ->text()
                    .endsWith(QStringLiteral(
                        "\n\n等待期内数据不会被清除，账号可继续正常使用。是否要撤销注销申请？")));

        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("pendingDeletionLater")),
                          Qt::LeftButton);
        QTRY_VERIFY(homePage());
        // Only the home screen's start reads the current ledger.
        QTRY_COMPARE(service().countOf("GET", kLedgerPath), 1);
        // "Later" sends nothing to the service and keeps the flag, so the stored session still
        // says that the deletion is pending.
        QCOMPARE(service().countOf("POST", kCancelPath), 0);
        QVERIFY(manager().session()->pendingDeletion);
    }

    void pendingDeletionIsUndone_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("withdrawn") << 1000;
        // Code 3601 has the same effect as success: there is nothing left to withdraw, so the flag
        // is cleared and the sign-in goes on.
        QTest::newRow("not pending any more") << 3601;
    }
    void pendingDeletionIsUndone() {
        QFETCH(int, code);
        service().on("POST", kLoginPath, FakeReply::json(loginReply(true)));
        service().on("POST", kCancelPath, FakeReply::envelope(code));
        QVERIFY(open());
        signInWithPassword();
        QTRY_VERIFY(dialog());
        // Copied before the undo, with just the flag changed. Comparing the whole session later
        // proves that the undo touches no other field.
        LoginSession expected = *manager().session();
        expected.pendingDeletion = false;

        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("pendingDeletionUndo")),
                          Qt::LeftButton);
        QTRY_VERIFY(homePage());
        const QList<FakeRequest> cancel = service().requestsTo(kCancelPath);
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(QString::fromUtf8(cancel[0].body), QStringLiteral(R"({"phone":"13800138000"})"));
        QCOMPARE(cancel[0].header("Authorization"), QByteArray("Bearer acc-1"));
        // Read by the sign-in and again by the home screen's start.
        QTRY_COMPARE(service().countOf("GET", kLedgerPath), 2);
        QCOMPARE(*manager().session(), expected);
        LoginManager reader;
        QCOMPARE(awaitTask(reader.loadLoginState()), true);
        // The cleared flag must reach the stored copy as well, or the question would come back
        // when the page next opens with that session.
        QCOMPARE(reader.session()->pendingDeletion, false);
    }

    // A refusal by the service shows the text for its code and is not logged. A lost connection
    // shows the page's own text and leaves one line in the log.
    void failedUndoStaysOnTheLoginPage_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("logged");
        QTest::newRow("refused") << FakeReply::envelope(5001) << ErrorCode::getMessage(5001) << false;
        QTest::newRow("dropped") << FakeReply::dropped() << "网络连接失败，请稍后重试" << true;
    }
    void failedUndoStaysOnTheLoginPage() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        QFETCH(bool, logged);
        service().on("POST", kLoginPath, FakeReply::json(loginReply(true)));
        service().on("POST", kCancelPath, reply);
        QVERIFY(open());
        signInWithPassword();
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("pendingDeletionUndo")),
                          Qt::LeftButton);
        QTRY_COMPARE(bannerText(), text);
        QVERIFY(page());
        // The dialog closes although the undo failed. The user stays on the login page with the
        // session still logged in and pending, and the ledger remains unread.
        QTRY_VERIFY(!dialog());
        QVERIFY(manager().session()->pendingDeletion);
        QVERIFY(manager().session()->isLoggedIn);
        QCOMPARE(service().countOf("GET", kLedgerPath), 0);
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("❌ 取消注销请求失败: ")).size(), logged ? 1 : 0);
    }

    // The session is saved before the page opens, so the question comes from the stored state
    // alone, without any sign-in.
    void pendingDeletionOfTheStoredSessionAsksOnEntry() {
        awaitTask(manager().saveLoginState(kLoginPagePhone, {.accessToken = QStringLiteral("acc-0"),
                                                             .refreshToken = QStringLiteral("ref-0"),
                                                             .pendingDeletion = true}));
        QVERIFY(open(kLoginPagePhone));
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("pendingDeletionLater")),
                          Qt::LeftButton);
        QTRY_VERIFY(homePage());
        QCOMPARE(homePage()->phone(), kLoginPagePhone);
        // Read as soon as the home page is up: neither opening the page nor answering "later" asks
        // the service for anything.
        QCOMPARE(service().requests().size(), 0);
    }

    // Once the login reply is in, storing the session and reporting the device must not depend on
    // the page that started them.
    void storingGoesOnWhenThePageCloses() {
        // A held reply is kept back under its name until release(), which stops the sign-in in the
        // middle of reading the profile.
        service().on("GET", kUserInfoPath, FakeReply::envelope(1000).held(QStringLiteral("info")));
        QVERIFY(open());
        signInWithPassword();
        // Waiting for the held request makes sure the page is closed during the profile read and
        // not before it.
        QTRY_COMPARE(service().heldCount(QStringLiteral("info")), 1);
        auto* other = new QLabel(QStringLiteral("别处"));
        bed_->navigator()->replaceAll(other);
        service().release(QStringLiteral("info"));
        QTRY_COMPARE(service().countOf("POST", kDevicePath), 1);
        QVERIFY(manager().session()->isLoggedIn);
        // The sign-in decided what comes after the report as soon as it started it: no ledger.
        QCOMPARE(bed_->sentCount(kLedgerPath), 0);
        // A sign-in that finishes after its page has gone must not navigate: the page opened
        // meanwhile stays on top.
        QCOMPARE(bed_->navigator()->top(), other);
        QCOMPARE(service().countOf("GET", kLedgerPath), 0);
    }

    void codeRequestChecksTheNumberThenCountsDown() {
        QVERIFY(open());
        switchToCodeMode();
        QPushButton* code = button(QStringLiteral("codeButton"));
        QCOMPARE(code->text(), QStringLiteral("获取验证码"));
        type(QStringLiteral("loginPhone"), kLoginPagePhone);
        QTest::mouseClick(code, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("验证码已发送到手机 13800138000"));
        // The number is checked first, and the code is requested only after that answer.
        QCOMPARE(paths(), (QStringList{"GET " + kLoginPageCheckPath, "POST " + kSendCodePath}));
        QCOMPARE(QString::fromUtf8(service().requestsTo(kSendCodePath)[0].body),
                 QStringLiteral(R"({"phone":"13800138000"})"));
        // The countdown starts at 60 and moves only when the test fires the ticker, so no real
        // time passes.
        QCOMPARE(code->text(), QStringLiteral("60s"));
        QVERIFY(!code->isEnabled());
        bed_->tickers().fireAll();
        QCOMPARE(code->text(), QStringLiteral("59s"));

        // Switching mode empties the secret fields and keeps the number and the countdown.
        type(QStringLiteral("loginCode"), QStringLiteral("123"));
        // Three more switches follow. The first leads to password mode, the second back to an
        // emptied code field, and the third to an emptied password field. The countdown still
        // reads 59 in between, so switching does not restart it.
        switchToCodeMode();
        QVERIFY(page()->isPasswordMode());
        type(QStringLiteral("loginPassword"), QStringLiteral("secret"));
        switchToCodeMode();
        QCOMPARE(field(QStringLiteral("loginCode"))->text(), QString());
        QCOMPARE(field(QStringLiteral("loginPhone"))->text(), kLoginPagePhone);
        QCOMPARE(code->text(), QStringLiteral("59s"));
        switchToCodeMode();
        QCOMPARE(field(QStringLiteral("loginPassword"))->text(), QString());

        // One tick has already been fired, so 59 more make 60 and bring the count from 59 to 0,
        // where the button gets its first text back and can be pressed again.
        bed_->tickers().fireAll(59);
        QCOMPARE(code->text(), QStringLiteral("获取验证码"));
        QVERIFY(code->isEnabled());
    }

    // check and send are the replies to the two requests; sent is how many code requests must
    // arrive, 0 where the number is refused beforehand.
    void codeRequestRefusals_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<FakeReply>("check");
        QTest::addColumn<FakeReply>("send");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("sent");
        // Eleven characters are typed, but the last is a letter, so the right length alone is not
        // enough.
        QTest::newRow("bad number") << "1380013800a" << FakeReply::envelope(1000, loginPageRegistered(true))
                                    << FakeReply::envelope(1000) << "请先输入正确的手机号" << 0;
        QTest::newRow("not registered")
            << kLoginPagePhone << FakeReply::envelope(1000, loginPageRegistered(false))
            << FakeReply::envelope(1000) << kNotRegistered << 0;
        QTest::newRow("3101 from the check") << kLoginPagePhone << FakeReply::envelope(3101)
                                             << FakeReply::envelope(1000) << kNotRegistered << 0;
        // A check that fails to answer is no refusal: the code is requested all the same, and the
        // toast then tells of that second request's failure.
        QTest::newRow("check fails: go on")
            << kLoginPagePhone << FakeReply::dropped() << FakeReply::envelope(3002) << "验证码发送失败" << 1;
        QTest::newRow("service page 404")
            << kLoginPagePhone << FakeReply::envelope(1000, loginPageRegistered(true))
            << FakeReply::raw("<html/>", "text/html", 404) << "服务暂时不可用，请联系管理员" << 1;
    }
    void codeRequestRefusals() {
        QFETCH(QString, phone);
        QFETCH(FakeReply, check);
        QFETCH(FakeReply, send);
        QFETCH(QString, toast);
        QFETCH(int, sent);
        service().on("GET", kLoginPageCheckPath, check);
        service().on("POST", kSendCodePath, send);
        QVERIFY(open());
        switchToCodeMode();
        type(QStringLiteral("loginPhone"), phone);
        QTest::mouseClick(button(QStringLiteral("codeButton")), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(service().countOf("POST", kSendCodePath), sent);
        // The countdown runs only once a request went out.
        QCOMPARE(button(QStringLiteral("codeButton"))->isEnabled(), sent == 0);
    }

    // The countdown has not begun while the check is open, so the button's own state cannot be
    // relied on here; the second press itself must have no effect.
    void secondPressDuringTheCheckDoesNothing() {
        service().on("GET", kLoginPageCheckPath,
                     FakeReply::envelope(1000, loginPageRegistered(true)).held(QStringLiteral("check")));
        QVERIFY(open());
        switchToCodeMode();
        type(QStringLiteral("loginPhone"), kLoginPagePhone);
        QTest::mouseClick(button(QStringLiteral("codeButton")), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(QStringLiteral("check")), 1);
        QTest::mouseClick(button(QStringLiteral("codeButton")), Qt::LeftButton);
        QCoreApplication::processEvents();
        // A second press would have asked at once.
        QCOMPARE(bed_->sentCount(kLoginPageCheckPath), 1);
        service().release(QStringLiteral("check"));
        QTRY_COMPARE(service().countOf("POST", kSendCodePath), 1);
        // Sent and received counts are both compared, so a duplicate still on its way would be
        // noticed too.
        QCOMPARE(bed_->sentCount(kSendCodePath), 1);
        QCOMPARE(service().countOf("GET", kLoginPageCheckPath), 1);
        QCOMPARE(service().countOf("POST", kSendCodePath), 1);
    }

    void registrationFillsInTheRegisteredNumber_data() {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("phone");
        QTest::newRow("registered") << QVariant(QStringLiteral("13900139000")) << "13900139000";
        // An empty result stands for going back without registering, and the number already in the
        // field must survive it.
        QTest::newRow("went back") << QVariant() << kLoginPagePhone;
    }
    void registrationFillsInTheRegisteredNumber() {
        QFETCH(QVariant, result);
        QFETCH(QString, phone);
        QVERIFY(open(kLoginPagePhone));
        QTest::mouseClick(button(QStringLiteral("loginRegister")), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<RegisterPage>());
        // Popping with a value plays the end of a registration without filling in the register
        // page.
        bed_->navigator()->pop(result);
        QTRY_VERIFY(page());
        QTRY_COMPARE(field(QStringLiteral("loginPhone"))->text(), phone);
        // Registration fills the field silently, unlike a password reset, which also shows a
        // toast.
        QCOMPARE(bed_->toastText(), QString());
    }

    void passwordResetFillsInTheNumberAndSaysSo() {
        // An unfinished number, to show that the reset page takes over the field's text as it
        // stands, without checking it first.
        QVERIFY(open(QStringLiteral("1390013")));
        // An older error is put up first, so the success message has to come through in spite of
        // it.
        showSignInError(page(), QStringLiteral("旧的提示"));
        QTest::mouseClick(button(QStringLiteral("loginForgot")), Qt::LeftButton);
        auto* forgot = bed_->top<ForgotPasswordPage>();
        QVERIFY(forgot);
        // The page starts from what the phone field held.
        QCOMPARE(forgot->findChild<SignInField*>(QStringLiteral("phoneField"))->text(),
                 QStringLiteral("1390013"));
        bed_->navigator()->pop(QStringLiteral("13900139000"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("密码重置成功，请使用新密码登录"));
        QCOMPARE(field(QStringLiteral("loginPhone"))->text(), QStringLiteral("13900139000"));
        AppToast* toast = bed_->toast();
        // The colour in the toast is optional, and QCOMPARE needs the same type on both sides, so
        // the expected colour is wrapped as well.
        QCOMPARE(toast->bar().backgroundColor, std::optional<QColor>(SignInColors::kSuccess));
        QVERIFY(toast->bar().duration == 2000ms);
    }

    void passwordEyeShowsThePassword() {
        QVERIFY(open());
        SignInField* password = field(QStringLiteral("loginPassword"));
        QVERIFY(password->isMasked());
        QCOMPARE(password->edit()->echoMode(), QLineEdit::Password);
        // Triggers the eye's action directly, so the test does not depend on where the icon sits
        // in the field.
        password->eyeAction()->trigger();
        QVERIFY(!password->isMasked());
        QCOMPARE(password->edit()->echoMode(), QLineEdit::Normal);
    }
};

MOSS_GUI_TEST(TestLoginPage, ui)
#include "test_login_page.moc"
