#pragma once

#include "base/json_util.h"
#include "base/money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The report screen's rules over the service's report rows: names, scope texts, amounts, the
// balance sheet's two columns, the period status and the plain-text copy. Pure.

inline const QString kAcctTaxableIncomeReport = QStringLiteral("TAXABLE_INCOME");
inline const QString kAcctBalanceSheetReport = QStringLiteral("BALANCE_SHEET");
inline const QString kAcctRetainedReport = QStringLiteral("RETAINED");

// SIMPLE and BASIC books make the taxable income report only.
bool acctSingleReport(const QString& bookType);
// The report types in tab order: ["TAXABLE_INCOME"] for one report, else the three.
QStringList acctReportTypes(bool singleReport);
// "资产负债表", "留存利润表", any other type "应税所得表".
QString acctReportTypeName(const QString& type);
// The tab labels, in tab order.
QString acctReportTabLabel(const QString& type);

// A number with two decimals, no grouping ("0.00" for negative zero); other values as trimmed
// text read as a number, else that text unchanged ("1,200" stays).
QString acctAmountText(const Json& value);
// Only an object whose "blank" is JSON true.
bool acctIsBlankRow(const Json& row);
// "—" for a blank row, else acctAmountText of "amount".
QString acctCellAmountText(const Json& row);
// The trimmed "item" of a row.
QString acctReportRowItem(const Json& row);
// A balance-sheet cell's title: the row's "title" as text ("item" is not used).
QString acctBalanceSheetCellTitle(const Json& row);
// The row's "title", else its "item", as text; "" when neither.
QString acctReportRowTitle(const Json& row);
// What follows `previous` in a list report: its trimmed item when that is OPERATING_INCOME or
// TAXABLE_INCOME (a thick divider), else "" (a thin line).
QString acctReportSectionDivider(const Json& previous);

// "本表为 2024 年 3 月末的余额（时点数）。" for the balance sheet; "本表为 2024 年 1—3 月累计数，不是当月发生
// 数。" (January: "1 月") for the others.
QString acctPeriodScopeText(const QString& type, int year, int month);

// The rows split into the assets column and the liabilities-and-equity column ("side" RIGHT in any
// case), each column's last row its total.
struct AcctBalanceSheetSplit {
    QList<Json> leftBody;
    std::optional<Json> leftTotal;
    QList<Json> rightBody;
    std::optional<Json> rightTotal;
    // The larger body count.
    int bodyRows() const { return int(std::max(leftBody.size(), rightBody.size())); }
};
AcctBalanceSheetSplit acctSplitBalanceSheet(const Json& rows);

// The month's status from the period list: the first object whose "month" as trimmed text is the
// month, its "status" trimmed and upper-cased ("OPEN" when empty or absent); "OPEN" when none is.
QString acctPeriodStatusOf(const Json& list, int month);
// "已结账" for CLOSED, "未结账" for OPEN, "" otherwise.
QString acctPeriodStatusText(const QString& status);

// The field text of a stored figure: "" for absent, unreadable or zero; whole numbers without
// decimals (150), others in their shortest form (150.5).
QString acctInputAmountText(const Json& value);
// A typed figure: "" is 0; plain decimal syntax only (digits with at most one point, no sign, no
// exponent); nothing for anything else.
std::optional<Money> acctParseInputAmount(const QString& text);

// The clipboard text of a report: the two heading lines, an empty line and the text table.
QString acctReportClipboardText(const QString& type, int year, int month, const Json& rows);
// "报表期间：2024 年 3 月" (balance sheet) or "报表期间：2024 年 1—3 月累计".
QString acctClipboardPeriodLine(const QString& type, int year, int month);
// The lines counted in the copy toast: balance sheet body lines + 1, else the row objects.
int acctReportClipboardCount(const QString& type, const Json& rows);
// Whether the rows hold at least one row object.
bool acctReportHasRows(const Json& rows);

struct LedgerBusinessInfo;

// The export of the reports: what the cover still lacks ("个体户名称", "经营地址", "开业年份" in this
// order), the request body, the default file name and the toast of a finished export.
QStringList acctReportExportMissingItems(const LedgerBusinessInfo& info);
// The text of the dialog "还不能导出报表".
QString acctReportExportMissingText(const QStringList& missing);
Json acctReportExportBody(const QString& phone, qint64 ledgerId, int year, int month, bool singleReport,
                          const LedgerBusinessInfo& info);
// "会计报表_2024_03.pdf", or ".html" when `format` is exactly "html".
QString acctReportExportFileName(int year, int month, const QString& format);
// "已生成报表 PDF（8 页），" + the download's message; the printable web page for "html".
QString acctReportExportToast(const QString& format, const QString& pages, const QString& downloadMessage);
