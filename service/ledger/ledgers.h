#pragma once

#include "base/json_util.h"
#include "service/ledger/ledger_api.h"

#include <QString>
#include <optional>

class Database;
class ServiceHooks;
class Request;

// The user's ledgers. Every user has the two system ledgers "私人" (personal) and "个体户"
// (business) from registration on; further ones are added, renamed and deleted by their owner.
// Besides the core table `ledgers` the module keeps its own: `ledger_business` (the business
// information of a ledger), `ledger_shares` (who else may see a ledger, with the owner's remark for
// the target and the target's remark for the owner), `ledger_share_logs` (see ledger_access.h) and
// `ledger_share_codes` (the code that confirms a share, bound to its ledger and target).
namespace ledgers {

// The rows of the ledger list, each with exactly these keys in this order: "id" (integer), "name",
// "ledger_type" ("personal" or "business"), "is_system" (bool), "is_default" (bool, true for the
// user's own "私人"), "entity_name", "address", "open_year" (integer, 0 when unset), "share_count"
// (integer: how many users the own ledger is shared with), "is_shared" (bool), "share_permission",
// "owner_phone_masked", "owner_remark" (texts, "" when nothing is stored). The user's own ledgers
// come first, system ledgers first among them; then the ledgers other users share with the user
// ("is_shared" true, "share_permission" "read" or "write", the owner's phone masked and the user's
// remark for the owner), in the order they were shared. Never an own row named "全部".
Json listJson(Database& db, qint64 userId);

// The longest ledger name, in UTF-16 code units.
inline constexpr int kMaxNameLength = 10;

// A name for a new or renamed ledger, trimmed: 3501 when empty; 2003 for "全部" and for a name
// longer than kMaxNameLength.
QString checkedNewName(const QString& name);

// The business information of a ledger: a business name (at most 50 UTF-16 code units), an
// address (at most 100) and an opening year between 1900 and the current year.
struct BusinessInfo {
    QString entityName;
    QString address;
    qint64 openYear = 0;
};
inline constexpr int kMaxEntityNameLength = 50;
inline constexpr int kMaxAddressLength = 100;
inline constexpr int kFirstOpenYear = 1900;

// The information trimmed; refused with 2003 when a text is empty or too long or the year is out
// of range (the current year by the service's clock).
BusinessInfo checkedBusinessInfo(QString entityName, QString address, qint64 openYear);
// Stores the information of the ledger, replacing what it had.
void saveBusinessInfo(Database& db, qint64 ledgerId, const BusinessInfo& info);

// Adds an own ledger of that (checked) name and kind, with its business information when given.
// Refuses with 3502 when the user has a ledger of that name already. The new ledger's id.
qint64 add(Database& db, qint64 userId, const QString& name, const QString& ledgerType,
           const std::optional<BusinessInfo>& business);

// Renames the user's own ledger `oldName` to the (checked) `newName`; the user's current ledger
// follows it. 3507 for an unknown ledger, 3506 for a system ledger, 3502 when the new name is taken
// by another of the user's ledgers.
void rename(Database& db, qint64 userId, const QString& oldName, const QString& newName);

// Deletes the user's own ledger of that name in one transaction with its custom categories,
// business information, shares, share codes and share logs (and, through the accounting module's
// tables, its books); a user whose current ledger it was goes back to "私人". Its records stay as
// they are, attachments included: they move to a row kept for the deleted ledger (see
// `ledgers.deleted_name`), which no list, name or id lookup finds, so they stay in the owner's
// views over all ledgers only, and a new ledger of the same name starts empty. 3507 for an
// unknown ledger (and for "全部"), 3503 for a system ledger; other modules' "before ledger delete" hooks
// run first (3832 while its books hold vouchers; the custom categories go).
void remove(Database& db, const ServiceHooks& hooks, qint64 userId, const QString& name);

// The longest remark name for the owner of a shared ledger, in UTF-16 code units.
inline constexpr int kMaxRemarkLength = 20;

// Sets the user's remark name for the owner of a ledger shared with the user; "" clears it. 3507
// unless the ledger is shared with the user.
void setOwnerRemark(Database& db, qint64 userId, qint64 ledgerId, const QString& remark);

// A user's current ledger as the service keeps it.
struct CurrentLedger {
    QString name;
    // The ledger's id; none for an own name that no longer names a ledger.
    std::optional<qint64> id;
    bool isShared = false;
};

// The user's current ledger: the shared ledger chosen as current while it is still shared with
// the user, otherwise the own ledger named `ownName` (the users row's current ledger).
CurrentLedger current(Database& db, qint64 userId, const QString& ownName);

// Makes the ledger with id `ledgerId` (above 0: the user's own or one shared with the user) or,
// without one, the user's own ledger named `name` the user's current ledger. 3507 when there is no
// such ledger within the user's reach. What was stored.
CurrentLedger setCurrent(Database& db, qint64 userId, const QString& name, qint64 ledgerId);

// The phone as other users see it: the first three digits, "****" and the last four.
QString maskedPhone(const QString& phone);

}  // namespace ledgers
