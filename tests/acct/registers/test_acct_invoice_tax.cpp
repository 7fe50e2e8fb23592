/*
 * Checks the invoice and tax register's pure rules and its picture-import rules by comparing each
 * function's result with a literal, with no service involved. JSON text goes through the entry
 * reader, and the resulting entries feed the option, total, hint and row-line functions, so a
 * change in the reader can break tests far from the reader's own. Filters and import drafts are
 * built by small helpers instead. One constant list of entries is shared by several slots, and its
 * voided flags and amounts were chosen so that the expected totals and counts depend on how both
 * are read. Slots named with _data supply the rows for the slot of the same name; beyond that the
 * slots do not depend on each other.
 */
#include "core/acct/registers/acct_invoice_tax.h"
#include "core/acct/registers/acct_invoice_tax_import.h"
#include "core/acct/registers/acct_invoice_tax_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using F = AcctLedgerFilterField;

// Writes each value at the index of its enum field, so the container must have a place for the
// fields used here. Fields not listed keep their default state, and a field listed twice keeps the
// later value.
AcctLedgerFilters filtersOf(std::initializer_list<std::pair<F, QString>> values) {
    AcctLedgerFilters filters;
    for (const auto& [field, value] : values) filters[size_t(field)] = value;
    return filters;
}

// Joins the pairs in the query's own iteration order and without percent-encoding. The expected
// strings therefore pin the order of the parameters as well as their raw values.
QString queryText(const AcctQuery& query) {
    QStringList parts;
    for (const auto& [key, value] : query) parts << key + u'=' + value;
    return parts.join(u'&');
}

// The voided flag comes in several spellings on purpose: "1", 1 and " TRUE " count as voided,
// false and 0 do not. So ids 2, 3 and 4 are voided, and 1 and 5 make up the totals. Changing a row
// here shifts the expected options, totals and summaries below.
const Json kEntriesJson = Json::parse(R"([
    {"id":1,"date":"2026-03-05","no":"A1","amount":1200,"direction":"开票","partner":" 甲公司 ","voided":false},
    {"id":2,"date":"2026-03-04","no":"A2","amount":0.1,"direction":"","partner":"","voided":"1","voided_at":"2026-03-09 10:00:00"},
    {"id":3,"date":"2026-03-03","no":"A3","amount":0.2,"direction":"收票","partner":"9号店","voided":1},
    {"id":4,"date":"2026-03-02","no":"A4","amount":0.1,"partner":"乙","voided":" TRUE ","voided_at":"2026-03-08"},
    {"id":5,"date":"2026-03-01","no":"A5","amount":0.2,"direction":"收票","voided":0}
])");
// Must stay below kEntriesJson: constants of one source file are initialised from top to bottom,
// and this one reads the JSON while being built.
const QList<AcctLedgerEntry> kEntries = acctLedgerEntriesOf(kEntriesJson);

QList<AcctLedgerEntry> entriesOf(const char* list) {
    return acctLedgerEntriesOf(Json::parse(list));
}

AcctLedgerEntry entryOf(const char* entry) {
    return acctLedgerEntryOf(Json::parse(entry));
}

// Path, bound flag, name and order are the parameters because the name checks turn on them; the
// rest is the same for each draft. Two drafts with the same path stand for two entries read from
// one picture.
AcctInvoiceDraft picture(const char* path, bool bound, const char* name, int order = 1) {
    AcctInvoiceDraftFields fields;
    fields.orderInSource = order;
    fields.attachmentName = QString::fromUtf8(name);
    return AcctInvoiceDraft(u"2026-03-01"_s, bound, AcctInvoiceKind::invoice, u"i1"_s, 1,
                            QString::fromUtf8(path), fields);
}

// Puts "-" where a draft has no error, so the list keeps one item per draft and the position shows
// which draft was refused.
QStringList messages(const AcctInvoiceNameCheck& check) {
    QStringList out;
    for (const auto& error : check.errors) out << error.value_or(u"-"_s);
    return out;
}

}  // namespace

// The register screen's rules as tables: filter queries, options, totals, summaries, hints, row
// lines and the save bodies of both forms.
class TestAcctInvoiceTax : public QObject {
    Q_OBJECT

private slots:
    // The invoice column picks the tab: true for invoices, false for tax payments. It decides
    // which of the set filters reach the query.
    void filterQuery_data() {
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<AcctLedgerFilters>("filters");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << true << AcctLedgerFilters{} << QString();
        QTest::newRow("direction") << true << filtersOf({{F::direction, u"收票"_s}}) << u"direction=收票"_s;
        QTest::newRow("partner") << true << filtersOf({{F::partner, u"甲公司"_s}}) << u"partner=甲公司"_s;
        // The label shown for an empty value is turned into the marker __blank__ for the partner,
        // and for the tax type further down.
        QTest::newRow("blank partner")
            << true << filtersOf({{F::partner, u"（未填写）"_s}}) << u"partner=__blank__"_s;
        QTest::newRow("void date") << true << filtersOf({{F::voidDate, u"2026-03-09"_s}})
                                   << u"void_date=2026-03-09"_s;
        // Unlike the partner, a void date goes out with the label itself. The period behaves the
        // same way, so the two kinds of field must not be merged into one rule.
        QTest::newRow("blank void date")
            << true << filtersOf({{F::voidDate, u"（未填写）"_s}}) << u"void_date=（未填写）"_s;
        // The state is sent as the voided flag, so "valid" becomes false and "voided" becomes
        // true.
        QTest::newRow("valid") << true << filtersOf({{F::voidState, u"valid"_s}}) << u"voided=false"_s;
        QTest::newRow("voided") << false << filtersOf({{F::voidState, u"voided"_s}}) << u"voided=true"_s;
        QTest::newRow("tax type") << false << filtersOf({{F::taxType, u"增值税"_s}}) << u"tax_type=增值税"_s;
        QTest::newRow("blank tax type")
            << false << filtersOf({{F::taxType, u"（未填写）"_s}}) << u"tax_type=__blank__"_s;
        QTest::newRow("blank period")
            << false << filtersOf({{F::period, u"（未填写）"_s}}) << u"period=（未填写）"_s;
        // The other tab's values stay unsent; the order is the tab's, then the void state.
        QTest::newRow("invoice tab of all")
            << true
            << filtersOf({{F::voidState, u"valid"_s},
                          {F::period, u"2026-03"_s},
                          {F::taxType, u"增值税"_s},
                          {F::voidDate, u"2026-03-09"_s},
                          {F::partner, u"乙"_s},
                          {F::direction, u"开票"_s}})
            << u"direction=开票&partner=乙&void_date=2026-03-09&voided=false"_s;
        // The direction is set here but belongs to the invoice tab, so it is missing from the
        // expected text.
        QTest::newRow("tax tab of all") << false
                                        << filtersOf({{F::voidState, u"voided"_s},
                                                      {F::period, u"2026-03"_s},
                                                      {F::taxType, u"增值税"_s},
                                                      {F::direction, u"开票"_s}})
                                        << u"tax_type=增值税&period=2026-03&voided=true"_s;
    }
    // Compares one string, so a missing, extra or reordered parameter fails the row.
    void filterQuery() {
        QFETCH(bool, invoice);
        QFETCH(AcctLedgerFilters, filters);
        QFETCH(QString, expected);
        QCOMPARE(queryText(acctLedgerFilterQuery(filters, invoice)), expected);
    }

    // Options come from the entries given, trimmed and without duplicates: " 甲公司 " is offered as
    // 甲公司, and a void time such as "2026-03-09 10:00:00" is cut to its day.
    void distinctOptions() {
        // Ids 2 and 4 have an empty or absent direction, yet no option for a blank one appears, in
        // contrast to the partner below.
        QCOMPARE(acctLedgerDistinctOptions(kEntries, F::direction), (QStringList{u"开票"_s, u"收票"_s}));
        // "（未填写）" sorts after digits and CJK ideographs.
        QCOMPARE(acctLedgerDistinctOptions(kEntries, F::partner),
                 (QStringList{u"9号店"_s, u"乙"_s, u"甲公司"_s, u"（未填写）"_s}));
        // Voided entries only; one without a time gives "（未填写）".
        QCOMPARE(acctLedgerDistinctOptions(kEntries, F::voidDate),
                 (QStringList{u"2026-03-08"_s, u"2026-03-09"_s, u"（未填写）"_s}));
        QCOMPARE(acctLedgerDistinctOptions(kEntries, F::voidState), (QStringList{u"valid"_s, u"voided"_s}));
        // The second type differs from the first by its surrounding blanks alone, so the two
        // collapse into one option; the empty third gives the blank label.
        const QList<AcctLedgerEntry> taxes = entriesOf(
            R"([{"tax_type":"增值税","period":"2026-03"},{"tax_type":" 增值税 ","period":""},{"tax_type":"","period":"2025-12"}])");
        QCOMPARE(acctLedgerDistinctOptions(taxes, F::taxType), (QStringList{u"增值税"_s, u"（未填写）"_s}));
        // The input has 2026-03 before 2025-12, which shows that the result is sorted and not kept
        // in entry order.
        QCOMPARE(acctLedgerDistinctOptions(taxes, F::period),
                 (QStringList{u"2025-12"_s, u"2026-03"_s, u"（未填写）"_s}));
        // With no entries there is not even a blank option.
        QCOMPARE(acctLedgerDistinctOptions({}, F::partner), QStringList());
    }

    void totals() {
        // 1200 + 0.2 exactly, three voided entries left out.
        QCOMPARE(acctLedgerTotalText(kEntries, false), u"合计 ¥1200.20（已排除已废弃 3 条）"_s);
        // The flag says whether a filter is active. It changes the leading word from 合计 to 小计 and
        // leaves the figures alone.
        QCOMPARE(acctLedgerTotalText(kEntries, true), u"小计 ¥1200.20（已排除已废弃 3 条）"_s);
        const QList<AcctLedgerEntry> voidedOnly =
            entriesOf(R"([{"amount":5,"voided":true},{"amount":6,"voided":"true"}])");
        // When everything is voided the sum is a plain zero, and the count of excluded entries
        // still follows it.
        QCOMPARE(acctLedgerTotalText(voidedOnly, false), u"合计 ¥0.00（已排除已废弃 2 条）"_s);
        // 0.1 + 0.2 + 1.005 is 1.305, shown as 1.31. As a binary double 1.005 lies slightly below
        // its written value, so rounding that double to cents would give 1.00 and a total of 1.30.
        // The empty object adds nothing, and with no voided entry the note about exclusions is
        // left out.
        const QList<AcctLedgerEntry> exact =
            entriesOf(R"([{"amount":0.1},{"amount":0.2},{"amount":1.005},{}])");
        QCOMPARE(acctLedgerTotalText(exact, false), u"合计 ¥1.31"_s);
    }

    // Invoices issued and received are never added together.
    void invoiceTotalsByDirection_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<bool>("anyFilter");
        QTest::addColumn<QString>("text");
        QTest::newRow("both directions")
            << QByteArray(R"([{"amount":10600,"direction":"开票"},{"amount":5300,"direction":"收票"}])")
            << false << u"合计 开票 ¥10600.00\n收票 ¥5300.00"_s;
        // The entries of 1 and 2 have an empty and an absent direction and add up to 3.00 as
        // issued. The voided 9 is the sole received entry, so that line stays but shows zero.
        QTest::newRow("blank counts as issued, voided left out")
            << QByteArray(
                   R"([{"amount":1,"direction":""},{"amount":2},{"amount":9,"direction":"收票","voided":true}])")
            << true << u"小计 开票 ¥3.00\n收票 ¥0.00\n（已排除已废弃 1 条）"_s;
        // Dumping the shared JSON and parsing it again must give the same entries. QByteArray
        // copies the characters, so the temporary string may end with this statement. Id 1 gives
        // 1200.00 issued, id 5 gives 0.20 received, and the voided id 3 adds nothing to the
        // received line.
        QTest::newRow("the fixture") << QByteArray(kEntriesJson.dump().c_str()) << false
                                     << u"合计 开票 ¥1200.00\n收票 ¥0.20\n（已排除已废弃 3 条）"_s;
    }
    void invoiceTotalsByDirection() {
        QFETCH(QByteArray, entries);
        QFETCH(bool, anyFilter);
        QFETCH(QString, text);
        // The third argument asks for the split by direction; the totals test above leaves it out
        // and gets a single sum.
        QCOMPARE(acctLedgerTotalText(entriesOf(entries.constData()), anyFilter, true), text);
    }

    void summaryAndHints() {
        QCOMPARE(acctLedgerFilterSummaryText({}), QString());
        // The first number counts voided entries too: 5 in the list, 3 of them voided. The second
        // part is dropped when nothing is voided, as the next check shows.
        QCOMPARE(acctLedgerFilterSummaryText(kEntries), u"本期 5 条 · 已废弃 3 条"_s);
        QCOMPARE(acctLedgerFilterSummaryText(entriesOf(R"([{"voided":false}])")), u"本期 1 条"_s);

        const AcctLedgerFilters none;
        const AcctLedgerFilters valid = filtersOf({{F::voidState, u"valid"_s}});
        const AcctLedgerFilters validAndPartner =
            filtersOf({{F::voidState, u"valid"_s}, {F::partner, u"乙"_s}});
        // A load error comes before any other hint, even with a filter set and entries in the
        // list.
        QCOMPARE(acctLedgerEmptyHintText(u"网络连接失败，请检查网络后重试"_s, valid, kEntries),
                 u"网络连接失败，请检查网络后重试"_s);
        QCOMPARE(acctLedgerEmptyHintText(QString(), none, kEntries), u"本期暂无记录（可切换年月查看往期）"_s);
        // An empty month is reported before the filter is considered, since resetting the filter
        // could not bring up a record.
        QCOMPARE(acctLedgerEmptyHintText(QString(), valid, {}), u"本期暂无记录（可切换年月查看往期）"_s);
        // With the valid state as the sole filter and a list that is not empty, the hint points to
        // the voided records. Adding a partner, as below, makes that explanation uncertain, so the
        // general advice to reset is given instead.
        QCOMPARE(acctLedgerEmptyHintText(QString(), valid, kEntries),
                 u"本期只有已废弃的记录（把「废弃状态」切回「全部」可查看留痕）"_s);
        QCOMPARE(acctLedgerEmptyHintText(QString(), validAndPartner, kEntries),
                 u"当前筛选条件下没有记录（可点「重置」清空筛选）"_s);
    }

    void rowLines() {
        using L = AcctLedgerRowLine;
        // This entry has no tax and no attachment, yet both lines appear, with ¥0.00 and 未挂. The
        // set of lines depends on the tab and on the voided state, not on which values are filled
        // in.
        QCOMPARE(acctLedgerRowLines(kEntries[0], true), (QList<L>{{u"方向"_s, u"开票（销项）"_s},
                                                                  {u"税额"_s, u"¥0.00"_s},
                                                                  {u"往来方"_s, u"甲公司"_s},
                                                                  {u"附件"_s, u"未挂"_s},
                                                                  {u"状态"_s, u"有效"_s}}));
        // The third member is true on the status line of a voided entry and false elsewhere. The
        // reason and time lines follow that status, with their outer blanks trimmed.
        QCOMPARE(acctLedgerRowLines(entryOf(R"({"direction":"收票","tax":1200,"attachment_id":7,"voided":true,
                                                    "void_reason":" 重复 ","voided_at":" 2026-03-09 10:00:00 "})"),
                                    true),
                 (QList<L>{{u"方向"_s, u"收票（进项）"_s},
                           {u"税额"_s, u"¥1200.00"_s},
                           {u"往来方"_s, u"—"_s},
                           {u"附件"_s, u"已挂原始凭证"_s},
                           {u"状态"_s, u"已废弃"_s, true},
                           {u"废弃原因"_s, u"重复"_s},
                           {u"废弃时间"_s, u"2026-03-09 10:00:00"_s}}));
        // A voided entry without a reason or a time.
        QCOMPARE(acctLedgerRowLines(entryOf(R"({"tax_type":" 印花税 ","period":"","voided":1})"), false),
                 (QList<L>{{u"税种"_s, u"印花税"_s},
                           {u"所属期"_s, u"—"_s},
                           {u"附件"_s, u"未挂"_s},
                           {u"状态"_s, u"已废弃"_s, true},
                           {u"废弃原因"_s, u"未填写原因"_s}}));
        // Date and number are separated by an ideographic space, U+3000, written as an escape
        // because it is hard to tell from a normal blank in the source.
        QCOMPARE(acctLedgerRowTitle(kEntries[0]), u"2026-03-05\u3000A1"_s);
        QCOMPARE(acctLedgerAmountText(kEntries[0].amount), u"¥1200.00"_s);
        // A missing amount is displayed as zero, not as an empty cell.
        QCOMPARE(acctLedgerAmountText(std::nullopt), u"¥0.00"_s);
        // Zero does not count as an id, and neither does a number sent as text on the next line.
        // The reader is stricter here than with the voided flag, where "1" is accepted.
        QCOMPARE(entryOf(R"({"id":0})").id, std::nullopt);
        QCOMPARE(entryOf(R"({"id":"5"})").id, std::nullopt);
        QCOMPARE(kEntries[1].id, std::optional<qint64>(2));
        QCOMPARE(acctLedgerVoidSubject(entryOf(R"({"no":" 123 "})"), true), u"发票号「123」"_s);
        // Without a number the subject falls back to a general phrase, so the text never shows
        // empty brackets.
        QCOMPARE(acctLedgerVoidSubject(entryOf(R"({"no":""})"), true), u"这条发票记录"_s);
        QCOMPARE(acctLedgerVoidSubject(entryOf(R"({"tax_type":"增值税"})"), false), u"增值税完税凭证"_s);
        QCOMPARE(acctLedgerVoidSubject(entryOf("{}"), false), u"这条完税凭证"_s);
    }

    // The entries as the register list answer sends them, read once.
    void entryReader_data() {
        QTest::addColumn<QByteArray>("entry");
        // The whole entry is compared, so a field that wrongly picks up a value fails the row even
        // if the JSON did not mention it.
        QTest::addColumn<AcctLedgerEntry>("expected");
        AcctLedgerEntry invoice;
        invoice.id = 7;
        invoice.attachmentId = 3;
        invoice.date = QDate(2026, 3, 5);
        invoice.no = u"INV-1"_s;
        // Amounts are compared as Money: 1200.5 yuan in the JSON must equal 120050 cents exactly.
        invoice.amount = Money::fromCents(120050);
        invoice.tax = Money::fromYuan(100);
        invoice.direction = u"开票"_s;
        invoice.partner = u"甲公司"_s;
        QTest::newRow("invoice")
            << QByteArray(
                   R"({"id":7,"date":"2026-03-05","no":"INV-1","amount":1200.5,"tax":100,"direction":"开票",
                "partner":"甲公司","attachment_id":3,"voided":false,"void_reason":"","voided_at":""})")
            << invoice;
        // Fields not set here are expected to stay at their defaults, which covers the empty
        // number and the absent partner, direction and attachment. An empty QString equals a null
        // one, so "" matches the default.
        AcctLedgerEntry payment;
        payment.id = 8;
        payment.date = QDate(2026, 4, 15);
        payment.amount = Money::fromCents(30025);
        payment.taxType = u"增值税"_s;
        payment.period = u"2026-03"_s;
        payment.voided = true;
        payment.voidReason = u"重复登记"_s;
        payment.voidedAt = u"2026-04-16 09:30:00"_s;
        QTest::newRow("voided tax payment")
            << QByteArray(
                   R"({"id":8,"date":"2026-04-15","no":"","amount":300.25,"tax_type":"增值税","period":"2026-03",
                "voided":true,"void_reason":"重复登记","voided_at":"2026-04-16 09:30:00"})")
            << payment;
        // Odd values read as nothing, never as a wrong figure or id.
        QTest::newRow("odd values")
            << QByteArray(
                   R"({"id":-2,"attachment_id":0,"date":"05/03/2026","amount":"abc","tax":null,"voided":"0"})")
            << AcctLedgerEntry{};
        // An array has no fields to read, and the result is a default entry instead of an error.
        QTest::newRow("not an object") << QByteArray("[1]") << AcctLedgerEntry{};
    }
    void entryReader() {
        QFETCH(QByteArray, entry);
        QFETCH(AcctLedgerEntry, expected);
        QCOMPARE(acctLedgerEntryOf(Json::parse(entry.constData())), expected);
    }

    void entriesReaderKeepsObjectsInOrder() {
        // The number and the null are skipped, and id 2 stays ahead of id 1, so the reader does
        // not sort.
        const QList<AcctLedgerEntry> entries = entriesOf(R"([{"id":2},3,{"id":1},null])");
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].id, std::optional<qint64>(2));
        QCOMPARE(entries[1].id, std::optional<qint64>(1));
        // The reader wants the array itself and does not look inside an object that wraps one.
        QVERIFY(entriesOf(R"({"list":[]})").isEmpty());
    }

    void saveBodies() {
        // Texts are typed with outer blanks to show the trimming, and the amount must become a
        // JSON number. The empty tax is sent as 0, while the blank partner leaves its key out.
        AcctLedgerForm invoice;
        invoice.no = u" inv-1 "_s;
        invoice.date = u" 2026-03-05 "_s;
        invoice.amount = u" 1200 "_s;
        invoice.direction = u"收票"_s;
        invoice.partner = u"  "_s;
        invoice.attachmentId = 9;
        QCOMPARE(
            json::dump(acctLedgerSaveBody(invoice, true, 42, u"13800138000"_s)),
            json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"date":"2026-03-05","no":"inv-1",
                     "amount":1200,"tax":0,"direction":"收票","attachment_id":9})")));
        // The same form is changed and reused: clearing the attachment must remove its key, and
        // the partner now appears, trimmed.
        invoice.tax = u"15.5"_s;
        invoice.partner = u" 甲 "_s;
        invoice.attachmentId.reset();
        invoice.direction = u"开票"_s;
        QCOMPARE(
            json::dump(acctLedgerSaveBody(invoice, true, 42, u"13800138000"_s)),
            json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"date":"2026-03-05","no":"inv-1",
                     "amount":1200,"tax":15.5,"direction":"开票","partner":"甲"})")));

        // The partner is set on purpose and must not reach a tax payment's body. An empty number
        // is still sent as "", while an empty period is left out.
        AcctLedgerForm tax;
        tax.date = u"2026-04-15"_s;
        tax.amount = u"300.25"_s;
        tax.taxType = u" 增值税 "_s;
        tax.partner = u"ignored"_s;
        QCOMPARE(json::dump(acctLedgerSaveBody(tax, false, 42, u"13800138000"_s)),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"date":"2026-04-15","no":"",
                     "amount":300.25,"tax_type":"增值税"})")));
        tax.period = u" 2026-03 "_s;
        tax.no = u"C-1"_s;
        QCOMPARE(
            json::dump(acctLedgerSaveBody(tax, false, 42, u"13800138000"_s)),
            json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"date":"2026-04-15","no":"C-1",
                     "amount":300.25,"tax_type":"增值税","period":"2026-03"})")));
    }

    void importTexts() {
        // Source 0 means no picture could be matched. For the others the first argument is the
        // picture and the second the position in it, named from the second voucher on.
        QCOMPARE(acctInvoiceSourceLabel(0, 1), u"未识别来源"_s);
        QCOMPARE(acctInvoiceSourceLabel(2, 1), u"图片 2"_s);
        QCOMPARE(acctInvoiceSourceLabel(2, 2), u"图片 2 第 2 张凭证"_s);
        QCOMPARE(acctInvoiceImportSummary(0), u"已移除全部凭证，没有需要保存的内容。"_s);
        QCOMPARE(acctInvoiceImportSummary(3),
                 u"共 3 条，请对照来源图片核对；识别有误的内容可以直接修改，全部校验通过后才能保存。"_s);
    }

    void importNameChecks() {
        const QString library = u"附件库里已经有同名附件，请改名后再保存"_s;
        const QString batch = u"本次导入里有重名附件，请改名后再保存"_s;
        // Names differing only in case or in a run of blanks clash within the batch.
        AcctInvoiceNameCheck check = acctInvoiceCheckNames(
            {picture("/p/a.png", true, "发票 A.png"), picture("/p/b.png", true, "发票\u3000\u3000a.PNG")},
            QStringList());
        QCOMPARE(messages(check), (QStringList{batch, batch}));
        // The hint counts drafts, not clashing pairs: one pair gives 2.
        QCOMPARE(check.hint, u"有 2 条凭证的附件名与附件库重名或本次导入内部重名，请改名后再保存"_s);
        // One of them unbound: no clash.
        check = acctInvoiceCheckNames(
            {picture("/p/a.png", true, "发票 A.png"), picture("/p/b.png", false, "发票 a.png")},
            QStringList());
        // An unbound draft takes no part in the check, so the bound one has nothing to clash with
        // either.
        QCOMPARE(messages(check), (QStringList{u"-"_s, u"-"_s}));
        QVERIFY(check.passed());
        // The library holds the name.
        check =
            acctInvoiceCheckNames({picture("/p/a.png", true, "发票_1.png")}, QStringList{u"发票_1.PNG"_s});
        // The library comparison ignores case too, .PNG against .png, and gives a different
        // message from a clash within the batch.
        QCOMPARE(messages(check), QStringList{library});
        // Three entries of one picture never clash with each other.
        check =
            acctInvoiceCheckNames({picture("/p/a.png", true, "x.png"), picture("/p/a.png", true, "x.png", 2),
                                   picture("/p/a.png", true, "y.png", 3)},
                                  QStringList());
        // Clashes are looked for between pictures, told apart by path, so a repeated name within
        // /p/a.png is accepted.
        QVERIFY(check.passed());
        // The library could not be read: no message on any draft, the hint says so.
        check = acctInvoiceCheckNames({picture("/p/a.png", true, "x.png")}, std::nullopt);
        // nullopt stands for a library that could not be read; an empty list means it was read and
        // holds no names. The two must not be swapped.
        QCOMPARE(messages(check), QStringList{u"-"_s});
        QCOMPARE(check.hint, u"暂时无法核对附件名称是否重复，请稍后重试"_s);
    }

    // A picture is checked under the name it is uploaded under: its first bound draft's, even when
    // an unbound draft of the same picture comes first with another name.
    void importCheckedNameIsTheUploadedName() {
        // The bound drafts of the two pictures share a name, while the unbound draft in front
        // carries another. Taking the name from the first draft of /p/a.png would yield 旧名.png and
        // miss the clash.
        const QList<AcctInvoiceDraft> drafts{picture("/p/a.png", false, "旧名.png"),
                                             picture("/p/a.png", true, "新名.png", 2),
                                             picture("/p/b.png", true, "新名.png")};
        // value(0) returns a default pair if the list is empty, so the comparison fails cleanly
        // instead of reading out of range.
        QCOMPARE(acctInvoiceBoundImages(drafts).value(0).first, u"新名.png"_s);
        QCOMPARE(acctInvoiceUploadNames(drafts).value(u"/p/a.png"_s), u"新名.png"_s);
        const AcctInvoiceNameCheck check = acctInvoiceCheckNames(drafts, QStringList());
        QCOMPARE(messages(check), (QStringList{u"-"_s, u"本次导入里有重名附件，请改名后再保存"_s,
                                               u"本次导入里有重名附件，请改名后再保存"_s}));
    }
};

// Qt finds the slots through the class's meta-object, and since the class lives in a source file,
// the generated .moc has to be included below.
MOSS_TEST(TestAcctInvoiceTax, unit)

#include "test_acct_invoice_tax.moc"
