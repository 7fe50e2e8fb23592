#pragma once

#include "base/money.h"
#include "service/acct/engine/chart.h"
#include "service/acct/engine/voucher.h"

#include <QDate>
#include <QString>
#include <optional>
#include <span>
#include <vector>

// Fixed assets as plain values: the straight-line depreciation of a month, what an asset owes at
// the start of the books, and the entries of the depreciation and disposal vouchers. No SQL;
// amounts are whole cents and every computed month is rounded half away from zero once.
namespace accounting {

// The residual rate in ten-thousandths (0.05 is 500): the wire allows four decimals.
inline constexpr int kRateScale = 10'000;

struct FixedAsset {
    qint64 id = 0;
    QString name;
    Money original;
    QDate startDate;
    int usefulLife = 5;
    int rateE4 = 500;
    // Straight line from the start to the books' start period, recorded when the card was made.
    Money openingAccumulated;
    int openingMonths = 0;
    bool disposed = false;
};

// Index of a month: year × 12 + month − 1.
inline int monthIndex(Period period) { return period.year * 12 + period.month - 1; }

// original × (1 − rate), rounded to cents.
Money depreciableBase(Money original, int rateE4);
// original × (1 − rate) ÷ life ÷ 12, rounded to cents half away from zero.
Money monthlyDepreciation(Money original, int rateE4, int usefulLife);

// Where an asset stands before a month is depreciated.
struct AssetState {
    // Depreciation recorded so far, the opening amount included.
    Money accumulated;
    // Months recorded so far, the opening months included.
    int months = 0;
};

// What the month `period` owes for the asset: nothing when it is disposed, the month is not after
// its start month, or it is fully depreciated; otherwise the monthly amount capped at what is left,
// and on the last month of its life (its life × 12-th) the whole remainder, so the series sums to
// the depreciable base. A month that would be 0.00 is nothing.
std::optional<Money> depreciationDue(const FixedAsset& asset, const AssetState& state, Period period);

// What an asset started before the books' first month already owes: straight line over the months
// from the month after its start up to the month before `booksStart`, capped at the base.
AssetState openingState(const FixedAsset& asset, Period booksStart);

// The subjects the vouchers post to, by book type.
struct AssetSubjects {
    QString expense;       // 504 / 32
    QString accumulated;   // 152 / 06
    QString original;      // 151 / 06
    QString clearing;      // 153 / 32
    QString money;         // 102 / 01
    QString nonOperating;  // 511 (FULL only)
    QString income;        // 511 / 31
};
AssetSubjects assetSubjects(BookType type);
// The codes that must be leaves of the chart for a depreciation or a disposal.
std::vector<QString> depreciationCodes(BookType type);
std::vector<QString> disposalCodes(BookType type);

// One asset's share of a depreciation voucher.
struct DepreciationLine {
    QString name;
    Money amount;
};
// 借 expense / 贷 accumulated, one pair per asset named "计提折旧：" + name.
std::vector<Entry> depreciationEntries(BookType type, std::span<const DepreciationLine> lines);

// A disposal's figures.
struct Disposal {
    Money original;
    Money accumulated;
    Money income;
    Money expense;
};
// FULL: 借 153 net value / 借 152 accumulated / 贷 151 original; income 借 102 / 贷 153; expense
// 借 153 / 贷 102; the net of 153 to 511. SIMPLE: 借 32 / 贷 06 net value; income 借 01 / 贷 31;
// expense 借 32 / 贷 01. Lines of 0.00 are left out; `summary` names the asset.
std::vector<Entry> disposalEntries(BookType type, const Disposal& disposal, const QString& summary);

// A residual rate sent as a fraction, in ten-thousandths: 0 to 1 with at most four decimals.
std::optional<int> residualRateE4(const Json& value);

}  // namespace accounting
