#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>

class Database;

// The user's ledgers. Every user has the two system ledgers "私人" (personal) and "个体户"
// (business) from registration on.
namespace ledgers {

inline const QString kPersonal = QStringLiteral("私人");
inline const QString kBusiness = QStringLiteral("个体户");
// The view over all own ledgers; never a ledger of its own.
inline const QString kAll = QStringLiteral("全部");

void createSystemLedgers(Database& db, qint64 userId);

// The id of the user's own ledger of that name.
std::optional<qint64> ownIdByName(Database& db, qint64 userId, const QString& name);
// Whether the ledger with that id is one of the user's own.
bool ownsLedger(Database& db, qint64 userId, qint64 ledgerId);

// The rows of the ledger list: {"id", "name", "ledger_type", "is_system", "is_shared",
// "share_permission", "share_count"}, system ledgers first.
Json listJson(Database& db, qint64 userId);

}  // namespace ledgers
