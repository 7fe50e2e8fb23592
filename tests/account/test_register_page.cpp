/*
 * Drives the registration page through its widgets against a fake HTTP service, with time limits
 * and tickers that the tests move by hand. Each test gets a new bed and page from init(). Tests
 * that submit go through readBothAndAgree() first, since the page locks its register button until
 * both documents are read, the circle is ticked and an age group is chosen. Requesting a code
 * needs only a phone number. Outcomes are read from the banners, the toast, field errors, the
 * recorded requests and the value the page closes with.
 */
#include "core/account/sign_in_rules.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/register_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// The same number stands in the check path below and is written out in expected bodies and banner
// texts, so these change together.
const QString kRegisterPagePhone = QStringLiteral("13800138000");
// Meets the conditions the page lists: 9 characters with a capital, a digit and a special
// character.
const QString kRegisterPagePassword = QStringLiteral("Abcdefg1!");
const QString kRegisterPageCheckPath = QStringLiteral("/mosstally/api/check_phone/13800138000");
const QString kRegisterPageSendPath = QStringLiteral("/mosstally/api/send_code/register");
const QString kRegisterPath = QStringLiteral("/mosstally/api/register");

}  // namespace

class TestRegisterPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // A request's time limit passes only when a test passes it (passOnceAt).
    std::optional<ManualRequestLimits> limits_;
    // A plain pointer that doesn't keep the page alive. Popping the page leads to its deletion, as
    // closedPageIgnoresItsReplies() checks, and the lookup helpers below must not be used after
    // that.
    RegisterPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    template <class T>
    T* child(const QString& name) const {
        return childOf<T>(page_, name);
    }
    SignInField* field(const QString& name) const { return child<SignInField>(name); }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
    // An empty string stands for a hidden hint, whatever text the label still holds.
    QString hint() const {
        auto* label = child<QLabel>(QStringLiteral("registerHint"));
        return label->isHidden() ? QString() : label->text();
    }
    // qFatal() ends the whole run if the page has no banner of this kind, so callers need no null
    // check.
    BottomBanner* banner(BottomBanner::Kind kind) const {
        for (BottomBanner* b : page_->findChildren<BottomBanner*>())
            if (b->kind() == kind) return b;
        qFatal("no banner");
    }
    // isVisible() is also false while a parent is hidden, so a banner counts only when the page
    // itself is shown.
    QString bannerText(BottomBanner::Kind kind) const {
        BottomBanner* b = banner(kind);
        return b->isVisible() ? b->text() : QString();
    }

    // Opens a document from its link, reads it to the end for its 15 seconds and goes back.
    bool readDocument(const QString& link) {
        button(link)->click();
        auto* doc = qobject_cast<LegalDocumentPage*>(bed_->navigator()->top());
        // The scroll range depends on the layout, so the first frame is awaited, for up to 5
        // seconds, before the bar is moved to its end.
        if (!doc || !QTest::qWaitFor([doc] { return doc->firstFrameDone(); }, 5000)) return false;
        QScrollBar* bar = doc->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // The stay is counted by tickers, so firing them kStaySeconds times replaces the real
        // wait.
        bed_->tickers().fireAll(LegalDocumentPage::kStaySeconds);
        // Read before pop(), after which the document page may be gone.
        const bool done = doc->reachedBottom() && doc->stayCompleted();
        bed_->navigator()->pop();
        return done && bed_->navigator()->top() == page_;
    }
    // The order matters: the circle refuses a tick until both documents are read. The returned
    // state of the register button shows that all the steps took effect, so callers wrap this in
    // QVERIFY.
    bool readBothAndAgree(const QString& ageButton = QStringLiteral("ageAdult")) {
        if (!readDocument(QStringLiteral("agreementLink")) || !readDocument(QStringLiteral("privacyLink")))
            return false;
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        button(ageButton)->click();
        return button(QStringLiteral("registerButton"))->isEnabled();
    }
    // Fills what the register button validates but doesn't unlock the button; readBothAndAgree()
    // does that.
    void fillForm(const QString& code = QStringLiteral("123456")) {
        field(QStringLiteral("phoneField"))->setText(kRegisterPagePhone);
        field(QStringLiteral("passwordField"))->setText(kRegisterPagePassword);
        field(QStringLiteral("confirmField"))->setText(kRegisterPagePassword);
        field(QStringLiteral("codeField"))->setText(code);
    }

private slots:
    // Runs before each test and each data row. The timings are static and outlive a test, and some
    // tests change them, so both are set again here before the page is built. 60s keeps a message
    // up while it is checked; 20ms lets a successful registration close the page quickly.
    void init() {
        bed_.emplace();
        limits_.emplace();
        SignInTimings::messageLife = 60s;
        SignInTimings::closeDelay = 20ms;
        QVERIFY(bed_->open());
        page_ = bed_->push(new RegisterPage());
    }
    // The bed, with its service, goes while limits_ still exists. Left to the destructor, the
    // members would go in reverse order of declaration, limits_ first.
    void cleanup() {
        bed_.reset();
        limits_.reset();
    }

    void startsLockedUntilBothDocumentsAreRead() {
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
        QCOMPARE(button(QStringLiteral("registerButton"))->text(), QStringLiteral("注  册"));
        QCOMPARE(hint(), QStringLiteral("请阅读《服务协议》和《隐私政策》（完整阅读并停留15秒）"));
        QCOMPARE(button(QStringLiteral("codeButton"))->text(), QStringLiteral("获取验证码"));

        // The circle can be clicked from the start, but until both documents are read it only
        // raises the warning toast, and the hint stays on the first step.
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        QCOMPARE(bed_->toastText(), QStringLiteral("请先完整阅读《服务协议》和《隐私政策》"));
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kWarning));
        QCOMPARE(bed_->toast()->bar().duration, 60s);
        QCOMPARE(hint(), QStringLiteral("请阅读《服务协议》和《隐私政策》（完整阅读并停留15秒）"));

        // One document is not enough.
        QVERIFY(readDocument(QStringLiteral("agreementLink")));
        QCOMPARE(hint(), QStringLiteral("请阅读《服务协议》和《隐私政策》（完整阅读并停留15秒）"));
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        QCOMPARE(bed_->toastText(), QStringLiteral("请先完整阅读《服务协议》和《隐私政策》"));
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
    }

    // The hint names the first step still open: reading, ticking the circle, choosing an age
    // group, then nothing.
    void hintFollowsTheSteps() {
        QVERIFY(readDocument(QStringLiteral("agreementLink")));
        QVERIFY(readDocument(QStringLiteral("privacyLink")));
        QCOMPARE(hint(), QStringLiteral("请勾选左侧圆圈同意《服务协议》与《隐私政策》"));
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        QCOMPARE(hint(), QStringLiteral("请选择年龄段（已满14周岁 / 未满14周岁需监护人同意）"));
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
        // This choice alone completes the steps. The page asks for no separate guardian's consent;
        // it goes out with the request as guardian_consent.
        button(QStringLiteral("ageChild"))->click();
        QCOMPARE(hint(), QString());
        QVERIFY(button(QStringLiteral("registerButton"))->isEnabled());
        QVERIFY(button(QStringLiteral("ageChild"))->isChecked());
        QVERIFY(!button(QStringLiteral("ageAdult"))->isChecked());
        // Tapping the chosen option keeps it; agreeing can be undone, the age group cannot.
        button(QStringLiteral("ageChild"))->click();
        QVERIFY(button(QStringLiteral("ageChild"))->isChecked());
        // Unticking brings back the circle's hint and locks the button, though an age group is
        // still chosen.
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        QCOMPARE(hint(), QStringLiteral("请勾选左侧圆圈同意《服务协议》与《隐私政策》"));
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
        // A document reopened after reading counts as read at once and changes nothing.
        QVERIFY(readDocument(QStringLiteral("agreementLink")));
        QCOMPARE(hint(), QStringLiteral("请勾选左侧圆圈同意《服务协议》与《隐私政策》"));
    }

    void passwordLinesWhileTyping() {
        auto* unmet = child<UnmetPasswordConditions>(QStringLiteral("unmetPasswordConditions"));
        auto* mismatch = child<QWidget>(QStringLiteral("mismatchLine"));
        QVERIFY(unmet->isHidden());
        // "abc" is 3 characters long and has no digit, capital or special character, so four lines
        // are listed.
        QTest::keyClicks(field(QStringLiteral("passwordField"))->edit(), QStringLiteral("abc"));
        QCOMPARE(unmet->labels(),
                 (QStringList{QStringLiteral("至少8个字符"), QStringLiteral("包含数字"),
                              QStringLiteral("包含大写字母"), QStringLiteral("包含特殊字符")}));
        QVERIFY(!unmet->isHidden());
        field(QStringLiteral("passwordField"))->setText(kRegisterPagePassword);
        QVERIFY(unmet->isHidden());
        QVERIFY(mismatch->isHidden());
        // "Abc" is how the password begins, yet a partial match already counts as a mismatch.
        QTest::keyClicks(field(QStringLiteral("confirmField"))->edit(), QStringLiteral("Abc"));
        QVERIFY(!mismatch->isHidden());
        QCOMPARE(mismatch->findChild<QLabel*>(QStringLiteral("signInIssueText"))->text(),
                 QStringLiteral("密码不一致"));
        field(QStringLiteral("confirmField"))->setText(kRegisterPagePassword);
        QVERIFY(mismatch->isHidden());
        // An empty password lists no unmet conditions, so the lines appear only once something is
        // typed.
        field(QStringLiteral("passwordField"))->setText(QString());
        QVERIFY(unmet->isHidden());
        // Nothing is validated while typing.
        QCOMPARE(field(QStringLiteral("passwordField"))->error(), QString());
    }

    void validatesOnlyOnSubmit_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("errors");  // phone, password, confirmation, code
        // Each field reports its own error, so one press shows all four at once.
        QTest::newRow("empty") << QString() << QString() << QString() << QString()
                               << QStringList{QStringLiteral("请输入手机号"), QStringLiteral("请输入密码"),
                                              QStringLiteral("请确认密码"), QStringLiteral("请输入验证码")};
        // Ten digits are one short of 11. "abcdefgh" lacks a digit, a capital and a special
        // character, yet only the missing digit is reported: a field shows one message. The
        // one-character code gets no error.
        QTest::newRow("short phone, weak password, other confirmation")
            << QStringLiteral("1380013800") << QStringLiteral("abcdefgh") << QStringLiteral("abc")
            << QStringLiteral("1")
            << QStringList{QStringLiteral("手机号必须为11位数字"), QStringLiteral("密码必须包含数字"),
                           QStringLiteral("两次输入的密码不一致"), QString()};
        // "1380013 800" is 7 + 1 + 3 = 11 characters, so it gets past the length check and fails
        // on the format.
        QTest::newRow("phone with a space")
            << QStringLiteral("1380013 800") << kRegisterPagePassword << kRegisterPagePassword
            << QStringLiteral("12345")
            << QStringList{QStringLiteral("手机号格式不正确"), QString(), QString(), QString()};
    }
    void validatesOnlyOnSubmit() {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, code);
        QFETCH(QStringList, errors);
        // A locked button ignores click(), so without this step nothing would be validated.
        QVERIFY(readBothAndAgree());
        field(QStringLiteral("phoneField"))->setText(phone);
        field(QStringLiteral("passwordField"))->setText(password);
        field(QStringLiteral("confirmField"))->setText(confirm);
        field(QStringLiteral("codeField"))->setText(code);
        button(QStringLiteral("registerButton"))->click();
        QCOMPARE(
            (QStringList{
                field(QStringLiteral("phoneField"))->error(), field(QStringLiteral("passwordField"))->error(),
                field(QStringLiteral("confirmField"))->error(), field(QStringLiteral("codeField"))->error()}),
            errors);
        // The counter is checked at once; then the event loop runs, so that a request already on
        // its way would reach the service and be seen.
        QCOMPARE(bed_->sentCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(service().requests().isEmpty());
    }

    // tail is the end of the expected body. The adult body has no guardian_consent key at all,
    // rather than a false one.
    void registersAndClosesWithTheNumber_data() {
        QTest::addColumn<QString>("age");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("adult") << QStringLiteral("ageAdult") << QByteArray("\"age_group\":\"adult\"}");
        QTest::newRow("child") << QStringLiteral("ageChild")
                               << QByteArray("\"age_group\":\"child\",\"guardian_consent\":true}");
    }
    void registersAndClosesWithTheNumber() {
        QFETCH(QString, age);
        QFETCH(QByteArray, tail);
        service().on("POST", kRegisterPath, FakeReply::envelope(1000));
        QVERIFY(readBothAndAgree(age));
        fillForm(QStringLiteral("12345"));
        button(QStringLiteral("registerButton"))->click();
        // Waits for the page to close by itself after closeDelay. Its result is the registered
        // phone number, handed to whoever opened the page.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant(kRegisterPagePhone));

        const auto sent = service().requestsTo(kRegisterPath);
        QCOMPARE(sent.size(), 1);
        // Written out byte for byte: the key order is part of what is checked.
        const QByteArray expected = "{\"phone\":\"13800138000\",\"password\":\"" +
                                    hashPasswordForApi(kRegisterPagePassword).toLatin1() +
                                    "\",\"code\":\"12345\",\"agree\":true," + tail;
        // The password travels as its hash, while phone and code go out as typed, here with a code
        // of only five characters.
        QCOMPARE(sent.first().body, expected);
        QVERIFY(!sent.first().hasHeader("Authorization"));
    }

    void successShowsItsBannerBeforeClosing() {
        // The long delay holds the page open; with the 20ms from init() it could close before the
        // banner is seen.
        SignInTimings::closeDelay = 60s;
        service().on("POST", kRegisterPath, FakeReply::envelope(1000));
        QVERIFY(readBothAndAgree());
        fillForm();
        button(QStringLiteral("registerButton"))->click();
        QTRY_COMPARE(bannerText(BottomBanner::Kind::success), QStringLiteral("注册成功"));
        QVERIFY(Navigator::isShown(page_));
        // Busy is already over: the button works again while the page waits to close.
        QVERIFY(button(QStringLiteral("registerButton"))->isEnabled());
    }

    void refusalsAndFailuresStayOnThePage_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("3103") << FakeReply::envelope(3103) << QStringLiteral("该手机号已被注册");
        QTest::newRow("3001") << FakeReply::envelope(3001) << QStringLiteral("验证码无效或已过期");
        QTest::newRow("3003") << FakeReply::envelope(3003) << QStringLiteral("验证码不匹配");
        QTest::newRow("2004") << FakeReply::envelope(2004)
                              << QStringLiteral("请先阅读并同意《服务条款》和《隐私政策》");
        QTest::newRow("2005") << FakeReply::envelope(2005) << QStringLiteral("未满14周岁需取得监护人同意");
        // The service's own message is not shown: 3105 gets the page's general text instead of
        // "服务端的话".
        QTest::newRow("3105") << FakeReply::envelope(3105, nullptr, QStringLiteral("服务端的话"))
                              << QStringLiteral("注册失败");
        // JSON without a code is an unknown error, while a body that isn't JSON, and a time-out,
        // are reported as a failed connection.
        QTest::newRow("no code") << FakeReply::json({{"success", false}}) << QStringLiteral("未知错误");
        QTest::newRow("not json") << FakeReply::raw("<html>502</html>", "text/html", 502)
                                  << QStringLiteral("网络连接失败，请检查网络状态");
        QTest::newRow("time-out") << FakeReply::hanging() << QStringLiteral("网络连接失败，请检查网络状态");
    }
    void refusalsAndFailuresStayOnThePage() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("POST", kRegisterPath, reply);
        QVERIFY(readBothAndAgree());
        fillForm();
        button(QStringLiteral("registerButton"))->click();
        // Checked right after the click, before the event loop runs, so the page has to turn busy
        // within the click itself. A later start would leave room for a second press.
        QVERIFY(isSignInButtonBusy(button(QStringLiteral("registerButton"))));
        QVERIFY(!button(QStringLiteral("registerButton"))->isEnabled());
        // A hanging reply never arrives, so this row ends only when the test passes the time limit
        // by hand.
        if (reply.hang) QVERIFY(limits_->passOnceAt(service(), "POST", kRegisterPath));
        QTRY_COMPARE(bannerText(BottomBanner::Kind::error), text);
        QVERIFY(Navigator::isShown(page_));
        QVERIFY(!isSignInButtonBusy(button(QStringLiteral("registerButton"))));
        QVERIFY(button(QStringLiteral("registerButton"))->isEnabled());
        QCOMPARE(button(QStringLiteral("registerButton"))->text(), QStringLiteral("注  册"));
        // The fields keep what was typed.
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
        QCOMPARE(field(QStringLiteral("passwordField"))->text(), kRegisterPagePassword);
    }

    void bannerClearsAfterTwoSeconds() {
        // The page from init() was built under a message life of 60s, so a new one is built after
        // the change. page_ has to be reassigned, because the helpers search under it.
        SignInTimings::messageLife = 2s;
        delete page_;
        page_ = bed_->push(new RegisterPage());
        service().on("GET", kRegisterPageCheckPath, FakeReply::envelope(1000, {{"registered", true}}));
        field(QStringLiteral("phoneField"))->setText(kRegisterPagePhone);
        button(QStringLiteral("codeButton"))->click();
        QTRY_COMPARE(bannerText(BottomBanner::Kind::error), QStringLiteral("该手机号已被注册"));
        // The banner's own two seconds, and nothing else, run now (a refused number starts no
        // countdown): they pass when the test says.
        QCOMPARE(bed_->tickers().active().size(), 1);
        QCOMPARE(bed_->tickers().active().first()->period(), 2000ms);
        bed_->tickers().fireAll();
        QCOMPARE(bannerText(BottomBanner::Kind::error), QString());
    }

    // Exactly one of error, success and toastExpected is set in each row. JSON answers from the
    // service end in a banner; HTML pages and time-outs of the send request end in the toast.
    void codeRequest_data() {
        QTest::addColumn<FakeReply>("check");
        QTest::addColumn<FakeReply>("send");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("toastExpected");
        const FakeReply free = FakeReply::envelope(1000, {{"registered", false}});
        QTest::newRow("sent") << free << FakeReply::envelope(1000) << true << QString()
                              << QStringLiteral("验证码已发送到手机 13800138000") << QString();
        QTest::newRow("refused") << free << FakeReply::envelope(3002) << true
                                 << QStringLiteral("验证码发送失败") << QString() << QString();
        QTest::newRow("no code") << free << FakeReply::json({{"message", "x"}}) << true
                                 << QStringLiteral("未知错误") << QString() << QString();
        QTest::newRow("html 404") << free << FakeReply::raw("<html/>", "text/html", 404) << true << QString()
                                  << QString() << QStringLiteral("服务暂时不可用，请联系管理员");
        QTest::newRow("html 500") << free << FakeReply::raw("<html/>", "text/html", 500) << true << QString()
                                  << QString() << QStringLiteral("服务暂时不可用，请稍后重试");
        QTest::newRow("time-out") << free << FakeReply::hanging() << true << QString() << QString()
                                  << QStringLiteral("网络连接失败，请检查网络后重试");
        // The send reply would succeed if it were asked for, so a missing request can only come
        // from the check.
        QTest::newRow("registered") << FakeReply::envelope(1000, {{"registered", true}})
                                    << FakeReply::envelope(1000) << false
                                    << QStringLiteral("该手机号已被注册") << QString() << QString();
        // Only a clear "registered" stops the request; a failed check lets the service decide.
        QTest::newRow("check failed")
            << FakeReply::raw("oops", "text/plain", 500) << FakeReply::envelope(3103) << true
            << QStringLiteral("该手机号已被注册") << QString() << QString();
        // An answer of 3101 is no clear "registered" either, so the code is still requested.
        QTest::newRow("check 3101") << FakeReply::envelope(3101) << FakeReply::envelope(1000) << true
                                    << QString() << QStringLiteral("验证码已发送到手机 13800138000")
                                    << QString();
    }
    void codeRequest() {
        QFETCH(FakeReply, check);
        QFETCH(FakeReply, send);
        QFETCH(bool, sent);
        QFETCH(QString, error);
        QFETCH(QString, success);
        QFETCH(QString, toastExpected);
        service().on("GET", kRegisterPageCheckPath, check);
        service().on("POST", kRegisterPageSendPath, send);
        field(QStringLiteral("phoneField"))->setText(kRegisterPagePhone);
        button(QStringLiteral("codeButton"))->click();
        if (send.hang) QVERIFY(limits_->passOnceAt(service(), "POST", kRegisterPageSendPath));
        // The outcome can land in any of three places, so the wait is for the first of them. The
        // three comparisons that follow then also prove that the other two stayed empty.
        QTRY_VERIFY(!bannerText(BottomBanner::Kind::error).isEmpty() ||
                    !bannerText(BottomBanner::Kind::success).isEmpty() || !bed_->toastText().isEmpty());
        QCOMPARE(bannerText(BottomBanner::Kind::error), error);
        QCOMPARE(bannerText(BottomBanner::Kind::success), success);
        QCOMPARE(bed_->toastText(), toastExpected);
        if (!toastExpected.isEmpty())
            QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kError));

        const auto requests = service().requestsTo(kRegisterPageSendPath);
        // The test ends here if the request is missing, so first() below has an element to return.
        QCOMPARE(requests.isEmpty(), !sent);
        if (sent) QCOMPARE(requests.first().body, QByteArray("{\"phone\":\"13800138000\"}"));
        // The wait runs from the request on, whatever its answer; a refused number starts none.
        QCOMPARE(button(QStringLiteral("codeButton"))->text(),
                 sent ? QStringLiteral("60s") : QStringLiteral("获取验证码"));
        // The button is locked exactly while the countdown runs. The count still reads its
        // starting 60s above because the tickers stand still until fired.
        QCOMPARE(button(QStringLiteral("codeButton"))->isEnabled(), !sent);
    }

    void countdownReleasesTheButton() {
        service().on("GET", kRegisterPageCheckPath, FakeReply::envelope(1000, {{"registered", false}}));
        // Even a refused send starts the countdown, so the button stays locked for the full
        // minute.
        service().on("POST", kRegisterPageSendPath, FakeReply::envelope(3002));
        field(QStringLiteral("phoneField"))->setText(kRegisterPagePhone);
        button(QStringLiteral("codeButton"))->click();
        QTRY_COMPARE(bannerText(BottomBanner::Kind::error), QStringLiteral("验证码发送失败"));
        // 60 - 59 = 1, so the button still waits at "1s", and one more firing releases it.
        bed_->tickers().fireAll(59);
        QCOMPARE(button(QStringLiteral("codeButton"))->text(), QStringLiteral("1s"));
        QVERIFY(!button(QStringLiteral("codeButton"))->isEnabled());
        bed_->tickers().fireAll();
        QCOMPARE(button(QStringLiteral("codeButton"))->text(), QStringLiteral("获取验证码"));
        QVERIFY(button(QStringLiteral("codeButton"))->isEnabled());
        button(QStringLiteral("codeButton"))->click();
        // The second request shows that the released button works again, not only that it looks
        // enabled.
        QTRY_COMPARE(service().countOf("POST", kRegisterPageSendPath), 2);
    }

    void invalidPhoneSendsNothing() {
        // Ten digits instead of 11: the code button answers with a toast and stops before even the
        // check request.
        field(QStringLiteral("phoneField"))->setText(QStringLiteral("1380013800"));
        button(QStringLiteral("codeButton"))->click();
        QCOMPARE(bed_->toastText(), QStringLiteral("请先输入正确的手机号"));
        QVERIFY(bed_->toast()->bar().centered);
        QCOMPARE(bed_->sentCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(service().requests().isEmpty());
    }

    void secondPressDuringTheCheckDoesNothing() {
        // The held reply keeps the check under way, so that the second click falls between the
        // check and the send request.
        service().on("GET", kRegisterPageCheckPath,
                     FakeReply::envelope(1000, {{"registered", false}}).held(QStringLiteral("check")));
        service().on("POST", kRegisterPageSendPath, FakeReply::envelope(1000));
        field(QStringLiteral("phoneField"))->setText(kRegisterPagePhone);
        button(QStringLiteral("codeButton"))->click();
        QTRY_COMPARE(service().heldCount(QStringLiteral("check")), 1);
        button(QStringLiteral("codeButton"))->click();
        // Gives a second check, had one been started, the chance to reach the service before the
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(service().countOf("GET", kRegisterPageCheckPath), 1);
        service().release(QStringLiteral("check"));
        QTRY_COMPARE(bannerText(BottomBanner::Kind::success),
                     QStringLiteral("验证码已发送到手机 13800138000"));
        QCOMPARE(service().countOf("GET", kRegisterPageCheckPath), 1);
        QCOMPARE(service().countOf("POST", kRegisterPageSendPath), 1);
    }

    void closedPageIgnoresItsReplies() {
        // The reply is a refusal, which on an open page would raise an error banner.
        service().on("POST", kRegisterPath, FakeReply::envelope(3001).held(QStringLiteral("register")));
        QVERIFY(readBothAndAgree());
        fillForm();
        button(QStringLiteral("registerButton"))->click();
        QTRY_COMPARE(service().heldCount(QStringLiteral("register")), 1);
        // QPointer turns null when the page is deleted, which page_ does not, so the deletion can
        // be watched only through this copy.
        QPointer<RegisterPage> page = page_;
        bed_->navigator()->pop();
        // A page closed without registering gives an invalid QVariant instead of a phone number.
        QCOMPARE(awaitTask(bed_->resultOf(page_)), QVariant());
        QTRY_VERIFY(page.isNull());
        // The reply still comes, to nobody.
        service().release(QStringLiteral("register"));
        // Waits until the reply has come through and then lets queued events run; the checks below
        // would prove nothing any sooner.
        QTRY_COMPARE(service().receivedCount(kRegisterPath), 1);
        QCoreApplication::processEvents();
        QVERIFY(bed_->toastText().isEmpty());
        // Only the page beneath the register page is left: the late reply neither opened nor
        // closed one.
        QCOMPARE(bed_->navigator()->depth(), 1);
    }
};

// As Q_OBJECT is used in a .cpp file, the moc output has to follow the class definition.
MOSS_GUI_TEST(TestRegisterPage, ui)
#include "test_register_page.moc"
