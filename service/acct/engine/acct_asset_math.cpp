/*
 * Works out straight-line depreciation of fixed assets and turns depreciation and disposals into
 * balanced voucher entries. depreciableBase gives the total to write off and monthlyDepreciation
 * its even share; openingState derives what had been written off before the books began, and
 * depreciationDue uses such a state to settle one month. The entry builders take their subject
 * codes from assetSubjects by book type. Nothing is stored here, so the caller carries AssetState
 * from month to month.
 */
#include "service/acct/engine/acct_asset_math.h"

#include <algorithm>
#include <cmath>

namespace accounting {

namespace {

constexpr qint64 kMicrosPerCent = 10'000;

// numerator ÷ denominator (both ≥ 0, denominator > 0) rounded half away from zero.
qint64 roundedQuotient(qint64 numerator, qint64 denominator) {
    // Adding half the divisor turns truncation into rounding: 7 / 3 gives (7 + 1) / 3 = 2, and 8 /
    // 3 gives 9 / 3 = 3.
    return (numerator + denominator / 2) / denominator;
}

qint64 centsOf(Money amount) { return amount.roundedToCents().micros() / kMicrosPerCent; }

Money fromCents(qint64 cents) { return Money::fromCents(cents); }

Entry debit(const QString& summary, const QString& code, Money amount) { return {summary, code, amount, Money()}; }
Entry credit(const QString& summary, const QString& code, Money amount) { return {summary, code, Money(), amount}; }

}  // namespace

Money depreciableBase(Money original, int rateE4) {
    if (original <= Money()) return Money();
    return fromCents(roundedQuotient(centsOf(original) * (kRateScale - rateE4), kRateScale));
}

Money monthlyDepreciation(Money original, int rateE4, int usefulLife) {
    if (original <= Money() || usefulLife <= 0) return Money();
    // One division covers rate and life together, so the amount is rounded once. The cast keeps
    // the divisor from being computed as int.
    return fromCents(
        roundedQuotient(centsOf(original) * (kRateScale - rateE4), qint64(kRateScale) * usefulLife * 12));
}

std::optional<Money> depreciationDue(const FixedAsset& asset, const AssetState& state, Period period) {
    if (asset.disposed || !asset.startDate.isValid()) return std::nullopt;
    // Depreciation begins in the month after the start: an asset of 15 March has nothing due in
    // March and its first amount in April.
    if (monthIndex(period) <= monthIndex(periodOf(asset.startDate))) return std::nullopt;
    const Money left = depreciableBase(asset.original, asset.rateE4) - state.accumulated;
    if (left <= Money()) return std::nullopt;
    Money amount = std::min(monthlyDepreciation(asset.original, asset.rateE4, asset.usefulLife), left);
    // The last month of the life takes all that is left, which absorbs the rounding. A base of
    // 9,500.00 over 60 months is 158.33 a month; 59 of them make 9,341.47, so the last is 158.53.
    if (state.months + 1 >= asset.usefulLife * 12) amount = left;
    if (amount <= Money()) return std::nullopt;
    return amount;
}

AssetState openingState(const FixedAsset& asset, Period booksStart) {
    AssetState state;
    if (!asset.startDate.isValid() || booksStart.year <= 0) return state;
    // Counts the months strictly between start and books: March to June gives 2, April and May.
    const int months = monthIndex(booksStart) - monthIndex(periodOf(asset.startDate)) - 1;
    if (months <= 0) return state;
    const Money base = depreciableBase(asset.original, asset.rateE4);
    const int lifeMonths = asset.usefulLife * 12;
    state.months = std::min(months, lifeMonths);
    if (months >= lifeMonths) {
        state.accumulated = base;
    } else {
        const Money monthly = monthlyDepreciation(asset.original, asset.rateE4, asset.usefulLife);
        // Multiplies the rounded share, as monthly postings would have; the cap matters when it
        // was rounded up.
        state.accumulated = std::min(Money::fromMicros(monthly.micros() * months), base);
    }
    return state;
}

AssetSubjects assetSubjects(BookType type) {
    if (type == BookType::simple)
        return {QStringLiteral("32"), QStringLiteral("06"), QStringLiteral("06"), QStringLiteral("32"),
                QStringLiteral("01"), QString(), QStringLiteral("31")};
    return {QStringLiteral("504"), QStringLiteral("152"), QStringLiteral("151"), QStringLiteral("153"),
            QStringLiteral("102"), QStringLiteral("511"), QStringLiteral("511")};
}

std::vector<QString> depreciationCodes(BookType type) {
    const AssetSubjects s = assetSubjects(type);
    return {s.expense, s.accumulated};
}

// Must name the same codes that disposalEntries posts for the type, so change both together.
std::vector<QString> disposalCodes(BookType type) {
    const AssetSubjects s = assetSubjects(type);
    if (type == BookType::simple) return {s.clearing, s.original, s.money, s.income};
    return {s.clearing, s.accumulated, s.original, s.money, s.nonOperating};
}

std::vector<Entry> depreciationEntries(BookType type, std::span<const DepreciationLine> lines) {
    const AssetSubjects s = assetSubjects(type);
    std::vector<Entry> entries;
    for (const DepreciationLine& line : lines) {
        const QString summary = QStringLiteral("计提折旧：") + line.name;
        entries.push_back(debit(summary, s.expense, line.amount));
        entries.push_back(credit(summary, s.accumulated, line.amount));
    }
    return entries;
}

// Example outside simple books: original 10,000, accumulated 9,000, income 600, expense 100. Net
// is 1,000 and left is 1,000 + 100 - 600 = 500, a loss; clearing then has 1,100 on both sides.
std::vector<Entry> disposalEntries(BookType type, const Disposal& d, const QString& summary) {
    const AssetSubjects s = assetSubjects(type);
    const Money net = d.original - d.accumulated;
    std::vector<Entry> entries;
    const auto pair = [&](const QString& debitCode, const QString& creditCode, Money amount) {
        if (amount <= Money()) return;
        entries.push_back(debit(summary, debitCode, amount));
        entries.push_back(credit(summary, creditCode, amount));
    };
    if (type == BookType::simple) {
        pair(s.clearing, s.original, net);
        pair(s.money, s.income, d.income);
        pair(s.clearing, s.money, d.expense);
        return entries;
    }
    // These three balance only together, as net + accumulated = original.
    if (net > Money()) entries.push_back(debit(summary, s.clearing, net));
    if (d.accumulated > Money()) entries.push_back(debit(summary, s.accumulated, d.accumulated));
    if (d.original > Money()) entries.push_back(credit(summary, s.original, d.original));
    pair(s.money, s.clearing, d.income);
    pair(s.clearing, s.money, d.expense);
    // What is left on 153 (a debit is a loss) goes to 511.
    const Money left = net + d.expense - d.income;
    if (left > Money()) pair(s.nonOperating, s.clearing, left);
    if (left < Money()) pair(s.clearing, s.nonOperating, -left);
    return entries;
}

// 0.05 is 50,000 micros and gives 500; 0.00005 is 50 micros, no multiple of 100, and is refused.
// Both 0 and 1 are allowed.
std::optional<int> residualRateE4(const Json& value) {
    const std::optional<Money> rate = Money::fromJson(value);
    if (!value.is_number() || !rate) return std::nullopt;
    // Money holds six decimals; four are allowed.
    if (rate->micros() % 100 != 0 || *rate < Money() || *rate > Money::fromYuan(1)) return std::nullopt;
    return int(rate->micros() / 100);
}

}  // namespace accounting
