#pragma once

#include "base/money.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class Database;

// What other modules may ask of the record module's rows.
namespace records {

// Whether the record belongs to the ledger.
bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId);

// The records of the user's own ledgers dated `from` to `to` (yyyy-MM-dd, both included): how
// many, the exact expense and income sums, and the expense per category (unordered).
struct PeriodSums {
    qint64 count = 0;
    Money expense;
    Money income;
    QList<QPair<QString, Money>> expenseByCategory;
};
PeriodSums ownPeriodSums(Database& db, qint64 userId, const QString& from, const QString& to);

// Per user, over each user's own ledgers, the records dated `from` to `to`: how many, the expense
// and income sums. Users without records in the range are absent.
struct UserSums {
    qint64 count = 0;
    Money expense;
    Money income;
};
QHash<qint64, UserSums> periodSumsByUser(Database& db, const QString& from, const QString& to);

}  // namespace records
