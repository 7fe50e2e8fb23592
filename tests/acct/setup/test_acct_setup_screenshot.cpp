/*
 * Drives the set-up page against canned service replies and saves pictures of the states it
 * reaches. Before a case runs, a fake clock, a signed-in test bed and the subject replies are put
 * in place; the case then registers its profile and opening replies and pushes the page, which
 * starts reading by itself, so the replies must be there first. A case waits on the wizard's read
 * counters or on named widgets, never on a fixed delay, and then scrolls and takes its picture.
 * The bed and the clock override are built anew for each case, so replies don't carry over.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The sign-in and the pushed pages share this number, so the page is opened for the account that
// is signed in.
const QString kAcctSetupScreenshotPhone = u"13800138000"_s;

// Takes the parse result with value(), so the text must be valid JSON; there is no fallback for a
// malformed literal.
Json acctSetupScreenshotParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The set-up wizard as a user sees it: not judged, judged FULL with rows, BASIC with its forms,
// locked, and the three dialogs of the save sequence; the pictures are saved for a person to look
// at.
class TestAcctSetupScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before the override that refers to it, so it is destroyed after it. The fixed day
    // lies in 2026, the start year the profiles below use, so the pictures don't change with the
    // day of the run.
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;

    FakeService& service() { return bed_->service(); }
    AcctSetupPage* page() const { return bed_->top<AcctSetupPage>(); }
    // Must stay void, because the QVERIFY family leaves a function with a plain return. The
    // default opening reply has no rows and no locked flag, which gives an unlocked wizard with
    // nothing entered.
    void openPage(const char* profile, const char* opening = R"({"list":[]})") {
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(profile)));
        service().on("GET", u"/mosstally/api/acct/opening"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(opening)));
        // A blank widget serves as the first page, so the set-up page lies on top of something and
        // can be popped again.
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupScreenshotPhone, 2, u"个体户"_s));
        // page() comes first because it can be null until the set-up page is on top; the && then
        // keeps the counters from being read through a null pointer.
        QTRY_VERIFY(page() && page()->wizard()->openingReads() >= 1 && page()->wizard()->profileReads() == 1 &&
                    bed_->service().countOf("GET", u"/mosstally/api/acct/subjects"_s) >= 1);
        // The request count only proves that the subjects were asked for. A positive
        // subjectCount() shows that the reply has reached this wizard, and without that wait the
        // rows could be pictured before their subjects are known.
        QTRY_VERIFY(page()->wizard()->subjectCount() > 0);
    }
    // Scrolls the page so that the widget named `name` is in view.
    void scrollTo(const QString& name) {
        // Scrolling works from the current geometry, so the layout has to come to rest first.
        settleWindow(bed_->window());
        auto* column = bed_->find<ScrollColumn>();
        // Leaves 40 pixels of room above or below the widget and none sideways, so it doesn't
        // stick to the edge of the picture.
        column->ensureWidgetVisible(bed_->find<QWidget>(name), 0, 40);
    }
    void shoot(const QString& name) { grabAndSave(bed_->window(), name); }

private slots:
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 860)});
        bed_->signIn(kAcctSetupScreenshotPhone);
        // Later cases lean on these four subjects: 301 is a CREDIT subject, so a debit amount
        // there is an issue, and 501 has the category PL, which brings up the first dialog of the
        // save sequence. Changing a direction or category here changes what those cases show.
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(R"({"list":[
            {"code":"101","name":"现金","direction":"DEBIT","category":"ASSET"},
            {"code":"102","name":"银行存款","direction":"DEBIT","category":"ASSET"},
            {"code":"301","name":"业主投资","direction":"CREDIT","category":"EQUITY"},
            {"code":"501","name":"营业收入","direction":"CREDIT","category":"PL"}]})")));
        service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(R"({"list":[]})")));
    }
    void cleanup() {
        // The bed goes first, so its pages are torn down while the fake clock is still in force.
        bed_.reset();
        useClock_.reset();
    }

    // A profile that could not be read: its failure and the retry instead of the wizard.
    void readFailed() {
        // Only the profile read is dropped; the opening and subject replies are good, so the
        // failure of this one read is enough to bring up the retry. openPage can't be used, as it
        // would register a good profile reply.
        service().on("GET", u"/mosstally/api/acct/profile"_s, FakeReply::dropped());
        service().on("GET", u"/mosstally/api/acct/opening"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(R"({"list":[]})")));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupScreenshotPhone, 2, u"个体户"_s));
        // The counter reaches 1 although the reply was dropped, so it doesn't stand for a
        // successful read.
        QTRY_VERIFY(page() && page()->wizard()->profileReads() == 1);
        QTRY_VERIFY(bed_->find<QPushButton>(u"setupReadRetry"_s)->isVisible());
        shoot(u"acct_setup_read_failed.png"_s);
    }

    // The first reads still out: the kit's loading state, nothing to type into.
    void loading() {
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(R"({"registered":false})"))
                         .held(u"profile"_s));
        service().on("GET", u"/mosstally/api/acct/opening"_s,
                     FakeReply::envelope(1000, acctSetupScreenshotParsed(R"({"list":[]})")));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctSetupScreenshotPhone, 2, u"个体户"_s));
        // Once the service holds the profile reply the request is known to be out, and the page
        // stays in its loading state until the release below.
        QTRY_COMPARE(service().heldCount(u"profile"_s), 1);
        // The field already exists while loading and is merely hidden; the same lookup finds it
        // visible after the release.
        QVERIFY(!bed_->find<QWidget>(u"setup_capital"_s)->isVisible());
        shoot(u"acct_setup_loading.png"_s);
        service().release(u"profile"_s);
        QTRY_VERIFY(bed_->find<QWidget>(u"setup_capital"_s)->isVisible());
    }

    void unjudged() {
        openPage(R"({"registered":false})");
        shoot(u"acct_setup_unjudged.png"_s);
        scrollTo(u"setup_main"_s);
        shoot(u"acct_setup_unjudged_bottom.png"_s);
    }

    void judgedFullWithRows() {
        // The rows balance: 1200 + 8800 on the debit side against 10000 on the credit side.
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL","registered_capital":300000,
                    "monthly_sales":50000,"start_year":2026,"start_month":1})",
                 R"({"list":[{"subject_code":"101","debit_balance":1200},{"subject_code":"102","debit_balance":8800},
                             {"subject_code":"301","credit_balance":10000}]})");
        scrollTo(u"setup_book_card_FULL"_s);
        shoot(u"acct_setup_full.png"_s);
        scrollTo(u"setup_main"_s);
        shoot(u"acct_setup_full_bottom.png"_s);
    }

    void basicWithForms() {
        // The form's own name is part of its widget's name, so the scroll target below must match
        // an entry of basic_forms character for character.
        openPage(R"({"registered":true,"enabled":false,"book_type":"BASIC","registered_capital":1000,
                    "monthly_sales":800,"basic_forms":["收支凭证粘贴簿","税控装置记录"]})");
        scrollTo(u"setup_form_税控装置记录"_s);
        shoot(u"acct_setup_basic.png"_s);
    }

    void locked() {
        openPage(R"({"registered":true,"enabled":true,"book_type":"SIMPLE","registered_capital":150000,
                    "monthly_sales":20000})",
                 R"({"list":[{"subject_code":"101","debit_balance":500},{"subject_code":"301","credit_balance":500}],
                     "locked":true})");
        shoot(u"acct_setup_locked.png"_s);
        scrollTo(u"setup_main"_s);
        shoot(u"acct_setup_locked_bottom.png"_s);
    }

    // The footer at the widths a user gives the window: judged, its step in whole words above the
    // button; locked, no step beside the locked button.
    void footerAtEveryWidth() {
        // Two states at four widths give eight pictures. Both states use the same profile with
        // enabled set, so the locked flag of the opening reply is the only difference between
        // them.
        for (const bool locked : {false, true}) {
            openPage(R"({"registered":true,"enabled":true,"book_type":"FULL","registered_capital":300000,
                        "monthly_sales":50000})",
                     locked ? R"({"list":[],"locked":true})" : R"({"list":[]})");
            for (const int width : {360, 420, 760, 960}) {
                bed_->window()->resize(width, 860);
                // Waits for the width to be real before taking the picture. A page that needed
                // more than 360 pixels would fail here, since the window could not get that
                // narrow.
                QTRY_COMPARE(bed_->window()->width(), width);
                scrollTo(u"setup_main"_s);
                // Checks both directions at once: the step has to be visible when judged and
                // hidden when locked.
                QCOMPARE(bed_->find<QWidget>(u"setup_step"_s)->isVisible(), !locked);
                grabAndSaveResized(bed_->window(),
                                   u"acct_setup_footer_%1_%2.png"_s.arg(locked ? u"locked"_s : u"judged"_s).arg(width));
            }
            // Takes this page off the stack before the next state, so the following openPage
            // pushes a fresh page whose wizard reads its profile once.
            bed_->navigator()->pop();
        }
    }

    // Locked by closed months alone: the notice and the button name them.
    void lockedByClosedMonths() {
        openPage(R"({"registered":true,"enabled":true,"book_type":"FULL","registered_capital":300000,
                    "monthly_sales":50000,"start_year":2026,"start_month":2})",
                 R"({"list":[],"locked":true,"locked_closed_months":"2026-02 至 2026-03"})");
        QTRY_VERIFY(bed_->find<QWidget>(u"setup_locked_notice"_s)->isVisible());
        settleWindow(bed_->window());
        // The month range makes the notice longer, so an empty list is demanded here: no label may
        // have its text cut off.
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        shoot(u"acct_setup_locked_by_close.png"_s);
        scrollTo(u"setup_main"_s);
        shoot(u"acct_setup_locked_by_close_bottom.png"_s);
    }

    // The card with a row in the wrong column (the issue card) and the pairing card of the active row.
    void cardWithIssueAndPairing() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // Each row is subject, debit, credit. Subject 301 belongs on the credit side but has its
        // 200 under debit, which is what raises the issue.
        page()->wizard()->setOpeningRows({{u"101"_s, u"800"_s, u""_s}, {u"301"_s, u"200"_s, u""_s}});
        // Row 0 already holds 800, so this edit leaves the amounts as they were.
        page()->wizard()->setRowAmount(0, u"debit"_s, u"800"_s);
        QTRY_VERIFY(bed_->find<QWidget>(u"opening_issue_card"_s));
        scrollTo(u"opening-row-1"_s);
        shoot(u"acct_opening_issue_pairing.png"_s);
    }

    void cardCarriedForward() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL","start_year":2026})",
                 R"({"list":[{"subject_code":"101","debit_balance":1200},{"subject_code":"301","credit_balance":1200}],
                     "derived_from_prior_year":true,"source_year":2025,"balanced":true})");
        QTRY_VERIFY(bed_->find<QWidget>(u"opening_carried_box"_s));
        scrollTo(u"opening_carried_box"_s);
        shoot(u"acct_opening_carried.png"_s);
    }

    void cardLocked() {
        openPage(R"({"registered":true,"enabled":true,"book_type":"FULL"})",
                 R"({"list":[{"subject_code":"101","debit_balance":500},{"subject_code":"301","credit_balance":500}],
                     "locked":true})");
        QTRY_VERIFY(bed_->find<QWidget>(u"opening_locked_box"_s));
        scrollTo(u"opening-row-1"_s);
        shoot(u"acct_opening_locked.png"_s);
    }

    void directionGuide() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // The click returns while the dialog is up, and the wait and the picture depend on that; a
        // dialog that blocked until closed would stop the case here.
        bed_->find<QPushButton>(u"opening_direction_guide"_s)->click();
        QTRY_VERIFY(bed_->find<QWidget>(u"opening_direction_dialog"_s));
        shoot(u"acct_opening_direction_guide.png"_s);
    }

    void dialogs() {
        openPage(R"({"registered":true,"enabled":false,"book_type":"FULL"})");
        // Debit and credit are both 100, so the balance is no reason to stop; the profit-and-loss
        // subject 501 is.
        page()->wizard()->setOpeningRows({{u"101"_s, u"100"_s, u""_s}, {u"501"_s, u""_s, u"100"_s}});
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"setup_pnl_ok"_s));
        shoot(u"acct_setup_pnl_dialog.png"_s);
        bed_->find<QPushButton>(u"setup_pnl_ok"_s)->click();
        // The old dialog has to be gone before new rows are set, so that the next picture shows
        // only its own dialog.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"setup_pnl_ok"_s));

        // Only balance-sheet subjects now, but 100 against 99.99: a difference of 0.01 is enough
        // to stop the save.
        page()->wizard()->setOpeningRows({{u"101"_s, u"100"_s, u""_s}, {u"301"_s, u""_s, u"99.99"_s}});
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"setup_unbalanced_ok"_s));
        shoot(u"acct_setup_unbalanced_dialog.png"_s);
        bed_->find<QPushButton>(u"setup_unbalanced_ok"_s)->click();
        QTRY_VERIFY(!bed_->find<QPushButton>(u"setup_unbalanced_ok"_s));

        // The save replies are registered only now, as the two dialogs above came up without them.
        // The profile save gets 1000, the code of the good replies in this file, while the opening
        // save is turned down with 3820, which leads to the mismatch dialog. The rows are balanced
        // and free of 501, so neither earlier dialog steps in.
        service().on("POST", u"/mosstally/api/acct/profile/save"_s, FakeReply::envelope(1000, nullptr, u"已保存建账设置"_s));
        service().on("POST", u"/mosstally/api/acct/opening/save"_s,
                     FakeReply::envelope(3820, nullptr,
                                         u"期初余额应与上年年末结转一致：科目 101 现金 上年结转为借方 80.00 元、贷方 0.00 元，本次填写为借方 100.00 元、贷方 0.00 元"_s));
        page()->wizard()->setOpeningRows({{u"101"_s, u"100"_s, u""_s}, {u"301"_s, u""_s, u"100"_s}});
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"setup_mismatch_ok"_s));
        shoot(u"acct_setup_mismatch_dialog.png"_s);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included after
// it.
MOSS_GUI_TEST(TestAcctSetupScreenshot, x11wm)
#include "test_acct_setup_screenshot.moc"
