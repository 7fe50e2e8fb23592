/*
 * Drives the book query page with a fake service, clock and clipboard, and checks copying and the
 * trial balance tab. A test scripts a reply, opens the page, waits until the tab has its answer,
 * then replaces the reply and acts again, so the outcome tells which answer was used. Subjects and
 * profile are scripted in init() for all tests, while each test must script its book before
 * open(). Toasts mark the end of a copy, so they are awaited before the clipboard is read.
 */
#include "base/seam.h"
#include "core/acct/books/acct_book_clipboard.h"
#include "support/choice_clicks.h"
#include "support/device_fakes.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/acct/books/acct_trial_balance_table.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBookCopyPageGeneral = u"/mosstally/api/acct/book/general"_s;
const QString kTrial = u"/mosstally/api/acct/book/trial-balance"_s;

FakeReply acctBookCopyPageListReply(const Json& list) {
    return FakeReply::envelope(1000, Json{{"list", list}});
}

// Balanced in each pair of columns: opening 1000 against 1000, amounts 700 against 700, closing
// 1500 against 1500. Changing a single figure is therefore enough to unbalance the book.
const char* kTrialRows = R"([
  {"subject_code": "101", "subject_name": "库存现金", "opening_balance": 1000, "opening_direction": "DEBIT",
   "debit_amount": 500, "credit_amount": 200, "debit_balance": 1300, "credit_balance": 0},
  {"subject_code": "301", "subject_name": "实收资本", "opening_balance": 1000, "opening_direction": "CREDIT",
   "debit_amount": 0, "credit_amount": 0, "debit_balance": 0, "credit_balance": 1000},
  {"subject_code": "501", "subject_name": "主营业务收入", "opening_balance": 0, "opening_direction": "CREDIT",
   "debit_amount": 0, "credit_amount": 500, "debit_balance": 0, "credit_balance": 500},
  {"subject_code": "504", "subject_name": "管理费用", "opening_balance": 0, "opening_direction": "DEBIT",
   "debit_amount": 200, "credit_amount": 0, "debit_balance": 200, "credit_balance": 0}])";

}  // namespace

// The copy of the shown book and the trial balance tab against a scripted service: the copy asks
// for the book anew and leaves the tab alone, what reaches the clipboard and the toasts, the verdict
// card, and the amount block scrolled sideways with the header.
class TestAcctBookCopyPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctBookQueryPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    bool open() {
        page_ = new AcctBookQueryPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    // Asks for an answer as well as for no running request, so a tab still without an answer does
    // not count as settled. Gives false after five seconds.
    bool settled(AcctBookType book) {
        return QTest::qWaitFor(
            [&] {
                const auto& p = page_->query().page(book);
                return !p.loading && p.answered;
            },
            5000);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        realClock_ = Clock::setInstance(&clock_);
        // The same fake serves all tests of the class, so it is replaced here to drop texts copied
        // by an earlier one.
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/api/acct/subjects"_s,
                   acctBookCopyPageListReply(
                       Json::parse(R"([{"code": "101", "name": "库存现金", "direction": "DEBIT"}])")));
        service.on("GET", u"/mosstally/api/acct/profile"_s, FakeReply::envelope(1000, Json::object()));
    }
    void cleanup() {
        page_ = nullptr;
        // The bed goes first, while the fake clipboard and clock are still in force.
        bed_.reset();
        useClipboard_.reset();
        Clock::setInstance(realClock_);
    }

    void copyAsksAgainAndLeavesTheTab() {
        FakeService& service = bed_->service();
        // One row is shown and two are copied later, so the row counts alone tell the two answers
        // apart.
        const Json shown =
            Json::parse(R"([{"subject_code": "101", "subject_name": "库存现金", "balance": 1}])");
        const Json fresh = Json::parse(R"([{"subject_code": "101", "subject_name": "库存现金", "balance": 2},
                                           {"subject_code": "102", "subject_name": "银行存款", "balance": 3}])");
        service.on("GET", kAcctBookCopyPageGeneral, acctBookCopyPageListReply(shown));
        QVERIFY(open());
        // The journal's subject is settled once the subject list has been dealt with, and
        // directions() below is read from the same query.
        QVERIFY(QTest::qWaitFor([&] { return page_->query().journalCode().has_value(); }, 5000));
        QVERIFY(settled(AcctBookType::general));
        // Counted after the first answer is in, so that the only further request is the one made
        // by the copy.
        const int before = service.countOf("GET", kAcctBookCopyPageGeneral);
        service.on("GET", kAcctBookCopyPageGeneral, acctBookCopyPageListReply(fresh));
        page_->copyButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"已复制总分类账 2 行数据到剪贴板"_s);
        QCOMPARE(service.countOf("GET", kAcctBookCopyPageGeneral), before + 1);
        QCOMPARE(last(service).query, u"phone=13800138000&ledger_id=42&year=2026&month=12"_s);
        // The expected text comes from the same function the client has for it. This checks that
        // the fresh rows and the right month and directions went in, not the layout of the text.
        // Comparing the whole list also shows that just one text was copied.
        acct_book_clip::Context context;
        context.year = 2026;
        context.month = 12;
        context.directions = page_->query().directions();
        QCOMPARE(clipboard_.texts,
                 QStringList({acct_book_clip::clipboardText(AcctBookType::general, fresh, context)}));
        // The tab still shows what it had.
        QCOMPARE(page_->listOf(AcctBookType::general)->model()->rowCount(), 1);
    }

    void emptyAndFailedCopies() {
        FakeService& service = bed_->service();
        service.on("GET", kAcctBookCopyPageGeneral, acctBookCopyPageListReply(Json::array()));
        QVERIFY(open());
        QVERIFY(settled(AcctBookType::general));
        page_->copyButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"本期暂无账簿数据，无法复制"_s);
        // The toast awaited next has other words than the one before, so the wait cannot be met by
        // the old toast.
        service.on("GET", kAcctBookCopyPageGeneral,
                   FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s));
        page_->copyButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"该账本尚未启用合规记账，请先完成建账"_s);
        QVERIFY(clipboard_.texts.isEmpty());
    }

    void trialTabVerdictAndSideways() {
        FakeService& service = bed_->service();
        service.on("GET", kAcctBookCopyPageGeneral, acctBookCopyPageListReply(Json::array()));
        service.on("GET", kTrial, acctBookCopyPageListReply(Json::parse(kTrialRows)));
        QVERIFY(open());
        page_->tab(3)->click();
        QVERIFY(settled(AcctBookType::trial));
        AcctTrialBalanceTable* table = page_->trialTable();
        QTRY_VERIFY(table->isVisible());
        QCOMPARE(table->resultTitle()->text(), u"试算平衡：借贷平衡"_s);
        QCOMPARE(table->resultCard()->property("balanced").toBool(), true);
        const QList<QStringList> rows = table->bodyTexts();
        // Four subjects and the line of totals.
        QCOMPARE(rows.size(), 5);
        // The opening amount goes to the debit or credit column by its direction, and a zero is
        // shown as an empty cell.
        QCOMPARE(rows[0], QStringList({"101 库存现金", "1000.00", "", "500.00", "200.00", "1300.00", ""}));
        // Amounts: 500 + 200 = 700 on the debit side, 200 + 500 = 700 on the credit side. Closing:
        // 1300 + 200 and 1000 + 500, both 1500.
        QCOMPARE(rows[4],
                 QStringList({"合计", "1000.00", "1000.00", "700.00", "700.00", "1500.00", "1500.00"}));
        // 420 wide: the amount block does not fit and scrolls; a drag on the header moves it back.
        QTRY_VERIFY(table->horizontalBar()->maximum() > 0);
        // A scroll bar clamps its value, so this step needs a maximum of at least 120.
        table->horizontalBar()->setValue(120);
        QCOMPARE(table->trialBodyHorizontalOffset(), 120);
        // A drag to the right lowers the offset: 120 - 50 = 70. The next two overshoot and stop at
        // 0 and at the maximum.
        table->scrollTrialBodyByHorizontalDrag(50);
        QCOMPARE(table->trialBodyHorizontalOffset(), 70);
        table->scrollTrialBodyByHorizontalDrag(500);
        QCOMPARE(table->trialBodyHorizontalOffset(), 0);
        table->scrollTrialBodyByHorizontalDrag(-100000);
        QCOMPARE(table->trialBodyHorizontalOffset(), table->horizontalBar()->maximum());

        // Unbalanced: red card and the clause.
        Json rows2 = Json::parse(kTrialRows);
        // The debit amounts now add up to 700.01 against 700.00. Opening and closing stay equal,
        // so the conclusion names only the amounts of the period.
        rows2[3]["debit_amount"] = 200.01;
        service.on("GET", kTrial, acctBookCopyPageListReply(rows2));
        // Entry 0 is the whole year, so entry 3 is March. Choosing another month is what makes the
        // page ask again and get the new rows.
        QVERIFY(chooseComboEntry(page_->monthBox(), 3));
        QTRY_COMPARE(table->resultTitle()->text(), u"试算平衡：借贷不平衡"_s);
        QCOMPARE(table->conclusion()->text(),
                 u"本期发生额借、贷合计相差 0.01 元（借方多）。请核对是否有科目挂错方向或漏记。"_s);
        // The total line counts as a row here: 4 + 1 = 5.
        page_->copyButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"已复制试算平衡 5 行数据到剪贴板"_s);
        QVERIFY(clipboard_.texts.last().startsWith(
            u"数据来源：试算平衡\n数据所属日期：2026 年 3 月\n\n试算平衡结论：本期发生额"_s));
    }

private:
    // Looks at the general ledger's requests only, and needs at least one to have been made, since
    // last() on an empty list is not allowed.
    static FakeRequest last(FakeService& service) {
        return service.requestsTo(kAcctBookCopyPageGeneral).last();
    }
};

MOSS_GUI_TEST(TestAcctBookCopyPage, ui)
#include "test_acct_book_copy_page.moc"
