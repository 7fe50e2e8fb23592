#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/record/record_api.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

class Database;
class JsonText;
class RowView;

// The SQL on the table `records`, all of it: the record routes' and what record_api.h answers other
// modules (the records of a ledger alone; where a module joins its own table to records, that join
// stays in its store).
namespace records::store {

// ---- saves, changes and reads of one record ----

// Inserts a saved record under the ledger's owner; its id, or none when the owner holds a record
// of its request id already (concurrent saves of one request: the first inserts).
std::optional<qint64> insertSaved(Database& db, qint64 ownerId, qint64 ledgerId, const NewRecord& record,
                                  const QString& createdAt);
// The id of the owner's record of that request id; none when there is none.
std::optional<qint64> idOfRequest(Database& db, qint64 ownerId, const QString& requestId);
bool holds(Database& db, qint64 ledgerId, qint64 recordId);
std::optional<StoredRecord> find(Database& db, qint64 ledgerId, qint64 recordId);
// Writes a record's values in place, in its ledger.
void changeInLedger(Database& db, qint64 ledgerId, const StoredRecord& record);
// The owner's records of one ledger dated `from` to `to` (both included), by day, time and id.
QList<StoredRecord> ofLedger(Database& db, qint64 ownerId, qint64 ledgerId, const QString& from,
                             const QString& to);
QStringList mostUsedCategories(Database& db, qint64 ledgerId, bool isExpense, int count);
// Whether a record of the ledger has that category in that direction.
bool usesCategory(Database& db, qint64 ledgerId, const QString& category, bool isExpense);
// Every record of one ledger into another (a deleted ledger's records into the row kept for it).
void moveToLedger(Database& db, qint64 fromLedgerId, qint64 toLedgerId);

// ---- sums for other modules ----

// A count and a sum as whole yuan and the millionths below them (summed apart: a large sum would
// overflow one 64-bit total), per category and direction, or per user and direction.
struct Sum {
    qint64 count = 0;
    qint64 wholeYuan = 0;
    qint64 micros = 0;
};
struct CategorySum {
    QString category;
    bool isExpense = true;
    Sum sum;
};
// Of the user's own ledgers (records kept under the user in ledgers the user owns), dated `from`
// to `to`.
QList<CategorySum> ownCategorySums(Database& db, qint64 userId, const QString& from, const QString& to);
struct UserSum {
    qint64 userId = 0;
    bool isExpense = true;
    Sum sum;
};
// Per user over the records kept under them (their own ledgers'), dated `from` to `to`.
QList<UserSum> sumsByUser(Database& db, const QString& from, const QString& to);
// The count of the records kept under a user, as a subquery: `userId` is the SQL that names the
// user (a column of the statement it goes into).
QString countOfUserSql(const QString& userId);

// ---- imports ----

// Whether the ledger holds a record imported under `key`.
bool importKeyHeld(Database& db, qint64 ledgerId, const QString& key);
// Inserts an imported row under the ledger's owner, posted, with no request id; its id.
qint64 insertImported(Database& db, qint64 ownerId, qint64 ledgerId, const ImportedRecord& record,
                      const QString& createdAt);

// ---- the record routes ----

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
// The matching rows, in order, handed to `visit` one by one as SQLite steps to them, from one
// statement (one state of the records): all of them, or a page of `page->first` rows after the first
// `page->second`. writeListedRow() writes one as the lists send it.
void visitListed(Database& db, const ListFilter& filter, const std::function<void(const RowView&)>& visit,
                 std::optional<std::pair<qint64, qint64>> page = std::nullopt);
qint64 countListed(Database& db, const ListFilter& filter);
// A row of visitListed as the lists send it: {id, category, amount, description, is_expense,
// is_posted, has_attachment, ledger, record_date, record_time, client_request_id}.
void writeListedRow(JsonText& out, const RowView& row);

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
