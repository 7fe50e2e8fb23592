/*
 * Checks opening rows, derives the next year's openings from a year's balances and compares two
 * sets of openings. checkOpening rounds and totals the rows before judging them, so the issues it
 * returns carry totals in cents. openingsOfNextYear works on signed debit balances per code, moves
 * them between codes, and splits them into sides only at the end. firstCarryMismatch compares
 * given rows with such a carried set.
 */
#include "service/acct/engine/acct_opening_math.h"

#include <QSet>

namespace accounting {

std::vector<OpeningRow> roundedToCents(std::span<const OpeningRow> rows) {
    std::vector<OpeningRow> out;
    out.reserve(rows.size());
    for (const OpeningRow& row : rows)
        out.push_back({row.code, row.debit.roundedToCents(), row.credit.roundedToCents()});
    return out;
}

OpeningTotals totalsOf(std::span<const OpeningRow> rows) {
    OpeningTotals totals;
    for (const OpeningRow& row : rows) {
        totals.debit += row.debit;
        totals.credit += row.credit;
    }
    return totals;
}

std::optional<OpeningIssue> checkOpening(std::span<const OpeningRow> rows, const Chart& chart) {
    // Stays parallel to the given rows, so the loop can use one index for both the exact and the
    // rounded amounts.
    const std::vector<OpeningRow> cents = roundedToCents(rows);
    const OpeningTotals totals = totalsOf(cents);
    const auto issue = [&totals](OpeningProblem problem, const QString& code) {
        return OpeningIssue{problem, code, totals.debit, totals.credit};
    };
    QSet<QString> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const OpeningRow& row = rows[i];
        const Subject* subject = chart.find(row.code);
        if (!subject || !subject->isLeaf || !subject->isActive) return issue(OpeningProblem::notActiveLeaf, row.code);
        if (isPnl(*subject)) return issue(OpeningProblem::pnlSubject, row.code);
        if (seen.contains(row.code)) return issue(OpeningProblem::repeated, row.code);
        seen.insert(row.code);
        // Tests the unrounded amounts, so −0.001 is refused although it would round to zero.
        if (row.debit < Money() || row.credit < Money()) return issue(OpeningProblem::negative, row.code);
        // Tests the rounded amounts, so 10.00 against 0.004 passes because the second side becomes
        // 0.00.
        if (cents[i].debit != Money() && cents[i].credit != Money()) return issue(OpeningProblem::bothSides, row.code);
    }
    if (totals.debit != totals.credit) return issue(OpeningProblem::unbalanced, QString());
    return std::nullopt;
}

std::vector<OpeningRow> openingsOfNextYear(BookType type, const Chart& chart, std::span<const OpeningRow> openings,
                                           const std::map<QString, SubjectMovement>& movements) {
    // Net debit balance per code: openings, then the year's movements.
    std::map<QString, Money> balance;
    for (const OpeningRow& row : openings) balance[row.code] += row.debit - row.credit;
    for (const auto& [code, movement] : movements) balance[code] += movement.debit - movement.credit;

    // P&L leaves close into their target.
    std::map<QString, Money> closed;
    for (const auto& [code, net] : balance) {
        const Subject* subject = chart.find(code);
        if (subject && isPnl(*subject) && type != BookType::basic) {
            // Several leaves can share a target, and a target may hold a balance of its own, so
            // amounts are added rather than assigned. Basic books skip this and keep each code's
            // balance where it is.
            closed[closeTargetOf(type, *subject)] += net;
        } else {
            closed[code] += net;
        }
    }
    // The year's taxable income becomes retained profit.
    const QString income = type == BookType::simple ? QStringLiteral("22") : QStringLiteral("311");
    const QString retained = type == BookType::simple ? QStringLiteral("21") : QStringLiteral("312");
    if (type != BookType::basic) {
        // Must follow the loop above, since P&L closed into the income code has to move on with
        // it. A net of −500.00 there and −200.00 in retained profit become −700.00, written below
        // as a credit of 700.00.
        if (const auto it = closed.find(income); it != closed.end()) {
            // Copied first because erasing the entry invalidates the iterator.
            const Money moved = it->second;
            closed.erase(it);
            closed[retained] += moved;
        }
    }

    std::vector<OpeningRow> out;
    for (const auto& [code, net] : closed) {
        if (net == Money()) continue;
        if (net > Money()) {
            out.push_back({code, net, Money()});
        } else {
            out.push_back({code, Money(), -net});
        }
    }
    return out;
}

std::optional<CarryMismatch> firstCarryMismatch(std::span<const OpeningRow> given,
                                                std::span<const OpeningRow> carried) {
    std::map<QString, std::pair<OpeningRow, OpeningRow>> byCode;
    // Assigned, not summed: if a code occurs twice in one set, its last row counts.
    for (const OpeningRow& row : carried) byCode[row.code].first = row;
    for (const OpeningRow& row : given) byCode[row.code].second = row;
    for (auto& [code, pair] : byCode) {
        OpeningRow& expected = pair.first;
        OpeningRow& seen = pair.second;
        // A code found in only one set leaves a default row with zero amounts and no code on the
        // other side, so the code is filled in for both.
        expected.code = code;
        seen.code = code;
        if (expected.debit != seen.debit || expected.credit != seen.credit)
            return CarryMismatch{code, expected, seen};
    }
    return std::nullopt;
}

bool profileFrameChanged(const BooksFrame& stored, const BooksFrame& next) {
    return stored.bookType != next.bookType || !(stored.start == next.start);
}

}  // namespace accounting
