#pragma once

#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// The year end and the month-end close as plain values: when a year may be carried forward and
// what its voucher holds, when a month may be closed, and how long each archive record is kept and
// when it may be destroyed. No SQL; problems are values.
namespace accounting {

// ---- the year-end carry forward ----

// What the service knows of a year when it is asked to carry it forward.
struct CarryForwardState {
    BookType bookType = BookType::full;
    bool alreadyCarried = false;
    bool decemberClosed = false;
    // Vouchers dated in the year still DRAFT or AUDITED.
    int unposted = 0;
    // The year lies before the books' start year: the books hold nothing of it.
    bool beforeBooks = false;
    // No P&L leaf has a balance in the year: there is no voucher to make.
    bool nothingToCarry = false;
};

enum class CarryForwardProblem { basicBooks, beforeBooks, alreadyCarried, decemberClosed, unposted, nothingToCarry };

// Nothing when the year may be carried forward; otherwise the first problem in the order above.
std::optional<CarryForwardProblem> carryForwardBlock(const CarryForwardState& state);

// The entries of the carry-forward voucher of a year whose movements (posted vouchers dated in the
// year) are given: one line per P&L leaf with a balance, closing it to zero, in code order, then one
// balancing line per target (closeTargetOf), in code order of the target; a target whose leaves net
// to zero gets no line. Empty when no P&L leaf has a balance.
std::vector<Entry> carryForwardEntries(BookType type, const Chart& chart,
                                       const std::map<QString, SubjectMovement>& movements);

// ---- the month-end close ----

// What the service knows of a month when it is asked to close it.
struct CloseState {
    BookType bookType = BookType::full;
    Period period;
    // The service's today.
    QDate today;
    // The books' first month; months before it need no close.
    Period start;
    // The earliest month from the start up to the one before `period` that is still open.
    std::optional<Period> earlierOpen;
    bool alreadyClosed = false;
    // Vouchers dated in the month still DRAFT or AUDITED.
    int unposted = 0;
    // Debits equal credits in the trial balance up to the month (not asked of BASIC books).
    bool trialBalanced = true;
    // Assets equal liabilities plus equity at the month's end (asked of FULL books only).
    bool sheetBalanced = true;
    // December only: the year is carried forward, or no P&L leaf has a balance to carry.
    bool yearCarried = false;
    // December only: a bank statement of December is saved.
    bool bankStatementSaved = false;
    // December only: 102 or a child of it has a balance or a movement in the year.
    bool bankActive = false;
};

enum class CloseProblem {
    beforeStart,
    notEnded,
    earlierOpen,
    alreadyClosed,
    unposted,
    trialUnbalanced,
    sheetUnbalanced,
    notCarried,
    bankStatementMissing,
};

// Nothing when the month may be closed; otherwise the first problem in the order above. A month
// before the books' start is never closed: the books hold nothing of it. BASIC
// books are asked only the period checks; SIMPLE books also the trial balance and, in December,
// the carry forward and the bank statement; FULL books every check.
std::optional<CloseProblem> closeBlock(const CloseState& state);

// Whether the close of December of `year` writes the next year's openings: only books with subjects,
// and only from a year the books kept. A year before the start year would carry nothing into the
// start year and replace the openings the user saved there.
bool closeCarriesOpenings(BookType type, int year, int startYear);

// ---- the archive ledger ----

// Kinds of archive record.
inline const QString kArchiveVoucher = QStringLiteral("VOUCHER");
inline const QString kArchiveBook = QStringLiteral("BOOK");
inline const QString kArchiveReportMonth = QStringLiteral("REPORT_MONTH");
inline const QString kArchiveReportYear = QStringLiteral("REPORT_YEAR");
inline const QString kArchiveTax = QStringLiteral("TAX");
inline const QString kArchiveBank = QStringLiteral("BANK");
inline const QString kArchiveHandover = QStringLiteral("HANDOVER");
inline const QString kArchiveAppraisal = QStringLiteral("APPRAISAL");
inline const QString kArchiveKept = QStringLiteral("KEPT");
inline const QString kArchiveDestroyRequested = QStringLiteral("DESTROY_REQUESTED");
inline const QString kArchiveDestroyed = QStringLiteral("DESTROYED");
inline const QString kArchiveForever = QStringLiteral("9999-12-31");

// The last day an archive record of `kind` for `year` is kept, "yyyy-MM-dd": 12-31 of year + 30
// (VOUCHER, BOOK, HANDOVER), kArchiveForever (REPORT_YEAR, APPRAISAL), else 12-31 of year + 10.
QString archiveKeepUntil(const QString& kind, int year);

// The title of the record of a kind for a year (and month for REPORT_MONTH).
QString archiveTitle(const QString& kind, int year, int month = 0);

struct DestroyRequest {
    QString keepUntil;
    QString status;
    QString appraisalConclusion;
    QString appraiser;
    QString appraisalDate;
};

enum class DestroyProblem { permanent, notExpired, notKept, appraisalMissing, badAppraisalDate };

// Nothing when the record may be put up for destruction on `today`: not permanent, kept past its
// keep-until day (the request opens the day after), status KEPT, the appraisal conclusion,
// appraiser and date filled (trimmed) and the date a real "yyyy-MM-dd". Otherwise the first problem
// in the order above.
std::optional<DestroyProblem> destroyBlock(const DestroyRequest& request, QDate today);

}  // namespace accounting
