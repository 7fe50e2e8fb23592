#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Backups of a ledger's books as plain values: which tables they hold, their titles and sizes as
// shown. No SQL.
namespace accounting {

inline constexpr int kBackupFormatVersion = 1;

// The ledger's tables a backup leaves out: the audit log, the archive export log, the backups
// themselves (downloads live outside the books) and the books' sums, which follow the lines.
QStringList backupExcludedTables();

// "账套备份 yyyy-MM-dd HH:mm".
QString backupTitle(const QDateTime& time);
// "恢复前自动快照 yyyy-MM-dd HH:mm:ss".
QString restoreSnapshotTitle(const QDateTime& time);
// "账套备份_<ledger>_yyyyMMdd_HHmmss.json".
QString backupFileName(qint64 ledgerId, const QDateTime& time);
// "512 B", "12.3 KB", "4.0 MB".
QString backupSizeText(qint64 bytes);

}  // namespace accounting
