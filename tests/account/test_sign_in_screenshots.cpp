/*
 * Draws the account pages in several window sizes and states, saves a picture of each, and checks
 * that no single-line label is cut off. Each test gets a fresh PageTestBed, puts a page on its
 * navigator and drives it through child widgets found by object name. The first three tests start
 * in a medium window and then shrink it to its minimum; the ones ending in AtBothWidths run once
 * per width and resize before the page is built. The comparisons written here concern label
 * widths, texts and states, not the pixels of the pictures.
 */
#include "core/account/sign_in_rules.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/login_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/register_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Every label of `root` that is shown gets at least the width its text needs on one line, unless
// it wraps.
QStringList clippedLabels(const QWidget* root) {
    QStringList out;
    // findChildren searches the whole subtree, so labels inside nested widgets are measured as
    // well.
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // isVisible is false when any ancestor is hidden, so the page has to be on screen: for a
        // page not shown the list comes out empty and the check passes without measuring anything.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        // One pixel of slack is allowed: with a hint of 100 a label 99 wide passes and one 98 wide
        // is reported.
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    return out;
}

// The window sizes every sign-in page is drawn at: the narrowest window and a wide desktop one.
QSize windowAt(int width) {
    // Every width up to 360 gives the same 360 by 760 window, while 1600 gives 1600 by 900.
    return width <= 360 ? QSize(360, 760) : QSize(width, 900);
}

}  // namespace

// Qt calls init before and cleanup after each test slot, and again for each data row, so no page
// or window size carries over from one row to the next.
class TestSignInScreenshots : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Shared by the _data slots, which Qt pairs with the test of the same name. The column name
    // has to stay the one that QFETCH reads in those tests.
    static void addWidths() {
        QTest::addColumn<int>("width");
        QTest::newRow("360") << 360;
        QTest::newRow("1600") << 1600;
    }
    // The two strings fill the first two places in one call and the number takes the last, so
    // login, errors and 360 give sign_in_login_errors_360.png.
    QString shotName(const QString& page, const QString& state, int width) const {
        return QStringLiteral("sign_in_%1_%2_%3.png").arg(page, state).arg(width);
    }
    // Saves the window and checks that no label in `page` is cut off.
    void shoot(QWidget* page, const QString& name) {
        // Saved before the check, so a cut-off label still leaves its picture to look at. A
        // failing QCOMPARE returns from this helper only; the calling test, already marked as
        // failed, goes on with its next line.
        grabAndSave(bed_->window(), name);
        QCOMPARE(clippedLabels(page), QStringList());
    }
    // Reads both documents through the registration page's links and agrees.
    bool unlockRegistration(RegisterPage* page) {
        for (const QString& link : {QStringLiteral("agreementLink"), QStringLiteral("privacyLink")}) {
            childOf<QPushButton>(page, link)->click();
            // The document has to be on top of the navigator as soon as the click returns;
            // anything else there makes the cast null and the helper return false.
            auto* doc = qobject_cast<LegalDocumentPage*>(bed_->navigator()->top());
            if (!doc || !QTest::qWaitFor([doc] { return doc->firstFrameDone(); }, 5000)) return false;
            // The maximum is read only after the first frame is done, because the range of a
            // scroll bar depends on the content being laid out.
            QScrollBar* bar = doc->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            // The stay is played by firing ticks by hand, so no real seconds go by.
            bed_->tickers().fireAll(LegalDocumentPage::kStaySeconds);
            // Brings the registration page back to the top, ready for the second link or for the
            // choices below.
            bed_->navigator()->pop();
        }
        childOf<QToolButton>(page, QStringLiteral("agreeCircle"))->click();
        childOf<QPushButton>(page, QStringLiteral("ageAdult"))->click();
        // The enabled state of the button is the proof that the steps above were accepted, so
        // callers should verify the result before pressing it.
        return childOf<QPushButton>(page, QStringLiteral("registerButton"))->isEnabled();
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        // A minute is far longer than a test needs between a refused press and its picture. It is
        // set before the test builds any page.
        SignInTimings::messageLife = 60s;
        // When init fails Qt skips the test function, so the tests can use the bed without
        // checking it again.
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    // Follows the agreement from reading to read, then opens the policy in the smallest window.
    // The callbacks are empty because only the look and the status text matter here.
    void legalDocuments() {
        auto* page = bed_->push(new ServiceAgreementPage([] {}, true));
        QVERIFY(QTest::qWaitFor([page] { return page->firstFrameDone(); }, 5000));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_agreement_reading.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        auto* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Fifteen ticks use up the 15 seconds that the policy page further down still announces
        // before its first tick.
        bed_->tickers().fireAll(15);
        QCOMPARE(page->statusText(), QStringLiteral("已阅读"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_agreement_read.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        // The narrowest window still shows the longest status and the title whole.
        bed_->window()->resize(bed_->window()->minimumSize());
        // Pushed after the resize, so the page is laid out at the minimum size from the start.
        auto* policy = bed_->push(new PrivacyPolicyPage([] {}, true));
        QVERIFY(QTest::qWaitFor([policy] { return policy->firstFrameDone(); }, 5000));
        policy->scrollArea()->verticalScrollBar()->setValue(
            policy->scrollArea()->verticalScrollBar()->maximum());
        // Scrolled to the end but without a single tick, the page still asks for the full 15
        // seconds.
        QCOMPARE(policy->statusText(), QStringLiteral("请停留阅读 剩余 15 秒"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_policy_narrow.png"));
        QCOMPARE(clippedLabels(policy), QStringList());
        const auto* title = childOf<QLabel>(policy, QStringLiteral("appBarTitle"));
        // Stricter than clippedLabels: there is no pixel of slack, and the title is measured even
        // if it is hidden or wraps.
        QVERIFY(title->width() >= title->sizeHint().width());
    }

    // Takes one page through three pictures: empty, partly filled with a banner up, and the same
    // contents in the smallest window.
    void registerPage() {
        auto* page = bed_->push(new RegisterPage());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_empty.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        // The values are deliberately incomplete: ten digits, a three-letter password and a
        // confirmation that differs from it.
        childOf<SignInField>(page, QStringLiteral("phoneField"))->setText(QStringLiteral("1380013800"));
        childOf<SignInField>(page, QStringLiteral("passwordField"))->setText(QStringLiteral("abc"));
        childOf<SignInField>(page, QStringLiteral("confirmField"))->setText(QStringLiteral("ab"));
        childOf<QPushButton>(page, QStringLiteral("ageChild"))->click();
        // The banner is raised directly, so no registration has to be refused by a server to show
        // it. The page must contain a BottomBanner, as the pointer is used unchecked.
        page->findChild<BottomBanner*>()->showMessage(QStringLiteral("该手机号已被注册"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_filled.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        bed_->window()->resize(bed_->window()->minimumSize());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_narrow.png"));
        QCOMPARE(clippedLabels(page), QStringList());
        const auto* row = childOf<QWidget>(page, QStringLiteral("agreementRow"));
        // clippedLabels looks at labels only; this catches the row as a whole being squeezed below
        // the minimum it asks for.
        QVERIFY(row->width() >= row->minimumSizeHint().width());
    }

    void forgotPasswordPage() {
        auto* page = bed_->push(new ForgotPasswordPage(QStringLiteral("13800138000")));
        // keyClicks delivers its keys straight to the given edit, so typing alone would not need
        // the focus. It is set to put the page in the state a typing user sees.
        childOf<SignInField>(page, QStringLiteral("newPasswordField"))->edit()->setFocus();
        // Eight letters with one capital meet the length and both letter cases but contain no
        // digit or special character, so the checklist has met and unmet lines in one picture.
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("newPasswordField"))->edit(),
                         QStringLiteral("Abcdefgh"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_checklist.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        childOf<QPushButton>(page, QStringLiteral("submitButton"))->click();
        // Shown directly instead of through a server reply, and given a minute so that it can last
        // through both this picture and the narrow one.
        showSignInToast(page, QStringLiteral("该手机号尚未注册，请先注册账号"),
                        {.backgroundColor = SignInColors::kError, .duration = 60s});
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_errors.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        bed_->window()->resize(bed_->window()->minimumSize());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_narrow.png"));
        QCOMPARE(clippedLabels(page), QStringList());
    }

    // The login page with the messages of a refused press, then mended, the keyboard on the button.
    void loginAtBothWidths_data() { addWidths(); }
    void loginAtBothWidths() {
        QFETCH(int, width);
        bed_->window()->resize(windowAt(width));
        bed_->window()->activateWindow();
        // Keyboard focus takes effect only in an active window, so the test waits for activation
        // before it builds the page and moves the focus.
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        auto* page = new LoginPage(bed_->loginManager(), QString());
        bed_->navigator()->replaceAll(page);
        auto* login = childOf<QPushButton>(page, QStringLiteral("loginButton"));
        // Both fields are empty at this press, so the phone message asks for a number instead of
        // complaining about its format.
        login->click();
        QCOMPARE(childOf<SignInField>(page, QStringLiteral("loginPhone"))->error(),
                 QStringLiteral("请输入手机号"));
        shoot(page, shotName(QStringLiteral("login"), QStringLiteral("errors"), width));

        // Typed key by key, so the messages have to go away through the user's own editing and
        // without a second press.
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("loginPhone"))->edit(),
                         QStringLiteral("13800138000"));
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("loginPassword"))->edit(),
                         QStringLiteral("Abcdefg1!"));
        // Passes the reason that the Tab key would give, so the button receives the focus as it
        // does from the keyboard.
        login->setFocus(Qt::TabFocusReason);
        QCOMPARE(childOf<SignInField>(page, QStringLiteral("loginPassword"))->error(), QString());
        shoot(page, shotName(QStringLiteral("login"), QStringLiteral("cleared"), width));
    }

    // The registration form with its unmet conditions, the mismatch line and the messages of a
    // refused press, then filled in.
    void registrationAtBothWidths_data() { addWidths(); }
    void registrationAtBothWidths() {
        QFETCH(int, width);
        bed_->window()->resize(windowAt(width));
        bed_->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        auto* page = bed_->push(new RegisterPage());
        // click() does nothing on a disabled button, so the form must be unlocked first or the
        // refused press below would bring up no messages.
        QVERIFY(unlockRegistration(page));
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("passwordField"))->edit(),
                         QStringLiteral("abc"));
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("confirmField"))->edit(),
                         QStringLiteral("ab"));
        childOf<QPushButton>(page, QStringLiteral("registerButton"))->click();
        QCOMPARE(childOf<SignInField>(page, QStringLiteral("phoneField"))->error(),
                 QStringLiteral("请输入手机号"));
        shoot(page, shotName(QStringLiteral("register"), QStringLiteral("errors"), width));

        // All four fields are set by the program this time, with matching passwords that meet
        // every condition.
        childOf<SignInField>(page, QStringLiteral("phoneField"))->setText(QStringLiteral("13800138000"));
        childOf<SignInField>(page, QStringLiteral("passwordField"))->setText(QStringLiteral("Abcdefg1!"));
        childOf<SignInField>(page, QStringLiteral("confirmField"))->setText(QStringLiteral("Abcdefg1!"));
        childOf<SignInField>(page, QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        // Only the focus goes to this choice. It is not clicked, so the adult choice made in
        // unlockRegistration is left alone.
        childOf<QPushButton>(page, QStringLiteral("ageChild"))->setFocus(Qt::TabFocusReason);
        shoot(page, shotName(QStringLiteral("register"), QStringLiteral("cleared"), width));
    }

    // The reset form with the messages of a refused press, then the checklist while the new
    // password is typed.
    void resetAtBothWidths_data() { addWidths(); }
    void resetAtBothWidths() {
        QFETCH(int, width);
        bed_->window()->resize(windowAt(width));
        bed_->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        auto* page = bed_->push(new ForgotPasswordPage(QString()));
        // Unlike the registration form, this one is pressed without any unlocking step.
        childOf<QPushButton>(page, QStringLiteral("submitButton"))->click();
        QCOMPARE(childOf<SignInField>(page, QStringLiteral("newPasswordField"))->error(),
                 QStringLiteral("请输入新密码"));
        shoot(page, shotName(QStringLiteral("reset"), QStringLiteral("errors"), width));

        childOf<SignInField>(page, QStringLiteral("phoneField"))->setText(QStringLiteral("13800138000"));
        auto* password = childOf<SignInField>(page, QStringLiteral("newPasswordField"));
        password->edit()->setFocus();
        QTest::keyClicks(password->edit(), QStringLiteral("Abcdefg1"));
        // The password still lacks a special character, yet the field shows no error: the old
        // message went with the old value, and nothing has been submitted since.
        QCOMPARE(password->error(), QString());
        shoot(page, shotName(QStringLiteral("reset"), QStringLiteral("cleared"), width));
    }

    // Both documents: the reading status, the bold section headings, the reading measure.
    void documentsAtBothWidths_data() { addWidths(); }
    void documentsAtBothWidths() {
        QFETCH(int, width);
        bed_->window()->resize(windowAt(width));
        bed_->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        auto* agreement = bed_->push(new ServiceAgreementPage([] {}, true));
        QVERIFY(QTest::qWaitFor([agreement] { return agreement->firstFrameDone(); }, 5000));
        shoot(agreement, shotName(QStringLiteral("agreement"), QStringLiteral("reading"), width));
        // The agreement is closed before the policy opens, so the policy does not lie on top of
        // it.
        bed_->navigator()->pop();
        // Built without the callback and flag given to the agreement, which makes this the plain
        // form of a document page.
        auto* policy = bed_->push(new PrivacyPolicyPage());
        QVERIFY(QTest::qWaitFor([policy] { return policy->firstFrameDone(); }, 5000));
        QScrollBar* bar = policy->scrollArea()->verticalScrollBar();
        // Half way down, so the picture shows the middle of the text and not its opening.
        bar->setValue(bar->maximum() / 2);
        shoot(policy, shotName(QStringLiteral("policy"), QStringLiteral("plain"), width));
    }
};

// Q_OBJECT in a .cpp file needs the generated moc source included after the class, so the include
// below has to stay under the class definition.
MOSS_GUI_TEST(TestSignInScreenshots, x11)
#include "test_sign_in_screenshots.moc"
