#pragma once

#include "base/money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The report screen's rules over the service's report rows: names, scope texts, amounts, the
// balance sheet's two columns, the period status and the plain-text copy. Pure. The readers of
// the replies are in acct_report_wire.h (core only).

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

// "本表为 2024 年 3 月末的余额（时点数）。" for the balance sheet; "本表为 2024 年 1—3 月累计数，不是当月发生
// 数。" (January: "1 月") for the others.
QString acctPeriodScopeText(const QString& type, int year, int month);

// One report row as the screen shows it.
struct AcctReportRow {
    // The trimmed "item".
    QString item;
    // "title", else "item"; the balance sheet's cell title is "title" alone.
    QString title;
    QString cellTitle;
    // "—" for a blank row, else the amount with two decimals.
    QString amountText;
    // The note of a row the rules keep blank; "" for others.
    QString blankNote;
    // What follows this row in a list report: its item when it closes a section (a thick divider),
    // else "" (a thin line).
    QString sectionAfter;
};

// The balance sheet's two columns: the assets and the liabilities and equity ("side" RIGHT), each
// column's last row its total.
struct AcctBalanceSheetRows {
    QList<AcctReportRow> leftBody;
    std::optional<AcctReportRow> leftTotal;
    QList<AcctReportRow> rightBody;
    std::optional<AcctReportRow> rightTotal;
    // The larger body count.
    int bodyRows() const { return int(std::max(leftBody.size(), rightBody.size())); }
};

// "已结账" for CLOSED, "未结账" for OPEN, "" otherwise.
QString acctPeriodStatusText(const QString& status);

// A typed figure: "" is 0; plain decimal syntax only (digits with at most one point, no sign, no
// exponent); nothing for anything else.
std::optional<Money> acctParseInputAmount(const QString& text);

// "报表期间：2024 年 3 月" (balance sheet) or "报表期间：2024 年 1—3 月累计".
QString acctClipboardPeriodLine(const QString& type, int year, int month);

struct LedgerBusinessInfo;

// The export of the reports: what the cover still lacks ("个体户名称", "经营地址", "开业年份" in this
// order), the request body, the default file name and the toast of a finished export.
QStringList acctReportExportMissingItems(const LedgerBusinessInfo& info);
// The text of the dialog "还不能导出报表".
QString acctReportExportMissingText(const QStringList& missing);
// "会计报表_2024_03.pdf", or ".html" when `format` is exactly "html".
QString acctReportExportFileName(int year, int month, const QString& format);
// "已生成报表 PDF（8 页），" + the download's message; the printable web page for "html".
QString acctReportExportToast(const QString& format, const QString& pages, const QString& downloadMessage);
