#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

class Database;

// The sharing routes' SQL over "ledger_shares", "ledger_share_codes" and "ledger_share_logs".
namespace ledger_shares {

// Whether the share is one of the ledger's.
bool isShareOf(Database& db, qint64 shareId, qint64 ledgerId);
// Whether the ledger is shared with the user already.
bool isSharedWith(Database& db, qint64 ledgerId, qint64 targetId);

// A share as the owner's list shows it, the target's phone unmasked.
struct ShareRow {
    qint64 id = 0;
    QString targetPhone;
    QString remark;
    QString permission;
    QString createdAt;
};
// The ledger's shares in the order shared.
QList<ShareRow> sharesOf(Database& db, qint64 ledgerId);

// Binds a sent code to the ledger and target it confirms.
void bindCode(Database& db, qint64 codeId, qint64 ledgerId, qint64 targetId);
bool codeBoundTo(Database& db, qint64 codeId, qint64 ledgerId, qint64 targetId);
// The new share's id; none when the ledger is shared with the target already.
std::optional<qint64> addShare(Database& db, qint64 ledgerId, qint64 targetId, const QString& permission,
                               const QString& at);
void setPermission(Database& db, qint64 shareId, const QString& permission);
void setRemark(Database& db, qint64 shareId, const QString& remark);
void removeShare(Database& db, qint64 shareId);

// The filters of a log query; each empty when not given.
struct LogFilter {
    QString date;
    QString action;
    QString module;
};
struct LogRow {
    qint64 id = 0;
    QString action;
    QString module;
    QString at;
    QString content;
    QString ledgerName;
};
struct LogPage {
    // The entries that pass the filters.
    qint64 total = 0;
    // This page of them, newest first.
    QList<LogRow> rows;
    // Every module the share's log names, whatever the filters, in the order first logged.
    QStringList modules;
};
LogPage logPage(Database& db, qint64 shareId, const LogFilter& filter, qint64 page, qint64 pageSize);
// False when the share's log has no entry of that id.
bool removeLogEntry(Database& db, qint64 shareId, qint64 logId);
// How many entries it removed.
int clearLog(Database& db, qint64 shareId);

}  // namespace ledger_shares
