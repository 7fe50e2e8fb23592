#include "core/account/sign_in_rules.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/login_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/register_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"
#include "ui/shell/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString kSignInLayoutPhone = QStringLiteral("13800138000");
const QString kSignInLayoutPassword = QStringLiteral("Abcdefg1!");
const QString kLoginCheckPath = QStringLiteral("/mosstally/api/check_phone/13800138000");
// The colour of keyboard focus on buttons; choices and selections are green.
const QColor kFocusBlue(0x2F, 0x6F, 0xD0);

enum class Page { login, registration, reset, agreement };

// Where each widget sits in its window.
QList<QRect> placesOf(const QList<QWidget*>& widgets) {
    QList<QRect> out;
    for (const QWidget* w : widgets) out << QRect(w->mapTo(w->window(), QPoint()), w->size());
    return out;
}

// Lets layouts run to their end (a layout that shows a child asks for the child's layout).
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

bool hasColourNear(const QImage& image, const QColor& colour, int tolerance = 36) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                tolerance)
                return true;
        }
    return false;
}

// Notes every widget shown as a window of its own, other than `main`.
class StrayWindowSpy : public QObject {
public:
    explicit StrayWindowSpy(const QWidget* main) : main_(main) { qApp->installEventFilter(this); }
    ~StrayWindowSpy() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched != main_ &&
            static_cast<QWidget*>(watched)->isWindow())
            shown << watched->objectName();
        return false;
    }

private:
    const QWidget* main_;
};

}  // namespace

Q_DECLARE_METATYPE(Page)

// How the sign-in pages behave under the pointer and the keyboard: controls that stay where they
// are while messages come and go, one centred column at every width, messages that go with the
// value they were about, and focus that is always visible and lands where the user must act.
class TestSignInLayout : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // No reply here hangs: a request's time limit never passes, so a late reply is never overtaken.
    std::optional<ManualRequestLimits> limits_;
    QWidget* page_ = nullptr;

    template <class T = QWidget>
    T* child(const QString& name) const {
        return childOf<T>(page_, name);
    }
    SignInField* field(const QString& name) const { return child<SignInField>(name); }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }

    // The page opened over a placeholder, as the only page (login) or pushed (the others).
    void open(Page which) {
        switch (which) {
            case Page::login:
                QVERIFY(bed_->open(new LoginPage(bed_->loginManager(), QString())));
                page_ = bed_->navigator()->top();
                break;
            case Page::registration:
                QVERIFY(bed_->open());
                page_ = bed_->push(new RegisterPage());
                break;
            case Page::reset:
                QVERIFY(bed_->open());
                page_ = bed_->push(new ForgotPasswordPage(QString()));
                break;
            case Page::agreement:
                QVERIFY(bed_->open());
                page_ = bed_->push(new ServiceAgreementPage([] {}, true));
                break;
        }
        bed_->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        settle();
    }

    // Reads both documents through the registration page's links and agrees, so that its button
    // takes presses.
    bool unlockRegistration() {
        for (const QString& link : {QStringLiteral("agreementLink"), QStringLiteral("privacyLink")}) {
            button(link)->click();
            auto* doc = qobject_cast<LegalDocumentPage*>(bed_->navigator()->top());
            if (!doc || !QTest::qWaitFor([doc] { return doc->firstFrameDone(); }, 5000)) return false;
            QScrollBar* bar = doc->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            bed_->tickers().fireAll(LegalDocumentPage::kStaySeconds);
            bed_->navigator()->pop();
        }
        child<QToolButton>(QStringLiteral("agreeCircle"))->click();
        button(QStringLiteral("ageAdult"))->click();
        settle();
        return button(QStringLiteral("registerButton"))->isEnabled();
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        limits_.emplace();
        SignInTimings::messageLife = 60s;
        page_ = nullptr;
    }
    void cleanup() {
        bed_.reset();
        limits_.reset();
    }

    // Messages under the fields keep their room: pressing the button with every field wrong, then
    // mending them, moves none of the controls below.
    void loginControlsStayWhenMessagesCome() {
        open(Page::login);
        const QList<QWidget*> controls{
            button(QStringLiteral("loginButton")), button(QStringLiteral("loginForgot")),
            button(QStringLiteral("loginModeSwitch")), button(QStringLiteral("loginRegister")),
            field(QStringLiteral("loginPassword"))};
        const QList<QRect> before = placesOf(controls);
        button(QStringLiteral("loginButton"))->click();
        settle();
        QCOMPARE(field(QStringLiteral("loginPhone"))->error(), QStringLiteral("请输入手机号"));
        QCOMPARE(field(QStringLiteral("loginPassword"))->error(), QStringLiteral("请输入密码"));
        QCOMPARE(placesOf(controls), before);
        QTest::keyClicks(field(QStringLiteral("loginPhone"))->edit(), QStringLiteral("138"));
        settle();
        QCOMPARE(placesOf(controls), before);
    }

    // The registration form keeps room only for what it shows: the unmet conditions take room
    // while some are listed and none once all five hold (entering the field reserves nothing),
    // and "密码不一致" takes room only while the two passwords differ. The field messages of a
    // refused submit move nothing.
    void registrationRoomOnlyForWhatIsShown() {
        open(Page::registration);
        QVERIFY(unlockRegistration());
        auto* unmet = child<UnmetPasswordConditions>(QStringLiteral("unmetPasswordConditions"));
        auto* mismatch = child(QStringLiteral("mismatchLine"));
        SignInField* password = field(QStringLiteral("passwordField"));
        SignInField* confirm = field(QStringLiteral("confirmField"));
        SignInField* code = field(QStringLiteral("codeField"));
        const auto gapUnderPassword = [&] {
            settle();
            return confirm->geometry().top() - password->geometry().bottom();
        };
        const auto gapUnderConfirmation = [&] {
            settle();
            return code->geometry().top() - confirm->geometry().bottom();
        };
        // The empty form: the fields follow each other at the card's spacing.
        const int bare = gapUnderPassword();
        const int bareConfirmation = gapUnderConfirmation();
        QVERIFY2(bare < 40, qPrintable(QString::number(bare)));
        QVERIFY2(bareConfirmation < 40, qPrintable(QString::number(bareConfirmation)));

        // Entering the fields makes no room.
        QTest::mouseClick(password->edit(), Qt::LeftButton);
        QTest::mouseClick(confirm->edit(), Qt::LeftButton);
        QCOMPARE(gapUnderPassword(), bare);
        QCOMPARE(gapUnderConfirmation(), bareConfirmation);

        // Four unmet conditions on two lines, then one on one line, then none.
        QTest::keyClicks(password->edit(), QStringLiteral("a"));
        const int fourListed = gapUnderPassword();
        QCOMPARE(unmet->labels().size(), 4);
        QVERIFY(unmet->isVisible());
        QVERIFY2(fourListed > bare, qPrintable(QString::number(fourListed)));
        // Exactly the list's own lines between the fields, at the card's spacing above and below.
        const auto listFitsItsLines = [&] {
            const QList<QWidget*> lines = unmet->findChildren<QWidget*>(QStringLiteral("signInIssueLine"));
            int bottom = 0;
            for (const QWidget* line : lines) bottom = std::max(bottom, line->geometry().bottom() + 1);
            return unmet->geometry().top() - password->geometry().bottom() == bare &&
                   confirm->geometry().top() - unmet->geometry().bottom() == bare &&
                   unmet->height() == bottom;
        };
        QVERIFY(listFitsItsLines());
        QTest::keyClicks(password->edit(), QStringLiteral("bcdefG1"));
        const int oneListed = gapUnderPassword();
        QCOMPARE(unmet->labels(), QStringList{QStringLiteral("包含特殊字符")});
        QVERIFY2(oneListed > bare && oneListed < fourListed, qPrintable(QString::number(oneListed)));
        QVERIFY(listFitsItsLines());
        QTest::keyClicks(password->edit(), QStringLiteral("!"));
        QVERIFY(!unmet->isVisible());
        QCOMPARE(gapUnderPassword(), bare);

        // The confirmation: room for "密码不一致" only while the two differ.
        QTest::keyClicks(confirm->edit(), QStringLiteral("abcdefG1!"));
        QVERIFY(!mismatch->isVisible());
        QCOMPARE(gapUnderConfirmation(), bareConfirmation);
        QTest::keyClicks(confirm->edit(), QStringLiteral("x"));
        QVERIFY(mismatch->isVisible());
        QVERIFY(gapUnderConfirmation() > bareConfirmation);
        QCOMPARE(mismatch->geometry().top() - confirm->geometry().bottom(), bareConfirmation);
        QCOMPARE(code->geometry().top() - mismatch->geometry().bottom(), bareConfirmation);
        QTest::keyClick(confirm->edit(), Qt::Key_Backspace);
        QVERIFY(!mismatch->isVisible());
        QCOMPARE(gapUnderConfirmation(), bareConfirmation);

        // A refused submit shows its messages without moving the controls below them.
        QTest::keyClicks(confirm->edit(), QStringLiteral("x"));
        settle();
        const QList<QWidget*> controls{confirm,
                                       code,
                                       button(QStringLiteral("codeButton")),
                                       button(QStringLiteral("ageAdult")),
                                       button(QStringLiteral("ageChild")),
                                       button(QStringLiteral("registerButton"))};
        const QList<QRect> before = placesOf(controls);
        button(QStringLiteral("registerButton"))->click();
        settle();
        QCOMPARE(field(QStringLiteral("phoneField"))->error(), QStringLiteral("请输入手机号"));
        QCOMPARE(confirm->error(), QStringLiteral("两次输入的密码不一致"));
        QCOMPARE(code->error(), QStringLiteral("请输入验证码"));
        QCOMPARE(placesOf(controls), before);
    }

    // The forgotten-password checklist shows while the new password is typed and hides at the
    // confirmation; neither it nor the field messages move the controls below.
    void resetControlsStayWhileTyping() {
        open(Page::reset);
        const QList<QWidget*> controls{
            field(QStringLiteral("confirmField")), field(QStringLiteral("codeField")),
            button(QStringLiteral("codeButton")), button(QStringLiteral("submitButton"))};
        const QList<QRect> before = placesOf(controls);
        auto* checklist = child(QStringLiteral("passwordChecklist"));

        QTest::keyClicks(field(QStringLiteral("newPasswordField"))->edit(), QStringLiteral("Abcdefg1!"));
        settle();
        QVERIFY(checklist->isVisible());
        QCOMPARE(placesOf(controls), before);
        QTest::keyClicks(field(QStringLiteral("confirmField"))->edit(), QStringLiteral("A"));
        settle();
        QVERIFY(!checklist->isVisible());
        QCOMPARE(placesOf(controls), before);

        button(QStringLiteral("submitButton"))->click();
        settle();
        QCOMPARE(field(QStringLiteral("phoneField"))->error(), QStringLiteral("请输入手机号"));
        QCOMPARE(field(QStringLiteral("confirmField"))->error(), QStringLiteral("两次密码不一致"));
        QCOMPARE(placesOf(controls), before);
    }

    // A number handed back by the registration or the reset page replaces a form whose messages
    // were about other values: none of them stays.
    void returnedNumberClearsTheLoginMessages_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("registration") << QStringLiteral("loginRegister");
        QTest::newRow("forgotten password") << QStringLiteral("loginForgot");
    }
    void returnedNumberClearsTheLoginMessages() {
        QFETCH(QString, link);
        open(Page::login);
        LoginPage* login = bed_->top<LoginPage>();
        QTest::keyClicks(field(QStringLiteral("loginPhone"))->edit(), QStringLiteral("138"));
        button(QStringLiteral("loginButton"))->click();
        QCOMPARE(field(QStringLiteral("loginPhone"))->error(), QStringLiteral("手机号必须为11位数字"));
        QCOMPARE(field(QStringLiteral("loginPassword"))->error(), QStringLiteral("请输入密码"));

        button(link)->click();
        QTRY_VERIFY(bed_->navigator()->top() != login);
        bed_->navigator()->pop(kSignInLayoutPhone);
        QTRY_COMPARE(field(QStringLiteral("loginPhone"))->text(), kSignInLayoutPhone);
        QCOMPARE(field(QStringLiteral("loginPhone"))->error(), QString());
        QCOMPARE(field(QStringLiteral("loginPassword"))->error(), QString());
        // A press validates again.
        button(QStringLiteral("loginButton"))->click();
        QCOMPARE(field(QStringLiteral("loginPhone"))->error(), QString());
        QCOMPARE(field(QStringLiteral("loginPassword"))->error(), QStringLiteral("请输入密码"));
    }

    // After a refused press the keyboard is in the first field that shows a message.
    void focusGoesToTheFirstFieldInError_data() {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("login, password missing")
            << Page::login << QStringList{QStringLiteral("loginPhone")} << QStringList{kSignInLayoutPhone}
            << QStringLiteral("loginPassword");
        QTest::newRow("login, number short")
            << Page::login << QStringList{QStringLiteral("loginPhone"), QStringLiteral("loginPassword")}
            << QStringList{QStringLiteral("138"), QStringLiteral("abc")} << QStringLiteral("loginPhone");
        QTest::newRow("registration, confirmation differs")
            << Page::registration
            << QStringList{QStringLiteral("phoneField"), QStringLiteral("passwordField"),
                           QStringLiteral("confirmField")}
            << QStringList{kSignInLayoutPhone, kSignInLayoutPassword, QStringLiteral("x")}
            << QStringLiteral("confirmField");
        QTest::newRow("reset, code missing")
            << Page::reset
            << QStringList{QStringLiteral("phoneField"), QStringLiteral("newPasswordField"),
                           QStringLiteral("confirmField")}
            << QStringList{kSignInLayoutPhone, kSignInLayoutPassword, kSignInLayoutPassword}
            << QStringLiteral("codeField");
    }
    void focusGoesToTheFirstFieldInError() {
        QFETCH(Page, page);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        open(page);
        if (page == Page::registration) QVERIFY(unlockRegistration());
        for (int i = 0; i < fields.size(); ++i) field(fields[i])->setText(values[i]);
        const QString main = page == Page::login          ? QStringLiteral("loginButton")
                             : page == Page::registration ? QStringLiteral("registerButton")
                                                          : QStringLiteral("submitButton");
        QTest::mouseClick(button(main), Qt::LeftButton);
        QVERIFY(!field(expected)->error().isEmpty());
        QCOMPARE(QApplication::focusWidget(), field(expected)->edit());
    }

    // "获取验证码" disables itself while it counts down (or, on the reset page, while its request
    // runs); the keyboard then goes to the code field beside it, not to whatever follows it.
    void disabledCodeButtonHandsFocusToTheCodeField_data() {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("codeField");
        QTest::newRow("login") << Page::login << QStringLiteral("loginCode");
        QTest::newRow("registration") << Page::registration << QStringLiteral("codeField");
        QTest::newRow("reset") << Page::reset << QStringLiteral("codeField");
    }
    void disabledCodeButtonHandsFocusToTheCodeField() {
        QFETCH(Page, page);
        QFETCH(QString, codeField);
        FakeService& service = bed_->service();
        service.on("GET", kLoginCheckPath,
                   FakeReply::envelope(1000, {{"registered", page != Page::registration}}));
        for (const char* path : {"/mosstally/api/send_code", "/mosstally/api/send_code/register",
                                 "/mosstally/api/send_code/reset_password"})
            service.on("POST", QString::fromLatin1(path),
                       FakeReply::envelope(1000).held(QStringLiteral("code")));
        open(page);
        if (page == Page::login) button(QStringLiteral("loginModeSwitch"))->click();
        const QString phoneField =
            page == Page::login ? QStringLiteral("loginPhone") : QStringLiteral("phoneField");
        field(phoneField)->setText(kSignInLayoutPhone);
        if (page == Page::reset) {
            field(QStringLiteral("newPasswordField"))->setText(kSignInLayoutPassword);
            field(QStringLiteral("confirmField"))->setText(kSignInLayoutPassword);
        }
        QPushButton* code = button(QStringLiteral("codeButton"));
        code->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), code);
        QTest::keyClick(code, Qt::Key_Space);
        QTRY_COMPARE(service.heldCount(QStringLiteral("code")), 1);
        QVERIFY(!code->isEnabled());
        QCOMPARE(QApplication::focusWidget(), field(codeField)->edit());
        service.release(QStringLiteral("code"));
        QCOMPARE(bed_->sentCount(QStringLiteral("/send_code")), 1);
        QTRY_COMPARE(code->text(), QStringLiteral("60s"));
        QCOMPARE(QApplication::focusWidget(), field(codeField)->edit());
    }

    // Every control the Tab key reaches looks different while it has the keyboard; buttons show
    // the blue focus ring, which no other state uses.
    void everyTabStopShowsItsFocus_data() {
        QTest::addColumn<Page>("page");
        QTest::newRow("login") << Page::login;
        QTest::newRow("registration") << Page::registration;
        QTest::newRow("reset") << Page::reset;
        QTest::newRow("agreement") << Page::agreement;
    }
    void everyTabStopShowsItsFocus() {
        QFETCH(Page, page);
        open(page);
        if (page == Page::agreement)
            QVERIFY(
                QTest::qWaitFor([this] { return static_cast<LegalDocumentPage*>(page_)->firstFrameDone(); }));
        // A neutral place for the keyboard while the unfocused look is taken.
        auto* parking = new QLineEdit(bed_->window());
        parking->setGeometry(-100, -100, 10, 10);
        parking->show();
        QStringList stops;
        for (QWidget* w : page_->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || w->focusProxy())
                continue;
            stops << w->objectName();
            parking->setFocus(Qt::TabFocusReason);
            settle();
            const QImage unfocused = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            settle();
            QVERIFY2(w->hasFocus(), qPrintable(w->objectName()));
            const QImage focused = w->grab().toImage();
            QVERIFY2(focused != unfocused, qPrintable(w->objectName()));
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QScrollArea*>(w)) {
                QVERIFY2(hasColourNear(focused, kFocusBlue), qPrintable(w->objectName()));
                QVERIFY2(!hasColourNear(unfocused, kFocusBlue), qPrintable(w->objectName()));
            }
        }
        QVERIFY(!stops.isEmpty());
    }

    // The chosen age group and the focused one look different: green and a mark for the choice,
    // the blue ring for the focus.
    void chosenAgeGroupIsNotMistakenForFocus() {
        open(Page::registration);
        QPushButton* adult = button(QStringLiteral("ageAdult"));
        QPushButton* young = button(QStringLiteral("ageChild"));
        adult->click();
        young->setFocus(Qt::TabFocusReason);
        settle();
        QVERIFY(hasColourNear(young->grab().toImage(), kFocusBlue));
        QVERIFY(!hasColourNear(adult->grab().toImage(), kFocusBlue));
        QVERIFY(adult->isChecked());
        QVERIFY(!young->isChecked());
    }

    // One column, centred, as wide as the window allows up to its measure: forms never wider than
    // the login form, the documents at a reading measure.
    void columnsKeepTheirMeasure_data() {
        QTest::addColumn<Page>("page");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("measure");
        for (const int width : {360, 420, 1600}) {
            const QByteArray w = QByteArray::number(width);
            QTest::newRow("login " + w) << Page::login << width << int(ScrollColumn::kFormWidth);
            QTest::newRow("registration " + w)
                << Page::registration << width << int(ScrollColumn::kFormWidth);
            QTest::newRow("reset " + w) << Page::reset << width << int(ScrollColumn::kFormWidth);
            QTest::newRow("agreement " + w) << Page::agreement << width << int(ScrollColumn::kReadingWidth);
        }
    }
    void columnsKeepTheirMeasure() {
        QFETCH(Page, page);
        QFETCH(int, width);
        QFETCH(int, measure);
        open(page);
        bed_->window()->resize(width, 860);
        settle();
        auto* scroll = page_->findChild<ScrollColumn*>();
        QVERIFY(scroll);
        const QWidget* body = scroll->columnWidget();
        const QWidget* viewport = scroll->viewport();
        const QRect at(body->mapTo(viewport, QPoint()), body->size());
        QCOMPARE(at.width(), std::min(measure, viewport->width()));
        QVERIFY2(qAbs(at.left() - (viewport->width() - at.right() - 1)) <= 1,
                 qPrintable(
                     QStringLiteral("%1 .. %2 in %3").arg(at.left()).arg(at.right()).arg(viewport->width())));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Nothing in the column reaches past it.
        for (const QWidget* w : body->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const QRect inBody(w->mapTo(body, QPoint()), w->size());
            QVERIFY2(body->rect().contains(inBody), qPrintable(w->objectName()));
        }
    }

    // Building a page shows nothing as a window of its own (a control shown before it had a
    // parent would, and would take the activation, and with it the keyboard, from the window).
    void pagesOpenNoOtherWindow_data() {
        QTest::addColumn<Page>("page");
        QTest::newRow("login") << Page::login;
        QTest::newRow("registration") << Page::registration;
        QTest::newRow("reset") << Page::reset;
        QTest::newRow("agreement") << Page::agreement;
    }
    void pagesOpenNoOtherWindow() {
        QFETCH(Page, page);
        QVERIFY(bed_->open());
        StrayWindowSpy spy(bed_->window());
        switch (page) {
            case Page::login:
                bed_->navigator()->replaceAll(new LoginPage(bed_->loginManager(), QString()));
                break;
            case Page::registration:
                bed_->push(new RegisterPage());
                break;
            case Page::reset:
                bed_->push(new ForgotPasswordPage(QString()));
                break;
            case Page::agreement:
                bed_->push(new PrivacyPolicyPage([] {}, true));
                break;
        }
        settle();
        QCOMPARE(spy.shown, QStringList());
        QVERIFY(bed_->window()->isActiveWindow());
    }
};

MOSS_GUI_TEST(TestSignInLayout, ui)
#include "test_sign_in_layout.moc"
