// The filing-basis figures of a year or a month, for comparing with the tax returns.

#include "base/result_codes.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/engine/acct_tax_math.h"
#include "service/acct/store/document_store.h"
#include "service/acct/store/tax_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// Rounding happens only here, so callers pass full sums and no cent is lost while adding. The
// amount goes out as text with two decimals: 1234.5 becomes "1234.50".
Json summaryRow(const char* item, const char* title, const QString& note, Money amount) {
    return Json{{"item", item},
                {"title", title},
                {"note", note.toStdString()},
                {"amount", amount.roundedToCents().toFixed(2).toStdString()}};
}

Money amountOf(const ReportRows& rows, const char* item) {
    const ReportRow* row = rows.row(QString::fromLatin1(item));
    return row && !row->blank ? row->amount : Money();
}

// The value-added-tax basis: the invoice register of the period, voided entries left out.
// Amounts are tax-inclusive; the sales without tax are the sales less their output tax.
void appendVatRows(Json& list, Database& db, qint64 ledgerId, int year, std::optional<qint64> month) {
    store::DocumentFilter filter;
    filter.year = year;
    // Without a month the filter stays on the year alone, and the register of all twelve months is
    // summed.
    if (month) filter.month = int(*month);
    filter.voided = false;
    Money sales;
    Money outputTax;
    Money purchases;
    Money inputTax;
    for (const store::DocumentRow& row :
         store::documentRows(db, ledgerId, store::DocumentKind::invoice, filter)) {
        // Every direction other than "开票" is counted as a purchase.
        if (row.direction == u"开票") {
            sales += row.amount;
            outputTax += row.tax;
        } else {
            purchases += row.amount;
            inputTax += row.tax;
        }
    }
    const QString invoiceScope =
        month ? QStringLiteral("发票台账 %1 年 %2 月，已作废的不计").arg(year).arg(*month)
              : QStringLiteral("发票台账 %1 年全年，已作废的不计").arg(year);
    list.push_back(summaryRow("VAT_SALES", "开票金额（含税）", invoiceScope, sales));
    list.push_back(summaryRow("VAT_OUTPUT_TAX", "销项税额", invoiceScope, outputTax));
    // Derived from the two sums instead of being read from the register: sales of 113.00 with
    // 13.00 output tax give 100.00.
    list.push_back(summaryRow("VAT_SALES_EXCL", "不含税销售额", QStringLiteral("开票金额（含税）− 销项税额"),
                              sales - outputTax));
    list.push_back(summaryRow("VAT_PURCHASE", "收票金额（含税）", invoiceScope, purchases));
    list.push_back(summaryRow("VAT_INPUT_TAX", "进项税额", invoiceScope, inputTax));
}

}  // namespace

Reply taxSummary(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year = validate::queryInteger(request, QStringLiteral("year"), 1900, 9999);
    const std::optional<qint64> month = validate::queryInteger(request, QStringLiteral("month"), 1, 12);
    // The year is required; a missing month is valid and asks for the whole year.
    if (!year) validate::malformed();
    // The registers and the books' figures as one state of them.
    const BooksState books = BooksState::readOnly(ctx.db, ledgerId);
    // A reference into books, which therefore has to live as long as the profile is used.
    const store::ProfileRow& profile = books.profile();
    // The operating-income basis: the books from January, cumulative, the carry forward left out.
    const int toMonth = int(month.value_or(12));
    const std::optional<ReportRows> rows =
        computeReport(ctx.db, ledgerId, profile, kTaxableIncomeReport, int(*year), toMonth);
    // Month 3 reads "1—3 月"; January alone reads "1 月", since a range from 1 to 1 would look odd.
    const QString span = toMonth > 1 ? QStringLiteral("1—%1 月").arg(toMonth) : QStringLiteral("1 月");
    const QString scope = QStringLiteral("账上 %1 年 %2累计已记账数，不含年末结转凭证").arg(*year).arg(span);
    Json list = Json::array();
    appendVatRows(list, ctx.db, ledgerId, int(*year), month);
    list.push_back(summaryRow("IT_INCOME", "收入总额", scope, amountOf(*rows, "OPERATING_INCOME")));
    list.push_back(summaryRow("IT_COST", "成本", scope, amountOf(*rows, "OPERATING_COST")));
    list.push_back(summaryRow("IT_TAX", "税金", scope, amountOf(*rows, "OPERATING_TAX")));
    list.push_back(summaryRow("IT_EXPENSE", "费用", scope, amountOf(*rows, "OPERATING_EXPENSE")));
    // Taken from the report's own row, not added up from the four rows above, which leave out the
    // net non-operating amount that this figure includes.
    list.push_back(summaryRow("IT_OPERATING", "经营所得",
                              QStringLiteral("收入总额 − 成本 − 税金 − 费用 ＋ 营业外收支净额，即报表的「本年经营所得」"),
                              amountOf(*rows, "ANNUAL_PROFIT")));
    // Adjustments are stored by year with no month, so a monthly summary ends with the operating
    // profit.
    if (!month) {
        // The whole year also carries the tax adjustment: its items' sum and the taxable income.
        const QHash<QString, Money> stored = store::taxAdjustments(ctx.db, ledgerId, int(*year));
        std::vector<Money> amounts;
        Money adjust;
        // The item table decides what counts: an item with nothing stored adds zero, and a stored
        // code that is not in the table is ignored. The vector feeds taxableIncome below, while
        // the running sum is what the IT_ADJUST row shows.
        for (const TaxAdjustItem& item : taxAdjustItems()) {
            const Money amount = stored.value(item.code);
            amounts.push_back(amount);
            adjust += amount;
        }
        list.push_back(summaryRow("IT_ADJUST", "纳税调整合计",
                                  QStringLiteral("纳税调整表各项之和（调减为负数）"), adjust));
        // Uses the same ANNUAL_PROFIT figure as the IT_OPERATING row, so the two rows start from
        // one number.
        list.push_back(summaryRow("IT_TAXABLE", "应纳税所得额", QStringLiteral("经营所得 ＋ 纳税调整合计"),
                                  taxableIncome(amountOf(*rows, "ANNUAL_PROFIT"), amounts)));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
