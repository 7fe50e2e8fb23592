#pragma once

#include "base/json_util.h"
#include "core/acct/reports/acct_report.h"

#include <QList>
#include <optional>

// The report screen's readers of the report, period and inputs replies and the export body. Core
// only; the screen sees the typed rows.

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
// The row read once.
AcctReportRow acctReportRowOf(const Json& row);
// The object rows of a list, read once.
QList<AcctReportRow> acctReportRowsOf(const Json& rows);
// The split with its rows read once.
AcctBalanceSheetRows acctBalanceSheetRowsOf(const Json& rows);
// The month's status from the period list: the first object whose "month" as trimmed text is the
// month, its "status" trimmed and upper-cased ("OPEN" when empty or absent); "OPEN" when none is.
QString acctPeriodStatusOf(const Json& list, int month);
// The field text of a stored figure: "" for absent, unreadable or zero; whole numbers without
// decimals (150), others in their shortest form (150.5).
QString acctInputAmountText(const Json& value);
// The clipboard text of a report: the two heading lines, an empty line and the text table.
QString acctReportClipboardText(const QString& type, int year, int month, const Json& rows);
// The lines counted in the copy toast: balance sheet body lines + 1, else the row objects.
int acctReportClipboardCount(const QString& type, const Json& rows);
// Whether the rows hold at least one row object.
bool acctReportHasRows(const Json& rows);
Json acctReportExportBody(const QString& phone, qint64 ledgerId, int year, int month, bool singleReport,
                          const LedgerBusinessInfo& info);
