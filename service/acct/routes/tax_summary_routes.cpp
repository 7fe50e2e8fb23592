// The filing-basis figures of a year or a month, for comparing with the tax returns.

#include "base/result_codes.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

namespace accounting::routes {

namespace {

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

}  // namespace

Reply taxSummary(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year = validate::queryInteger(request, QStringLiteral("year"), 1900, 9999);
    const std::optional<qint64> month = validate::queryInteger(request, QStringLiteral("month"), 1, 12);
    if (!year) validate::malformed();
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // The operating-income basis: the books from January, cumulative, the carry forward left out.
    const int toMonth = int(month.value_or(12));
    const std::optional<ReportRows> rows =
        computeReport(ctx.db, ledgerId, profile, kTaxableIncomeReport, int(*year), toMonth);
    const QString span = toMonth > 1 ? QStringLiteral("1—%1 月").arg(toMonth) : QStringLiteral("1 月");
    const QString scope = QStringLiteral("账上 %1 年 %2累计已记账数，不含年末结转凭证").arg(*year).arg(span);
    Json list = Json::array();
    list.push_back(summaryRow("IT_INCOME", "收入总额", scope, amountOf(*rows, "OPERATING_INCOME")));
    list.push_back(summaryRow("IT_COST", "成本", scope, amountOf(*rows, "OPERATING_COST")));
    list.push_back(summaryRow("IT_TAX", "税金", scope, amountOf(*rows, "OPERATING_TAX")));
    list.push_back(summaryRow("IT_EXPENSE", "费用", scope, amountOf(*rows, "OPERATING_EXPENSE")));
    list.push_back(summaryRow("IT_OPERATING", "经营所得",
                              QStringLiteral("收入总额 − 成本 − 税金 − 费用 ＋ 营业外收支净额，即报表的「本年经营所得」"),
                              amountOf(*rows, "ANNUAL_PROFIT")));
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
