#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/change_password_page.h"
#include "ui/account/register_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// The registration form as a plain X desktop with a window manager shows it while a new user sets
// a password, at a phone's width and a desktop window's: the unmet conditions take room only while
// listed, and "密码不一致" only while the two passwords differ. The change-password page, which lists
// the same conditions, likewise keeps no room for them once all five hold. The pictures are for a
// person to look at; each also checks that no label is cut.
class TestRegisterRoomScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;

    SignInField* field(const QString& name) const { return childOf<SignInField>(page_, name); }
    void shoot(const QString& name) {
        settleWindow(bed_->window());
        QVERIFY(!grabAndSave(bed_->window(), name).isNull());
        QCOMPARE(clippedLabelTexts(page_), QStringList());
    }
    // The gap between two fields, as the screen shows it.
    int gap(const QString& upper, const QString& lower) const {
        return field(lower)->geometry().top() - field(upper)->geometry().bottom();
    }
    // A password typed into `password` in two steps: with four conditions unmet the list takes room
    // above `below`; once all five hold ("abcdefG1!") the gap is `bare` again. The pictures are
    // `prefix` + "_four_unmet.png" and "_all_five_hold.png".
    void typeUntilAllFiveHold(const QString& password, const QString& below, int bare,
                              const QString& prefix) {
        QTest::keyClicks(field(password)->edit(), u"abc"_s);
        shoot(prefix + u"_four_unmet.png"_s);
        QVERIFY(gap(password, below) > bare);

        // All five hold: the fields follow each other as on the empty form, no blank band between.
        QTest::keyClicks(field(password)->edit(), u"defG1!"_s);
        shoot(prefix + u"_all_five_hold.png"_s);
        QCOMPARE(gap(password, below), bare);
    }

private slots:
    void passwordAndConfirmation_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 360;
        QTest::newRow("desktop") << 960;
    }
    void passwordAndConfirmation() {
        QFETCH(int, width);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(width, 860)});
        QVERIFY(bed_->open());
        page_ = bed_->push(new RegisterPage());
        QVERIFY(QTest::qWaitForWindowExposed(bed_->window()));
        const QString at = QString::number(width);
        settleWindow(bed_->window());
        const int bare = gap(u"passwordField"_s, u"confirmField"_s);
        const int bareConfirmation = gap(u"confirmField"_s, u"codeField"_s);

        QTest::mouseClick(field(u"passwordField"_s)->edit(), Qt::LeftButton);
        shoot(u"register_%1_password_entered.png"_s.arg(at));
        QCOMPARE(gap(u"passwordField"_s, u"confirmField"_s), bare);

        typeUntilAllFiveHold(u"passwordField"_s, u"confirmField"_s, bare, u"register_%1"_s.arg(at));
        if (QTest::currentTestFailed()) return;

        QTest::mouseClick(field(u"confirmField"_s)->edit(), Qt::LeftButton);
        QTest::keyClicks(field(u"confirmField"_s)->edit(), u"abcdefG1!"_s);
        shoot(u"register_%1_passwords_match.png"_s.arg(at));
        QCOMPARE(gap(u"confirmField"_s, u"codeField"_s), bareConfirmation);

        QTest::keyClicks(field(u"confirmField"_s)->edit(), u"x"_s);
        shoot(u"register_%1_passwords_differ.png"_s.arg(at));
        QVERIFY(gap(u"confirmField"_s, u"codeField"_s) > bareConfirmation);
        bed_.reset();
    }

    void changePasswordNewPassword_data() { passwordAndConfirmation_data(); }
    void changePasswordNewPassword() {
        QFETCH(int, width);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(width, 860)});
        QVERIFY(bed_->open());
        page_ = bed_->push(new ChangePasswordPage(u"13800138000"_s));
        QVERIFY(QTest::qWaitForWindowExposed(bed_->window()));
        const QString at = QString::number(width);
        settleWindow(bed_->window());
        const int bare = gap(u"newPasswordField"_s, u"confirmField"_s);

        QTest::mouseClick(field(u"newPasswordField"_s)->edit(), Qt::LeftButton);
        typeUntilAllFiveHold(u"newPasswordField"_s, u"confirmField"_s, bare, u"change_password_%1"_s.arg(at));
        if (QTest::currentTestFailed()) return;

        // Emptied again: nothing is listed and nothing is kept.
        field(u"newPasswordField"_s)->edit()->selectAll();
        QTest::keyClick(field(u"newPasswordField"_s)->edit(), Qt::Key_Backspace);
        settleWindow(bed_->window());
        QCOMPARE(gap(u"newPasswordField"_s, u"confirmField"_s), bare);
        bed_.reset();
    }
};

MOSS_GUI_TEST(TestRegisterRoomScreenshot, x11wm)
#include "test_register_room_screenshot.moc"
