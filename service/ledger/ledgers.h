#pragma once

#include "base/json_util.h"

#include <QString>
#include <optional>

class Database;
class Request;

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

// The ledger a read ("/record/list", "/category/list") is scoped to by its query: "ledger_id"
// above 0 when given (it wins over the name), else "ledger" by the name of one of the caller's own
// ledgers; none (all the caller's own ledgers) when neither names one or the name is "全部".
// Refuses a ledger that is not the caller's with 3507, and an id that is not an integer with 2003
// (HTTP 400).
std::optional<qint64> readScope(Database& db, const Request& request);

// The rows of the ledger list, system ledgers first, each with exactly these keys in this order:
// "id" (integer), "name", "ledger_type" ("personal" or "business"), "is_system" (bool),
// "is_default" (bool, true for "私人"), "entity_name", "address", "open_year" (integer, 0 when
// unset), "share_count" (integer), "is_shared" (bool), "share_permission", "owner_phone_masked",
// "owner_remark" (texts, "" when nothing is stored). Never a row named "全部".
Json listJson(Database& db, qint64 userId);

}  // namespace ledgers
