/*
 * Opens the account pages in a real window, brings each into a chosen state and saves a picture of
 * it, often followed by a check that no label is cut off. init() gives each test a signed-in bed
 * with an open window; the tests then push pages and operate their widgets. Where a state arrives
 * through the event loop, such as a reply, a toast or a resize, the test waits for it before the
 * picture. Tests with several pictures rely on their order, because each step continues from the
 * state before it.
 */
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/manual_animation_clock.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/account/account_deletion_page.h"
#include "ui/account/change_password_page.h"
#include "ui/account/change_phone_page.h"
#include "ui/account/information_list_pages.h"
#include "ui/account/occupation_picker.h"
#include "ui/account/personal_info_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"
#include "ui/ports/acct_pages.h"
#include "ui/shell/main_window.h"
#include "ui/shell/standard_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kAccountPagesScreenshotPhone = QStringLiteral("13800138000");

// Reply data for the profile request, with province, city, district and street all filled.
// personalInfoWithAFullPlace() looks for this street in its box, so the two must change together.
Json fullPlace() {
    Json data = Json::object();
    data["gender"] = "女";
    data["age"] = 31;
    data["occupation"] = "财务经理";
    data["email"] = "he@example.com";
    data["province"] = "广西壮族自治区";
    data["city"] = "防城港市";
    data["district"] = "东兴市";
    data["street"] = "东兴镇";
    return data;
}

}  // namespace

// The account pages as drawn on a real X server, with the shipped region tree.
class TestAccountPagesScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Registers the profile reply before the page is pushed, because the page asks for it on its
    // own, then waits until the body shows its content. It returns null if that state is not
    // reached in ten seconds, so callers verify the pointer first.
    PersonalInfoPage* openPersonalInfo() {
        bed_->service().on("GET", QStringLiteral("/mosstally/user/info/13800138000"),
                           FakeReply::envelope(1000, fullPlace()));
        auto* page = bed_->push(new PersonalInfoPage(kAccountPagesScreenshotPhone));
        auto* body = page->findChild<LoadStateStack*>();
        if (!QTest::qWaitFor([body] { return body->state() == LoadStateStack::State::content; }, 10000))
            return nullptr;
        return page;
    }

private slots:
    void init() {
        bed_.emplace();
        AppContext::instance().bind();
        bed_->signIn(kAccountPagesScreenshotPhone);
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void personalInfoWithAFullPlace() {
        PersonalInfoPage* page = openPersonalInfo();
        QVERIFY(page);
        // The street is the last of the four levels, so its text shows that the place was filled
        // in down to the end.
        QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("streetBox"))->currentText(),
                 QStringLiteral("东兴镇"));
        grabAndSave(bed_->window(), QStringLiteral("personal_info_full.png"));
        // An empty list means that no label's text was cut off at this window size.
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

    void occupationPickerBrowsingAndSearching() {
        PersonalInfoPage* page = openPersonalInfo();
        QVERIFY(page);
        // Created before the picker so that the scroll animation runs on this clock; the test can
        // then finish it at once instead of waiting in real time.
        ManualAnimationClock clock;
        auto* picker = new OccupationPickerDialog(page);
        auto result = openValueDialog<QString>(picker);
        picker->toggleCategory(8);
        auto* groups = picker->findChild<QListWidget*>(QStringLiteral("occupationGroups"));
        // The scroll to the opened category starts once the list has laid out its rows.
        QTRY_VERIFY(clock.finishAll() && groups->verticalScrollBar()->value() > 0);
        // Its first row rests a tenth of the viewport below the top.
        const QListWidgetItem* first = groups->findItems(QStringLiteral("记者"), Qt::MatchContains).value(0);
        // The row is found by its text and not by its index. Without a match value(0) gives null,
        // which would crash the next line.
        QVERIFY(first);
        // The tenth is cut to a whole pixel: in a viewport 455 high, 45.5 becomes 45.
        QCOMPARE(groups->visualItemRect(first).top(), int(groups->viewport()->height() * 0.1));
        grabAndSave(bed_->window(), QStringLiteral("occupation_picker_browsing.png"));
        picker->findChild<QLineEdit*>(QStringLiteral("occupationSearch"))->setText(QStringLiteral("工程师"));
        grabAndSave(bed_->window(), QStringLiteral("occupation_picker_search.png"));
        picker->findChild<QLineEdit*>(QStringLiteral("occupationSearch"))->setText(QStringLiteral("宇航员"));
        grabAndSave(bed_->window(), QStringLiteral("occupation_picker_miss.png"));
        // Closing the picker without a choice has to give nullopt, not an empty string.
        picker->reject();
        QCOMPARE(awaitTask(std::move(result)), std::nullopt);
    }

    // The unmet conditions listed, the confirmation's message, then a refusal's toast.
    void changePasswordChecklistAndError() {
        bed_->service().on("POST", QStringLiteral("/mosstally/api/change_password"),
                           FakeReply::envelope(3003));
        auto* page = bed_->push(new ChangePasswordPage(kAccountPagesScreenshotPhone));
        // Lower-case letters alone leave several conditions unmet: there is no capital, no digit
        // and no special character.
        QTest::keyClicks(page->findChild<SignInField*>(QStringLiteral("newPasswordField"))->edit(),
                         QStringLiteral("abcdefg"));
        grabAndSave(bed_->window(), QStringLiteral("change_password_checklist.png"));
        page->findChild<SignInField*>(QStringLiteral("newPasswordField"))
            ->setText(QStringLiteral("Abcdefg1!"));
        // One character short of the new password, so the mismatch shows. The single ! typed after
        // the picture completes it, and the submit further down can go through.
        QTest::keyClicks(page->findChild<SignInField*>(QStringLiteral("confirmField"))->edit(),
                         QStringLiteral("Abcdefg1"));
        grabAndSave(bed_->window(), QStringLiteral("change_password_mismatch.png"));
        QTest::keyClicks(page->findChild<SignInField*>(QStringLiteral("confirmField"))->edit(),
                         QStringLiteral("!"));
        page->findChild<SignInField*>(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        page->findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
        QTRY_VERIFY(bed_->toast() != nullptr);
        grabAndSave(bed_->window(), QStringLiteral("change_password_error.png"));
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

    // The new password typed, a confirmation that differs, then the new password taken away: the
    // confirmation empty, disabled and silent, at the widths a user gives the window.
    void changePasswordClearedAtEveryWidth() {
        auto* page = bed_->push(new ChangePasswordPage(kAccountPagesScreenshotPhone));
        QLineEdit* password = page->findChild<SignInField*>(QStringLiteral("newPasswordField"))->edit();
        QLineEdit* confirm = page->findChild<SignInField*>(QStringLiteral("confirmField"))->edit();
        QTest::keyClicks(password, QStringLiteral("Abcdefg1!"));
        QTest::keyClicks(confirm, QStringLiteral("Abcdefg1?"));
        grabAndSave(bed_->window(), QStringLiteral("change_password_before_clearing.png"));
        // Selecting everything and pressing one key takes the password from complete to empty
        // without passing through shorter texts.
        password->selectAll();
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(confirm->text(), QString());
        for (const int width : {360, 420, 760, 960}) {
            bed_->window()->resize(width, bed_->window()->height());
            // On X11 the window gets its new size later, through the event loop. A picture taken
            // at once could still show the old width.
            QTRY_COMPARE(bed_->window()->width(), width);
            grabAndSaveResized(bed_->window(), QStringLiteral("change_password_cleared_%1.png").arg(width));
            QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        }
    }

    void changePhoneWithAnError() {
        auto* page = bed_->push(new ChangePhonePage(kAccountPagesScreenshotPhone));
        // The new number equals the old one, so the page refuses by itself and no reply is
        // registered. Submit shows the refusal at the field, the code button shows it in a toast.
        page->findChild<SignInField*>(QStringLiteral("newPhoneField"))->setText(kAccountPagesScreenshotPhone);
        page->findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
        grabAndSave(bed_->window(), QStringLiteral("change_phone_error.png"));
        page->findChild<QPushButton*>(QStringLiteral("codeButton"))->click();
        QTRY_VERIFY(bed_->toast() != nullptr);
        grabAndSave(bed_->window(), QStringLiteral("change_phone_toast.png"));
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

    void informationLists() {
        bed_->push(new PersonalInfoCollectionListPage());
        grabAndSave(bed_->window(), QStringLiteral("info_collection_list.png"));
        bed_->navigator()->pop();
        bed_->push(new ThirdPartySharingListPage());
        grabAndSave(bed_->window(), QStringLiteral("third_party_sharing_list.png"));
        bed_->navigator()->pop();
        auto* licences = bed_->push(new ThirdPartyLicensesPage());
        // Loading goes on after the page has been pushed; without this wait the picture could show
        // the loading state.
        QTRY_VERIFY(!licences->isLoading());
        grabAndSave(bed_->window(), QStringLiteral("third_party_licenses.png"));
    }

    void accountDeletion() {
        // Needed for the archive button at the end: the page opens the picker through a factory,
        // which has to be installed before the press.
        installStandardPageFactories();
        // Only the verification gets a reply. The dialog is cancelled later, so no delete request
        // is expected.
        bed_->service().on("POST", QStringLiteral("/mosstally/api/verify_delete_code"),
                           FakeReply::envelope(1000));
        auto* page = bed_->push(new AccountDeletionPage(kAccountPagesScreenshotPhone, bed_->loginManager()));
        grabAndSave(bed_->window(), QStringLiteral("account_deletion.png"));
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        page->findChild<SignInField*>(QStringLiteral("phoneField"))->setText(kAccountPagesScreenshotPhone);
        page->findChild<SignInField*>(QStringLiteral("codeField"))->setText(QStringLiteral("123456"));
        page->findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("deletionConfirmDialog")));
        grabAndSave(bed_->window(), QStringLiteral("account_deletion_confirm.png"));
        auto* dialog = bed_->find<AppDialog>(QStringLiteral("deletionConfirmDialog"));
        // The dialog has to lie fully inside the window; finding it by name alone would not show
        // that.
        QVERIFY(bed_->window()->rect().contains(dialog->geometry()));
        dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
        // The dialog has to be gone before the archive button is pressed, so that the last picture
        // shows the picker without it.
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("deletionConfirmDialog")));
        page->findChild<QPushButton*>(QStringLiteral("archiveButton"))->click();
        QCOMPARE(bed_->navigator()->top()->objectName(), QStringLiteral("acctLedgerPickerPage"));
        grabAndSave(bed_->window(), QStringLiteral("acct_ledger_picker_from_deletion.png"));
    }
};

// Registered with x11 and not ui, since these pictures are meant for a real X server.
MOSS_GUI_TEST(TestAccountPagesScreenshot, x11)
#include "test_account_pages_screenshot.moc"
