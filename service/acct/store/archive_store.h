#pragma once

#include <QString>
#include <optional>
#include <vector>

class Database;

// acct_archive_records: the archive ledger, one record per ledger, year, kind and month (0 unless
// the kind is monthly). Records are never deleted; a destruction request marks one.
namespace accounting::store {

struct ArchiveRecordRow {
    qint64 id = 0;
    int year = 0;
    QString kind;
    int month = 0;
    QString title;
    QString scope;
    QString keepUntil;
    QString status;
    int attachmentCount = 0;
    int missingAttachments = 0;
    QString createdAt;
};

// Adds the record of (year, kind, month), or refreshes its title, scope and time when it exists;
// answers its id.
qint64 upsertArchiveRecord(Database& db, qint64 ledgerId, const ArchiveRecordRow& row);
// The ledger's records, of one year or of every year, by year, then id.
std::vector<ArchiveRecordRow> archiveRecordsOf(Database& db, qint64 ledgerId, std::optional<int> year);
std::optional<ArchiveRecordRow> archiveRecordOf(Database& db, qint64 ledgerId, qint64 id);

struct DestroyFields {
    QString reason;
    QString appraisalConclusion;
    QString appraiser;
    QString appraisalDate;
    QString requestedAt;
};
// Status DESTROY_REQUESTED with the appraisal.
void markDestroyRequested(Database& db, qint64 id, const DestroyFields& fields);

}  // namespace accounting::store
