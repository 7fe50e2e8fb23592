#pragma once

#include "base/shared_ledger_text.h"

#include <QString>
#include <optional>

class Database;

// Who may read and write a ledger's data (its records with their attachments, its categories):
// the ledger's owner, and the users the owner shares it with — those always to read, and to write
// only while their share grants "write". Every route that reads or writes a ledger's data reaches
// the ledger through here, so the write rule holds on every path whatever the client checked; what
// a shared user reads of the records and every write they make goes into the owner's share log.
namespace ledger_access {

// How one caller reaches one ledger.
struct Access {
    // The caller.
    qint64 userId = 0;
    qint64 ledgerId = 0;
    // The ledger's owner: the ledger's records and categories are kept under the owner, whoever
    // wrote them.
    qint64 ownerId = 0;
    QString ledgerName;
    // The share the caller reaches the ledger through; 0 for the owner.
    qint64 shareId = 0;
    bool canWrite = false;

    bool isShared() const { return shareId > 0; }
};

// The caller's access to the ledger with that id; none when it is neither the caller's nor shared
// with the caller, or when it was deleted.
std::optional<Access> ofLedger(Database& db, qint64 userId, qint64 ledgerId);
// The caller's access to the ledger of a record; none when there is no such record or its ledger
// is out of the caller's reach. A record of a deleted ledger is its owner's alone to read, change,
// move and delete (its `ledgerName` the name the ledger had).
std::optional<Access> ofRecord(Database& db, qint64 userId, qint64 recordId);

// The name of a `ledgers` row named `l` as its records show it: a deleted ledger's the name it had.
inline const QString kLedgerNameSql = QStringLiteral("COALESCE(l.deleted_name, l.name)");

// A condition for SQL on a `ledgers` row named `l`: the caller may read that ledger. It takes the
// caller's user id bound twice.
inline const QString kReadableLedgerSql = QStringLiteral(
    "(l.user_id = ? OR EXISTS (SELECT 1 FROM ledger_shares s WHERE s.ledger_id = l.id AND s.target_user_id = "
    "?))");

// What a write to a ledger shared read-only is told, where a route gives the share's own words.
inline const QString kReadOnlyText = sharedLedgerReadOnlyText();
// What a write to a ledger by its id is told when the caller cannot reach it (the share withdrawn,
// or the ledger deleted). One text for both, so that a caller learns nothing of others' ledgers.
inline const QString kGoneText =
    QStringLiteral("该账本不存在或已取消共享，不能再记账或修改。需要继续记账时，请让账本所有者重新共享。");

// Refuses a write to a ledger shared with the caller read-only: 2310, HTTP 403, kReadOnlyText.
[[noreturn]] void refuseReadOnly();

// The ledger a write goes to. Refuses with 3507 and kGoneText when the caller cannot reach it, and
// with 2310, HTTP 403 and kReadOnlyText when it is shared with the caller read-only.
Access requireWrite(Database& db, qint64 userId, qint64 ledgerId);
// The ledger of a record a write changes (the record itself, its attachments). Refuses with 4001
// when the record is out of the caller's reach, and with 2310, HTTP 403 and kReadOnlyText as
// requireWrite.
Access requireRecordWrite(Database& db, qint64 userId, qint64 recordId);

// The parts of a ledger a share log entry names.
inline const QString kRecordsModule = QStringLiteral("记账");
inline const QString kCategoriesModule = QStringLiteral("分类");
inline const QString kAttachmentsModule = QStringLiteral("附件");

// How many days the share log keeps an entry.
inline constexpr int kLogDays = 30;

// Logs, for the ledger's owner, what a shared user read or wrote (`content` says what); the
// owner's own reads and writes are not logged.
void logRead(Database& db, const Access& access, const QString& module, const QString& content);
void logWrite(Database& db, const Access& access, const QString& module, const QString& content);

// Drops the share's log entries older than kLogDays by the service's clock.
void pruneLog(Database& db, qint64 shareId);

}  // namespace ledger_access
