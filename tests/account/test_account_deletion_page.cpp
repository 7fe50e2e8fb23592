/*
 * Drives the account deletion page through its widgets against a fake service, from refusals made
 * on the page to the sign-out after a confirmed deletion. Each test row gets a fresh bed and page
 * from init(), registers the replies it needs, fills the two fields and presses a button. It then
 * reads the banner, the field error, the recorded requests or the navigator. Replies arrive
 * through the event loop, so those checks wait, while local refusals are checked at once. Banner
 * timeouts come when a test fires the bed's tickers.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/account_deletion_page.h"
#include "ui/account/login_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/ports/acct_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kAccountDeletionPagePhone = QStringLiteral("13800138000");
const QString kAccountDeletionPageSendPath = QStringLiteral("/mosstally/api/send_code/delete_account");
const QString kVerifyPath = QStringLiteral("/mosstally/api/verify_delete_code");
const QString kDeletePath = QStringLiteral("/mosstally/api/delete_account");

// Returns the text of the first visible banner of the given kind, or a null string when there is
// none. Hidden banners are skipped, so a message that has gone away reads as empty.
QString accountDeletionPageBannerText(const QWidget* page, BottomBanner::Kind kind) {
    for (const BottomBanner* banner : page->findChildren<BottomBanner*>())
        if (banner->kind() == kind && banner->isVisible()) return banner->text();
    return QString();
}

}  // namespace

class TestAccountDeletionPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AccountDeletionPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    SignInField* field(const QString& name) const { return childOf<SignInField>(page_, name); }
    QPushButton* button(const QString& name) const { return childOf<QPushButton>(page_, name); }
    QString error() const { return accountDeletionPageBannerText(page_, BottomBanner::Kind::error); }
    void fill(const QString& phone, const QString& code) {
        field(QStringLiteral("phoneField"))->setText(phone);
        field(QStringLiteral("codeField"))->setText(code);
    }
    // Null while no confirmation is open, which is what submitToTheDialog() waits on. Each call
    // looks the dialog up afresh, so one opened by a second submit is found as well.
    AppDialog* confirmDialog() const {
        return bed_->find<AppDialog>(QStringLiteral("deletionConfirmDialog"));
    }
    // Submits and waits for the confirmation dialog.
    AppDialog* submitToTheDialog() {
        // A verify reply must be registered beforehand, since the dialog comes only after it. The
        // wait keeps the event loop running for up to five seconds. After a timeout the caller
        // gets null and verifies it; QVERIFY does not fit in here, because it returns without a
        // value.
        button(QStringLiteral("submitButton"))->click();
        if (!QTest::qWaitFor([this] { return confirmDialog() != nullptr; }, 5000)) return nullptr;
        return confirmDialog();
    }

private slots:
    // Runs before each data row. The session has to be signed in before the page is built, because
    // the page takes both the number and the login manager.
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        AppContext::instance().bind();
        bed_->signIn(kAccountDeletionPagePhone);
        QVERIFY(bed_->open());
        page_ = bed_->push(new AccountDeletionPage(kAccountDeletionPagePhone, bed_->loginManager()));
    }
    void cleanup() { bed_.reset(); }

    void localRefusals_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        QTest::newRow("another number") << "13900139000"
                                        << "手机号与当前登录账号不一致";
        // Eleven characters in all, so the length rule passes and the format message appears.
        // Trimming would leave ten digits and bring the length message instead.
        QTest::newRow("ten digits and a space") << "1380013800 "
                                                << "手机号格式不正确";
        QTest::newRow("short") << "138001"
                               << "手机号必须为11位数字";
        QTest::newRow("empty") << ""
                               << "请输入手机号";
    }
    // Refused on the page before any request: the code button shows the banner, submit the field's
    // message (or the banner for another number). Nothing is trimmed.
    void localRefusals() {
        QFETCH(QString, phone);
        QFETCH(QString, message);
        fill(phone, QStringLiteral("123456"));
        button(QStringLiteral("codeButton"))->click();
        QCOMPARE(error(), message);
        button(QStringLiteral("submitButton"))->click();
        const QString fieldError = field(QStringLiteral("phoneField"))->error();
        // A field error wins when there is one. For another number the field stays without an
        // error, and the message is looked for in the banner.
        QCOMPARE(fieldError.isEmpty() ? error() : fieldError, message);
        QCOMPARE(bed_->sentCount(), 0);
    }

    void codeRule_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "请输入验证码";
        QTest::newRow("five") << "12345"
                              << "验证码必须为6位数字";
        QTest::newRow("letter") << "12345a"
                                << "验证码格式不正确";
        // Six characters with the space counted, so this is refused as malformed and not as too
        // short.
        QTest::newRow("space") << " 12345"
                               << "验证码格式不正确";
    }
    void codeRule() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QCOMPARE(AccountDeletionPage::validateCode(code), std::optional<QString>(message));
    }

    // The code goes with the token; the countdown shows in place of the button.
    void sendsTheCodeWithTheToken() {
        service().on("POST", kAccountDeletionPageSendPath, FakeReply::envelope(1000));
        fill(kAccountDeletionPagePhone, QString());
        button(QStringLiteral("codeButton"))->click();
        QTRY_COMPARE(accountDeletionPageBannerText(page_, BottomBanner::Kind::success),
                     QStringLiteral("验证码已发送"));
        const auto sent = service().requestsTo(kAccountDeletionPageSendPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(sent.first().body, QByteArray("{\"phone\":\"13800138000\"}"));
        QVERIFY(!button(QStringLiteral("codeButton"))->isVisible());
        QCOMPARE(childOf<QLabel>(page_, QStringLiteral("codeCountdown"))->text(), QStringLiteral("60s"));
    }

    // Verified, then "取消": the form is back with its code and a new submit verifies again.
    void cancelThenVerifyAgain() {
        service().on("POST", kVerifyPath, FakeReply::envelope(1000));
        fill(kAccountDeletionPagePhone, QStringLiteral("123456"));
        AppDialog* dialog = submitToTheDialog();
        QVERIFY(dialog);
        // Neither a click outside nor Escape may close this dialog; the user has to press one of
        // its buttons.
        QVERIFY(!dialog->options().dismissOnOutsideClick);
        QVERIFY(!dialog->options().escapeDismisses);
        // The submit is still in progress while the question is open. The disabled button keeps a
        // second one from starting behind the dialog.
        QVERIFY(!button(QStringLiteral("submitButton"))->isEnabled());
        QCOMPARE(button(QStringLiteral("submitButton"))->text(), QStringLiteral("提交中..."));
        childOf<QPushButton>(dialog, QStringLiteral("dialogCancel"))->click();
        // The button comes back through the event loop. Without this wait the second submit could
        // click a disabled button, which does nothing.
        QTRY_VERIFY(button(QStringLiteral("submitButton"))->isEnabled());
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
        QVERIFY(submitToTheDialog());
        QCOMPARE(service().countOf("POST", kVerifyPath), 2);
        QCOMPARE(service().requestsTo(kVerifyPath).last().body,
                 QByteArray("{\"phone\":\"13800138000\",\"code\":\"123456\"}"));
        // Two verifications and still no deletion: the delete request may go out only after the
        // confirm button.
        QCOMPARE(service().countOf("POST", kDeletePath), 0);
        childOf<QPushButton>(confirmDialog(), QStringLiteral("dialogCancel"))->click();
    }

    void refusals_data() {
        QTest::addColumn<bool>("atVerify");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // The reply has a code but no message of its own, so the text comes from the table.
        QTest::newRow("verify: table text") << true << FakeReply::envelope(3003) << "验证码不匹配";
        // The service's own text is shown with its outer spaces trimmed.
        QTest::newRow("verify: own message")
            << true << FakeReply::envelope(3001, nullptr, QStringLiteral(" 验证码已过期 ")) << "验证码已过期";
        QTest::newRow("verify: dropped") << true << FakeReply::dropped() << "网络连接失败，请稍后重试";
        QTest::newRow("delete: archive missing")
            << false
            << FakeReply::envelope(2003, nullptr,
                                   QStringLiteral("以下账本尚未导出会计档案归档包：个体户、门店"))
            << "以下账本尚未导出会计档案归档包：个体户、门店";
        QTest::newRow("delete: not json")
            << false << FakeReply::raw("oops", "text/plain") << "网络连接失败，请稍后重试";
    }
    // A refusal shows the service's message before the table's; the session and the fields stay.
    void refusals() {
        QFETCH(bool, atVerify);
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        // The reply under test goes to one step and the other step succeeds. With atVerify false,
        // verification passes, the dialog opens and the refusal comes from the delete request.
        service().on("POST", kVerifyPath, atVerify ? reply : FakeReply::envelope(1000));
        service().on("POST", kDeletePath, atVerify ? FakeReply::envelope(1000) : reply);
        fill(kAccountDeletionPagePhone, QStringLiteral("123456"));
        if (atVerify) {
            // No dialog is expected here, so submitToTheDialog() would just run into its timeout.
            button(QStringLiteral("submitButton"))->click();
        } else {
            AppDialog* dialog = submitToTheDialog();
            QVERIFY(dialog);
            childOf<QPushButton>(dialog, QStringLiteral("dialogConfirm"))->click();
        }
        QTRY_COMPARE(error(), message);
        QTRY_VERIFY(button(QStringLiteral("submitButton"))->isEnabled());
        QCOMPARE(bed_->navigator()->top(), page_);
        QVERIFY(bed_->loginManager().session()->isLoggedIn);
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("123456"));
    }

    // After the application the session is signed out (the number kept) and only a login page
    // with an empty phone field is left.
    void successSignsOut() {
        service().on("POST", kVerifyPath, FakeReply::envelope(1000));
        service().on("POST", kDeletePath, FakeReply::envelope(1000));
        fill(kAccountDeletionPagePhone, QStringLiteral("123456"));
        AppDialog* dialog = submitToTheDialog();
        QVERIFY(dialog);
        childOf<QPushButton>(dialog, QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(bed_->top<LoginPage>() != nullptr);
        // A depth of 1 means the whole stack was replaced, so going back can't reach a page of the
        // signed-out user.
        QCOMPARE(bed_->navigator()->depth(), 1);
        QCOMPARE(bed_->find<SignInField>(QStringLiteral("loginPhone"))->text(), QString());
        QCOMPARE(service().requestsTo(kDeletePath).first().header("Authorization"), QByteArray("Bearer acc"));
        // A second manager loads the state from storage, so these checks cover what was saved and
        // not just what the bed's manager holds in memory.
        LoginManager stored;
        awaitTask(stored.loadLoginState());
        QVERIFY(stored.session().has_value());
        QVERIFY(!stored.session()->isLoggedIn);
        QCOMPARE(stored.session()->phone, kAccountDeletionPagePhone);
        QVERIFY(stored.session()->accessToken.isEmpty());
    }

    // The archive button pushes the ledger picker over the page, which is as it was on return.
    void archiveButtonOpensThePicker() {
        QPointer<QWidget> picker;
        AcctPages::acctLedgerPicker = [&picker](const QString& phone) -> QWidget* {
            picker = new QWidget();
            // The number goes into the object name so that the check below can see which phone the
            // page handed to the factory.
            picker->setObjectName(QStringLiteral("pickerFor") + phone);
            return picker;
        };
        // Two digits are no valid code, which shows that opening the picker does not run the
        // submit checks.
        fill(kAccountDeletionPagePhone, QStringLiteral("12"));
        button(QStringLiteral("archiveButton"))->click();
        QVERIFY(picker);
        QCOMPARE(bed_->navigator()->top(), picker.data());
        QCOMPARE(picker->objectName(), QStringLiteral("pickerFor13800138000"));
        bed_->navigator()->pop();
        QCOMPARE(bed_->navigator()->top(), page_);
        QCOMPARE(field(QStringLiteral("codeField"))->text(), QStringLiteral("12"));
    }

    // Each message gets its own two seconds: an older message's timer does not clear a newer one.
    void bannerTiming() {
        fill(QStringLiteral("13900139000"), QString());
        button(QStringLiteral("codeButton"))->click();
        QCOMPARE(error(), QStringLiteral("手机号与当前登录账号不一致"));
        // Keeps the first message's ticker at hand, to fire it after the second message has come.
        const QList<ManualTicker*> first = bed_->tickers().active();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first()->period(), 2000ms);
        fill(QStringLiteral("139"), QString());
        button(QStringLiteral("codeButton"))->click();
        QCOMPARE(error(), QStringLiteral("手机号必须为11位数字"));
        // Plays the late timer of the first message. The second message has to survive it and goes
        // away when the remaining tickers fire.
        first.first()->fire();
        QCOMPARE(error(), QStringLiteral("手机号必须为11位数字"));
        bed_->tickers().fireAll();
        QCOMPARE(error(), QString());
    }
};

MOSS_GUI_TEST(TestAccountDeletionPage, ui)
#include "test_account_deletion_page.moc"
