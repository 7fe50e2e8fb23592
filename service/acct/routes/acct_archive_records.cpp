/*
 * Builds an archive record from its kind and period, taking title and keeping time from the
 * year-end rules and the creation time from the service clock, then hands it to the store as an
 * upsert.
 */
#include "service/acct/routes/acct_archive_records.h"

#include "service/acct/engine/year_end_rules.h"
#include "service/acct/store/archive_store.h"
#include "service/server/service_clock.h"

namespace accounting::routes {

void keepArchiveRecord(Database& db, qint64 ledgerId, const QString& kind, int year, int month,
                       int attachments, int missing) {
    store::ArchiveRecordRow row;
    row.year = year;
    row.kind = kind;
    row.month = month;
    row.title = archiveTitle(kind, year, month);
    // Zero-padding gives month scopes one width, so as text "2026-03" sorts before "2026-10";
    // month 0 leaves the bare year.
    row.scope =
        month > 0
            ? QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'))
            : QString::number(year);
    row.keepUntil = archiveKeepUntil(kind, year);
    row.attachmentCount = attachments;
    row.missingAttachments = missing;
    row.createdAt = nowText();
    store::upsertArchiveRecord(db, ledgerId, row);
}

}  // namespace accounting::routes
