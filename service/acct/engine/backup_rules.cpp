/*
 * Fixes which tables a backup skips and formats its titles, file name and size from plain values,
 * with no state between the calls.
 */
#include "service/acct/engine/backup_rules.h"

namespace accounting {

QStringList backupExcludedTables() {
    // acct_book_sums follows the lines on its own when they go back.
    return {QStringLiteral("acct_audit_logs"), QStringLiteral("acct_archive_exports"),
            QStringLiteral("acct_backups"), QStringLiteral("acct_book_sums"),
            QStringLiteral("acct_snapshot_rechecks")};
}

QString backupTitle(const QDateTime& time) {
    return QStringLiteral("账套备份 ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString restoreSnapshotTitle(const QDateTime& time) {
    // Unlike backupTitle this keeps the seconds, so snapshots taken within the same minute still
    // get different titles.
    return QStringLiteral("恢复前自动快照 ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString backupFileName(qint64 ledgerId, const QDateTime& time) {
    // The time is written without colons, which Windows does not allow in file names.
    return QStringLiteral("账套备份_%1_").arg(ledgerId) + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".json");
}

QString backupSizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    // MB is the largest unit, so 2 GB reads "2048.0 MB".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace accounting
