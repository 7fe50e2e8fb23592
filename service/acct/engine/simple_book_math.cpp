/*
 * Turns posted voucher lines and hand-made rows into the simple books' registers, monthly profits
 * and report movements. Voucher lines are filtered and signed in one place, simpleBookVoucherRows,
 * and the monthly profits build on its rows. Hand rows join them in the monthly profits, or are
 * added to subject movements for the reports; both paths first drop the rows that another row
 * corrects. The profit by source comes from running the monthly calculation twice, each time with
 * one of the two inputs left empty.
 */
#include "service/acct/engine/simple_book_math.h"

#include "service/acct/engine/acct_voucher_rules.h"

#include <algorithm>
#include <set>

namespace accounting {

namespace {

// Whether `code` is `ancestor` or lies below it in the chart (a parent chain that loops ends the
// walk).
bool within(const Chart& chart, const QString& code, const QString& ancestor) {
    QString current = code;
    for (int depth = 0; depth < 32; ++depth) {
        // Compared before the lookup, so a line on the root code itself matches even if the chart
        // doesn't hold that code.
        if (current == ancestor) return true;
        const Subject* subject = chart.find(current);
        if (!subject || subject->parentCode.isEmpty()) return false;
        current = subject->parentCode;
    }
    return false;
}

// The rows a later row corrects: they count nowhere.
std::set<qint64> correctedIds(std::span<const SimpleBookHandRow> rows) {
    // Callers pass the full list, before any filter by date or register, so a correction dated in
    // another month still removes its target. In a chain where row 2 corrects 1 and row 3 corrects
    // 2, only row 3 is left to count.
    std::set<qint64> out;
    for (const SimpleBookHandRow& row : rows)
        if (row.correctOf) out.insert(*row.correctOf);
    return out;
}

}  // namespace

QString simpleRegisterName(SimpleRegister book) {
    switch (book) {
        case SimpleRegister::income:
            return QStringLiteral("经营收入账");
        case SimpleRegister::expense:
            return QStringLiteral("经营费用账");
        case SimpleRegister::purchases:
            // Leaves the switch for the return below, which keeps a return value on every path.
            break;
    }
    return QStringLiteral("商品（材料）购进账");
}

std::optional<SimpleRegister> simpleRegisterNamed(const QString& book) {
    // Searches through simpleRegisterName, so names and registers can't drift apart; a register
    // missing from kSimpleRegistersFed would not be found.
    for (const SimpleRegister fed : kSimpleRegistersFed)
        if (simpleRegisterName(fed) == book) return fed;
    return std::nullopt;
}

std::vector<SimpleBookVoucherRow> simpleBookVoucherRows(const Chart& chart, std::span<const PostedLine> lines,
                                                        SimpleRegister book) {
    // The register's root subject; lines on it or below it belong to the register.
    const QString root = book == SimpleRegister::income    ? QStringLiteral("31")
                         : book == SimpleRegister::expense ? QStringLiteral("32")
                                                           : QStringLiteral("03");
    std::vector<SimpleBookVoucherRow> out;
    for (const PostedLine& line : lines) {
        if (!inBooks(line.status) || line.source == kCarryForwardSource) continue;
        if (!within(chart, line.subjectCode, root)) continue;
        Money amount;
        // Amounts are signed towards the register's normal side: on income, a credit of 500 gives
        // 500 and a debit of 50 gives -50, so a return lowers the sum instead of vanishing.
        switch (book) {
            case SimpleRegister::income:
                amount = line.credit - line.debit;
                break;
            case SimpleRegister::expense:
                amount = line.debit - line.credit;
                break;
            case SimpleRegister::purchases:
                // Only what came in: a debit line (a red voucher's negated debit included).
                if (line.debit.isZero()) continue;
                amount = line.debit;
                break;
        }
        out.push_back({line.date, line.summary, amount, line.voucherId, line.voucherNo, line.position});
    }
    // Dates and vouchers run newest first, but positions run upwards, so a voucher's lines still
    // read from top to bottom. The stable sort keeps lines that tie on all three keys in their
    // given order.
    std::stable_sort(out.begin(), out.end(),
                     [](const SimpleBookVoucherRow& a, const SimpleBookVoucherRow& b) {
                         if (a.date != b.date) return a.date > b.date;
                         if (a.voucherId != b.voucherId) return a.voucherId > b.voucherId;
                         return a.position < b.position;
                     });
    return out;
}

void addSimpleBookHandRows(std::map<QString, SubjectMovement>& movements,
                           std::span<const SimpleBookHandRow> rows, int year, int toMonth) {
    // Built from all rows before the date test below, so a March row corrected by one dated in
    // April stays out even when toMonth is 3.
    const std::set<qint64> corrected = correctedIds(rows);
    for (const SimpleBookHandRow& row : rows) {
        if (corrected.contains(row.id) || row.date.year() != year || row.date.month() > toMonth) continue;
        switch (row.book) {
            case SimpleRegister::income:
                // The entry is created at zero when the subject had no movement, and otherwise
                // added to. A second call with the same rows would count them twice.
                movements[QStringLiteral("31")].credit += row.amount;
                break;
            case SimpleRegister::expense:
                movements[QStringLiteral("32")].debit += row.amount;
                break;
            case SimpleRegister::purchases:
                movements[QStringLiteral("03")].debit += row.amount;
                break;
        }
    }
}

std::vector<SimpleMonthProfit> simpleMonthProfits(const Chart& chart, std::span<const PostedLine> lines,
                                                  std::span<const SimpleBookHandRow> rows) {
    // Keyed by year * 100 + month, so the map's reverse order is newest first.
    std::map<int, SimpleMonthProfit> months;
    // Creates the month on first use and returns a reference into the map, which std::map keeps
    // valid while other months are inserted. Asking for a month is enough to make it appear in the
    // result.
    const auto monthOf = [&months](const QDate& date) -> SimpleMonthProfit& {
        SimpleMonthProfit& month = months[date.year() * 100 + date.month()];
        month.year = date.year();
        month.month = date.month();
        return month;
    };
    // Reuses the register's own rows, so the profit follows the same filters and signs as the
    // registers.
    for (const SimpleBookVoucherRow& row : simpleBookVoucherRows(chart, lines, SimpleRegister::income))
        monthOf(row.date).income += row.amount;
    for (const SimpleBookVoucherRow& row : simpleBookVoucherRows(chart, lines, SimpleRegister::expense))
        monthOf(row.date).expense += row.amount;
    const std::set<qint64> corrected = correctedIds(rows);
    for (const SimpleBookHandRow& row : rows) {
        // Purchases are no part of the profit. They are skipped before monthOf is called, so a
        // month holding only purchases gets no entry.
        if (corrected.contains(row.id) || row.book == SimpleRegister::purchases) continue;
        SimpleMonthProfit& month = monthOf(row.date);
        (row.book == SimpleRegister::income ? month.income : month.expense) += row.amount;
    }
    std::vector<SimpleMonthProfit> out;
    for (auto it = months.rbegin(); it != months.rend(); ++it) out.push_back(it->second);
    return out;
}

SimpleProfitSources simpleProfitBySource(const Chart& chart, std::span<const PostedLine> lines,
                                         std::span<const SimpleBookHandRow> rows,
                                         const std::function<bool(int, int)>& counts) {
    // A month's profit is its income less its expenses, so it splits exactly as its rows do.
    const auto sum = [&counts](const std::vector<SimpleMonthProfit>& months) {
        // Months are filtered whole by the caller's predicate; an empty function tests false and
        // lets every month through.
        Money total;
        for (const SimpleMonthProfit& month : months)
            if (!counts || counts(month.year, month.month)) total += month.profit();
        return total;
    };
    // The first run sees no hand rows and the second no vouchers, so the two parts add up to the
    // full profit. With voucher income 3000 and expenses 1200 plus a hand-made expense of 200, the
    // result is 1800 and -200.
    return {sum(simpleMonthProfits(chart, lines, {})), sum(simpleMonthProfits(chart, {}, rows))};
}

QString simpleMonthProfitSummary(const SimpleMonthProfit& month) {
    // Each arg call fills the lowest marker still open, so the year must come before the month;
    // the last call fills both amounts in one step.
    return QStringLiteral("%1 年 %2 月经营所得（经营收入 %3 − 经营费用 %4）")
        .arg(month.year)
        .arg(month.month)
        .arg(month.income.toFixed(2), month.expense.toFixed(2));
}

}  // namespace accounting
