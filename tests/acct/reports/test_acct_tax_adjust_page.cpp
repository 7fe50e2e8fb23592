/*
 * Checks how tax adjustment amounts are turned into text and how the adjustment page loads, edits
 * and saves them. Each page test scripts GET and POST on one path, opens the page through open(),
 * works its widgets, and then reads the requests the fake service recorded. A save is followed by
 * a new read, so tests that go on after saving must wait for the fields to come back. Amounts of
 * deductions are shown without their minus and sent with it, and much of the checking turns on
 * that sign.
 */
#include "core/acct/reports/acct_tax_adjust.h"
#include "core/acct/reports/acct_tax_adjust_wire.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/reports/acct_tax_adjust_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctTaxAdjustPagePath = u"/mosstally/api/acct/tax/adjust"_s;

// Both arguments are JSON text, so a caller can choose how a number is written. taxable_income is
// fixed at 0.
FakeReply yearReply(const char* profit, const char* items) {
    return FakeReply::envelope(
        1000, Json{{"profit", Json::parse(profit)}, {"taxable_income", 0}, {"list", Json::parse(items)}});
}

// Three awkward shapes: a plain item, a code in lower case with spaces around it and a negative
// amount, and an item with no code whose amount is a text. The page must keep the odd code as it
// stands and find the last item by its title.
const char* kItems = R"([
    {"code":"OWNER_SALARY","title":"业主工资薪金支出","amount":12000,"note":"依据：第十三条"},
    {"code":" other_deduct ","title":"其他纳税调减","amount":-300,"note":"按负数填写。依据：第四条"},
    {"title":"无编号项","amount":"12.5","note":""}])";

}  // namespace

// The amount texts of the items, and the tax adjustment screen against a scripted service: what
// a save sends, a text that is no number, the year drop-down while loading, a failed read.
class TestAcctTaxAdjustPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by open() and cleared in cleanup before the bed goes, so it does not outlive the page
    // between tests.
    AcctTaxAdjustPage* page_ = nullptr;
    FakeClock clock_;  // 2026
    Clock* realClock_ = nullptr;

    // The replies must be registered before this call, since the page reads its year on opening. A
    // false result means the bed could not open the page.
    bool open() {
        page_ = new AcctTaxAdjustPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    // Goes through the whole request log and keeps overwriting, so the latest POST wins. With no
    // POST yet, the result is a default Json.
    Json lastPost() {
        Json out;
        for (const FakeRequest& r : bed_->service().requests())
            if (r.method == "POST" && r.path == kAcctTaxAdjustPagePath) out = r.json();
        return out;
    }
    // The label must already exist, as the lookup is used without a check.
    QString label(const QString& name) { return bed_->find<QLabel>(name)->text(); }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Qt Test runs amountTexts once for each of these rows. A deduction loses its minus whatever
    // the case of its code (−300 gives 300), while another item keeps it (−12 stays −12). Whole
    // amounts have no decimals and others have two, so 12.5 gives 12.50; a missing or unreadable
    // amount gives 0.
    void amountTexts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("stored deduction") << R"({"code":"OTHER_DEDUCT","amount":-300})"
                                          << "300";
        QTest::newRow("deduction as text") << R"({"code":"other_deduct","amount":"-12.5"})"
                                           << "12.50";
        QTest::newRow("negative add") << R"({"code":"OTHER_ADD","amount":-12})"
                                      << "-12";
        QTest::newRow("cents") << R"({"code":"OTHER_ADD","amount":12.5})"
                               << "12.50";
        QTest::newRow("absent") << R"({"code":"OTHER_ADD"})"
                                << "0";
        QTest::newRow("not a number") << R"({"code":"OTHER_ADD","amount":"abc"})"
                                      << "0";
    }
    void amountTexts() {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QCOMPARE(acctTaxAdjustAmountText(Json::parse(item.toStdString())), text);
    }

    void saveSendsRows() {
        bed_->service().on("GET", kAcctTaxAdjustPagePath, yearReply("-1234.5", kItems));
        bed_->service().on("POST", kAcctTaxAdjustPagePath, FakeReply::envelope(1000, Json::object()));
        QVERIFY(open());
        QTRY_VERIFY(page_->amountField(u"OWNER_SALARY"_s));
        QCOMPARE(label(u"tax_adjust_profit"_s), u"账面利润：¥-1234.50"_s);
        // The field is looked up by the code with its spaces, exactly as the service sent it.
        QCOMPARE(page_->amountField(u" other_deduct "_s)->text(), u"300"_s);
        QCOMPARE(page_->amountField(u"无编号项"_s)->text(), u"12.50"_s);
        QCOMPARE(page_->amountField(u"OWNER_SALARY"_s)->objectName(), u"tax_adjust_amount_OWNER_SALARY"_s);
        auto* save = bed_->find<QPushButton>(u"tax_adjust_save"_s);
        QVERIFY(save->isEnabled());

        // A text that is no number is named, nothing sent.
        page_->amountField(u"OWNER_SALARY"_s)->setText(u"1e3"_s);
        // Common number parsers read 1e3 as 1000, so this checks that the page is stricter than
        // they are.
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"「业主工资薪金支出」请填写数字"_s);
        QCOMPARE(bed_->service().countOf("POST", kAcctTaxAdjustPagePath), 0);

        // The spaces around the number must be dropped: the next POST carries 12000.5.
        page_->amountField(u"OWNER_SALARY"_s)->setText(u" 12000.5 "_s);
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存并重新计算应纳税所得额"_s);
        // Texts are compared, so key order and number form count too: −300.0 is not −300. The
        // shown 300 goes out negative again, the item without a code is sent with null, and the
        // year comes from the fake clock.
        QCOMPARE(json::dump(lastPost()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2026,"rows":[
                     {"code":"OWNER_SALARY","amount":12000.5},{"code":" other_deduct ","amount":-300.0},
                     {"code":null,"amount":12.5}]})")));
        // One read from opening and one after the save; the refused save caused none.
        QTRY_COMPARE(bed_->service().countOf("GET", kAcctTaxAdjustPagePath), 2);

        // Typed −300 or empty: the deduction stays negative (−0.0 for nothing).
        QTRY_VERIFY(page_->amountField(u" other_deduct "_s) && save->isEnabled());
        // A minus typed by hand must not be turned round: −300 stays −300 in the deduction, and in
        // the ordinary item as well.
        page_->amountField(u" other_deduct "_s)->setText(u"-300"_s);
        page_->amountField(u"OWNER_SALARY"_s)->setText(u"-300"_s);
        page_->amountField(u"无编号项"_s)->clear();
        save->click();
        QTRY_COMPARE(bed_->service().countOf("POST", kAcctTaxAdjustPagePath), 2);
        QCOMPARE(
            json::dump(lastPost()["rows"]),
            u"[{\"code\":\"OWNER_SALARY\",\"amount\":-300.0},{\"code\":\" other_deduct \",\"amount\":-300.0},"
            "{\"code\":null,\"amount\":0.0}]"_s);
        QTRY_VERIFY(page_->amountField(u" other_deduct "_s) && save->isEnabled());
        page_->amountField(u" other_deduct "_s)->clear();
        save->click();
        QTRY_COMPARE(bed_->service().countOf("POST", kAcctTaxAdjustPagePath), 3);
        // As numbers −0.0 and 0.0 are equal, so only the dumped text can show that the sign was
        // kept. Index 1 is the deduction, as rows go out in the order of the list.
        QCOMPARE(json::dump(lastPost()["rows"][1]["amount"]), u"-0.0"_s);
    }

    // Another year: the drop-down and saving wait for it; an answer of the year before is dropped.
    void yearChange() {
        // The profit tells the years apart: 100 for 2026, 200 for others. The 2024 reply is held
        // back, which keeps the page in its loading state for as long as the test needs.
        bed_->service().on("GET", kAcctTaxAdjustPagePath, [](const FakeRequest& r) {
            FakeReply reply = yearReply(r.queryValue(u"year"_s) == u"2026" ? "100" : "200", kItems);
            return r.queryValue(u"year"_s) == u"2024" ? reply.held(u"2024"_s) : reply;
        });
        QVERIFY(open());
        auto* year = bed_->find<QComboBox>(u"tax_adjust_year"_s);
        // The list ends at the clock's year and begins five years earlier: 2021 to 2026 makes six
        // entries.
        QCOMPARE(year->count(), 6);
        QCOMPARE(year->itemText(0), u"2021 年"_s);
        QCOMPARE(year->itemText(5), u"2026 年"_s);
        QTRY_VERIFY(year->isEnabled());
        QCOMPARE(label(u"tax_adjust_profit"_s), u"账面利润：¥100.00"_s);
        page_->chooseYear(2024);
        QCOMPARE(bed_->find<AppBar>()->title(), u"纳税调整（2024）"_s);
        QVERIFY(!year->isEnabled());
        QVERIFY(!bed_->find<QPushButton>(u"tax_adjust_save"_s)->isEnabled());
        // Called directly because the button is disabled; saveAll itself must refuse while
        // loading. The POST count of 0 further down proves it.
        page_->saveAll();
        // The request has to reach the service before release, or there would be no held reply to
        // let go.
        QTRY_COMPARE(bed_->service().heldCount(u"2024"_s), 1);
        bed_->service().release(u"2024"_s);
        QTRY_VERIFY(year->isEnabled());
        QCOMPARE(label(u"tax_adjust_profit"_s), u"账面利润：¥200.00"_s);
        QCOMPARE(bed_->service().countOf("POST", kAcctTaxAdjustPagePath), 0);
        QCOMPARE(bed_->service().requestsTo(kAcctTaxAdjustPagePath).last().queryValue(u"year"_s), u"2024"_s);
    }

    void guides() {
        bed_->service().on("GET", kAcctTaxAdjustPagePath, yearReply("0", kItems));
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QToolButton>(u"tax_adjust_profit_guide"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctTaxAdjustProfitGuide"_s));
        // The first guide is closed and waited out, so that it cannot cover the button clicked
        // next.
        bed_->find<AppDialog>(u"acctTaxAdjustProfitGuide"_s)->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctTaxAdjustProfitGuide"_s));
        QTest::mouseClick(bed_->find<QToolButton>(u"tax_adjust_when_to_file_guide"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctTaxAdjustWhenToFileGuide"_s));
    }

    // The connection drops instead of giving an error reply. The page must stop loading, show zero
    // amounts with the network message, and keep saving off, as no rows were read that could be
    // sent back.
    void failedRead() {
        bed_->service().on("GET", kAcctTaxAdjustPagePath, FakeReply::dropped());
        QVERIFY(open());
        QTRY_VERIFY(!page_->adjust().isLoading());
        QCOMPARE(label(u"tax_adjust_profit"_s), u"账面利润：¥0.00"_s);
        QCOMPARE(label(u"tax_adjust_taxable_income"_s), u"调整后应纳税所得额：¥0.00"_s);
        QCOMPARE(label(u"tax_adjust_message"_s), u"网络连接失败，请检查网络后重试"_s);
        QVERIFY(!bed_->find<QPushButton>(u"tax_adjust_save"_s)->isEnabled());
    }
};

MOSS_GUI_TEST(TestAcctTaxAdjustPage, ui)

#include "test_acct_tax_adjust_page.moc"
