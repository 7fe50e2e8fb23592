#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/server/service_clock.h"
#include "service/ledger/ledger_api.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class Database;
struct ServiceContext;

// What other modules may ask of the record module's rows.
namespace records {

// What other modules may ask of the table `records`: every statement on it is the record module's
// (record_store), so a rule of a record's save holds on every road that writes one.

// Whether the record belongs to the ledger.
bool belongsToLedger(Database& db, qint64 ledgerId, qint64 recordId);

// Whether a record of the ledger has that category in that direction.
bool usesCategory(Database& db, qint64 ledgerId, const QString& category, bool isExpense);

// How many records are kept under a user, as a subquery for a statement of another module's (a
// schema step that counts them once): `userId` is the SQL that names the user.
QString countOfUserSql(const QString& userId);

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

// The checks of a record's values on every road that saves or changes one (the record routes and
// the assistant): a category that is not blank, an amount above 0 and at most 1,000,000,000,000
// yuan, a day "yyyy-MM-dd" and a time "HH:mm". The words that say what is wrong with the first
// value that fails ("金额需大于 0"); none when all pass.
std::optional<QString> valuesFault(const QString& category, Money amount, const QString& date,
                                   const QString& time);

// A record as a save writes it, its values already checked: a category that is not blank, an
// amount above 0, a day "yyyy-MM-dd" and a time "HH:mm".
struct NewRecord {
    QString category;
    Money amount;
    QString description;
    bool isExpense = true;
    bool isPosted = true;
    QString date;
    QString time;
    // The idempotency id; a repeat answers the first record and writes nothing.
    QString requestId;
    // Which road booked it ("ai", "voice"); "" for the record forms.
    QString source;
    // When it is saved; the service's time at the save when not given.
    std::optional<ServiceMoment> at;
};
struct SaveOutcome {
    qint64 id = 0;
    // What the save earned in the park ({} for a repeat).
    Json gamification = Json::object();
    bool repeated = false;
};
// Saves one record in a ledger the caller may write (`ledger` from ledger_access::requireWrite),
// kept under the ledger's owner, with the park's settlement and the share log, as the record save
// route does. Runs inside the caller's transaction.
SaveOutcome save(ServiceContext& ctx, const ledger_access::Access& ledger, const NewRecord& record);

// One stored record.
struct StoredRecord {
    qint64 id = 0;
    qint64 ledgerId = 0;
    QString category;
    Money amount;
    QString description;
    bool isExpense = true;
    bool isPosted = true;
    QString date;
    QString time;
};
// The record with that id in that ledger; none when it is not there.
std::optional<StoredRecord> find(Database& db, qint64 ledgerId, qint64 recordId);
// Deletes a record of a ledger the caller may write, with the share log. Runs inside the caller's
// transaction; false when the record is not in that ledger.
bool remove(Database& db, const ledger_access::Access& ledger, qint64 recordId);
// Writes a record's changed values in place (same ledger), with the share log. Runs inside the
// caller's transaction.
void change(Database& db, const ledger_access::Access& ledger, const StoredRecord& record);

// The records of one ledger dated `from` to `to` (yyyy-MM-dd, both included), by day, time and id.
QList<StoredRecord> ofLedger(Database& db, const ledger_access::Access& ledger, const QString& from,
                             const QString& to);
// The categories of one direction in one ledger by how many records use them, ties by the most
// recent record; at most `count`.
QStringList mostUsedCategories(Database& db, qint64 ledgerId, bool isExpense, int count);

// One row of a bill as an import writes it, its values read and checked already: a category that
// is not blank, an amount above 0, a day "yyyy-MM-dd" and a time "HH:mm".
struct ImportedRecord {
    QString category;
    Money amount;
    QString description;
    bool isExpense = true;
    QString date;
    QString time;
    // The row's key in its ledger (its content and how many rows of that content came before it in
    // the bill): a key the ledger holds is not written again.
    QString key;
};
// What became of one row of an import's batch.
struct ImportOutcome {
    enum class Kind { written, held, refused } kind = Kind::refused;
    // The new record (written).
    qint64 id = 0;
    // What the database said (refused).
    QString error;
};
// Writes a batch of a bill's rows into `ledger` (one the caller may write, from ledger_access),
// posted, kept under the ledger's owner, inside the caller's transaction: `next` hands the rows one
// at a time until it hands none. Answers what became of each row handed, in order: written; held,
// when the ledger holds its key already (a bill imported again adds nothing); or refused, when the
// database refused it (its statement undone alone, the other rows of the batch kept).
//
// Unlike save(), an imported row passes no "after record saved" hook: the park books a record the
// user saved (its experience, the day's tasks and the result dialog the save's reply opens), and a
// bill of thousands of rows is no such save (its reply opens nothing). Nor does each row go into a
// shared ledger's log: the importer writes one entry for the whole bill.
QList<ImportOutcome> importBatch(Database& db, const ledger_access::Access& ledger, const QString& createdAt,
                                 const std::function<std::optional<ImportedRecord>()>& next);

// What the share log says of a record: "新增支出「餐饮」¥25.00（2026-03-05 12:30）" for `action`
// "新增".
QString logText(const QString& action, bool isExpense, const QString& category, Money amount,
                const QString& date, const QString& time);

}  // namespace records
