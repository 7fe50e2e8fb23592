#pragma once

// What other modules may ask of the ledger module: who may read and write a ledger (with the share
// log of what a shared user did), and the user's own ledgers by name and id. The access functions
// named require* and readScope refuse, as every route that reaches a ledger must.

#include "service/ledger/ledger_access.h"

#include <QList>
#include <QString>
#include <optional>

class Database;
class Request;

namespace ledgers {

inline const QString kPersonal = QStringLiteral("私人");
inline const QString kBusiness = QStringLiteral("个体户");
// The view over all own ledgers; never a ledger of its own.
inline const QString kAll = QStringLiteral("全部");

void createSystemLedgers(Database& db, qint64 userId);

// Lookups by name or id, the list and every access check see live ledgers only: a deleted
// ledger's row (kept for its records) is found by none of them.

// The id of the user's own ledger of that name.
std::optional<qint64> ownIdByName(Database& db, qint64 userId, const QString& name);
// The id of a ledger shared with the user under that name (the oldest share when several are);
// none when no live ledger of that name is shared with the user.
std::optional<qint64> sharedIdByName(Database& db, qint64 userId, const QString& name);
struct OwnedLedger {
    qint64 id = 0;
    QString name;
};
// The user's own live ledgers, in the order made.
QList<OwnedLedger> ownLedgers(Database& db, qint64 userId);
// The owner of the ledger that holds the record (deleted ledgers included); none for no record.
std::optional<qint64> recordLedgerOwner(Database& db, qint64 recordId);
// Whether the ledger with that id is one of the user's own.
bool ownsLedger(Database& db, qint64 userId, qint64 ledgerId);
// Whether the ledger with that id is a business ledger.
bool isBusinessLedger(Database& db, qint64 ledgerId);
// The name of a live ledger; none when there is no such ledger.
std::optional<QString> nameOf(Database& db, qint64 ledgerId);
// The business name entered for a live ledger, trimmed; none when none was entered.
std::optional<QString> entityNameOf(Database& db, qint64 ledgerId);
// The user's own business ledgers, by id.
QList<qint64> ownBusinessLedgers(Database& db, qint64 userId);

// The ledger a read ("/record/list", "/category/list") is scoped to by its query, with the
// caller's access to it: "ledger_id" above 0 when given (it wins over the name; an own ledger or
// one shared with the caller), else "ledger" by the name of one of the caller's own ledgers; none
// (all the caller's own ledgers) when neither names one or the name is "全部". Refuses a ledger out
// of the caller's reach with 3507, and an id that is not an integer with 2003 (HTTP 400).
std::optional<ledger_access::Access> readScope(Database& db, const Request& request);

}  // namespace ledgers
