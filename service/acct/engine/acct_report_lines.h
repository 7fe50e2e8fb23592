#pragma once

#include "base/money.h"
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/chart.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

// The three statutory reports as row sets over balances and movements that the caller reads from
// the books. Pure: no SQL, no request. Subjects roll up to their top-level subject; a top-level
// subject outside the statutory chart goes to the fallback line of its category and is listed as
// unclassified.
namespace accounting {

inline const QString kTaxableIncomeReport = QStringLiteral("TAXABLE_INCOME");
inline const QString kBalanceSheetReport = QStringLiteral("BALANCE_SHEET");
inline const QString kRetainedReport = QStringLiteral("RETAINED");

// Whether the text names one of the three reports.
bool isReportType(const QString& type);
// Whether books of the type make the report: SIMPLE and BASIC books the taxable income one only.
bool reportAllowed(BookType type, const QString& reportType);

// One line of a report. A "减：" line holds the amount it subtracts as a positive figure.
struct ReportRow {
    QString item;
    QString title;
    Money amount;
    // Left empty by the report rules; the amount is then zero.
    bool blank = false;
    // Balance sheet only: "LEFT" or "RIGHT"; "" for the list reports.
    QString side;
    friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

// A top-level subject outside the statutory chart and the line it was put on.
struct UnclassifiedSubject {
    QString code;
    QString name;
    Money amount;
    QString fallbackItem;
    QString fallbackItemTitle;
    friend bool operator==(const UnclassifiedSubject&, const UnclassifiedSubject&) = default;
};

struct ReportRows {
    std::vector<ReportRow> rows;
    std::vector<UnclassifiedSubject> unclassified;
    // The row of that item; null when the set has none.
    const ReportRow* row(const QString& item) const;
};

// What a report is computed from. Movements are the sums of the entries of vouchers in the books
// (posted or reversed) from January to the report's month, per subject code of any level.
struct ReportBooks {
    BookType type = BookType::full;
    Chart chart;
    // The year's opening balances (the balance sheet and the retained profit's opening).
    std::vector<OpeningRow> openings;
    // Every voucher in the books, carry-forward vouchers included (the balance sheet).
    std::map<QString, SubjectMovement> movements;
    // The same without carry-forward vouchers (the income figures).
    std::map<QString, SubjectMovement> incomeMovements;
    // The two figures the user enters per year.
    Money lossCompensation;
    Money overdueLoss;
};

// The plain registers' sums of third-tier books, January to the month, superseded rows left out.
struct RegisterSums {
    Money income;
    Money expense;
};

// The book profit: every P&L subject by book type (FULL income − cost − tax − expense + the net of
// non-operating items, 521 not deducted; SIMPLE 31 − 32), from the income movements.
Money bookProfitOf(BookType type, const Chart& chart, const std::map<QString, SubjectMovement>& incomeMovements);

// The tax on a year's business income by the five-band table (5 % to 35 % with quick deductions),
// rounded to cents; zero for zero or less.
Money businessIncomeTax(Money taxableIncome);

ReportRows taxableIncomeRows(const ReportBooks& books);
ReportRows basicTaxableIncomeRows(const RegisterSums& sums, Money lossCompensation);
// FULL books only.
ReportRows balanceSheetRows(const ReportBooks& books);
ReportRows retainedRows(const ReportBooks& books);

// The rows of the report for the book type (BASIC books: the register sums); nothing when the
// book type does not make that report.
std::optional<ReportRows> reportRows(const QString& reportType, const ReportBooks& books, const RegisterSums& sums);

// The statutory line title of a system subject's code, for the subject list; "" for a code that
// feeds no line (07 of simple books and its children, codes outside the statutory charts).
QString statutoryLineTitle(const QString& code);

}  // namespace accounting
