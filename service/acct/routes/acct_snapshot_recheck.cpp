/*
 * Recomputes the taxable-income reports kept for queued months and replaces a kept one when its
 * rows come out different. The queue is read first; then, inside one transaction, each month is
 * taken off it, its profile, kept snapshot and fresh report are looked up, and a month lacking one
 * of the three is passed over. A replaced month gets an audit row that pairs old and new amounts.
 * The count returned covers the replaced months, not the queued ones.
 */
#include "service/acct/routes/acct_snapshot_recheck.h"

#include "service/acct/engine/acct_report_lines.h"
#include "service/acct/engine/audit.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/report_document.h"
#include "service/acct/store/audit_store.h"
#include "service/acct/store/profile_store.h"
#include "service/acct/store/report_store.h"
#include "service/server/database.h"

#include <QStringList>

namespace accounting::routes {

namespace {

// An amount that does not read as Money comes back as its stored text, so the audit line still
// shows what was there.
QString amountText(const Json& row) {
    const std::optional<Money> amount = Money::fromJson(json::member(row, "amount"));
    return amount ? amount->toFixed(2) : json::text(json::member(row, "amount"));
}

// "营业收入：1766.10→3000.60" for each row whose amount moved, in the report's order.
QString changesText(const Json& before, const Json& after) {
    QStringList changes;
    for (const Json& row : after) {
        const QString item = json::text(json::member(row, "item"));
        // The dash stands for an item the kept snapshot did not have, so a new item reads
        // "—→3000.60". The loop walks the new rows, so an item found only in the kept ones is not
        // listed.
        QString old = QStringLiteral("—");
        for (const Json& kept : before)
            if (json::text(json::member(kept, "item")) == item) old = amountText(kept);
        const QString now = amountText(row);
        if (old != now) changes.append(json::text(json::member(row, "title")) + u'：' + old + u'→' + now);
    }
    return changes.join(u'、');
}

}  // namespace

int recheckTaxableSnapshots(Database& db) {
    const std::vector<store::SnapshotRecheck> queued = store::snapshotRechecks(db);
    if (queued.empty()) return 0;
    int changed = 0;
    Database::Transaction transaction(db);
    for (const store::SnapshotRecheck& month : queued) {
        // Dropped before the checks below, so that a month they skip leaves the queue as well.
        store::dropSnapshotRecheck(db, month);
        const std::optional<store::ProfileRow> profile = store::profileOf(db, month.ledgerId);
        if (!profile) continue;
        const std::optional<store::ReportSnapshot> kept =
            store::reportSnapshotOf(db, month.ledgerId, month.year, month.month, kTaxableIncomeReport);
        if (!kept) continue;
        const std::optional<ReportRows> rows =
            computeReport(db, month.ledgerId, *profile, kTaxableIncomeReport, month.year, month.month);
        if (!rows) continue;
        const Json now = reportRowsJson(rows->rows);
        if (now == kept->rows) continue;
        const QString detail = AuditDetail()
                                   .add(QStringLiteral("year"), qint64(month.year))
                                   .add(QStringLiteral("month"), qint64(month.month))
                                   .add(QStringLiteral("report_types"), reportName(kTaxableIncomeReport))
                                   .add(QStringLiteral("changes"), changesText(kept->rows, now))
                                   .text();
        // The close's time stays: the snapshot is still that close's, now with the hand rows counted.
        store::saveReportSnapshot(db, month.ledgerId, month.year, month.month, kTaxableIncomeReport,
                                  {now, unclassifiedJson(rows->unclassified), kept->createdAt});
        store::addAuditRow(db, month.ledgerId, 0, QStringLiteral("系统"),
                           QStringLiteral("REPORT_SNAPSHOT_RECOMPUTE"), QStringLiteral("report_snapshot"),
                           QStringLiteral("%1-%2").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0')),
                           detail);
        ++changed;
    }
    // Reached even when no month changed, because the removals from the queue still have to be
    // committed.
    transaction.commit();
    return changed;
}

}  // namespace accounting::routes
