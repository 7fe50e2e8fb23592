/*
 * Stores fixed asset cards and their monthly depreciation rows, and works out each card's
 * accumulated amount, month count and latest month when it is read. Because those totals come from
 * the period rows, adding or deleting such rows changes a card's state without touching the card
 * itself. Periods and disposals carry a voucher id, and undoAssetVoucher uses it to take back what
 * that voucher recorded.
 */
#include "service/acct/store/asset_store.h"

#include "service/server/database.h"
#include "service/server/service_clock.h"

#include <QSqlQuery>

namespace accounting::store {

namespace {

// The subqueries refer to a.id, so a query using this list must alias acct_fixed_assets as a.
// COALESCE turns the NULL that SUM and MAX give for a card without periods into 0 and ''. MAX on
// text finds the latest month because "yyyy-MM" sorts by date: "2024-02" comes after "2023-12".
const QString kAssetStoreColumns = QStringLiteral(
    "a.id, a.name, a.original_micros, a.start_date, a.useful_life, a.residual_rate_e4, "
    "a.opening_accumulated_micros, a.opening_months, a.disposed, a.dispose_date, a.dispose_type, "
    "(SELECT COALESCE(SUM(p.amount_micros), 0) FROM acct_fixed_asset_periods p WHERE p.asset_id = a.id) "
    "AS recorded, "
    "(SELECT COUNT(*) FROM acct_fixed_asset_periods p WHERE p.asset_id = a.id) AS months, "
    "(SELECT COALESCE(MAX(p.period), '') FROM acct_fixed_asset_periods p WHERE p.asset_id = a.id) AS "
    "last_period");

AssetRow assetStoreRowOf(const QSqlQuery& q) {
    const auto micros = [&q](const char* column) {
        return Money::fromMicros(q.value(QLatin1String(column)).toLongLong());
    };
    AssetRow row;
    FixedAsset& a = row.asset;
    a.id = q.value(QStringLiteral("id")).toLongLong();
    a.name = q.value(QStringLiteral("name")).toString();
    a.original = micros("original_micros");
    // An empty or malformed date text yields an invalid QDate rather than an error.
    a.startDate = QDate::fromString(q.value(QStringLiteral("start_date")).toString(), Qt::ISODate);
    a.usefulLife = q.value(QStringLiteral("useful_life")).toInt();
    a.rateE4 = q.value(QStringLiteral("residual_rate_e4")).toInt();
    a.openingAccumulated = micros("opening_accumulated_micros");
    a.openingMonths = q.value(QStringLiteral("opening_months")).toInt();
    a.disposed = q.value(QStringLiteral("disposed")).toInt() != 0;
    // The opening figures cover what was depreciated before the recorded periods. With an opening
    // amount of 1200 over 12 months and two recorded periods of 100, the state is 1400 over 14
    // months.
    row.state.accumulated = a.openingAccumulated + micros("recorded");
    row.state.months = a.openingMonths + q.value(QStringLiteral("months")).toInt();
    row.lastPeriod = q.value(QStringLiteral("last_period")).toString();
    row.disposeDate = q.value(QStringLiteral("dispose_date")).toString();
    row.disposeType = q.value(QStringLiteral("dispose_type")).toString();
    return row;
}

}  // namespace

// The three subqueries run for each card, so the cost grows with both the cards and their periods.
std::vector<AssetRow> assetsOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kAssetStoreColumns +
                             QStringLiteral(" FROM acct_fixed_assets a WHERE a.ledger_id = ? ORDER BY a.id"),
                         {ledgerId});
    std::vector<AssetRow> rows;
    while (q.next()) rows.push_back(assetStoreRowOf(q));
    return rows;
}

std::optional<AssetRow> assetOf(Database& db, qint64 ledgerId, qint64 assetId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kAssetStoreColumns +
                             QStringLiteral(" FROM acct_fixed_assets a WHERE a.ledger_id = ? AND a.id = ?"),
                         {ledgerId, assetId});
    if (!q.next()) return std::nullopt;
    return assetStoreRowOf(q);
}

// The card's own id and disposed flag are ignored: the database assigns the id, which is returned,
// and the disposal columns start at their table defaults.
qint64 insertAsset(Database& db, qint64 ledgerId, const FixedAsset& a) {
    return db
        .run(QStringLiteral("INSERT INTO acct_fixed_assets (ledger_id, name, original_micros, start_date, "
                            "useful_life, residual_rate_e4, opening_accumulated_micros, opening_months, "
                            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {ledgerId, a.name, a.original.micros(), a.startDate.toString(Qt::ISODate), a.usefulLife,
              a.rateE4, a.openingAccumulated.micros(), a.openingMonths, nowText()})
        .lastInsertId()
        .toLongLong();
}

// Recorded periods keep their amounts when the life or rate changes, so the accumulated total is
// the same before and after this call.
void updateAsset(Database& db, qint64 assetId, const QString& name, int usefulLife, int rateE4) {
    db.run(QStringLiteral(
               "UPDATE acct_fixed_assets SET name = ?, useful_life = ?, residual_rate_e4 = ? WHERE id = ?"),
           {name, usefulLife, rateE4, assetId});
}

bool hasPeriod(Database& db, qint64 assetId, const QString& period) {
    return db.value(QStringLiteral(
                        "SELECT COUNT(*) FROM acct_fixed_asset_periods WHERE asset_id = ? AND period = ?"),
                    {assetId, period})
               .toLongLong() > 0;
}

// The accumulated and net values are a snapshot for periodsOf to list; a card's state is summed
// from the amounts alone. The voucher id is what later lets undoAssetVoucher find the row.
void insertPeriod(Database& db, qint64 ledgerId, qint64 assetId, const PeriodRow& row, qint64 voucherId) {
    db.run(QStringLiteral("INSERT INTO acct_fixed_asset_periods (ledger_id, asset_id, period, amount_micros, "
                          "accumulated_micros, net_value_micros, voucher_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, assetId, row.period, row.amount.micros(), row.accumulated.micros(),
            row.netValue.micros(), voucherId});
}

std::vector<PeriodRow> periodsOf(Database& db, qint64 assetId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT period, amount_micros, accumulated_micros, net_value_micros FROM "
                              "acct_fixed_asset_periods WHERE asset_id = ? ORDER BY period"),
               {assetId});
    std::vector<PeriodRow> rows;
    while (q.next()) {
        // Values are read by position and fill PeriodRow in declaration order, so the SELECT list
        // and the struct must change together.
        rows.push_back(PeriodRow{q.value(0).toString(), Money::fromMicros(q.value(1).toLongLong()),
                                 Money::fromMicros(q.value(2).toLongLong()),
                                 Money::fromMicros(q.value(3).toLongLong())});
    }
    return rows;
}

void setDisposed(Database& db, qint64 assetId, const QString& type, QDate day, Money income, Money expense,
                 std::optional<qint64> voucherId) {
    // Without a voucher, a typed null is bound and dispose_voucher_id becomes NULL. Such a
    // disposal is never matched by undoAssetVoucher, since NULL equals no id.
    db.run(QStringLiteral("UPDATE acct_fixed_assets SET disposed = 1, dispose_type = ?, dispose_date = ?, "
                          "dispose_income_micros = ?, dispose_expense_micros = ?, dispose_voucher_id = ? "
                          "WHERE id = ?"),
           {type, day.toString(Qt::ISODate), income.micros(), expense.micros(),
            voucherId ? QVariant(*voucherId) : QVariant(QMetaType(QMetaType::LongLong)), assetId});
}

void undoAssetVoucher(Database& db, qint64 ledgerId, qint64 voucherId) {
    // Deleting the rows is enough to roll back the accumulated amount, month count and last
    // period, as these are recomputed on the next read.
    db.run(QStringLiteral("DELETE FROM acct_fixed_asset_periods WHERE voucher_id = ?"), {voucherId});
    // Clearing dispose_voucher_id along with the rest makes a repeated call harmless: the card no
    // longer matches. A voucher that carried just depreciation matches no card here.
    db.run(QStringLiteral("UPDATE acct_fixed_assets SET disposed = 0, dispose_type = '', dispose_date = '', "
                          "dispose_income_micros = 0, dispose_expense_micros = 0, dispose_voucher_id = NULL "
                          "WHERE ledger_id = ? AND dispose_voucher_id = ?"),
           {ledgerId, voucherId});
}

}  // namespace accounting::store
