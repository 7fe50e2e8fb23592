#pragma once

#include "base/money.h"
#include "service/acct/engine/acct_opening_math.h"

#include <QString>
#include <map>
#include <optional>

class Database;

// acct_report_snapshots, acct_year_closings and acct_report_inputs: the report rows a month's close
// kept, the years carried forward, and the two figures of the reports the user enters per year;
// with the sums of the books that the reports read.
namespace accounting::store {

// The sums per subject code of the entries of the vouchers in the books (posted or reversed) dated
// from January to `toMonth` of the year; carry-forward vouchers only when asked for.
std::map<QString, SubjectMovement> movementsThrough(Database& db, qint64 ledgerId, int year, int toMonth,
                                                    bool withCarryForward);

// The rows of one report kept at a month's close: its JSON rows and unclassified subjects.
struct ReportSnapshot {
    Json rows = Json::array();
    Json unclassified = Json::array();
    QString createdAt;
};
std::optional<ReportSnapshot> reportSnapshotOf(Database& db, qint64 ledgerId, int year, int month,
                                               const QString& reportType);
// Replaces the month's snapshot of that report (the close calls it inside its transaction).
void saveReportSnapshot(Database& db, qint64 ledgerId, int year, int month, const QString& reportType,
                        const ReportSnapshot& snapshot);
// Removes the month's snapshots, for a month that opens again.
void deleteReportSnapshots(Database& db, qint64 ledgerId, int year, int month);

// A year carried forward: the voucher that closed its P&L and when.
struct YearClosing {
    qint64 voucherId = 0;
    QString closedAt;
};
std::optional<YearClosing> yearClosingOf(Database& db, qint64 ledgerId, int year);
// Records (or replaces) the year's carry forward.
void saveYearClosing(Database& db, qint64 ledgerId, int year, const YearClosing& closing);
void deleteYearClosing(Database& db, qint64 ledgerId, int year);

// The two figures entered for a year; zero when never saved.
struct ReportInputs {
    Money lossCompensation;
    Money overdueLoss;
};
ReportInputs reportInputsOf(Database& db, qint64 ledgerId, int year);
void saveReportInputs(Database& db, qint64 ledgerId, int year, const ReportInputs& inputs);

}  // namespace accounting::store
