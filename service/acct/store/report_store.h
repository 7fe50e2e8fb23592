#pragma once

#include "base/money.h"
#include "service/acct/engine/acct_opening_math.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

class Database;

// acct_report_snapshots, acct_year_closings and acct_report_inputs: the report rows a month's close
// kept, the years carried forward, and the two figures of the reports the user enters per year;
// with the sums of the books that the reports read.
namespace accounting::store {

// The sums per subject code of the entries of the vouchers in the books (posted or reversed) dated
// from January to `toMonth` of the year: with the carry-forward vouchers, and without them.
struct YearMovements {
    std::map<QString, SubjectMovement> withCarryForward;
    std::map<QString, SubjectMovement> withoutCarryForward;
};
// Both from the sums kept per subject and month and the lines of the carry-forward vouchers.
YearMovements movementsThrough(Database& db, qint64 ledgerId, int year, int toMonth);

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

// One report's snapshot of a month.
struct SnapshotOfReport {
    qint64 ledgerId = 0;
    int year = 0;
    int month = 0;
    QString reportType;
};
// The report snapshots of the ledger, or of every ledger when `ledgerId` is 0, by ledger and month.
std::vector<SnapshotOfReport> reportSnapshotsKept(Database& db, qint64 ledgerId = 0);
void deleteReportSnapshot(Database& db, const SnapshotOfReport& snapshot);

// A closed month whose snapshots wait to be checked once against the books.
struct SnapshotRecheck {
    qint64 ledgerId = 0;
    int year = 0;
    int month = 0;
};
// The months waiting, by ledger and month.
std::vector<SnapshotRecheck> snapshotRechecks(Database& db);
// The month has been checked.
void dropSnapshotRecheck(Database& db, const SnapshotRecheck& recheck);
// The month waits to be checked (once, however often it is asked).
void queueSnapshotRecheck(Database& db, const SnapshotRecheck& recheck);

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

// One entry of a voucher in the books, for the detail ledger of an archive package.
struct EntryLine {
    QString date;
    QString voucherNo;
    QString summary;
    QString subjectCode;
    Money debit;
    Money credit;
};
// The entries of the vouchers in the books dated in months `fromMonth` to `toMonth` of the year, by
// date, number and position.
std::vector<EntryLine> entryLinesOf(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth);

// An attachment bound to a voucher in the books of those months.
struct VoucherAttachment {
    QString voucherNo;
    qint64 attachmentId = 0;
};
std::vector<VoucherAttachment> voucherAttachmentsOf(Database& db, qint64 ledgerId, int year, int fromMonth,
                                                    int toMonth);

// A row of the plain registers of the year's months, superseded ones included (with the time of
// their correction).
struct RegisterLine {
    QString book;
    QString date;
    QString summary;
    QString direction;
    Money amount;
    QString source;
    QString correctedAt;
};
std::vector<RegisterLine> registerLinesOf(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth);

// Records that the whole-year package of the year has been sent completely.
void recordArchiveExport(Database& db, qint64 ledgerId, int year, const QString& exportedAt);

}  // namespace accounting::store
