/*
 * Drives the report screen through its widgets against a scripted service that answers by request
 * path, with the clock fixed so that the selected period is known. A test scripts its replies
 * first and opens the page afterwards, because opening sends the first reads. It then checks the
 * widgets, the report store behind them and the requests that arrived. A reply can be held under a
 * name and released later, which lets a test look at the page while an answer is still on its way.
 * Checks that depend on an answer wait with the QTRY macros, and plain ones stand where the state
 * must already hold.
 */
#include "core/acct/acct_download.h"
#include "core/foundation/files/file_opener.h"
#include "support/fakes.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/wheel_turn.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/acct/reports/acct_report_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"
#include "ui/kit/table_kit.h"

#include <QDir>
#include <QTemporaryDir>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kReport = u"/mosstally/api/acct/report"_s;
const QString kAcctReportPageInputs = u"/mosstally/api/acct/report/inputs"_s;
const QString kPeriod = u"/mosstally/api/acct/period"_s;
const QString kExport = u"/mosstally/api/acct/report/export"_s;
const QString kAcctReportPageLedgers = u"/mosstally/ledger/list/13800138000"_s;
const QString kFile = u"/mosstally/api/acct/download/abc"_s;

// The list holds one ledger with id 42, the id the pages are opened with. An openYear of 0 stands
// for a year that has not been filled in.
FakeReply acctReportPageLedgers(const char* address, int openYear, const char* entity = "") {
    return FakeReply::envelope(1000, Json::array({Json{{"id", 42}, {"name", "个体户"}, {"entity_name", entity},
                                                       {"address", address}, {"open_year", openYear}}}));
}

// The figures tell which request they answer: March gives 300 and 3, April gives 400 and 4, and
// the second title is the text passed as type. A test can thus see from the table alone which
// period a row belongs to.
FakeReply acctReportPageRows(int month, const QString& type) {
    Json list = Json::array();
    list.push_back(Json{{"item", "OPERATING_INCOME"}, {"title", "营业收入"}, {"amount", month * 100}, {"blank", false}});
    list.push_back(Json{{"item", "ANNUAL_PROFIT"}, {"title", type.toStdString()}, {"amount", month}, {"blank", false}});
    return FakeReply::envelope(1000, Json{{"list", list}, {"from_snapshot", false}});
}

// The inputs stored for the year are 200 and 12.3. The closed flag becomes year_closing_done, from
// which the page learns that the year has been carried forward.
FakeReply inputsReply(bool closed = false) {
    return FakeReply::envelope(1000, Json{{"loss_compensation", 200.0}, {"overdue_loss", 12.3}, {"year_closing_done", closed}});
}

}  // namespace

// The report screen against a scripted service: its tabs, the period it asks for, answers that
// arrive for a period no longer selected, the inputs card's read and save, and the copy.
class TestAcctReportPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Not deleted here. It is handed to the bed when opened, and cleanup clears it before the bed
    // goes, so no pointer to a destroyed page is kept.
    AcctReportPage* page_ = nullptr;
    // Today is 2026-03-14.
    FakeClock clock_;
    // The clock that was in place before the test. It has to be put back, because clock_ is a
    // member and ends with this object.
    Clock* realClock_ = nullptr;

    // The phone and the ledger id must match the path of the scripted ledger list and the request
    // bodies that the tests expect.
    bool open(const QString& bookType) {
        page_ = new AcctReportPage(u"13800138000"_s, 42, bookType);
        return bed_->open(page_);
    }
    // The reply is built for each request from its own query, so one script serves every tab and
    // month.
    void answerReportsByMonth() {
        bed_->service().on("GET", kReport, [](const FakeRequest& r) {
            return acctReportPageRows(r.queryValue(u"month"_s).toInt(), r.queryValue(u"report_type"_s));
        });
    }
    // Lists March as closed whatever period is asked for. Other months do not appear in the list.
    void answerPeriods() {
        bed_->service().on("GET", kPeriod, FakeReply::envelope(1000, Json{{"list", Json::parse(
                                                                                    R"([{"month":3,"status":"closed"}])")}}));
    }
    // Null when the opened books have no tab for the type, so inCard, which searches through it,
    // needs a type that the page does show.
    QWidget* tab(const QString& type) { return page_->tabWidget(type); }
    // The amount the table shows beside a title; "" while no row has that title.
    QString amountOf(const QString& type, const QString& title) {
        // Reads the title from column 0 and the amount from column 1, which on the balance sheet
        // is the left half only.
        QAbstractItemModel* model = page_->reportTable(type)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == title)
                return model->index(row, 1).data().toString();
        return QString();
    }
    bool loadingShown(const QString& type) {
        return page_->tabState(type)->state() == LoadStateStack::State::loading;
    }
    // Both income tabs have an inputs card with the same object names, so the search starts at the
    // tab of the given type and not at the page.
    template <class W>
    W* inCard(const QString& type, const QString& name) {
        return tab(type)->findChild<W*>(name);
    }

private slots:
    // The clock is installed before a test creates its page, which takes its first period from it:
    // 14 March 2026 selects the year 2026 and month 3.
    void init() {
        bed_.emplace();
        clock_.set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        realClock_ = Clock::setInstance(&clock_);
    }
    // The bed goes while the fake clock is still installed, so widgets being torn down see the
    // same date as before. Only then does the previous clock return.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Simple books have the taxable income report alone, so each report request must name that
    // type, and the period must be the clock's own month.
    void simpleBooksShowOneTab() {
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        QCOMPARE(page_->tabBar()->count(), 1);
        QCOMPARE(page_->tabBar()->tabText(0), u"应税所得表"_s);
        QTRY_COMPARE(amountOf(u"TAXABLE_INCOME"_s, u"营业收入"_s), u"300.00"_s);
        QVERIFY(!tab(u"BALANCE_SHEET"_s));
        for (const FakeRequest& r : bed_->service().requestsTo(kReport)) {
            QCOMPARE(r.queryValue(u"report_type"_s), u"TAXABLE_INCOME"_s);
            QCOMPARE(r.queryValue(u"year"_s), u"2026"_s);
            QCOMPARE(r.queryValue(u"month"_s), u"3"_s);
        }
        QTRY_COMPARE(page_->statusLabel()->text(), u"已结账"_s);
        // Six entries that start at 2021 end at 2026, the year of the fake clock.
        QCOMPARE(page_->yearBox()->count(), 6);
        QCOMPARE(page_->yearBox()->itemText(0), u"2021 年"_s);
        // Stored figures show as typed: 200 and 12.3.
        QTRY_COMPARE(inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_loss"_s)->text(), u"200"_s);
        QCOMPARE(inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_overdue"_s)->text(), u"12.3"_s);
    }

    void fullBooksShowThreeTabs() {
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"FULL"_s));
        QCOMPARE(page_->tabBar()->count(), 3);
        QCOMPARE(page_->tabBar()->tabText(1), u"资产负债表"_s);
        QCOMPARE(page_->tabBar()->tabText(2), u"留存利润表"_s);
        // The second scripted row has the report type as its title and the bare month as its
        // amount, hence 3.00 for March.
        QTRY_COMPARE(amountOf(u"RETAINED"_s, u"RETAINED"_s), u"3.00"_s);
        // A section line follows 营业收入; the last row has none.
        QAbstractItemModel* rows = page_->reportTable(u"TAXABLE_INCOME"_s)->model();
        QTRY_COMPARE(rows->rowCount(), 2);
        QCOMPARE(RowRule(rows->index(0, 1).data(table_roles::kRule).toInt()), RowRule::section);
        QCOMPARE(RowRule(rows->index(1, 1).data(table_roles::kRule).toInt()), RowRule::none);
    }

    // One March answer of the taxable-income report is held while the user picks April; released
    // once April's rows show and read by the client, it changes neither the tab nor the store. Only
    // that one is held: held answers fill the client's few connections to the service, and its
    // later requests would then wait behind them until its time limit gave them all up, so that a
    // late March answer never came back at all.
    void monthChangeNeverShowsTheOldPeriod() {
        // The script clears this flag at the first match, so exactly one answer is held and a
        // later March request for the same report would be answered at once.
        auto holding = std::make_shared<bool>(true);
        bed_->service().on("GET", kReport, [holding](const FakeRequest& r) {
            const int month = r.queryValue(u"month"_s).toInt();
            const QString type = r.queryValue(u"report_type"_s);
            FakeReply reply = acctReportPageRows(month, type);
            if (month == 3 && type == u"TAXABLE_INCOME" && *holding) {
                *holding = false;
                reply.held(u"march"_s);
            }
            return reply;
        });
        bed_->service().on("GET", kPeriod, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        // Every request the client sent has its answer, but for the held one.
        const auto settled = [this] {
            return bed_->service().heldCount(u"march"_s) == 1 &&
                   bed_->sentCount() == bed_->service().receivedCount() + 1;
        };
        QVERIFY(open(u"FULL"_s));
        // Waiting here makes sure that the March request has been sent and is being held. If the
        // month changed earlier, there might be no late answer to test.
        QTRY_VERIFY(settled());

        QComboBox* months = page_->monthBox();
        QCOMPARE(months->currentText(), u"3 月"_s);
        // With the focus on the box, the Down key selects the next entry. The store's month
        // changes at once, before any answer for April has come.
        months->setFocus();
        QTest::keyClick(months, Qt::Key_Down);
        QCOMPARE(page_->reports().month(), 4);
        QTRY_VERIFY(settled());
        // No waiting is needed: settled() has just shown that all answers but the held one are in,
        // so April's amount must already be there.
        QCOMPARE(amountOf(u"TAXABLE_INCOME"_s, u"营业收入"_s), u"400.00"_s);

        QCOMPARE(bed_->service().release(u"march"_s), 1);
        // The client has read March's answer to the end and handed it on.
        QTRY_COMPARE(bed_->service().receivedCount(), bed_->sentCount());
        // A value of 300.00 here would mean that the late March answer had replaced April's rows.
        QCOMPARE(amountOf(u"TAXABLE_INCOME"_s, u"营业收入"_s), u"400.00"_s);
        QVERIFY(!loadingShown(u"TAXABLE_INCOME"_s));
        // The store holds April's answer, not the late one of the month before.
        const auto stored = page_->reports().stored(u"TAXABLE_INCOME"_s);
        QVERIFY(stored);
        QCOMPARE(stored->rows.size(), 2);
        QCOMPARE(stored->rows[0].item, u"OPERATING_INCOME"_s);
        QCOMPARE(stored->rows[0].title, u"营业收入"_s);
        QCOMPARE(stored->rows[0].amountText, u"400.00"_s);
        QCOMPARE(stored->rows[1].item, u"ANNUAL_PROFIT"_s);
        QCOMPARE(stored->rows[1].title, u"TAXABLE_INCOME"_s);
        QCOMPARE(stored->rows[1].amountText, u"4.00"_s);
        // Only the month's status was read again, not the year's inputs.
        QCOMPARE(bed_->service().requestsTo(kAcctReportPageInputs).size(), 1);
    }

    // The report answers are held and never released, so the tab stays in its loading state.
    // Copying is then put off with a toast, which differs from the one that failedReportAndCopy
    // expects once loading has failed.
    void heldMonthShowsLoading() {
        bed_->service().on("GET", kReport, [](const FakeRequest& r) {
            FakeReply reply = acctReportPageRows(r.queryValue(u"month"_s).toInt(), u"x"_s);
            return reply.held(u"all"_s);
        });
        bed_->service().on("GET", kPeriod, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        QVERIFY(loadingShown(u"TAXABLE_INCOME"_s));
        page_->copyCurrentReport();
        QCOMPARE(bed_->toastText(), u"报表数据还在加载，请稍后再试"_s);
    }

    // December refused for want of the carry forward leads to the year-end screen; the carry forward
    // made there and the user back, the year's state is read again (held until released), and the
    // next press closes December.
    void closeGoesThroughAfterTheCarryForward() {
        // December 2026 has to lie in the past, so the clock moves on to January 2027 before the
        // page is created. The page then opens on 2027, and the keys below take it back.
        clock_.set(QDateTime(QDate(2027, 1, 14), QTime(10, 0)));
        answerReportsByMonth();
        answerPeriods();
        // Read by the scripted service until the bed goes, so held by the script, not the test's frame.
        auto carried = std::make_shared<bool>(false);
        auto holdReads = std::make_shared<bool>(false);
        // Both flags are read anew at each request, so the test can change the answer between two
        // reads without scripting the path again.
        bed_->service().on("GET", kAcctReportPageInputs, [carried, holdReads](const FakeRequest&) {
            FakeReply reply = inputsReply(*carried);
            if (*holdReads) reply.held(u"reread"_s);
            return reply;
        });
        // The reconciliation is already saved and its two balances agree, which leaves the missing
        // carry forward as the thing that stops the first press.
        bed_->service().on(
            "GET", u"/mosstally/api/acct/bank-reconciliation"_s,
            FakeReply::envelope(1000, Json{{"saved", true}, {"book_balance", 0}, {"bank_balance", 0}}));
        const QString close = u"/mosstally/api/acct/period/close"_s;
        // The service would accept the close. The first press is therefore led to the year end by
        // what the page has read about the year, not by a refusal from this path.
        bed_->service().on("POST", close, FakeReply::envelope(1000, Json::object()));
        // The report page lies on an empty one, and the year-end screen later goes on top of both.
        // Popping that screen uncovers the same report page, so page_ and the button found below
        // can still be used.
        QVERIFY(bed_->open(new QWidget()));
        page_ = new AcctReportPage(u"13800138000"_s, 42, u"FULL"_s);
        bed_->push(page_);
        page_->yearBox()->setFocus();
        // Up moves the year one entry back, from 2027 to 2026, and End takes the month box to its
        // last entry, 12.
        QTest::keyClick(page_->yearBox(), Qt::Key_Up);
        page_->monthBox()->setFocus();
        QTest::keyClick(page_->monthBox(), Qt::Key_End);
        // The year's inputs carry the answer whether the carry forward is done, so the button is
        // pressed only after they have been loaded for the chosen year.
        QTRY_VERIFY(page_->reports().year() == 2026 && page_->reports().month() == 12 &&
                    page_->reports().inputsLoaded());
        auto* button = bed_->find<QPushButton>(u"close_card_button"_s);

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"close_go_year_end"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"close_go_year_end"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<AcctYearEndPage>());
        *carried = true;
        *holdReads = true;
        // The two flags are set before this call because returning to the report page starts the
        // read that has to see them.
        bed_->navigator()->pop();
        QTRY_COMPARE(bed_->service().heldCount(u"reread"_s), 1);
        // While the answer is held, the page keeps the old state. It has to learn of the carry
        // forward from the answer and may not assume it from the visit to the year-end screen.
        QVERIFY(!page_->reports().yearClosed());
        QCOMPARE(bed_->service().release(u"reread"_s), 1);
        QTRY_VERIFY(page_->reports().yearClosed());

        // The same button now sends the close. The body must carry the selected December 2026, not
        // the clock's January 2027.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(bed_->service().countOf("POST", close), 1);
        QCOMPARE(bed_->service().requestsTo(close).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2026,"month":12})"));
        QVERIFY(!bed_->find<QPushButton>(u"close_go_year_end"_s));
    }

    // A save refused as year closed locks the card and reads nothing again.
    void saveRefusedAsYearClosed() {
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        // The refusal carries no data, so the lock checked below has to follow from the refusal
        // itself. The toast repeats the service's message.
        bed_->service().on(
            "POST", kAcctReportPageInputs,
            FakeReply::envelope(3823, Json::object(), u"本年度已完成年末结转，不可修改附注项"_s));
        QVERIFY(open(u"FULL"_s));
        auto* save = inCard<QPushButton>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_save"_s);
        // The button becomes enabled once the inputs have been read. Waiting for it means that the
        // typing starts with the stored figures already in the fields.
        QTRY_VERIFY(save->isEnabled());
        auto* loss = inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_loss"_s);
        retypeText(loss, u"50"_s);
        // Both income tabs show one state.
        QCOMPARE(inCard<QLineEdit>(u"RETAINED"_s, u"acct_report_inputs_loss"_s)->text(), u"50"_s);
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"本年度已完成年末结转，不可修改附注项"_s);
        // Only the loss was retyped, so the overdue loss goes out with its stored 12.3. Both are
        // sent as numbers, and comparing the dumped text also fixes how they are written.
        const Json body = bed_->service().requestsTo(kAcctReportPageInputs).last().json();
        QCOMPARE(json::dump(body), json::dump(Json::parse(
                                       R"({"phone":"13800138000","ledger_id":42,"year":2026,"loss_compensation":50,"overdue_loss":12.3})")));
        QVERIFY(!loss->isEnabled());
        QVERIFY(inCard<QLabel>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_locked"_s)->isVisible());
        QVERIFY(!save->isVisible());
        // Reads and saves share one path, so the GET requests are counted apart. The read made on
        // opening is the only one allowed.
        int reads = 0;
        for (const FakeRequest& r : bed_->service().requestsTo(kAcctReportPageInputs))
            reads += r.method == "GET";
        QCOMPARE(reads, 1);
    }

    // Besides a negative and plain letters, the rows include 1e3, which many number parsers would
    // take as 1000. The field has to refuse that form as well.
    void refusedTextSendsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << u"-5"_s;
        QTest::newRow("letters") << u"abc"_s;
        QTest::newRow("exponent") << u"1e3"_s;
    }
    void refusedTextSendsNothing() {
        QFETCH(QString, text);
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        auto* save = inCard<QPushButton>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_save"_s);
        QTRY_VERIFY(save->isEnabled());
        auto* overdue = inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_overdue"_s);
        retypeText(overdue, text);
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"报表附注项需为不小于 0 的数字（元）"_s);
        // The save would go to this path as a POST, so finding nothing but GET requests shows that
        // the text was refused before anything was sent.
        for (const FakeRequest& r : bed_->service().requestsTo(kAcctReportPageInputs))
            QCOMPARE(r.method, QByteArray("GET"));
    }

    void successfulSaveRecomputes() {
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        // The answer's 0 and 7 differ from the 200 and 12.3 already in the fields, so the checks
        // below pass only if the card is filled again from the answer.
        bed_->service().on(
            "POST", kAcctReportPageInputs,
            FakeReply::envelope(
                1000, Json{{"loss_compensation", 0}, {"overdue_loss", 7}, {"year_closing_done", false}}));
        QVERIFY(open(u"SIMPLE"_s));
        auto* save = inCard<QPushButton>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_save"_s);
        QTRY_VERIFY(save->isEnabled());
        QTRY_VERIFY(page_->reports().stored(u"TAXABLE_INCOME"_s).has_value());
        // Counted after the first report has been stored, so that a higher number later on is due
        // to the save.
        const qsizetype before = bed_->service().requestsTo(kReport).size();
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存报表附注项，报表已按新的亏损弥补数重算"_s);
        QCOMPARE(inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_loss"_s)->text(), u""_s);
        QCOMPARE(inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_overdue"_s)->text(), u"7"_s);
        QTRY_VERIFY(bed_->service().requestsTo(kReport).size() > before);
    }

    void failedInputsReadKeepsTheCardDisabled() {
        answerReportsByMonth();
        answerPeriods();
        // With the stored figures unknown, the fields and the save button stay disabled, so
        // nothing can be saved over figures that the user has not seen.
        bed_->service().on("GET", kAcctReportPageInputs,
                           FakeReply::envelope(5001, Json::object(), u"服务暂时不可用"_s));
        QVERIFY(open(u"FULL"_s));
        auto* error = inCard<QLabel>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_error"_s);
        QTRY_COMPARE(error->text(), u"服务暂时不可用"_s);
        QVERIFY(error->isVisible());
        QVERIFY(!inCard<QLineEdit>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_loss"_s)->isEnabled());
        QVERIFY(!inCard<QPushButton>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_save"_s)->isEnabled());
        // The help stays open to the user.
        QVERIFY(inCard<QToolButton>(u"TAXABLE_INCOME"_s, u"acct_report_inputs_help"_s)->isEnabled());
    }

    void failedReportAndCopy() {
        bed_->service().on("GET", kReport, FakeReply::envelope(5001, Json::object(), u""_s));
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        // The label is awaited first because the next line reads its text through the found
        // pointer, which would be null before the label exists.
        QTRY_VERIFY(tab(u"TAXABLE_INCOME"_s)->findChild<QLabel*>(u"acct_report_message"_s));
        QTRY_COMPARE(tab(u"TAXABLE_INCOME"_s)->findChild<QLabel*>(u"acct_report_message"_s)->text(), u"加载失败"_s);
        // A failed load leaves no rows, so the copy reports that there is nothing to copy instead
        // of asking the user to wait.
        page_->copyCurrentReport();
        QCOMPARE(bed_->toastText(), u"暂无可复制的表格数据"_s);
    }

    // A failed report offers "重试", which asks again; the rows come when the answer does.
    void failedReportRetries() {
        // Refused until the test says otherwise; then held until released.
        auto refusing = std::make_shared<bool>(true);
        bed_->service().on("GET", kReport, [refusing](const FakeRequest&) {
            if (*refusing) return FakeReply::envelope(5001, Json::object(), u"服务暂时不可用"_s);
            return acctReportPageRows(3, u"x"_s).held(u"again"_s);
        });
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        LoadStateStack* state = page_->tabState(u"TAXABLE_INCOME"_s);
        QTRY_COMPARE(state->state(), LoadStateStack::State::failed);
        QCOMPARE(state->failedLabel()->text(), u"服务暂时不可用"_s);
        QVERIFY(state->retryButton()->isVisible());
        *refusing = false;
        // The flag is cleared before the press, so the repeated request gets rows. They are held
        // at first, which lets the test see the tab go from failed to loading and, after the
        // release, to its content.
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(bed_->service().heldCount(u"again"_s), 1);
        QVERIFY(loadingShown(u"TAXABLE_INCOME"_s));
        bed_->service().release(u"again"_s);
        QTRY_COMPARE(amountOf(u"TAXABLE_INCOME"_s, u"营业收入"_s), u"300.00"_s);
        QCOMPARE(state->state(), LoadStateStack::State::content);
    }

    // The two columns side by side line by line, a blank where one column is shorter, both totals on
    // the last line.
    void balanceSheetColumns() {
        // OWNER_INVESTMENT comes with its side in small letters and must still land in the right
        // column. Two plain rows on the left against one on the right make two lines, and the
        // totals make the third.
        bed_->service().on("GET", kReport, [](const FakeRequest& r) {
            if (r.queryValue(u"report_type"_s) != u"BALANCE_SHEET") return acctReportPageRows(3, u"x"_s);
            return FakeReply::envelope(1000, Json::parse(R"({"list":[
                {"item":"CASH","title":"现金","amount":-3000,"side":"LEFT"},
                {"item":"BANK_DEPOSIT","title":"银行存款","amount":67500,"side":"LEFT"},
                {"item":"ASSET_TOTAL","title":"资产合计","amount":64500,"side":"LEFT"},
                {"item":"OWNER_INVESTMENT","title":"业主投资","amount":64500,"side":"right"},
                {"item":"LIAB_EQUITY_TOTAL","title":"负债及业主权益合计","amount":64500,"side":"RIGHT"}],
                "from_snapshot":false})"));
        });
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"FULL"_s));
        QTableView* table = page_->reportTable(u"BALANCE_SHEET"_s);
        QAbstractItemModel* model = table->model();
        QTRY_COMPARE(model->rowCount(), 3);
        const auto line = [model](int row) {
            QStringList texts;
            for (int c = 0; c < model->columnCount(); ++c) texts << model->index(row, c).data().toString();
            return texts;
        };
        QStringList header;
        for (int c = 0; c < model->columnCount(); ++c)
            header << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(header, (QStringList{u"资产"_s, u"金额"_s, u"负债及业主权益"_s, u"金额"_s}));
        QCOMPARE(line(0), (QStringList{u"现金"_s, u"-3000.00"_s, u"业主投资"_s, u"64500.00"_s}));
        QCOMPARE(line(1), (QStringList{u"银行存款"_s, u"67500.00"_s, QString(), QString()}));
        QCOMPARE(line(2),
                 (QStringList{u"资产合计"_s, u"64500.00"_s, u"负债及业主权益合计"_s, u"64500.00"_s}));
        // Only the line with the totals carries the totals mark; an ordinary line does not.
        QVERIFY(model->index(2, 0).data(table_roles::kTotals).toBool());
        QVERIFY(!model->index(1, 0).data(table_roles::kTotals).toBool());
    }

    // The tab scrolls as one: the table shows all its rows, and the wheel over it moves the tab.
    void wheelOverTheTableScrollsTheTab() {
        // Thirty rows make the content taller than the tab's visible part, which the wheel check
        // needs: without overflow the tab's bar could not move.
        bed_->service().on("GET", kReport, [](const FakeRequest&) {
            Json list = Json::array();
            for (int i = 0; i < 30; ++i)
                list.push_back(Json{{"item", "ITEM_" + std::to_string(i)}, {"title", "项目"}, {"amount", i}});
            return FakeReply::envelope(1000, Json{{"list", list}, {"from_snapshot", false}});
        });
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        QTableView* table = page_->reportTable(u"TAXABLE_INCOME"_s);
        QTRY_COMPARE(table->model()->rowCount(), 30);
        // A table at its full height has nothing left to scroll, so its own bar has a maximum of 0
        // and scrolling is left to the tab.
        QTRY_COMPARE(table->height(), tableFullHeight(table));
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
        auto* scroll = qobject_cast<QScrollArea*>(tab(u"TAXABLE_INCOME"_s));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The table's middle under the tab's, with room left to scroll down (where the tab starts
        // is not what is checked).
        QScrollBar* bar = scroll->verticalScrollBar();
        const int middle = table->mapTo(scroll->widget(), QPoint(0, table->height() / 2)).y();
        // Brings the table's middle to the middle of the view: with the middle at 600 and a view
        // 400 high, the bar goes to 600 - 200 = 400. The upper bound leaves at least one step to
        // scroll down. It cannot fall below 0, as clamp requires, because the maximum was just
        // seen to be above 0.
        bar->setValue(std::clamp(middle - scroll->viewport()->height() / 2, 0, bar->maximum() - 1));
        const int before = bar->value();
        // The wheel is turned over the table's viewport in that widget's own coordinates, so the
        // centre of the tab's view is mapped into it. The next check makes sure that the point
        // really lies on the table.
        const QPoint inside =
            table->viewport()->mapFrom(scroll->viewport(), scroll->viewport()->rect().center());
        QVERIFY(table->viewport()->rect().contains(inside));
        turnWheel(table->viewport(), inside);
        QVERIFY(bar->value() > before);
    }

    void copyPutsTheTableOnTheClipboard() {
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        QVERIFY(open(u"SIMPLE"_s));
        // Copying is put off while a report is loading, so the click has to wait until the rows
        // are stored.
        QTRY_VERIFY(page_->reports().stored(u"TAXABLE_INCOME"_s).has_value());
        page_->copyButton()->click();
        QCOMPARE(bed_->toastText(), u"已复制应税所得表 2 行数据到剪贴板"_s);
        // The heading gives a range and not a single month: with March selected the figures run
        // from January to March. Only the beginning of the text is compared.
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(u"当前报表：应税所得表\n报表期间：2026 年 1—3 月累计\n"_s));
    }

    void exportNamesWhatTheCoverLacks_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("openYear");
        QTest::addColumn<QString>("named");
        // An opening year of 0 counts as missing, and the ledger's own name does not stand in for
        // the name on the cover. Two gaps are joined with 与; of three, the first two are joined
        // with 、 and only the last with 与.
        QTest::newRow("name and year") << u"幸福路 1 号"_s << 0 << u"个体户名称与开业年份"_s;
        QTest::newRow("all three") << u""_s << 0 << u"个体户名称、经营地址与开业年份"_s;
    }
    void exportNamesWhatTheCoverLacks() {
        QFETCH(QString, address);
        QFETCH(int, openYear);
        QFETCH(QString, named);
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        // Held in a named variable because constData() points into it, and the bytes must live
        // until the reply has been built.
        const QByteArray addressBytes = address.toUtf8();
        bed_->service().on("GET", kAcctReportPageLedgers,
                           acctReportPageLedgers(addressBytes.constData(), openYear));
        QVERIFY(open(u"FULL"_s));
        page_->exportButton()->click();
        QTRY_VERIFY(bed_->find<AppDialog>());
        QStringList texts;
        // The texts of all labels are gathered so that a failed check can print what the dialog
        // did show.
        for (QLabel* label : bed_->find<AppDialog>()->findChildren<QLabel*>()) texts << label->text();
        QVERIFY2(texts.contains(u"还不能导出报表"_s), qPrintable(texts.join(u'|')));
        QVERIFY2(
            texts.contains(
                u"本账本还没有填写"_s + named +
                u"。\n报表封面上必须注明个体户名称、地址与开业年份，请先到「个人中心 → 服务 → 账本」完善本账本信息，再回来导出。"_s),
            qPrintable(texts.join(u'|')));
        // The gaps are found on the client's side, and no export is requested.
        QCOMPARE(bed_->service().requestsTo(kExport).size(), 0);
    }

    void exportDownloadsTheFile_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("file");
        // The reply's format decides the wording and the suffix. With "html" the toast speaks of a
        // web page to print, and the file ends in .html.
        QTest::newRow("html, no pages, no name")
            << QByteArray(R"({"download_url":"/mosstally/api/acct/download/abc","format":"html"})")
            << u"已生成报表 可打印网页版（当前环境缺少 PDF 组件，已自动降级），文件已保存到「下载」文件夹，并已在文件资源管理器中定位"_s
            << u"会计报表_2026_03.html"_s;
        // Only the small-letter form means a web page, so "HTML" is handled as a PDF with its 8
        // pages named. The address is absolute here and a bare path in the row above, and both
        // have to end in a saved file.
        QTest::newRow("HTML in capitals counts as PDF")
            << QByteArray("{\"download_url\":\"https:\x2f/x.example/mosstally/api/acct/download/abc\",\"format\":\"HTML\",\"pages\":8}")
            << u"已生成报表 PDF（8 页），文件已保存到「下载」文件夹，并已在文件资源管理器中定位"_s << u"会计报表_2026_03.pdf"_s;
        // An address of blanks counts as no address. The toast then says that the file cannot be
        // fetched, and no file name is expected.
        QTest::newRow("no address") << QByteArray(R"({"download_url":"  ","pages":2})")
                                    << u"报表已生成，但暂时无法获取下载文件，请稍后重试或联系客服"_s << QString();
    }
    void exportDownloadsTheFile() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        QFETCH(QString, file);
        QTemporaryDir downloads;
        // The file is saved into a temporary directory, where the last check looks for it, and the
        // reveal action is replaced by one that only reports success.
        acctDesktopDownloadsDirectory = [&downloads]() -> QCoro::Task<std::optional<QString>> {
            co_return downloads.path();
        };
        const DesktopFileAction reveal = acctDesktopRevealInFolder;
        acctDesktopRevealInFolder = [](QString) -> QCoro::Task<bool> { co_return true; };
        answerReportsByMonth();
        answerPeriods();
        bed_->service().on("GET", kAcctReportPageInputs, inputsReply());
        bed_->service().on("GET", kAcctReportPageLedgers,
                           acctReportPageLedgers("幸福路 1 号", 2019, "青禾小店"));
        bed_->service().on("POST", kExport, FakeReply::envelope(1000, Json::parse(reply.constData())));
        // The same bytes are served whatever the row, so the suffix of the saved file comes from
        // the reply's format and not from the content. The rest of the name comes from the
        // selected period, March 2026.
        bed_->service().on("GET", kFile, FakeReply::raw("%PDF-1.5", "application/pdf"));
        QVERIFY(open(u"FULL"_s));
        page_->exportButton()->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        // Put back before the checks that follow, because a failed check leaves the slot at once
        // and this hook refers to the slot's own temporary directory.
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        acctDesktopRevealInFolder = reveal;
        // The report types go out with the balance sheet first, although the tabs begin with the
        // taxable income. The opening year is sent as text, while the ledger list gives it as the
        // number 2019.
        const Json body = bed_->service().requestsTo(kExport).value(0).json();
        QCOMPARE(json::dump(body["report_types"]), u"[\"BALANCE_SHEET\",\"TAXABLE_INCOME\",\"RETAINED\"]"_s);
        QCOMPARE(body["open_year"], "2019");
        QCOMPARE(body["month"], 3);
        QCOMPARE(body["signature_slots"], Json::array({"业主", "会计主管人员"}));
        // The row without an address has no file name, so there is nothing to look for.
        if (!file.isEmpty()) QVERIFY(QFile::exists(QDir(downloads.path()).filePath(file)));
    }
};

MOSS_GUI_TEST(TestAcctReportPage, ui)
#include "test_acct_report_page.moc"
