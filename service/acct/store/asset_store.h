#pragma once

#include "service/acct/engine/acct_asset_math.h"

#include <optional>
#include <vector>

class Database;

// acct_fixed_assets and acct_fixed_asset_periods: the cards and their recorded months. What a card
// has accumulated is always read from its months (and its opening amount), never stored twice.
namespace accounting::store {

struct AssetRow {
    FixedAsset asset;
    // Opening amount and months plus the recorded months.
    AssetState state;
    // "yyyy-MM" of the latest recorded month, "" when none.
    QString lastPeriod;
    QString disposeDate;
    // "SELL", "SCRAP", "DAMAGE" or another type; "" while not disposed.
    QString disposeType;
};

std::vector<AssetRow> assetsOf(Database& db, qint64 ledgerId);
std::optional<AssetRow> assetOf(Database& db, qint64 ledgerId, qint64 assetId);

qint64 insertAsset(Database& db, qint64 ledgerId, const FixedAsset& asset);
void updateAsset(Database& db, qint64 assetId, const QString& name, int usefulLife, int rateE4);

// Whether the asset has a recorded month `period` ("yyyy-MM").
bool hasPeriod(Database& db, qint64 assetId, const QString& period);
struct PeriodRow {
    QString period;
    Money amount;
    Money accumulated;
    Money netValue;
};
void insertPeriod(Database& db, qint64 ledgerId, qint64 assetId, const PeriodRow& row, qint64 voucherId);
// Every recorded month, oldest first, as written when it was recorded.
std::vector<PeriodRow> periodsOf(Database& db, qint64 assetId);

void setDisposed(Database& db, qint64 assetId, const QString& type, QDate day, Money income, Money expense,
                 std::optional<qint64> voucherId);

// Undoes what a voucher carried: its months of depreciation and the disposal it recorded. Called
// when its draft is deleted or it is reversed, in that change's transaction.
void undoAssetVoucher(Database& db, qint64 ledgerId, qint64 voucherId);

}  // namespace accounting::store
