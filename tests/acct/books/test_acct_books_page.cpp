/*
 * Opens AcctBooksPage in a test bed whose service answers from a script, then works the page as a
 * user would and checks rows, buttons, dialogs, totals and the JSON that was posted. A test
 * scripts its replies before open(), because opening the page already reads the first register,
 * and then waits with loaded() before it looks at rows. init() and cleanup() give each test a new
 * bed and a fixed clock. totalsBarFigures needs no page and calls the text function directly.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_books_page.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/dialogs.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The two paths follow the book type: pages opened as BASIC read and post to simple-ledger, pages
// opened as SIMPLE to simple-books. A reply scripted on the other path would not be asked for.
const QString kAcctBooksPageLedger = u"/mosstally/api/acct/simple-ledger"_s;
const QString kAcctBooksPageBooks = u"/mosstally/api/acct/simple-books"_s;

// Builds an accepted register reply from two JSON texts. The default totals serve tests that do
// not look at the figures; with an empty list and "{}" the totals bar stays hidden, as basicNewRow
// checks.
FakeReply registerReply(const char* list, const char* totals = R"({"all":1,"voucher":0,"manual":1})") {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(list)}, {"totals", Json::parse(totals)}});
}

}  // namespace

// The books page against a scripted service: the registers of each book type, what a row shows and
// offers, the two row dialogs and what they send, totals, empty and failed reads, and a late read.
class TestAcctBooksPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Handed to the bed in open(). The tests do not delete it, and cleanup() clears the pointer
    // before the bed goes.
    AcctBooksPage* page_ = nullptr;
    // Today is 2026-12-14.
    FakeClock clock_;
    // The clock that was in place before the test, kept so that cleanup() can put it back for
    // whatever runs next in the process.
    Clock* realClock_ = nullptr;

    bool open(const QString& bookType) {
        page_ = new AcctBooksPage(u"13800138000"_s, 42, bookType);
        return bed_->open(page_);
    }
    // Waits up to 5 seconds for the controller to finish reading and returns false if it is still
    // busy, so callers wrap it in QVERIFY.
    bool loaded() {
        return QTest::qWaitFor([this] { return !page_->books().isLoading(); }, 5000);
    }
    QModelIndex index(int row) { return page_->listView()->model()->index(row, 0); }
    QStringList buttons(int row) { return index(row).data(AcctBooksPage::kButtonsRole).toStringList(); }
    AppDialog* dialog(const QString& name) { return bed_->find<AppDialog>(name); }
    // Replaces the whole text in one step instead of sending key strokes. The field must be the
    // object name of a line edit in the dialog, since the found child is used without a check.
    void type(AppDialog* d, const QString& field, const QString& text) {
        d->findChild<QLineEdit*>(field)->setText(text);
    }
    // Collects the error labels that are visible relative to the dialog; hidden ones exist too and
    // are passed over. Comparing the whole list therefore also proves that no other field
    // complains.
    static QStringList errors(AppDialog* d) {
        QStringList out;
        for (QLabel* label : d->findChildren<QLabel*>(u"formFieldError"_s))
            if (label->isVisibleTo(d)) out << label->text();
        return out;
    }
    // Later requests overwrite earlier ones, so the last POST to the path wins. Without one the
    // result is an empty Json, which fails the comparisons made with it.
    Json lastPost(const QString& path) {
        Json out;
        for (const FakeRequest& r : bed_->service().requests())
            if (r.method == "POST" && r.path == path) out = r.json();
        return out;
    }

private slots:
    void init() {
        bed_.emplace();
        // Installed before any test builds its page, so the page's idea of today comes from the
        // fake clock.
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        page_ = nullptr;
        // The bed goes while the fake clock is still installed; only then does the former clock
        // come back.
        bed_.reset();
        // simpleRowsAndCorrection installs a fake picker here; clearing it keeps that picker out
        // of the tests that follow.
        AttachmentPages::pickAcctAttachment = nullptr;
        Clock::setInstance(realClock_);
    }

    // Three registers; a new row sends its direction and the date as typed; a slashed date is
    // refused in the dialog.
    void basicNewRow() {
        bed_->service().on("GET", kAcctBooksPageLedger, registerReply("[]", "{}"));
        bed_->service().on("POST", kAcctBooksPageLedger, FakeReply::envelope(1000, Json{{"id", 5}}));
        QVERIFY(open(u"BASIC"_s));
        QVERIFY(loaded());
        QCOMPARE(page_->tabBar()->count(), 3);
        QCOMPARE(page_->tabBar()->tabText(2), u"税控装置记录"_s);
        // An empty register still has a row 0 in the model, which carries the message instead of
        // an entry.
        QCOMPARE(index(0).data(AcctBooksPage::kMessageRole).toString(), u"本账册暂无记录"_s);
        QVERIFY(bed_->find<QWidget>(u"account_book_add"_s));
        QVERIFY(!page_->totalsBar()->isVisible());

        page_->openAdd();
        // The dialog appears some time after openAdd() returns, hence the retrying check.
        QTRY_VERIFY(dialog(u"account_book_add_dialog"_s));
        AppDialog* d = dialog(u"account_book_add_dialog"_s);
        // The date is filled in from the clock, so the expected day is the fake clock's.
        QCOMPARE(d->findChild<QLineEdit*>(u"account_book_date"_s)->text(), u"2026-12-14"_s);
        type(d, u"account_book_date"_s, u"2024/01/05"_s);
        // Negative amounts are allowed: the refusal below names only the date, and the accepted
        // row is sent with -3.5.
        type(d, u"account_book_amount"_s, u"-3.5"_s);
        d->findChild<QPushButton*>(u"account_book_save"_s)->click();
        QVERIFY(dialog(u"account_book_add_dialog"_s));
        // The date first: the amount is fine.
        QCOMPARE(errors(d), QStringList{u"日期格式应为 yyyy-MM-dd"_s});
        // A date with a time is accepted and sent unchanged, while the blanks around the summary
        // are cut off before it is sent.
        type(d, u"account_book_date"_s, u"2024-01-05 10:00"_s);
        type(d, u"account_book_summary"_s, u" 退款 "_s);
        auto* direction = d->findChild<QComboBox*>(u"account_book_direction"_s);
        // Chosen by the stored value, so the check does not depend on the order or the wording of
        // the entries.
        direction->setCurrentIndex(direction->findData(u"INCOME"_s));
        d->findChild<QPushButton*>(u"account_book_save"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        // The dumps are compared as text, so the order of the keys counts, and so does the amount
        // being a number and not a string.
        QCOMPARE(json::dump(lastPost(kAcctBooksPageLedger)),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"book":"收支凭证粘贴簿",
                     "date":"2024-01-05 10:00","summary":"退款","amount":-3.5,"direction":"INCOME"})")));
        // Read again after the accepted row.
        QTRY_COMPARE(bed_->sentCount(kAcctBooksPageLedger), 3);
    }

    // Checks the two edges of the amount field: "1e3" is refused although it could be read as
    // 1000, and a plain 0 is a valid amount. The same dialog stays open between the two attempts.
    void amountChecks() {
        bed_->service().on("GET", kAcctBooksPageLedger, registerReply("[]", "{}"));
        bed_->service().on("POST", kAcctBooksPageLedger, FakeReply::envelope(1000, Json{{"id", 5}}));
        QVERIFY(open(u"BASIC"_s));
        QVERIFY(loaded());
        page_->openAdd();
        QTRY_VERIFY(dialog(u"account_book_add_dialog"_s));
        AppDialog* d = dialog(u"account_book_add_dialog"_s);
        type(d, u"account_book_amount"_s, u"1e3"_s);
        d->findChild<QPushButton*>(u"account_book_save"_s)->click();
        QCOMPARE(errors(d), QStringList{u"请填写金额（元）"_s});
        QVERIFY(dialog(u"account_book_add_dialog"_s));
        type(d, u"account_book_amount"_s, u"0"_s);
        d->findChild<QPushButton*>(u"account_book_save"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存"_s);
        QCOMPARE(lastPost(kAcctBooksPageLedger)["amount"], 0);
        // The direction was not touched in this test, so EXPENSE is the dialog's own default.
        QCOMPARE(lastPost(kAcctBooksPageLedger)["direction"], "EXPENSE");
    }

    // Five registers with badges; derived rows offer no correction; a hand row with changes offers
    // both; an attachment button only for an integer id; no direction is ever sent.
    void simpleRowsAndCorrection() {
        // Three kinds of row at once. Row 9 is a correction with its attachment id as text, row 8
        // comes from vouchers and has an id that is no number, and row 7 is superseded with two
        // changes. The totals have one figure as text and lack the hand part.
        bed_->service().on("GET", kAcctBooksPageBooks,
                           registerReply(R"([
            {"id":9,"date":"2026-03-06","summary":"房租（更正）","amount":15,"source":"manual","correct_of":7,"attachment_id":"15"},
            {"id":8,"date":"2026-03-05","summary":"凭证汇总","amount":100,"origin":"voucher","attachment_id":"x"},
            {"id":7,"date":"2026-03-05","summary":"房租","amount":12,"source":"manual","change_count":2,"corrected":true}
        ])",
                                         R"({"all":120,"voucher":"100"})"));
        bed_->service().on("POST", kAcctBooksPageBooks, FakeReply::envelope(1000, Json{{"id", 10}}));
        QVERIFY(open(u"SIMPLE"_s));
        QVERIFY(loaded());
        QCOMPARE(page_->tabBar()->count(), 5);
        QCOMPARE(index(0).data(AcctBooksPage::kBadgeRole).toString(), QString());
        QCOMPARE(index(1).data(AcctBooksPage::kBadgeRole).toString(), u"凭证汇总"_s);
        // "15" counts as an integer although it is sent as text. Row 9 has no change_count, so it
        // gets no button for changes.
        QCOMPARE(buttons(0), QStringList({u"account_book_attachment_15"_s, u"account_book_correct_9"_s}));
        // Two reasons leave this row bare: "x" is no attachment id, and a voucher row cannot be
        // corrected by hand.
        QCOMPARE(buttons(1), QStringList());
        // A corrected row is corrected no more: the service would refuse it.
        QCOMPARE(buttons(2), QStringList({u"account_book_changes_7"_s}));
        QVERIFY(page_->totalsBar()->isVisible());
        // The text "100" is read as a figure, whereas the missing hand part shows as a dash and is
        // not worked out as 120 − 100.
        QCOMPARE(page_->totalsBar()->text(), u"本账册合计：120.00　（凭证汇总 100.00 + 手工登记 —）"_s);

        // Stands in for the attachment page and returns a pick without any window, so the dialog's
        // handling of a pick can be checked alone.
        AttachmentPages::pickAcctAttachment = [](QWidget*,
                                                 QWidget*) -> QCoro::Task<std::optional<AcctAttachmentPick>> {
            co_return AcctAttachmentPick{33, u"收据.jpg"_s, true};
        };
        page_->pressRowButton(0, u"account_book_correct_9"_s);
        QTRY_VERIFY(dialog(u"account_book_correct_dialog"_s));
        AppDialog* d = dialog(u"account_book_correct_dialog"_s);
        // The simple books' dialog has no direction to choose, which is why the body below has
        // none either.
        QVERIFY(!d->findChild<QComboBox*>());
        // The form starts with the row's own figure as a plain number, "15" and not "15.00".
        QCOMPARE(d->findChild<QLineEdit*>(u"account_book_amount"_s)->text(), u"15"_s);
        d->findChild<QPushButton*>(u"account_book_attach"_s)->click();
        QTRY_COMPARE(d->findChild<QLabel*>(u"account_book_attached"_s)->text(), u"已引用：收据.jpg"_s);
        QCOMPARE(d->findChild<QPushButton*>(u"account_book_attach"_s)->text(), u"更换附件"_s);
        // Taking the reference away resets the button's text and keeps attachment_id out of the
        // posted body, although an attachment had been picked.
        d->findChild<QPushButton*>(u"account_book_attach_remove"_s)->click();
        QCOMPARE(d->findChild<QPushButton*>(u"account_book_attach"_s)->text(), u"上传 / 选择"_s);
        d->findChild<QPushButton*>(u"account_book_correct_save"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"已新增更正登记（原记录保留）"_s);
        // The correction names row 9 in correct_of and repeats the fields that were not edited. It
        // is a new row for the service, not a change to the old one.
        QCOMPARE(json::dump(lastPost(kAcctBooksPageBooks)),
                 json::dump(Json::parse(
                     R"({"phone":"13800138000","ledger_id":42,"book":"经营收入账","action":"correct",
                     "correct_of":9,"date":"2026-03-06","summary":"房租（更正）","amount":15})")));
    }

    // The simple books are books: a day before the month they start in is refused at the date, in
    // the service's words, and nothing is sent; the service's own refusal of a date (its reply as it
    // sends it) brings the form back as typed, the refusal under the date.
    void simpleDateBeforeTheStart() {
        bed_->service().on("GET", kAcctBooksPageBooks, registerReply("[]", "{}"));
        // The profile supplies the month the books start in, June 2026, which the dialog needs for
        // its own check of the date.
        bed_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                           FakeReply::envelope(1000, Json{{"registered", true},
                                                          {"enabled", true},
                                                          {"book_type", "SIMPLE"},
                                                          {"start_year", 2026},
                                                          {"start_month", 6}}));
        // The whole reply is spelled out here, message and null data included. It answers each
        // POST, even one with a permitted date, so the second attempt below meets a refusal by the
        // service.
        bed_->service().on(
            "POST", kAcctBooksPageBooks,
            FakeReply::json(Json::parse(
                R"({"code":3812,"message":"账套自 2026 年 6 月启用，此前日期的凭证不能录入","data":null})")));
        QVERIFY(open(u"SIMPLE"_s));
        QVERIFY(loaded());
        QTest::mouseClick(bed_->find<AcctListAddRow>(u"account_book_add"_s)->button(), Qt::LeftButton);
        QTRY_VERIFY(dialog(u"account_book_add_dialog"_s));
        AppDialog* d = dialog(u"account_book_add_dialog"_s);
        auto* date = d->findChild<QLineEdit*>(u"account_book_date"_s);
        // The field already holds today's date; selecting it all makes the typed text replace it
        // instead of adding to it.
        date->selectAll();
        // The last day before the start, so the check is tried right at its edge.
        QTest::keyClicks(date, u"2026-05-31"_s);
        QTest::keyClicks(d->findChild<QLineEdit*>(u"account_book_amount"_s), u"100"_s);
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_save"_s), Qt::LeftButton);
        QCOMPARE(errors(d), QStringList{u"账套自 2026 年 6 月启用，此前日期的凭证不能录入"_s});
        QVERIFY(dialog(u"account_book_add_dialog"_s));
        // The refusal came from the dialog itself: the service has received no POST.
        QCOMPARE(bed_->service().countOf("POST", kAcctBooksPageBooks), 0);

        date->selectAll();
        // The first permitted day passes the dialog's check, so this time the request goes out and
        // the scripted refusal comes back.
        QTest::keyClicks(date, u"2026-06-01"_s);
        QTest::mouseClick(d->findChild<QPushButton*>(u"account_book_save"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->service().countOf("POST", kAcctBooksPageBooks), 1);
        // Looked up again by name, because the form that comes back need not be the dialog d
        // points to. The condition is retried until the form is visible and carries the error.
        AppDialog* again = nullptr;
        QTRY_VERIFY((again = dialog(u"account_book_add_dialog"_s)) && again->isVisible() &&
                    errors(again) == QStringList{u"账套自 2026 年 6 月启用，此前日期的凭证不能录入"_s});
        QCOMPARE(again->findChild<QLineEdit*>(u"account_book_date"_s)->text(), u"2026-06-01"_s);
        QCOMPARE(again->findChild<QLineEdit*>(u"account_book_amount"_s)->text(), u"100"_s);
        // One read of the profile serves both attempts and the form that came back.
        QCOMPARE(bed_->service().countOf("GET", u"/mosstally/api/acct/profile"_s), 1);
    }

    // A hand row of 经营收入账 reads as income; a row of a closed month offers no correction.
    void simpleIncomeRowsAndClosedMonths() {
        // Two rows alike but for their dates and period_closed, so the difference in their buttons
        // can come only from the closed month.
        bed_->service().on("GET", kAcctBooksPageBooks,
                           registerReply(R"([
            {"id":4,"date":"2026-04-02","summary":"零售","amount":30,"source":"manual","period_closed":false},
            {"id":3,"date":"2026-03-02","summary":"零售","amount":20,"source":"manual","period_closed":true}
        ])",
                                         R"({"all":50,"voucher":0,"manual":50})"));
        QVERIFY(open(u"SIMPLE"_s));
        QVERIFY(loaded());
        // The rows carry no direction; 收入 follows from the register they are in, which is the
        // first tab of the simple books.
        QCOMPARE(index(0).data(AcctBooksPage::kLinesRole).toStringList(), QStringList{u"收支方向：收入"_s});
        QCOMPARE(buttons(0), QStringList{u"account_book_correct_4"_s});
        QCOMPARE(buttons(1), QStringList());
    }

    // A register of both directions: income, expense and their difference, never their sum.
    void basicTotalsKeepTheDirectionsApart() {
        // The reply also carries the sum, 6500. The bar must show 5000 and 1500 with their
        // difference, 5000 − 1500 = 3500, and leave the sum out.
        bed_->service().on(
            "GET", kAcctBooksPageLedger,
            registerReply(R"([
            {"id":2,"date":"2026-03-06","summary":"货款","amount":5000,"direction":"INCOME","source":"manual"},
            {"id":1,"date":"2026-03-05","summary":"房租","amount":1500,"direction":"EXPENSE","source":"manual"}
        ])",
                          R"({"all":6500,"voucher":0,"manual":6500,"income":5000,"expense":1500})"));
        QVERIFY(open(u"BASIC"_s));
        QVERIFY(loaded());
        QVERIFY(page_->totalsBar()->isVisible());
        QCOMPARE(page_->totalsBar()->text(), u"本账册合计：收入 5000.00　支出 1500.00\n收支差额 3500.00"_s);
    }

    // The totals bar's figures, a negative one with the minus sign the bar's " − 手工登记" writes.
    void totalsBarFigures_data() {
        // Each row gives a totals object and the exact text expected for it. Without income and
        // expense the text shows the total and its two parts; with them it shows both directions
        // and the difference.
        QTest::addColumn<QByteArray>("totals");
        QTest::addColumn<QString>("text");
        // The sign of the hand part moves into the join: 0 and -145.5 read as "0.00 − 145.50", not
        // as "0.00 + −145.50".
        QTest::newRow("hand rows lost money")
            << QByteArray(R"({"all":-145.5,"voucher":0,"manual":-145.5})")
            << u"本账册合计：−145.50　（凭证汇总 0.00 − 手工登记 145.50）"_s;
        // A negative voucher part stands first in the brackets and keeps its own sign: −100.25 +
        // 60 = −40.25.
        QTest::newRow("vouchers lost, hand rows gained")
            << QByteArray(R"({"all":-40.25,"voucher":-100.25,"manual":60})")
            << u"本账册合计：−40.25　（凭证汇总 −100.25 + 手工登记 60.00）"_s;
        QTest::newRow("a cent-exact profit") << QByteArray(R"({"all":601.31,"voucher":601.31,"manual":0})")
                                             << u"本账册合计：601.31　（凭证汇总 601.31 + 手工登记 0.00）"_s;
        // The difference is worked out from the two directions, 100 − 245.5 = −145.50; the 0 in
        // "all" does not appear.
        QTest::newRow("both directions, spent more")
            << QByteArray(R"({"all":0,"income":100,"expense":245.5})")
            << u"本账册合计：收入 100.00　支出 245.50\n收支差额 −145.50"_s;
        // -0.001 rounds to 0.00 and the total loses its minus sign, yet the join still follows the
        // unrounded hand part and stays a minus.
        QTest::newRow("rounds to nothing") << QByteArray(R"({"all":-0.001,"voucher":0,"manual":-0.001})")
                                           << u"本账册合计：0.00　（凭证汇总 0.00 − 手工登记 0.00）"_s;
    }
    void totalsBarFigures() {
        QFETCH(QByteArray, totals);
        QFETCH(QString, text);
        // The parse result is dereferenced directly, so each data row has to be valid JSON.
        QCOMPARE(acctBooksTotalsText(*json::parse(totals)), text);
    }

    // A refused read puts the service's message in row 0, where an empty register has its own
    // text, and the row for adding an entry stays available.
    void failedReadKeepsTheAddRow() {
        bed_->service().on("GET", kAcctBooksPageLedger,
                           FakeReply::envelope(3001, nullptr, u"账册读取失败"_s));
        QVERIFY(open(u"BASIC"_s));
        QVERIFY(loaded());
        QCOMPARE(index(0).data(AcctBooksPage::kMessageRole).toString(), u"账册读取失败"_s);
        QVERIFY(bed_->find<QWidget>(u"account_book_add"_s));
    }

    // A register the service could not read (HTTP 503 saying why) shows the service's words, not
    // a general text, with a retry under them that reads it again.
    void unreadRegisterSaysWhyAndReadsAgain() {
        bed_->service().on(
            "GET", kAcctBooksPageLedger,
            FakeReply::envelope(5001, nullptr, u"读取数据用时过长，已中止，请稍后重试"_s, 503));
        QVERIFY(open(u"BASIC"_s));
        QVERIFY(loaded());
        QCOMPARE(index(0).data(AcctBooksPage::kMessageRole).toString(),
                 u"读取数据用时过长，已中止，请稍后重试"_s);
        QVERIFY(bed_->find<QWidget>(u"account_book_add"_s));
        // The button exists only while there is something to retry: the same call gives null at
        // the end, after the read has succeeded.
        QPushButton* retry = page_->retryButton();
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        // Counted before the click, so that asked + 1 shows the retry caused exactly one more
        // read.
        const int asked = bed_->service().receivedCount(kAcctBooksPageLedger);
        // Takes the place of the failing reply for the same path; it must be set before the click.
        bed_->service().on(
            "GET", kAcctBooksPageLedger,
            registerReply(
                R"([{"id":1,"date":"2026-03-05","summary":"房租","amount":1500,"source":"manual"}])"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(bed_->service().receivedCount(kAcctBooksPageLedger), asked + 1);
        // The request having arrived does not mean its reply has been read, so the row is looked
        // at only after loading ends.
        QVERIFY(loaded());
        QCOMPARE(index(0).data(Qt::DisplayRole).toString(), u"2026-03-05　房租"_s);
        QVERIFY(!page_->retryButton());
    }

    // A reply for a register no longer selected does not land under the selected tab.
    void lateReplyOfAnotherTabIsDropped() {
        // Answers by the book asked for. The first register's reply is held back under a name
        // until the test releases it; the second register's reply goes out at once.
        bed_->service().on("GET", kAcctBooksPageLedger, [](const FakeRequest& request) {
            if (request.queryValue(u"book"_s) == u"收支凭证粘贴簿"_s)
                return registerReply(
                           R"([{"id":1,"date":"2026-01-01","summary":"旧","amount":1,"source":"manual"}])")
                    .held(u"first"_s);
            return registerReply(
                R"([{"id":2,"date":"2026-01-02","summary":"进货","amount":2,"source":"manual"}])");
        });
        QVERIFY(open(u"BASIC"_s));
        // The first request has to be waiting at the service before the tab changes, otherwise
        // there would be no late reply to drop.
        QTRY_COMPARE(bed_->service().heldCount(u"first"_s), 1);
        page_->tabBar()->setCurrentIndex(1);
        // The page counts as loaded once the selected register has been read, although the first
        // reply is still held.
        QVERIFY(loaded());
        QCOMPARE(index(0).data(Qt::DisplayRole).toString(), u"2026-01-02　进货"_s);
        bed_->service().release(u"first"_s);
        // Both replies have been read by the client; the first one came last.
        QTRY_COMPARE(bed_->log().linesContaining(u"响应体"_s).size(), 2);
        // Lets work queued by the late reply run before the checks, so that a wrongly accepted
        // reply would show.
        QCoreApplication::processEvents();
        QCOMPARE(page_->books().currentBook(), u"进货销货登记簿"_s);
        QCOMPARE(index(0).data(Qt::DisplayRole).toString(), u"2026-01-02　进货"_s);
        // The reply held a single entry, so the second row of the model is not a register row.
        QCOMPARE(page_->listView()->model()->rowCount(), 2);
    }
};

MOSS_GUI_TEST(TestAcctBooksPage, ui)
#include "test_acct_books_page.moc"
