/*
 * Drives a real register page through its own widgets and compares what it shows and sends with
 * scripted replies. A test scripts the replies first and then calls open(), because opening the
 * page starts its reads; loaded() waits for them to finish. The bed's request log is the evidence
 * for what was sent, in what order and how often. Each test gets a new bed, and the fake clock is
 * in place before the page is built, since the first query takes its year and month from today.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/kit/dialogs.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Saving posts to this same path, so requests to it have to be told apart by method: gets() and
// posts() each look at one.
const QString kAcctInvoiceTaxPageInvoices = u"/mosstally/api/acct/invoices"_s;
const QString kTaxPayments = u"/mosstally/api/acct/tax-payments"_s;
const QString kAcctInvoiceTaxPagePeriods = u"/mosstally/api/acct/period"_s;
const QString kVoid = u"/mosstally/api/acct/document/void"_s;
const QString kAttach = u"/mosstally/api/acct/document/attachment"_s;

// Wraps a literal JSON array as the "list" of a successful envelope, code 1000. Both the registers
// and the closed months are answered in this shape.
FakeReply acctInvoiceTaxPageListReply(const char* list) {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(list)}});
}

// One invoice per direction with different partners, so the two totals and the partner filter can
// be told apart. The newer one comes first on the page: row 0 is id 11, which the void and
// attachment tests expect in their request bodies.
const char* kTwoInvoices = R"([
    {"id":11,"date":"2026-12-05","no":"INV-11","amount":1200,"tax":100,"direction":"开票","partner":"甲公司","voided":false},
    {"id":10,"date":"2026-12-01","no":"INV-10","amount":88.5,"tax":0,"direction":"收票","partner":"乙商店","voided":false}
])";

}  // namespace

// The register screen against a scripted service: loading and filters (with the refetch after
// pruning), the form's confirmations, and voiding and attaching, each one at a time.
class TestAcctInvoiceTaxPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by open() and valid while the bed lives; cleanup() clears it before the bed goes.
    AcctInvoiceTaxPage* page_ = nullptr;
    // Today is 2026-12-14.
    FakeClock clock_;
    // The clock that init() displaced, kept so that cleanup() can put it back.
    Clock* realClock_ = nullptr;
    // How often the replaced attachment picker ran in the current test.
    int picks_ = 0;

    // The phone and ledger 42 come back in the request bodies that the void and attachment tests
    // compare, so change them together.
    bool open() {
        page_ = new AcctInvoiceTaxPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    // False after five seconds without an end to loading, so call it inside QVERIFY. The read of
    // known invoice numbers has to be awaited separately, by request count or by the map it fills.
    bool loaded() {
        return QTest::qWaitFor([this] { return !page_->controller().isLoading(); }, 5000);
    }
    // Keeps the order of the log, so tests can index the result: [0] is the first read of that
    // path.
    QList<FakeRequest> gets(const QString& path) {
        QList<FakeRequest> out;
        for (const FakeRequest& r : bed_->service().requests())
            if (r.method == "GET" && r.path == path) out << r;
        return out;
    }
    // The list request's query without phone and ledger.
    static QString filtersOf(const FakeRequest& r) {
        // Values are decoded, so expectations can hold plain Chinese text. The order of the query
        // is kept, as in "year=2026&month=12", and a request with no other parameters gives an
        // empty string.
        QStringList parts;
        for (const auto& [key, value] : r.queryItems.queryItems(QUrl::FullyDecoded))
            if (key != u"phone" && key != u"ledger_id") parts << key + u'=' + value;
        return parts.join(u'&');
    }
    int posts(const QString& path) { return bed_->service().countOf("POST", path); }
    // Replaces the field's whole text. The field is used without a null check, so wait for its
    // dialog first.
    void type(const QString& name, const QString& text) { bed_->find<QLineEdit>(name)->setText(text); }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
        picks_ = 0;
    }
    // The bed goes while the fake clock is still installed, and the real clock returns last. The
    // picker is reset because the attachment test's lambda captures this object.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        AttachmentPages::pickAcctAttachment = nullptr;
        Clock::setInstance(realClock_);
    }

    // The first load reads the period of the current month, the closed months of the year and the
    // ledger's invoice numbers; a filter reads the list with it; a load whose period no longer has
    // the filter's value clears it and reads the shown list again without it.
    void loadFilterAndPruningRefetch() {
        // Three reads of December (the period, the invoice numbers, the filtered list), then November.
        bed_->service().onSequence(
            "GET", kAcctInvoiceTaxPageInvoices,
            {acctInvoiceTaxPageListReply(kTwoInvoices), acctInvoiceTaxPageListReply(kTwoInvoices),
             acctInvoiceTaxPageListReply(kTwoInvoices),
             acctInvoiceTaxPageListReply(
                 R"([{"id":9,"date":"2026-11-02","no":"N9","amount":5,"partner":"丙"}])")});
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, acctInvoiceTaxPageListReply("[]"));
        QVERIFY(open());
        QVERIFY(loaded());
        QTRY_COMPARE(gets(kAcctInvoiceTaxPageInvoices).size(), 2);
        // The month comes from the fake clock's December, not from the machine's date.
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[0]), u"year=2026&month=12"_s);
        // The invoice numbers are ledger-wide: no year.
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[1]), QString());
        QCOMPARE(page_->totalLabel()->text(), u"合计 开票 ¥1200.00\n收票 ¥88.50"_s);
        QCOMPARE(page_->summaryLabel()->text(), u"本期 2 条"_s);
        QComboBox* partner = page_->filterBox(AcctLedgerFilterField::partner);
        // "全部" and the two partners. 甲公司 is at index 2 although the reply names it first, so the
        // choices don't follow the reply's order.
        QCOMPARE(partner->count(), 3);
        QCOMPARE(partner->itemText(0), u"往来方：全部"_s);
        QCOMPARE(partner->itemText(2), u"往来方：甲公司"_s);
        QVERIFY(!page_->resetButton()->isVisible());

        // Emitting activated runs the page's handler as a user's choice does; setCurrentIndex()
        // would not emit this signal.
        partner->activated(2);
        QTRY_COMPARE(gets(kAcctInvoiceTaxPageInvoices).size(), 3);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[2]), u"year=2026&month=12&partner=甲公司"_s);
        QVERIFY(loaded());
        QVERIFY(page_->resetButton()->isVisible());
        // A set filter turns "合计" into "小计". The scripted reply ignores the query and still holds
        // both invoices, hence the unchanged amounts.
        QCOMPARE(page_->totalLabel()->text(), u"小计 开票 ¥1200.00\n收票 ¥88.50"_s);

        // November has no 甲公司: the load with the filter, then pruning, then a read without it.
        page_->monthBox()->activated(11);
        // Three reads more than before. Index 0 of the month box is the whole year, so index 11 is
        // November.
        QTRY_COMPARE(gets(kAcctInvoiceTaxPageInvoices).size(), 6);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[3]), u"year=2026&month=11"_s);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[4]), u"year=2026&month=11&partner=甲公司"_s);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[5]), u"year=2026&month=11"_s);
        QVERIFY(loaded());
        QCOMPARE(page_->controller().filter(AcctLedgerFilterField::partner), std::nullopt);
        // The November row has no direction and is counted as 开票.
        QCOMPARE(page_->totalLabel()->text(), u"合计 开票 ¥5.00\n收票 ¥0.00"_s);
        QCOMPARE(page_->listView()->model()->rowCount(), 1);

        // "全年" sends no month; the tax-payment tab never does.
        bed_->service().on("GET", kTaxPayments, acctInvoiceTaxPageListReply("[]"));
        page_->monthBox()->activated(0);
        // With no filter left, one read is enough: the period's list is also the shown list.
        QTRY_COMPARE(gets(kAcctInvoiceTaxPageInvoices).size(), 7);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[6]), u"year=2026"_s);
        page_->tabBar()->setCurrentIndex(1);
        QTRY_COMPARE(gets(kTaxPayments).size(), 1);
        QCOMPARE(filtersOf(gets(kTaxPayments)[0]), u"year=2026"_s);
        QVERIFY(loaded());
        QVERIFY(!page_->monthBox()->isVisible());
        QCOMPARE(page_->emptyHint()->text(), u"本期暂无记录（可切换年月查看往期）"_s);
    }

    // A date in a closed month asks first, also in another year than the one shown; a known number
    // asks with its stored date and amount; cancelling either sends nothing.
    void closedMonthAndDuplicateConfirmations() {
        bed_->service().on("GET", kAcctInvoiceTaxPageInvoices, acctInvoiceTaxPageListReply(kTwoInvoices));
        // June is closed in 2025 and March in other years. The 2025 case therefore passes only if
        // the page asks for the closed months of the typed date's year, not just those of 2026.
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, [](const FakeRequest& r) {
            const bool lastYear = r.queryValue(u"year"_s) == u"2025";
            return FakeReply::envelope(
                1000, Json{{"list", Json::array({Json{{"month", lastYear ? 6 : 3}, {"status", "CLOSED"}}})}});
        });
        bed_->service().on("POST", kAcctInvoiceTaxPageInvoices, FakeReply::envelope(1000, Json{{"id", 12}}));
        QVERIFY(open());
        QVERIFY(loaded());
        // The duplicate question depends on this map, which may fill after loading has ended.
        QTRY_COMPARE(page_->controller().knownInvoiceNos().size(), 2);

        struct Case {
            QString no;
            QString date;
            QString question;
        };
        // Each case can raise just one question: the first two use new numbers in closed months,
        // the third a known number in open December. "inv-11" is typed in lower case to show that
        // matching INV-11 ignores case.
        const QList<Case> cases{
            {u"NEW-1"_s, u"2026-03-05"_s, u"2026-03 已经结账"_s},
            {u"NEW-2"_s, u"2025-06-30"_s, u"2025-06 已经结账"_s},
            {u"inv-11"_s, u"2026-12-10"_s, u"同一发票号已经登记过（日期 2026-12-05，金额 ¥1200）"_s},
        };
        for (const Case& test : cases) {
            page_->openForm();
            QTRY_VERIFY(bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));
            type(u"acct_invoice_form_no"_s, test.no);
            type(u"acct_invoice_form_date"_s, test.date);
            type(u"acct_invoice_form_amount"_s, u"10"_s);
            bed_->find<QPushButton>(u"acct_invoice_form_save"_s)->click();
            QTRY_VERIFY(bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
            QVERIFY2(bed_->find<QLabel>(u"dialogMessage"_s)->text().startsWith(test.question),
                     qPrintable(bed_->find<QLabel>(u"dialogMessage"_s)->text()));
            bed_->find<QPushButton>(u"dialogCancel"_s)->click();
            // Count the posts after the question has closed, so that a save wrongly started by
            // cancelling has its chance to show.
            QTRY_VERIFY(!bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
            QCOMPARE(posts(kAcctInvoiceTaxPageInvoices), 0);
        }

        // Confirmed, it is sent; the number is then known for the next entry of the visit.
        page_->openForm();
        QTRY_VERIFY(bed_->find<AppDialog>(u"acct_invoice_form_dialog"_s));
        QVERIFY(!bed_->find<QPushButton>(u"acct_invoice_form_save"_s)->isEnabled());
        QCOMPARE(bed_->find<QLabel>(u"acct_invoice_form_error"_s)->text(), u"请填写发票号码"_s);
        type(u"acct_invoice_form_no"_s, u"NEW-3"_s);
        type(u"acct_invoice_form_date"_s, u"2026-03-05"_s);
        type(u"acct_invoice_form_amount"_s, u"10"_s);
        bed_->find<QPushButton>(u"acct_invoice_form_save"_s)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"acct_invoice_confirm"_s));
        bed_->find<QPushButton>(u"acct_invoice_confirm"_s)->click();
        // The message names the month of the entry's date, March, while the page shows December.
        QTRY_COMPARE(bed_->toastText(), u"已保存（发票台账：2026-03）"_s);
        QCOMPARE(posts(kAcctInvoiceTaxPageInvoices), 1);
        // The scripted list never contains NEW-3, so the number can't have come from a reload: the
        // save itself must have added it. The value is the date and the amount joined by "|", the
        // two facts the duplicate question quotes.
        QCOMPARE(page_->controller().knownInvoiceNos().value(u"NEW-3"_s), u"2026-03-05|10"_s);
    }

    // The list shows the newest entry first, whatever the reply's order: by date, then by id; an
    // entry without a readable date last.
    void rowsNewestFirst() {
        // Ids and dates disagree on purpose: NOV has the highest id, 7, but an older date, so
        // sorting by id alone would put it first. Ids 5 and 6 share a date and settle the tie.
        bed_->service().on("GET", kAcctInvoiceTaxPageInvoices, acctInvoiceTaxPageListReply(R"([
            {"id":3,"date":"","no":"NO-DATE","amount":1,"voided":false},
            {"id":4,"date":"2026-12-01","no":"OLD","amount":1,"voided":false},
            {"id":5,"date":"2026-12-09","no":"NEW-5","amount":1,"voided":false},
            {"id":7,"date":"2026-11-30","no":"NOV","amount":1,"voided":false},
            {"id":6,"date":"2026-12-09","no":"NEW-6","amount":1,"voided":false}])"));
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, acctInvoiceTaxPageListReply("[]"));
        QVERIFY(open());
        QVERIFY(loaded());
        QStringList titles;
        for (int row = 0; row < page_->listView()->model()->rowCount(); ++row)
            titles << page_->listView()->model()->index(row, 0).data().toString();
        // A title is the date, an ideographic space and the number; an empty date leaves the space
        // in front.
        QCOMPARE(titles,
                 (QStringList{u"2026-12-09\u3000NEW-6"_s, u"2026-12-09\u3000NEW-5"_s,
                              u"2026-12-01\u3000OLD"_s, u"2026-11-30\u3000NOV"_s, u"\u3000NO-DATE"_s}));
    }

    // While a void runs, no second one starts from any row; the reply reloads the list.
    void voidIsSingleFlight() {
        bed_->service().on("GET", kAcctInvoiceTaxPageInvoices, acctInvoiceTaxPageListReply(kTwoInvoices));
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, acctInvoiceTaxPageListReply("[]"));
        // The reply is held under a name until release(), which keeps the void running while the
        // test presses again.
        bed_->service().on("POST", kVoid, FakeReply::envelope(1000).held(u"void"_s));
        QVERIFY(open());
        QVERIFY(loaded());
        page_->pressVoid(0);
        QTRY_VERIFY(bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s));
        QVERIFY(bed_->find<QLabel>(u"acct_void_reason_body"_s)
                    ->text()
                    .startsWith(u"发票号「INV-11」将被标记为「已废弃」"_s));
        // The surrounding spaces are there to be trimmed: the toast and the request body both
        // carry the bare reason.
        bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s)->setPlainText(u" 录错了 "_s);
        bed_->find<QPushButton>(u"acct_void_confirm_button"_s)->click();
        QTRY_COMPARE(bed_->service().heldCount(u"void"_s), 1);
        QVERIFY(page_->controller().isVoiding());
        page_->pressVoid(1);
        // Lets pending events run, so a second reason dialog would have had its chance to open
        // before the check.
        QTest::qWait(0);
        QVERIFY(!bed_->find<QPlainTextEdit>(u"acct_void_reason_field"_s));
        // Taken before the release, so that the reload after the reply can be told from the
        // earlier reads.
        const int readsBefore = bed_->service().countOf("GET", kAcctInvoiceTaxPageInvoices);
        bed_->service().release(u"void"_s);
        QTRY_COMPARE(bed_->toastText(), u"已标记为已废弃：录错了（不再参与统计）"_s);
        QCOMPARE(posts(kVoid), 1);
        const Json body = bed_->service().requestsTo(kVoid).first().json();
        QCOMPARE(
            json::dump(body),
            json::dump(Json::parse(
                R"({"phone":"13800138000","ledger_id":42,"kind":"invoice","id":11,"void_reason":"录错了"})")));
        QTRY_VERIFY(bed_->service().countOf("GET", kAcctInvoiceTaxPageInvoices) > readsBefore);
        QVERIFY(!page_->controller().isVoiding());
    }

    // While a binding runs every row's "添加附件" is off; a failed binding leaves the uploaded file
    // where it is (nothing is deleted) and tells the service's message.
    void attachIsSingleFlightAndAFailureKeepsTheUpload() {
        bed_->service().on("GET", kAcctInvoiceTaxPageInvoices, acctInvoiceTaxPageListReply(kTwoInvoices));
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, acctInvoiceTaxPageListReply("[]"));
        bed_->service().on("POST", kAttach,
                           FakeReply::envelope(2003, nullptr, u"该记录已挂原始凭证"_s).held(u"attach"_s));
        QVERIFY(open());
        QVERIFY(loaded());
        // Stands in for the picker and returns a finished upload with id 77, the id the binding
        // request must carry.
        AttachmentPages::pickAcctAttachment =
            [this](QWidget*, QWidget*) -> QCoro::Task<std::optional<AcctAttachmentPick>> {
            ++picks_;
            co_return AcctAttachmentPick{77, u"发票照片.png"_s, false};
        };
        page_->pressAttachment(0);
        QTRY_COMPARE(picks_, 1);
        QTRY_COMPARE(bed_->service().heldCount(u"attach"_s), 1);
        QVERIFY(page_->controller().isAttaching());
        // Tries another row and the same row; an unchanged picks_ shows that neither press got as
        // far as the picker.
        page_->pressAttachment(1);
        page_->pressAttachment(0);
        QTest::qWait(0);
        QCOMPARE(picks_, 1);
        bed_->service().release(u"attach"_s);
        QTRY_COMPARE(bed_->toastText(), u"该记录已挂原始凭证"_s);
        QVERIFY(!page_->controller().isAttaching());
        QCOMPARE(
            json::dump(bed_->service().requestsTo(kAttach).first().json()),
            json::dump(Json::parse(
                R"({"phone":"13800138000","ledger_id":42,"kind":"invoice","id":11,"attachment_id":77})")));
        for (const FakeRequest& r : bed_->service().requests())
            QVERIFY2(!r.path.contains(u"delete"), qPrintable(r.path));
    }

    // A failed first read is sent once more; its message stands in place of the rows.
    void failedReads() {
        bed_->service().on("GET", kAcctInvoiceTaxPageInvoices, FakeReply::dropped());
        bed_->service().on("GET", kAcctInvoiceTaxPagePeriods, acctInvoiceTaxPageListReply("[]"));
        QVERIFY(open());
        QVERIFY(loaded());
        // The read of invoice numbers uses the same path and is dropped too, so the total isn't
        // fixed. The second request carries year and month, which marks it as the repeat of the
        // first, since the numbers are read without either.
        QTRY_VERIFY(gets(kAcctInvoiceTaxPageInvoices).size() >= 2);
        QCOMPARE(filtersOf(gets(kAcctInvoiceTaxPageInvoices)[1]), u"year=2026&month=12"_s);
        QCOMPARE(page_->emptyHint()->text(), u"网络连接失败，请检查网络后重试"_s);
        QVERIFY(page_->summaryLabel()->text().isEmpty());
        // With no rows there are no partners to offer, which leaves "全部" alone.
        QCOMPARE(page_->filterBox(AcctLedgerFilterField::partner)->count(), 1);
    }
};

MOSS_GUI_TEST(TestAcctInvoiceTaxPage, ui)

#include "test_acct_invoice_tax_page.moc"
