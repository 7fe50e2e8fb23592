#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/record/record_api.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QtGlobal>
#include <optional>

class Database;

// The record routes' SQL.
namespace records::store {

// What the share log names of a record being deleted; none when no record has that id.
struct DeletedValues {
    QString category;
    Money amount;
    bool isExpense = true;
    QString date;
    QString time;
};
std::optional<DeletedValues> deletedValues(Database& db, qint64 id);
void deleteRecord(Database& db, qint64 id, qint64 ledgerId);

// Whether `ownerId` already holds a record with the request id of record `id`.
bool requestIdHeldBy(Database& db, qint64 id, qint64 ownerId);
// Writes the record's values, owner and ledger in place; its request id and source stay.
void updateRecord(Database& db, qint64 id, qint64 ownerId, qint64 ledgerId, const NewRecord& values);

// The records of `owner` from `start` to `end` (both included), of one ledger when given, posted
// or not when asked, by date, time and id.
struct ListFilter {
    qint64 owner = 0;
    QString start;
    QString end;
    std::optional<qint64> ledgerId;
    std::optional<bool> posted;
};
// Every matching row, handed over one by one as SQLite steps to it (rowJson reads it).
QSqlQuery listAll(Database& db, const ListFilter& filter);
qint64 countListed(Database& db, const ListFilter& filter);
QSqlQuery listPage(Database& db, const ListFilter& filter, qint64 limit, qint64 offset);
// A row of listAll or listPage as the lists send it.
Json rowJson(const QSqlQuery& q);

// One day's income and expense, each as whole yuan and the millionths below them (summed apart:
// a day of many large records would overflow one 64-bit sum).
struct DaySums {
    QString date;
    qint64 incomeYuan = 0;
    qint64 incomeMicros = 0;
    qint64 expenseYuan = 0;
    qint64 expenseMicros = 0;
};
// The days of the filter's range that have records, ascending.
QList<DaySums> daySums(Database& db, const ListFilter& filter);

// The exact total per category of one direction over the filter's range (posted or not); a total
// past Money's range stays at its largest whole yuan.
QHash<QString, Money> categoryTotals(Database& db, const ListFilter& filter, bool isExpense);

// The day of the earliest record of the user's own ledgers; null when there is none.
QVariant earliestDay(Database& db, qint64 userId);

}  // namespace records::store
