/*
 * Clears out closed months that lie before a ledger's start and report snapshots its book type
 * does not allow. One routine does the work for a single ledger or for all of them, months first
 * and snapshots after, and collects what it took out. The two entry points differ in who owns the
 * transaction: the one for all ledgers opens, commits and logs by itself, while the one for a
 * single ledger leaves both commit and logging to its caller.
 */
#include "service/acct/routes/acct_close_cleanup.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/acct/engine/acct_report_lines.h"
#include "service/acct/store/profile_store.h"
#include "service/server/database.h"

#include <QHash>
#include <algorithm>

namespace accounting::routes {

namespace {

QString periodText(int year, int month) {
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// Finds and removes them, for one ledger or (ledgerId 0) every one.
ForbiddenBooks removeForbidden(Database& db, qint64 ledgerId) {
    ForbiddenBooks found;
    // With ledger 0 the queued months are added to this list, compared by ledger, year and month,
    // so that a month found both ways is removed and logged once.
    found.closes = store::closesBeforeStart(db, ledgerId);
    // The months an older schema queued, should one no longer lie before the start.
    if (ledgerId == 0)
        for (const store::CloseRemoval& queued : store::closeRemovals(db))
            if (std::none_of(found.closes.begin(), found.closes.end(), [&](const store::CloseRemoval& c) {
                    return c.ledgerId == queued.ledgerId && c.period.year == queued.period.year &&
                           c.period.month == queued.period.month;
                }))
                found.closes.push_back(queued);
    for (const store::CloseRemoval& removal : found.closes) store::removeCloseBeforeStart(db, removal);

    // Book types already looked up, so a ledger with many snapshots has its profile read once. A
    // ledger without a profile is remembered too, as an empty optional.
    QHash<qint64, std::optional<BookType>> types;
    for (const store::SnapshotOfReport& snapshot : store::reportSnapshotsKept(db, ledgerId)) {
        auto type = types.find(snapshot.ledgerId);
        if (type == types.end()) {
            const std::optional<store::ProfileRow> profile = store::profileOf(db, snapshot.ledgerId);
            type = types.insert(snapshot.ledgerId, profile ? std::optional(profile->bookType) : std::nullopt);
        }
        // `type` is an iterator to an optional: the first test passes over ledgers without a
        // profile, whose snapshots stay, and the second star reads the book type itself.
        if (!*type || reportAllowed(**type, snapshot.reportType)) continue;
        store::deleteReportSnapshot(db, snapshot);
        // Queued along with the deletion, in the same transaction, so neither is kept without the
        // other.
        store::queueSnapshotRecheck(db, {snapshot.ledgerId, snapshot.year, snapshot.month});
        found.snapshots.push_back(snapshot);
    }
    return found;
}

}  // namespace

// Logging waits for the commit: a warning written earlier could name a removal that was then
// rolled back.
ForbiddenBooks removeForbiddenBooks(Database& db) {
    Database::Transaction transaction(db);
    const ForbiddenBooks removed = removeForbidden(db, 0);
    transaction.commit();
    logForbiddenRemoved(removed);
    return removed;
}

// `ledgerId` must be a real ledger's id, because 0 would widen the removal to all ledgers and the
// queued months.
ForbiddenBooks removeLedgerForbiddenBooks(Database& db, qint64 ledgerId) {
    return removeForbidden(db, ledgerId);
}

void logForbiddenRemoved(const ForbiddenBooks& removed) {
    for (const store::CloseRemoval& removal : removed.closes)
        Logger::logWarn(
            QStringLiteral("已移除账套启用月份之前的结账月份"),
            {.ctx = {{QStringLiteral("ledger_id"), removal.ledgerId},
                     {QStringLiteral("period"), periodText(removal.period.year, removal.period.month)}},
             .logger = log_names::kService});
    for (const store::SnapshotOfReport& snapshot : removed.snapshots)
        Logger::logWarn(QStringLiteral("已移除与建账类型不符的报表快照"),
                        {.ctx = {{QStringLiteral("ledger_id"), snapshot.ledgerId},
                                 {QStringLiteral("period"), periodText(snapshot.year, snapshot.month)},
                                 {QStringLiteral("report_type"), snapshot.reportType}},
                         .logger = log_names::kService});
}

}  // namespace accounting::routes
