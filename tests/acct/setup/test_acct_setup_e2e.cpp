/*
 * Drives the set-up page against a service process that is started once for the class, and checks
 * the outcome by asking the service again instead of trusting what the page shows. Books written
 * by one test stay in the service for the next, so the tests keep apart by using a ledger each. A
 * typical test makes its ledger, calls openWizard, then judge, presses the main button and reads
 * the profile or the openings back through AcctService. The pages are rebuilt for each test, while
 * the service and the sign-in token are shared.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/home/acct_home_page.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/navigator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctSetupE2ePhone = u"13600000041"_s;

}  // namespace

// The set-up wizard against the started service: a judgement registers the books, typed openings
// are saved and read back, the home then reads the books enabled; SIMPLE and BASIC judgements; a
// change refused once a voucher is posted.
class TestAcctSetupE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Made anew by init and dropped by cleanup, whereas service_ and token_ last from initTestCase
    // to cleanupTestCase.
    std::optional<PageTestBed> bed_;
    // Taken once in initTestCase; each bed signs in with it, and so does the test that restarts
    // the service halfway.
    QString token_;

    AcctSetupPage* page() const { return bed_->top<AcctSetupPage>(); }
    // Gives the new ledger's id, or 0 when the service refuses it, which callers check before
    // going on. The id is looked up by name after the add, so a name must not be used twice under
    // this phone.
    qint64 addLedger(const QString& name) {
        const ServiceReply added = awaitTask(service_.post(u"/mosstally/ledger/add"_s,
                                                           Json{{"phone", kAcctSetupE2ePhone.toStdString()},
                                                                {"name", name.toStdString()},
                                                                {"ledger_type", "business"},
                                                                {"entity_name", "某某百货"},
                                                                {"address", "某某路 1 号"},
                                                                {"open_year", "2015"}},
                                                           token_));
        return added.code() == 1000 ? service_.ledgerIdOf(kAcctSetupE2ePhone, name) : 0;
    }
    // Opens the wizard of the ledger over the home of that ledger and waits for its loads: every
    // first read in (the chart, the profile, the openings of its start year), so the page has left
    // its loading state and shows what it read.
    void openWizard(qint64 ledgerId, const QString& name) {
        // The home goes underneath first: a successful save closes the wizard, and the tests then
        // expect a home page on top.
        bed_->push(new AcctHomePage(kAcctSetupE2ePhone, ledgerId, name));
        QTRY_VERIFY(bed_->top<AcctHomePage>() && !bed_->top<AcctHomePage>()->isLoading());
        bed_->push(new AcctSetupPage(kAcctSetupE2ePhone, ledgerId, name));
        // At least one opening read, not exactly one, because the profile's start year may set off
        // another.
        QTRY_VERIFY(page() && !page()->wizard()->isFirstReading() && page()->wizard()->openingReads() >= 1 &&
                    page()->wizard()->profileReads() == 1);
    }
    // The home of the ledger opened anew, once its profile is read.
    AcctHomePage* freshHome(qint64 ledgerId, const QString& name) {
        // The page on top is taken away and a new home built, so what it shows was read after the
        // save and is not left over from before.
        bed_->navigator()->pop();
        bed_->push(new AcctHomePage(kAcctSetupE2ePhone, ledgerId, name));
        // qWaitFor stands in for QTRY_VERIFY, whose bare return does not compile in a function
        // that returns a pointer. Null tells the caller the home never finished loading.
        if (!QTest::qWaitFor([this] { return bed_->top<AcctHomePage>() && !bed_->top<AcctHomePage>()->isLoading(); }))
            return nullptr;
        return bed_->top<AcctHomePage>();
    }
    // A profile as the set-up saves it, enabled, from `startMonth` of 2026.
    static Json profileBody(qint64 ledger, const char* type, int capital, int sales, int startMonth = 1) {
        // The caller picks book type and scale separately, and the tests keep them in step with
        // what the wizard judges: FULL goes with capital 300000 and sales 0, SIMPLE with capital 0
        // and sales 20000.
        return Json{{"phone", kAcctSetupE2ePhone.toStdString()},
                    {"ledger_id", ledger},
                    {"enabled", true},
                    {"book_type", type},
                    {"registered_capital", capital},
                    {"monthly_sales", sales},
                    {"filed", false},
                    {"filed_at", ""},
                    {"basic_forms", Json::array()},
                    {"start_year", 2026},
                    {"start_month", startMonth}};
    }
    // Types the scale, presses the judge button and waits until the wizard is neither judging nor
    // saving. The second wait matters because a judgement of FULL or SIMPLE is registered with the
    // service by a further request, and a test that reads the profile too early would miss it.
    void judge(const QString& capital, const QString& sales) {
        bed_->find<QLineEdit>(u"setup_capital"_s)->setText(capital);
        bed_->find<QLineEdit>(u"setup_sales"_s)->setText(sales);
        bed_->find<QPushButton>(u"setup_judge"_s)->click();
        QTRY_VERIFY(page()->wizard()->isJudged() && !page()->wizard()->isJudging() && !page()->wizard()->isSaving());
    }

private slots:
    void initTestCase() {
        // On failure the message is the service's own output, which says why it did not start.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctSetupE2ePhone);
        QVERIFY(!token_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        // The bed is pointed at the running process before it opens, so that its requests go there
        // and not to scripted replies.
        bed_->pointAt(service_);
        QVERIFY(bed_->open());
        bed_->signIn(kAcctSetupE2ePhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});
    }
    void cleanup() { bed_.reset(); }

    void judgedFullIsSavedWithItsOpenings() {
        // This ledger is not added by the test: it is looked up by name and so must be there once
        // the phone has signed in.
        const qint64 ledger = service_.ledgerIdOf(kAcctSetupE2ePhone, u"个体户"_s);
        openWizard(ledger, u"个体户"_s);
        judge(u"300000"_s, u"0"_s);
        QCOMPARE(page()->wizard()->bookType(), u"FULL"_s);
        // Waited for, as the chart is read again after the judgement is registered; until then the
        // count may be the earlier chart's.
        QTRY_COMPARE(int(page()->wizard()->subjectCount()), 30);
        // Debits 1200 + 300.5 = 1500.5 equal the credit 1500.50. The wizard does not send openings
        // that do not balance, so changing one amount means changing the other side too.
        page()->wizard()->setOpeningRows({{u"101"_s, u"1200"_s, u""_s}, {u"10301"_s, u"300.5"_s, u""_s},
                                {u"301"_s, u""_s, u"1500.50"_s}});
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->top<AcctHomePage>());
        QVERIFY(freshHome(ledger, u"个体户"_s));
        QVERIFY(bed_->top<AcctHomePage>()->state().enabled);
        QTRY_COMPARE(bed_->find<QLabel>(u"acct_home_headline"_s)->text(), u"合规记账已启用"_s);
        const AcctResult opening = awaitTask(AcctService::opening(kAcctSetupE2ePhone, ledger, 2026));
        QCOMPARE(opening.list().size(), size_t(3));
        // Index 1 is the second row as entered, so this also relies on the reply's order. The
        // amount is compared as Money, so 300.5 and 300.50 count as the same.
        QCOMPARE(json::text(opening.list()[1], "subject_code"), u"10301"_s);
        QCOMPARE(Money::fromJson(opening.list()[1]["debit_balance"]), Money::parse(u"300.5"_s));
    }

    // Two rows entered through the card's own controls, saved by the wizard, read back.
    void rowsEnteredThroughTheCard() {
        const qint64 ledger = addLedger(u"卡片店"_s);
        QVERIFY(ledger > 0);
        openWizard(ledger, u"卡片店"_s);
        judge(u"300000"_s, u"0"_s);
        QTRY_COMPARE(int(page()->wizard()->subjectCount()), 30);
        // Fills one row as a user would. The checks inside return only from the lambda: a failed
        // one marks the test as failed, but the lines after the call still run.
        const auto enter = [this](int index, const QString& code, const char* side, const QString& amount) {
            QTRY_VERIFY(bed_->find<QWidget>(u"opening-row-%1"_s.arg(index)));
            QWidget* row = bed_->find<QWidget>(u"opening-row-%1"_s.arg(index));
            auto* subject = row->findChild<QComboBox*>();
            // Looked up by the code kept in the entry's user data, not by its label; findData
            // gives -1 when the chart lacks the code.
            const int choice = subject->findData(code, Qt::UserRole);
            QVERIFY(choice >= 0);
            QVERIFY(chooseComboEntry(subject, choice));
            // side completes the object name: "debit" finds opening_debit, "credit" finds
            // opening_credit, within this row only.
            auto* field = row->findChild<QLineEdit*>(u"opening_"_s + QLatin1StringView(side));
            field->setFocus();
            // Sent key by key, because QLineEdit emits textEdited for typing but not for setText.
            QTest::keyClicks(field, amount);
        };
        // Each press adds one row and rows are numbered from 0, so the first press makes
        // opening-row-0 and the next opening-row-1.
        bed_->find<QPushButton>(u"acctListAddButton"_s)->click();
        enter(0, u"102"_s, "debit", u"2000"_s);
        bed_->find<QPushButton>(u"acctListAddButton"_s)->click();
        enter(1, u"301"_s, "credit", u"2000"_s);
        // Waiting for the totals makes sure both typed amounts have reached the card before the
        // save is pressed.
        QTRY_COMPARE(bed_->find<QLabel>(u"opening_totals"_s)->text(),
                     u"借方合计 2000.00 元 ／ 贷方合计 2000.00 元 · 借贷已平衡"_s);
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->top<AcctHomePage>());
        const AcctResult opening = awaitTask(AcctService::opening(kAcctSetupE2ePhone, ledger, 2026));
        QCOMPARE(opening.list().size(), size_t(2));
        QCOMPARE(json::text(opening.list()[0], "subject_code"), u"102"_s);
        QCOMPARE(Money::fromJson(opening.list()[0]["debit_balance"]), Money::parse(u"2000"_s));
        QCOMPARE(json::text(opening.list()[1], "subject_code"), u"301"_s);
        QCOMPARE(Money::fromJson(opening.list()[1]["credit_balance"]), Money::parse(u"2000"_s));
    }

    void simpleJudgementGivesItsChart() {
        const qint64 ledger = addLedger(u"简账店"_s);
        QVERIFY(ledger > 0);
        openWizard(ledger, u"简账店"_s);
        // Sales of 20000 with no capital fall in the middle tier, whose chart has 15 subjects
        // against the 30 of FULL.
        judge(u"0"_s, u"20000"_s);
        QCOMPARE(page()->wizard()->bookType(), u"SIMPLE"_s);
        QTRY_COMPARE(int(page()->wizard()->subjectCount()), 15);
        QTRY_VERIFY(bed_->toastText().startsWith(u"已按判定结果生成「简易账」科目表（共 15 个）"_s));
        const AcctResult profile = awaitTask(AcctService::profile(kAcctSetupE2ePhone, ledger));
        // The judgement alone stores the type but does not enable the books; that takes the main
        // button, which this test leaves alone.
        QCOMPARE(profile.data()["enabled"], false);
        QCOMPARE(json::text(profile.data(), "book_type"), u"SIMPLE"_s);
    }

    void basicIsEnabledAlone() {
        const qint64 ledger = addLedger(u"小摊"_s);
        QVERIFY(ledger > 0);
        openWizard(ledger, u"小摊"_s);
        // Sales of 1000 with no capital fall in the lowest tier. No chart or openings are waited
        // for here: the main button follows the judgement directly.
        judge(u"0"_s, u"1000"_s);
        QCOMPARE(page()->wizard()->bookType(), u"BASIC"_s);
        bed_->find<QPushButton>(u"setup_main"_s)->click();
        QTRY_VERIFY(bed_->top<AcctHomePage>());
        QVERIFY(freshHome(ledger, u"小摊"_s));
        QCOMPARE(bed_->top<AcctHomePage>()->state().bookType, u"BASIC"_s);
        QVERIFY(bed_->top<AcctHomePage>()->state().enabled);
        QCOMPARE(bed_->top<AcctHomePage>()->entries().size(), 10);
    }

    // A closed month locks the start and the book type as a posted voucher does, with nothing in
    // the books: the page offers no other start, a user's keys on it move nothing, and a move sent
    // all the same is refused; the start and the close stay as they were.
    void aClosedMonthKeepsTheStart() {
        const qint64 ledger = addLedger(u"结账店"_s);
        QVERIFY(ledger > 0);
        // Registered through the service instead of the page, with February as the start, so that
        // the month closed next is the first month of the books.
        const AcctResult registered =
            awaitTask(AcctService::saveProfile(profileBody(ledger, "FULL", 300000, 0, 2)));
        QVERIFY2(registered.success(), qPrintable(registered.message()));
        const AcctResult closed =
            awaitTask(AcctService::closePeriod(Json{{"phone", kAcctSetupE2ePhone.toStdString()},
                                                    {"ledger_id", ledger},
                                                    {"year", 2026},
                                                    {"month", 2}}));
        QVERIFY2(closed.success(), qPrintable(closed.message()));

        openWizard(ledger, u"结账店"_s);
        QTRY_VERIFY(page()->wizard()->isLocked());
        auto* years = bed_->find<QComboBox>(u"setup_year"_s);
        auto* months = bed_->find<QComboBox>(u"setup_month"_s);
        QCOMPARE(months->currentData().toInt(), 2);
        QVERIFY(!years->isEnabled());
        QVERIFY(!months->isEnabled());
        // Both are sent straight to the disabled box. Were it live, Down would move it from month
        // 2 to month 3, and the two checks below would see that in the wizard and in the box.
        QTest::keyClick(months, Qt::Key_Down);
        QTest::mouseClick(months, Qt::LeftButton);
        QCOMPARE(page()->wizard()->startMonth(), 2);
        QCOMPARE(months->currentData().toInt(), 2);
        // The texts name the closed month that locks the page: the books hold no voucher.
        auto* main = bed_->find<QPushButton>(u"setup_main"_s);
        QCOMPARE(main->text(), u"本账套 2026-02 已结账，建账设置已锁定"_s);
        QVERIFY(!main->isEnabled());
        QVERIFY(bed_->find<QLabel>(u"setup_locked_notice"_s)->isVisible());
        QVERIFY(
            bed_->find<QLabel>(u"setup_locked_notice"_s)->text().startsWith(u"本账套 2026-02 已结账："_s));

        // Sent all the same, the move is refused with the lock's text, naming that month; so are
        // another book type and the openings.
        const AcctResult refused =
            awaitTask(AcctService::saveProfile(profileBody(ledger, "FULL", 300000, 0, 5)));
        // The body differs from the stored profile only in its start month, 5 instead of 2, so the
        // refusal is about the move.
        QCOMPARE(refused.code(), qint64(codes::kAcctSetupLocked));
        QCOMPARE(refused.message(), u"本账套 2026-02 已结账，建账设置已锁定"_s);
        // The start month stays 2 here, leaving the book type and its scale as the change that is
        // refused.
        const AcctResult otherType =
            awaitTask(AcctService::saveProfile(profileBody(ledger, "SIMPLE", 0, 20000, 2)));
        QCOMPARE(otherType.code(), qint64(codes::kAcctSetupLocked));
        QCOMPARE(otherType.message(), u"本账套 2026-02 已结账，建账设置已锁定"_s);
        // Even an empty list of rows is refused: the lock is about the act of saving, not about
        // what is in the rows.
        const AcctResult openings =
            awaitTask(AcctService::saveOpening(Json{{"phone", kAcctSetupE2ePhone.toStdString()},
                                                    {"ledger_id", ledger},
                                                    {"year", 2026},
                                                    {"rows", Json::array()}}));
        QCOMPARE(openings.code(), qint64(codes::kAcctSetupLocked));
        QCOMPARE(openings.message(), u"本账套 2026-02 已结账，建账设置已锁定"_s);
        // A second month closed: both named, first to last.
        const AcctResult march =
            awaitTask(AcctService::closePeriod(Json{{"phone", kAcctSetupE2ePhone.toStdString()},
                                                    {"ledger_id", ledger},
                                                    {"year", 2026},
                                                    {"month", 3}}));
        QVERIFY2(march.success(), qPrintable(march.message()));
        // With February and March closed the text gives the range's two ends, where a single
        // closed month was named alone.
        QCOMPARE(awaitTask(AcctService::saveProfile(profileBody(ledger, "FULL", 300000, 0, 5))).message(),
                 u"本账套 2026-02 至 2026-03 已结账，建账设置已锁定"_s);
        const AcctResult stored = awaitTask(AcctService::profile(kAcctSetupE2ePhone, ledger));
        // The fallback 0 is no month, so a reply without the field fails here instead of passing
        // by chance.
        QCOMPARE(json::integerOr(stored.data(), "start_month", 0), 2);
        const AcctResult periods = awaitTask(AcctService::periods(kAcctSetupE2ePhone, ledger, 2026));
        QCOMPARE(json::text(periods.data(), "first_open"), u"2026-04"_s);
    }

    // After a posted voucher the set-up is locked: the page says so and a judgement is refused.
    void changeRefusedOnceTheBooksStarted() {
        const qint64 ledger = addLedger(u"老店"_s);
        QVERIFY(ledger > 0);
        // profileBody starts in January unless told otherwise, the month the voucher below is
        // dated in.
        const AcctResult registered =
            awaitTask(AcctService::saveProfile(profileBody(ledger, "SIMPLE", 0, 20000)));
        QVERIFY2(registered.success(), qPrintable(registered.message()));
        // The voucher row is written straight into the database, and execWhileStopped is for a
        // service that is not running. The order is stop, insert, start, sign in again.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, "
                                          "month, status) VALUES (?, '记-202601-0001', '2026-01-05', 2026, 1, "
                                          "'POSTED')"_s,
                                          {ledger}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        bed_->signIn(kAcctSetupE2ePhone, TestSession::tokenOnly(token_));
        openWizard(ledger, u"老店"_s);
        QTRY_VERIFY(page()->wizard()->isLocked());
        QCOMPARE(bed_->find<QPushButton>(u"setup_main"_s)->text(), u"本账套已开始记账，建账设置已锁定"_s);
        // The service refuses the change as well, with the books' own words.
        const AcctResult refused =
            awaitTask(AcctService::saveProfile(profileBody(ledger, "FULL", 300000, 0)));
        QCOMPARE(refused.code(), qint64(codes::kAcctSetupLocked));
        // These words have 已经 where the button above has 已, which tells the service's refusal from
        // the page's own text.
        QCOMPARE(refused.message(), u"本账套已经开始记账，建账设置已锁定"_s);
    }
};

MOSS_GUI_TEST(TestAcctSetupE2e, e2e)
#include "test_acct_setup_e2e.moc"
