/*
 * Turns a year's openings and posted lines into ledger rows, keeping balances as signed debit
 * minus credit until a row is written, when they split into an absolute amount and a side. Two
 * paths run through it. topLevelFigures rolls codes up to their top-level subject and feeds
 * generalLedger and trialBalance; the visit functions take start balances, walk the period's lines
 * in booking order and emit a running balance after each line. detailLedger and journal only
 * collect what their visit counterparts emit. The helpers hold pointers into the caller's chart
 * and lines, so both must stay unchanged during a call.
 */
#include "service/acct/engine/acct_ledger_math.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace accounting {

namespace {

const QString kDebit = QStringLiteral("DEBIT");
const QString kCredit = QStringLiteral("CREDIT");
// Deeper than any chart goes; only guards a chart whose parents loop.
constexpr int kMaxDepth = 32;

// The chart by code, with each code's chain of ancestors looked up once.
class ChartIndex {
public:
    // Keeps the addresses of the subjects rather than copies, so the subjects must outlive the
    // index. If a code is listed twice, the later subject replaces the earlier one.
    explicit ChartIndex(const Chart& chart) {
        for (const Subject& subject : chart.subjects()) byCode_.insert(subject.code, &subject);
    }
    const Subject* find(const QString& code) const { return byCode_.value(code, nullptr); }

    // The code's top-level ancestor (itself when it has no parent in the chart).
    const QString& topOf(const QString& code) {
        // Remembers each answer because topLevelFigures asks again for every opening and counted
        // line; filling this cache is why the method is not const.
        auto it = top_.find(code);
        if (it != top_.end()) return it.value();
        QString current = code;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            const Subject* subject = find(current);
            // The climb stops at the last code the chart knows, so a subject whose parent is
            // absent from the chart counts as top-level itself.
            if (!subject || subject->parentCode.isEmpty() || !find(subject->parentCode)) break;
            current = subject->parentCode;
        }
        // The returned reference points into the cache and may become invalid at the next
        // insertion, so a caller must finish with it before asking for another code.
        return top_.insert(code, current).value();
    }

    // Whether `code` is `ancestor` or lies below it.
    bool within(const QString& code, const QString& ancestor) const {
        // The parent code is compared before it is looked up, so a parent that the chart lacks
        // still matches as an ancestor. A code the chart lacks is within itself only.
        QString current = code;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            if (current == ancestor) return true;
            const Subject* subject = find(current);
            if (!subject || subject->parentCode.isEmpty()) return false;
            current = subject->parentCode;
        }
        // Reached when the step limit runs out, as with looping parents that never meet the
        // ancestor.
        return false;
    }

    QString nameOf(const QString& code) const {
        const Subject* subject = find(code);
        return subject ? subject->name : QString();
    }
    QString directionOf(const QString& code) const {
        const Subject* subject = find(code);
        // Anything but an explicit credit direction reads as debit, including a code the chart
        // lacks.
        return subject && subject->direction == kCredit ? kCredit : kDebit;
    }

private:
    QHash<QString, const Subject*> byCode_;
    QHash<QString, QString> top_;
};

// Where a line falls against the period: before it (an earlier month of the year), in it, or after.
enum class Place { before, within, after };

// Compares months only, so the year must already have been checked with counts. Without a month
// the whole year is within, nothing is before, and start balances are then the openings alone.
Place placeOf(const PostedLine& line, const BookPeriod& period) {
    if (!period.month) return Place::within;
    const int month = line.date.month();
    if (month < *period.month) return Place::before;
    return month == *period.month ? Place::within : Place::after;
}

bool counts(const PostedLine& line, const BookPeriod& period) {
    // An invalid QDate reports year 0, so the validity test keeps such a line out even when the
    // period's year is still at its default of 0.
    return inBooks(line.status) && line.date.isValid() && line.date.year() == period.year;
}

// Posting times are compared as text, which follows time order because the stored format is
// zero-padded with the largest unit first; a line never posted has "" and sorts ahead on its date.
// The position settles ties within one voucher.
bool bookingOrder(const PostedLine* a, const PostedLine* b) {
    if (a->date != b->date) return a->date < b->date;
    if (a->postedAt != b->postedAt) return a->postedAt < b->postedAt;
    if (a->voucherId != b->voucherId) return a->voucherId < b->voucherId;
    return a->position < b->position;
}

// The period's lines that pass `keep`, in booking order.
template <typename Keep>
std::vector<const PostedLine*> periodLines(std::span<const PostedLine> lines, const BookPeriod& period,
                                           Keep keep) {
    // Holds pointers into the caller's span to avoid copying lines, so the result is valid only
    // while that span is.
    std::vector<const PostedLine*> out;
    for (const PostedLine& line : lines)
        if (counts(line, period) && placeOf(line, period) == Place::within && keep(line))
            out.push_back(&line);
    // The store hands a book's lines over in this order already; checking costs one comparison a line.
    if (!std::is_sorted(out.begin(), out.end(), bookingOrder))
        std::stable_sort(out.begin(), out.end(), bookingOrder);
    return out;
}

// Each code's signed balance at the period's start, for codes that pass `keep`.
template <typename Keep>
QHash<QString, Money> startBalances(std::span<const OpeningRow> openings, std::span<const PostedLine> lines,
                                    const BookPeriod& period, Keep keep) {
    // Codes without an opening or an earlier line get no entry; a reader that uses operator[] then
    // starts from zero.
    QHash<QString, Money> out;
    for (const OpeningRow& row : openings)
        if (keep(row.code)) out[row.code] += row.debit - row.credit;
    // For a March period this adds January and February: an opening of 100.00 debit and a January
    // credit of 30.00 give a start balance of 70.00.
    for (const PostedLine& line : lines)
        if (counts(line, period) && placeOf(line, period) == Place::before && keep(line.subjectCode))
            out[line.subjectCode] += line.debit - line.credit;
    return out;
}

}  // namespace

bool beforeStart(const BookPeriod& period) {
    // A start year of 0 means no start was given, so no period can lie before it.
    if (period.start.year <= 0) return false;
    if (period.year != period.start.year) return period.year < period.start.year;
    // With a start of April, March of the start year is before it, but the whole start year is
    // not, since it also covers months after the start.
    return period.month && *period.month < period.start.month;
}

QString balanceSide(Money signedBalance, const QString& normal) {
    if (signedBalance.isZero()) return normal;
    return signedBalance.isNegative() ? kCredit : kDebit;
}

std::vector<SubjectFigures> topLevelFigures(const Chart& chart, std::span<const OpeningRow> openings,
                                            std::span<const PostedLine> lines, const BookPeriod& period) {
    if (beforeStart(period)) return {};
    ChartIndex index(chart);
    std::map<QString, SubjectFigures> byTop;
    // Finds or creates the figures of a code's top-level subject. Name and direction are filled
    // only on creation, and std::map keeps references to its elements valid while others are
    // added.
    const auto figuresOf = [&](const QString& code) -> SubjectFigures& {
        const QString& top = index.topOf(code);
        auto [it, added] = byTop.try_emplace(top);
        if (added) {
            it->second.code = top;
            it->second.name = index.nameOf(top);
            it->second.direction = index.directionOf(top);
        }
        return it->second;
    };
    for (const OpeningRow& row : openings) figuresOf(row.code).opening += row.debit - row.credit;
    for (const PostedLine& line : lines) {
        if (!counts(line, period)) continue;
        const Place place = placeOf(line, period);
        // Lines of later months touch neither the opening nor the closing, so the closing is that
        // of the period's end.
        if (place == Place::after) continue;
        SubjectFigures& figures = figuresOf(line.subjectCode);
        if (place == Place::before) {
            figures.opening += line.debit - line.credit;
        } else {
            figures.debit += line.debit;
            figures.credit += line.credit;
            // Set even when the line's amounts cancel out, so a subject with 50.00 on both sides
            // and no balance still gets a row.
            figures.moved = true;
        }
    }
    std::vector<SubjectFigures> out;
    for (auto& [code, figures] : byTop) {
        // Computed once all lines are in. An opening of 100.00, debits of 50.00 and credits of
        // 170.00 close at −20.00, which the ledger shows as 20.00 on the credit side.
        figures.closing = figures.opening + figures.debit - figures.credit;
        if (figures.moved || !figures.opening.isZero() || !figures.closing.isZero()) out.push_back(figures);
    }
    return out;
}

std::vector<GeneralRow> generalLedger(const Chart& chart, std::span<const OpeningRow> openings,
                                      std::span<const PostedLine> lines, const BookPeriod& period) {
    std::vector<GeneralRow> out;
    // The subject's own direction matters only when the closing is zero; otherwise the sign
    // decides the side.
    for (const SubjectFigures& f : topLevelFigures(chart, openings, lines, period))
        out.push_back(
            {f.code, f.name, f.debit, f.credit, f.closing.abs(), balanceSide(f.closing, f.direction)});
    return out;
}

std::vector<DetailRow> detailLedger(const Chart& chart, std::span<const OpeningRow> openings,
                                    std::span<const PostedLine> lines, const BookPeriod& period) {
    std::vector<DetailRow> out;
    visitDetailLedger(chart, openings, lines, period, [&out](const DetailRowView& row) {
        // Copies the line out of the view, since the view only refers to it and the collected rows
        // may outlive the caller's lines.
        out.push_back({row.line, row.subjectName, row.balance, row.balanceDirection});
    });
    return out;
}

void visitDetailLedger(const Chart& chart, std::span<const OpeningRow> openings,
                       std::span<const PostedLine> lines, const BookPeriod& period,
                       const DetailVisit& visit) {
    if (beforeStart(period)) return;
    const ChartIndex index(chart);
    const auto all = [](const auto&) { return true; };
    // One running balance per exact subject code: children are not rolled up here, unlike in
    // topLevelFigures.
    QHash<QString, Money> running = startBalances(openings, lines, period, all);
    for (const PostedLine* line : periodLines(lines, period, all)) {
        // A code with no start balance is created at zero here. The reference is used only until
        // the next turn, before another insertion can move it.
        Money& balance = running[line->subjectCode];
        balance += line->debit - line->credit;
        // Called after the balance is updated, so the row shows the balance including its own
        // line. The view refers to the caller's line, so a visitor must copy what it keeps.
        visit({*line, index.nameOf(line->subjectCode), balance.abs(),
               balanceSide(balance, index.directionOf(line->subjectCode))});
    }
}

std::vector<DetailRow> journal(const Chart& chart, std::span<const OpeningRow> openings,
                               std::span<const PostedLine> lines, const BookPeriod& period,
                               const QString& code) {
    std::vector<DetailRow> out;
    visitJournal(chart, openings, lines, period, code, [&out](const DetailRowView& row) {
        out.push_back({row.line, row.subjectName, row.balance, row.balanceDirection});
    });
    return out;
}

void visitJournal(const Chart& chart, std::span<const OpeningRow> openings, std::span<const PostedLine> lines,
                  const BookPeriod& period, const QString& code, const DetailVisit& visit) {
    if (beforeStart(period)) return;
    const ChartIndex index(chart);
    // Saves climbing the chart again for each line, as both the start balances and the line
    // selection ask about the same codes.
    QHash<QString, bool> withinCache;
    const auto keepCode = [&](const QString& lineCode) {
        auto it = withinCache.find(lineCode);
        if (it == withinCache.end()) it = withinCache.insert(lineCode, index.within(lineCode, code));
        return it.value();
    };
    Money balance;
    // Merges the start balances of the subject and its descendants into one: 100.00 on one child
    // and −30.00 on another start the journal at 70.00.
    for (const Money start : startBalances(openings, lines, period, keepCode)) balance += start;
    // Taken from the requested code, not from each line's subject, because the running balance
    // belongs to the whole subtree.
    const QString normal = index.directionOf(code);
    for (const PostedLine* line :
         periodLines(lines, period, [&](const PostedLine& l) { return keepCode(l.subjectCode); })) {
        balance += line->debit - line->credit;
        visit({*line, index.nameOf(line->subjectCode), balance.abs(), balanceSide(balance, normal)});
    }
}

QStringList subjectAndDescendants(const Chart& chart, const QString& code) {
    const ChartIndex index(chart);
    QStringList out{code};
    // The requested code is already first in the list, so it is skipped here to keep it from
    // appearing twice.
    for (const Subject& subject : chart.subjects())
        if (subject.code != code && index.within(subject.code, code)) out.append(subject.code);
    return out;
}

std::vector<TrialRow> trialBalance(const Chart& chart, std::span<const OpeningRow> openings,
                                   std::span<const PostedLine> lines, const BookPeriod& period) {
    std::vector<TrialRow> out;
    for (const SubjectFigures& f : topLevelFigures(chart, openings, lines, period)) {
        // Both closing cells start at zero and only the one matching the sign is filled: −20.00
        // gives 20.00 on the credit side and 0.00 on the debit side. A zero closing leaves both at
        // zero.
        TrialRow row{f.code,  f.name,   f.opening.abs(), balanceSide(f.opening, f.direction),
                     f.debit, f.credit, Money(),         Money()};
        (f.closing.isNegative() ? row.creditBalance : row.debitBalance) = f.closing.abs();
        out.push_back(row);
    }
    return out;
}

}  // namespace accounting
