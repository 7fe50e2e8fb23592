#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

class Database;

// The category module's rows.
namespace categories {

// Removes every custom category of the ledger; the module's "before ledger delete" hook, inside
// the ledger delete's transaction, so that the ledger and its categories go together.
void deleteForLedger(Database& db, qint64 ledgerId);

// The ledger's custom categories in the order they were added: name and whether of expense.
std::vector<std::pair<QString, bool>> customOfLedger(Database& db, qint64 ledgerId);

struct CategoryRow {
    qint64 id = 0;
    qint64 ledgerId = 0;
    QString name;
    QString type;
    bool isSystem = false;
};
// The categories of `ownerId`'s ledgers, of one ledger when given and of one type when not empty,
// in the order they were added.
QList<CategoryRow> listed(Database& db, qint64 ownerId, std::optional<qint64> ledgerId, const QString& type);
// The category with that id; none when there is none.
std::optional<CategoryRow> find(Database& db, qint64 id);

// Whether the ledger is a business ledger.
bool isBusinessLedger(Database& db, qint64 ledgerId);
// Adds a custom category; its id, or none when the ledger has one of that type and name already.
std::optional<qint64> insert(Database& db, qint64 ownerId, qint64 ledgerId, const QString& name,
                             const QString& type, const QString& createdAt);
void remove(Database& db, qint64 id);

}  // namespace categories
