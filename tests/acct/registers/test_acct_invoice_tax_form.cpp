/*
 * Drives the form checks for invoices and tax payments through tables of typed text, then tests
 * the helpers around them: period and direction texts, the tax type list, voided-row detection and
 * the fetch of registered invoice numbers. Each table row carries one set of field texts and the
 * error expected for it, with an empty error meaning the form is accepted. The checks read today
 * from a clock override that is set up afresh for each case, so the date limits do not depend on
 * the machine. The fetch runs against a fake service shared by the whole class, whose request log
 * is emptied before each case.
 */
#include "base/seam.h"
#include "core/acct/registers/acct_document_void_wire.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Also written out literally in the full query string that fetchesInvoiceNumbers compares, so the
// two must change together.
const QString kAcctInvoiceTaxFormPhone = QStringLiteral("13800138000");
// Has to name the same day as clock_; the "tomorrow" rows spell out the day after it, so moving
// the date means changing those too.
const QString kToday = QStringLiteral("2025-03-15");

// Flattens "no error" to an empty string so a table row can state it as "". QString's == treats a
// null and an empty string as equal, so the QString() from here matches the "" in the row. An
// error that was present but empty would look the same as no error.
QString acctInvoiceTaxFormErrorText(const std::optional<QString>& error) {
    return error.value_or(QString());
}

}  // namespace

// The invoice and tax-payment form checks, their texts and the two reads behind the
// confirmations, with today fixed at 2025-03-15.
class TestAcctInvoiceTaxForm : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2025, 3, 15), QTime(23, 59))};
    // Declared after clock_, so it is destroyed first and the clock outlives the override built on
    // it. The clock stands at 23:59, one minute before midnight, yet 2025-03-16 must still count
    // as tomorrow.
    std::unique_ptr<ScopedOverride<Clock>> clockOverride_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<TestEnvironment> environment_;

private slots:
    // Runs once for the class. The settings are built on the service, so the service has to exist
    // first.
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    // Qt Test calls this before each test function and, for the table-driven ones, before each
    // row. The service outlives a single case, so its log is cleared here; otherwise
    // requests().value(0) could return a request left by an earlier case.
    void init() {
        environment_.emplace();
        clockOverride_ = std::make_unique<ScopedOverride<Clock>>(clock_);
        service_->clearRequests();
    }
    // Undoes init in reverse order: the clock override goes before the environment it was set up
    // in.
    void cleanup() {
        clockOverride_.reset();
        environment_.reset();
    }
    // The settings hold on to the service, so they are released before it.
    void cleanupTestCase() {
        settings_.reset();
        service_.reset();
    }

    // Qt Test pairs this with invoiceForm by the _data suffix. Values are streamed in the order
    // the columns are added: amount, date, direction, no, partner, tax, error. Nearly every cell
    // is plain text, so two swapped cells still compile and simply test the wrong field.
    void invoiceForm_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("error");
        const QString ok = "100";
        const QString day = "2025-03-01";
        QTest::newRow("all good") << ok << day << "开票"
                                  << "No1"
                                  << ""
                                  << ""
                                  << "";
        // Three spaces count as a missing number, so the text is trimmed before it is tested for
        // being empty.
        QTest::newRow("blank no") << ok << day << ""
                                  << "   "
                                  << ""
                                  << ""
                                  << "请填写发票号码";
        // The limit is inclusive and counts characters, not bytes: 50 Chinese characters pass
        // although they take 150 bytes in UTF-8, and the 51st is refused.
        QTest::newRow("no 50") << ok << day << "" << QString(50, u'票') << ""
                               << ""
                               << "";
        QTest::newRow("no 51") << ok << day << "" << QString(51, u'票') << ""
                               << ""
                               << "发票号码不能超过 50 字";
        // A blank direction is accepted here, and acctInvoiceDirectionText shows a blank one as
        // 开票（销项）.
        QTest::newRow("empty direction") << ok << day << " "
                                         << "1"
                                         << ""
                                         << ""
                                         << "";
        // Surrounding spaces are tolerated, so the value is trimmed before it is matched.
        QTest::newRow("direction 收票") << ok << day << " 收票 "
                                        << "1"
                                        << ""
                                        << ""
                                        << "";
        // 进项 appears in the display text for 收票 but is not a value the form takes; the field must
        // hold 开票 or 收票, or be blank.
        QTest::newRow("direction 进项") << ok << day << "进项"
                                        << "1"
                                        << ""
                                        << ""
                                        << "请选择发票方向（开票 / 收票）";
        QTest::newRow("no date") << ok << " "
                                 << ""
                                 << "1"
                                 << ""
                                 << ""
                                 << "请填写开票日期";
        // A real day, but without its leading zeros. The shape yyyy-MM-dd is required exactly,
        // which a lenient date parser would not enforce.
        QTest::newRow("short date") << ok << "2024-2-5"
                                    << ""
                                    << "1"
                                    << ""
                                    << ""
                                    << "开票日期格式应为 yyyy-MM-dd";
        // The shape is right but 2023 has no 29 February, so the calendar is checked as well. The
        // same day in 2024 passes in the "leap day" row.
        QTest::newRow("not a leap day") << ok << "2023-02-29"
                                        << ""
                                        << "1"
                                        << ""
                                        << ""
                                        << "开票日期格式应为 yyyy-MM-dd";
        QTest::newRow("month 13") << ok << "2024-13-01"
                                  << ""
                                  << "1"
                                  << ""
                                  << ""
                                  << "开票日期格式应为 yyyy-MM-dd";
        QTest::newRow("leap day") << ok << "2024-02-29"
                                  << ""
                                  << "1"
                                  << ""
                                  << ""
                                  << "";
        // The upper limit includes today; the next row, one day later, is the first date refused.
        QTest::newRow("today") << ok << kToday << ""
                               << "1"
                               << ""
                               << ""
                               << "";
        QTest::newRow("tomorrow") << ok << "2025-03-16"
                                  << ""
                                  << "1"
                                  << ""
                                  << ""
                                  << "开票日期不能晚于今天";
        QTest::newRow("amount text") << "abc" << day << ""
                                     << "1"
                                     << ""
                                     << ""
                                     << "含税金额请填写数字";
        // Grouping commas are not stripped, so 1,000 is reported as not a number instead of being
        // read as 1000.
        QTest::newRow("amount grouped") << "1,000" << day << ""
                                        << "1"
                                        << ""
                                        << ""
                                        << "含税金额请填写数字";
        // A plain conversion to double would take 1e3 as 1000. The check has to refuse exponent
        // notation itself.
        QTest::newRow("amount exponent") << "1e3" << day << ""
                                         << "1"
                                         << ""
                                         << ""
                                         << "含税金额请填写数字";
        QTest::newRow("amount 0") << "0" << day << ""
                                  << "1"
                                  << ""
                                  << ""
                                  << "含税金额必须大于 0";
        QTest::newRow("amount -5") << "-5" << day << ""
                                   << "1"
                                   << ""
                                   << ""
                                   << "含税金额必须大于 0";
        // One hundred million is itself allowed. The next row exceeds it by 0.01, the smallest
        // step in cents, and is refused, so the comparison must not round to whole yuan.
        QTest::newRow("amount 1e8") << "100000000" << day << ""
                                    << "1"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("amount 1e8 + 0.01") << "100000000.01" << day << ""
                                           << "1"
                                           << ""
                                           << ""
                                           << "含税金额不能超过 1 亿元";
        // A number this long must still reach the limit check and get the "too large" text, not
        // the "not a number" one.
        QTest::newRow("amount of 20 digits") << "99999999999999999999" << day << ""
                                             << "1"
                                             << ""
                                             << ""
                                             << "含税金额不能超过 1 亿元";
        // More than two decimals is not an error at this stage; the form check neither limits nor
        // reports them.
        QTest::newRow("three decimals") << "12.345" << day << ""
                                        << "1"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("tax text") << ok << day << ""
                                  << "1"
                                  << ""
                                  << "x"
                                  << "税额请填写数字";
        // Zero is valid for the tax though not for the amount, and the rows with an empty tax show
        // the field may also be left out.
        QTest::newRow("tax 0") << ok << day << ""
                               << "1"
                               << ""
                               << "0"
                               << "";
        QTest::newRow("tax -0.01") << ok << day << ""
                                   << "1"
                                   << ""
                                   << "-0.01"
                                   << "税额不能小于 0";
        // The tax is measured against the amount in the same row, here 100. A tax of 100 equals it
        // and passes; 100.01 in the next row is above it and fails.
        QTest::newRow("tax equal") << ok << day << ""
                                   << "1"
                                   << ""
                                   << "100"
                                   << "";
        QTest::newRow("tax above") << ok << day << ""
                                   << "1"
                                   << ""
                                   << "100.01"
                                   << "税额不能大于含税金额";
        // The partner is optional, as the rows with an empty one show, and has its own limit of
        // 100 characters, twice that of the number.
        QTest::newRow("partner 100") << ok << day << ""
                                     << "1" << QString(100, u'方') << ""
                                     << "";
        QTest::newRow("partner 101") << ok << day << ""
                                     << "1" << QString(101, u'方') << ""
                                     << "往来方不能超过 100 字";
    }
    void invoiceForm() {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, direction);
        QFETCH(QString, no);
        QFETCH(QString, partner);
        QFETCH(QString, tax);
        QFETCH(QString, error);
        // The six arguments are all strings in alphabetical order of their names, not in the order
        // a user fills them in. Mixing two up compiles without a warning.
        QCOMPARE(acctInvoiceTaxFormErrorText(acctInvoiceFormError(amount, date, direction, no, partner, tax)),
                 error);
    }

    // Same scheme as the invoice table, with the columns amount, date, no, period, taxType, error.
    // The error texts name the fields differently: 缴款日期 for the date and 金额 for the amount.
    void taxPaymentForm_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("taxType");
        QTest::addColumn<QString>("error");
        const QString day = "2025-01-10";
        QTest::newRow("all good") << "5" << day << ""
                                  << ""
                                  << "增值税"
                                  << "";
        QTest::newRow("no type") << "5" << day << ""
                                 << ""
                                 << "  "
                                 << "请填写税种";
        // This type is just one character repeated 50 times, on no list of taxes, and it passes.
        // The form checks the length of the type, not whether it is a known one.
        QTest::newRow("type 50") << "5" << day << ""
                                 << "" << QString(50, u'税') << "";
        QTest::newRow("type 51") << "5" << day << ""
                                 << "" << QString(51, u'税') << "税种不能超过 50 字";
        // The certificate number is optional, unlike the invoice number: other rows leave it empty
        // and pass. Only its length is checked here.
        QTest::newRow("no 50") << "5" << day << QString(50, u'号') << ""
                               << "印花税"
                               << "";
        QTest::newRow("no 51") << "5" << day << QString(51, u'号') << ""
                               << "印花税"
                               << "凭证号不能超过 50 字";
        QTest::newRow("date") << "5"
                              << "2025/01/10"
                              << ""
                              << ""
                              << "印花税"
                              << "缴款日期格式应为 yyyy-MM-dd";
        QTest::newRow("tomorrow") << "5"
                                  << "2025-03-16"
                                  << ""
                                  << ""
                                  << "印花税"
                                  << "缴款日期不能晚于今天";
        // A Chinese numeral is not converted to a digit; it gets the same text as other
        // non-numeric input.
        QTest::newRow("amount text") << "五" << day << ""
                                     << ""
                                     << "印花税"
                                     << "金额请填写数字";
        // Zero is recognised by value, so writing it with decimals does not get past the check.
        QTest::newRow("amount 0") << "0.00" << day << ""
                                  << ""
                                  << "印花税"
                                  << "金额必须大于 0";
        QTest::newRow("amount big") << "100000000.01" << day << ""
                                    << ""
                                    << "印花税"
                                    << "金额不能超过 1 亿元";
        // Months run from 01 to 12. The rows 00 and 13 sit just outside that range, and 2024-12
        // below passes even with spaces around it.
        QTest::newRow("period 00") << "5" << day << ""
                                   << "2024-00"
                                   << "印花税"
                                   << "所属期格式应为 yyyy-MM";
        QTest::newRow("period 13") << "5" << day << ""
                                   << "2024-13"
                                   << "印花税"
                                   << "所属期格式应为 yyyy-MM";
        QTest::newRow("period 12") << "5" << day << ""
                                   << " 2024-12 "
                                   << "印花税"
                                   << "";
        // The month needs two digits, so 2024-1 is refused where 2024-01 has the right shape. An
        // empty period is accepted, as the first row shows.
        QTest::newRow("period 2024-1") << "5" << day << ""
                                       << "2024-1"
                                       << "印花税"
                                       << "所属期格式应为 yyyy-MM";
    }
    void taxPaymentForm() {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, no);
        QFETCH(QString, period);
        QFETCH(QString, taxType);
        QFETCH(QString, error);
        QCOMPARE(acctInvoiceTaxFormErrorText(acctTaxPaymentFormError(amount, date, no, period, taxType)),
                 error);
    }

    void periodsDirectionsAndTexts() {
        // A date that does not have the exact yyyy-MM-dd shape yields an empty period instead of a
        // guess; a well-formed one is trimmed and cut to its year and month, so " 2024-05-01 "
        // gives 2024-05.
        QCOMPARE(acctPeriodOfDate("2024/05/01"), QString());
        QCOMPARE(acctPeriodOfDate(" 2024-05-01 "), QStringLiteral("2024-05"));
        QCOMPARE(acctPeriodOfDate("2024-5-01"), QString());
        QCOMPARE(acctInvoiceDirectionText(" 收票 "), QStringLiteral("收票（进项）"));
        QCOMPARE(acctInvoiceDirectionText(""), QStringLiteral("开票（销项）"));
        // Whatever is not 收票 after trimming is shown as 开票（销项）, even 进项, which the form check
        // itself refuses. This text is therefore no proof that a direction is valid.
        QCOMPARE(acctInvoiceDirectionText("进项"), QStringLiteral("开票（销项）"));
        // The amount goes into the sentence as the text passed in, with ¥ in front: "12.5" stays
        // ¥12.5 and is not padded to two decimals.
        QCOMPARE(
            acctDuplicateInvoiceConfirmText("12.5", "2024-01-02"),
            QStringLiteral(
                "同一发票号已经登记过（日期 2024-01-02，金额 ¥12.5）。重复登记会让「已开票金额」被算两次，"
                "请先核对是否同一张发票。确认仍然登记吗？"));
        // The flag picks the noun in the sentence: false speaks of a tax certificate (完税凭证), true
        // of an invoice (发票).
        QCOMPARE(acctClosedPeriodConfirmText("2024-03", false),
                 QStringLiteral("2024-03 已经结账：这张完税凭证 "
                                "只会进入台账（台账属辅助账簿），不会修改已记账凭证、账簿与已出的报表口径；"
                                "如果本期申报还需要用它核对，请以台账为准手工调整。确认仍然登记吗？"));
        QVERIFY(acctClosedPeriodConfirmText("2024-03", true)
                    .startsWith(QStringLiteral("2024-03 已经结账：这张发票 只会")));
    }

    void taxTypes() {
        // Pins the length and a few positions of the list, so inserting, removing or reordering a
        // type shows up here and these numbers have to be updated with it.
        QCOMPARE(taxPaymentTypes().size(), 23);
        QCOMPARE(taxPaymentTypes().first(), QStringLiteral("增值税"));
        QCOMPARE(taxPaymentTypes().last(), QStringLiteral("烟叶税"));
        QCOMPARE(taxPaymentTypes().at(9), QStringLiteral("个人所得税（工资薪金）"));
        // Lookups trim the name, so a trailing space here and a leading one for the note below
        // still find the entry.
        QCOMPARE(taxPaymentTypeDeadline("增值税 "),
                 QStringLiteral("小规模纳税人多为按季申报、一般纳税人按月申报，均在期满后 15 日内缴纳。"));
        QCOMPARE(taxPaymentTypeNote(" 增值税"),
                 QStringLiteral("对销售货物、提供加工修理修配劳务和服务等按增值额征收，是最常缴的税种。"));
        QCOMPARE(taxPaymentTypeDeadline("烟叶税"),
                 QStringLiteral("按月计征，在纳税义务发生月终了之日起 15 日内申报缴纳。"));
        // An unknown type gives empty texts, which is an ordinary outcome because the form lets
        // users type a tax of their own.
        QCOMPARE(taxPaymentTypeDeadline("我的税"), QString());
        QCOMPARE(taxPaymentTypeNote("我的税"), QString());
    }

    void voidedRows_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("voided");
        QTest::newRow("true") << QByteArray(R"({"voided":true})") << true;
        QTest::newRow("false") << QByteArray(R"({"voided":false})") << false;
        // Numbers count as voided when they are not zero, so 2 is true just like a JSON true.
        QTest::newRow("2") << QByteArray(R"({"voided":2})") << true;
        QTest::newRow("0") << QByteArray(R"({"voided":0})") << false;
        // Text is trimmed and compared without regard to case. "true" and "1" mean voided; other
        // words such as "yes" do not, and a row without the field is taken as not voided.
        QTest::newRow("text TRUE") << QByteArray(R"({"voided":" TRUE "})") << true;
        QTest::newRow("text 1") << QByteArray(R"({"voided":"1"})") << true;
        QTest::newRow("text yes") << QByteArray(R"({"voided":"yes"})") << false;
        QTest::newRow("absent") << QByteArray(R"({})") << false;
    }
    void voidedRows() {
        QFETCH(QByteArray, row);
        QFETCH(bool, voided);
        QCOMPARE(acctRowVoided(json::parse(row).value()), voided);
    }

    // The numbers come from the register's list: voided rows and rows without a number left out,
    // keys upper-cased, the later row winning.
    void fetchesInvoiceNumbers() {
        // The list mixes the shapes the reader must cope with: padded and lower-case numbers, a
        // voided row, a blank number, a numeric one, an entry that is not an object, and an amount
        // given as text.
        service_->on("GET", QStringLiteral("/mosstally/api/acct/invoices"),
                     FakeReply::envelope(1000, json::parse(QByteArray(R"({"list":[
                        {"no":" ab-123 ","date":"2024-01-02","amount":12.5},
                        {"no":"VOID1","date":"2024-01-03","amount":3,"voided":true},
                        {"no":"  ","date":"2024-01-04","amount":4},
                        {"no":12345678,"date":"2024-01-05"},
                        "not a row",
                        {"no":"AB-123","date":"2024-02-01","amount":"99"}]})"))
                                                   .value()));
        const QHash<QString, QString> numbers = awaitTask(acctFetchInvoiceNos(7, kAcctInvoiceTaxFormPhone));
        // Six entries leave two keys: VOID1, the blank number and the bare string drop out, and "
        // ab-123 " and "AB-123" become the same key.
        QCOMPARE(numbers.size(), 2);
        // Values have the form date|amount. The first AB-123 row would give 2024-01-02|12.5; the
        // later row replaces it with 2024-02-01|99.
        QCOMPARE(numbers.value(QStringLiteral("AB-123")), QStringLiteral("2024-02-01|99"));
        // A number sent as JSON digits becomes a text key, and its missing amount is written as 0.
        QCOMPARE(numbers.value(QStringLiteral("12345678")), QStringLiteral("2024-01-05|0"));
        // A form holding " AB-123 " finds it, trimmed and upper-cased.
        QVERIFY(numbers.contains(QStringLiteral(" ab-123 ").trimmed().toUpper()));
        const FakeRequest sent = service_->requests().value(0);
        QCOMPARE(sent.queryValue(QStringLiteral("phone")), kAcctInvoiceTaxFormPhone);
        QCOMPARE(sent.queryValue(QStringLiteral("ledger_id")), QStringLiteral("7"));
        // Comparing the whole query also fixes the parameter order and rules out extra parameters,
        // which the two lookups above would not notice.
        QCOMPARE(sent.query, QStringLiteral("phone=13800138000&ledger_id=7"));

        // An error code from the service and, further down, a dropped connection both end in an
        // empty hash. A caller cannot tell a failed read from a register without invoices.
        service_->on("GET", QStringLiteral("/mosstally/api/acct/invoices"), FakeReply::envelope(3507));
        QVERIFY(awaitTask(acctFetchInvoiceNos(7, kAcctInvoiceTaxFormPhone)).isEmpty());
        service_->on("GET", QStringLiteral("/mosstally/api/acct/invoices"), FakeReply::dropped());
        QVERIFY(awaitTask(acctFetchInvoiceNos(7, kAcctInvoiceTaxFormPhone)).isEmpty());
    }
};

MOSS_TEST(TestAcctInvoiceTaxForm, unit)
#include "test_acct_invoice_tax_form.moc"
