#pragma once

#include "base/money.h"
#include "service/acct/engine/acct_opening_math.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The books of one year as plain values: general ledger, detail ledger, journals and the trial
// balance, computed from the chart, the year's openings and the lines of its vouchers. No SQL.
//
// Balances are signed on the debit side inside (debit − credit); a row gives the absolute amount
// and the side it lies on. Child subjects roll up into their ancestors.
namespace accounting {

// One entry line of a voucher with what the books show of its voucher.
struct PostedLine {
    QDate date;
    // As stored ("yyyy-MM-dd HH:mm:ss", local), "" when never posted.
    QString postedAt;
    qint64 voucherId = 0;
    QString voucherNo;
    QString source;
    VoucherStatus status = VoucherStatus::posted;
    std::optional<qint64> reversalOf;
    int position = 0;
    QString subjectCode;
    QString summary;
    Money debit;
    Money credit;
};

// What one book is asked for: a year, one of its months or the whole year (no month), and the
// month the books start in (year 0: not given). A period before the start is empty.
struct BookPeriod {
    int year = 0;
    std::optional<int> month;
    Period start;
};

// Whether the period lies before the books' start: a year before the start year, or a month of
// the start year before the start month.
bool beforeStart(const BookPeriod& period);

// The side of a signed balance: "DEBIT" above zero, "CREDIT" below, `normal` at zero.
QString balanceSide(Money signedBalance, const QString& normal);

// The year's figures of one subject over the period.
struct SubjectFigures {
    QString code;
    QString name;
    // The subject's normal side, "DEBIT" when the chart does not say.
    QString direction;
    // Signed balance at the start of the period: the year's opening plus the lines of the year's
    // earlier months.
    Money opening;
    Money debit;
    Money credit;
    // Signed balance at the end of the period.
    Money closing;
    // Whether any line of the period falls on it.
    bool moved = false;
};

// One figure per top-level subject (a subject without a parent in the chart) that has an opening,
// a line in the period or a closing balance, by code; its children rolled into it. A code the chart
// lacks stands as a top-level subject of its own. Only lines whose voucher is in the books count.
std::vector<SubjectFigures> topLevelFigures(const Chart& chart, std::span<const OpeningRow> openings,
                                            std::span<const PostedLine> lines, const BookPeriod& period);

// A row of the general ledger: the period's totals and the closing balance.
struct GeneralRow {
    QString subjectCode;
    QString subjectName;
    Money debit;
    Money credit;
    Money balance;
    QString balanceDirection;
};
std::vector<GeneralRow> generalLedger(const Chart& chart, std::span<const OpeningRow> openings,
                                      std::span<const PostedLine> lines, const BookPeriod& period);

// A row of the detail ledger or a journal: one line with the running balance after it.
struct DetailRow {
    PostedLine line;
    QString subjectName;
    Money balance;
    QString balanceDirection;
};

// A row of the detail ledger or a journal as it is made, for a reader that writes it out at once:
// the line itself rather than a copy of it.
struct DetailRowView {
    const PostedLine& line;
    QString subjectName;
    Money balance;
    QString balanceDirection;
};
using DetailVisit = std::function<void(const DetailRowView&)>;

// Every line of the period in booking order (voucher date, posting time, voucher id, position),
// each with its subject's running balance, starting from the subject's balance at the period's
// start.
std::vector<DetailRow> detailLedger(const Chart& chart, std::span<const OpeningRow> openings,
                                    std::span<const PostedLine> lines, const BookPeriod& period);
// The same rows handed to `visit` one by one, in order.
void visitDetailLedger(const Chart& chart, std::span<const OpeningRow> openings,
                       std::span<const PostedLine> lines, const BookPeriod& period, const DetailVisit& visit);

// The lines of the period on `code` and its descendants in booking order, with one running balance
// across them that starts from their summed balance at the period's start; a zero balance takes
// the normal side of `code`.
std::vector<DetailRow> journal(const Chart& chart, std::span<const OpeningRow> openings,
                               std::span<const PostedLine> lines, const BookPeriod& period,
                               const QString& code);
// The same rows handed to `visit` one by one, in order.
void visitJournal(const Chart& chart, std::span<const OpeningRow> openings, std::span<const PostedLine> lines,
                  const BookPeriod& period, const QString& code, const DetailVisit& visit);

// `code` with every subject of the chart below it, in chart order (`code` first, also when the
// chart lacks it).
QStringList subjectAndDescendants(const Chart& chart, const QString& code);

// A row of the trial balance: opening on its side (the normal side when zero), the period's
// totals, and the closing balance on its side with the other side 0.
struct TrialRow {
    QString subjectCode;
    QString subjectName;
    Money openingBalance;
    QString openingDirection;
    Money debitAmount;
    Money creditAmount;
    Money debitBalance;
    Money creditBalance;
};
std::vector<TrialRow> trialBalance(const Chart& chart, std::span<const OpeningRow> openings,
                                   std::span<const PostedLine> lines, const BookPeriod& period);

}  // namespace accounting
