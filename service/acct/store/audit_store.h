#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class Database;

// acct_audit_logs: what was done to a ledger's books, by whom and when. Rows are only ever added.
namespace accounting::store {

struct AuditRow {
    qint64 id = 0;
    QString actor;
    QString action;
    QString targetType;
    QString targetId;
    QString detail;
    QString createdAt;
};

// Adds a row stamped now; inside the transaction of the change it records.
void addAuditRow(Database& db, qint64 ledgerId, qint64 actorUserId, const QString& actor, const QString& action,
                 const QString& targetType, const QString& targetId, const QString& detail);

// Which rows a search keeps; empty members do not filter.
struct AuditFilter {
    // Matched within action, target type, target id, detail and time, and against the actions in
    // `titledActions` (those whose title holds the keyword).
    QString keyword;
    QStringList titledActions;
    QString action;
    // A whole code within the target id or the detail; the store narrows by text, the caller checks
    // the whole code.
    QString subjectCode;
    std::optional<QDate> startDate;
    // Inclusive.
    std::optional<QDate> endDate;
    QString targetType;
    QString targetId;
};

// Every row of the ledger that passes the filter, newest first.
std::vector<AuditRow> auditRows(Database& db, qint64 ledgerId, const AuditFilter& filter);

// The target and detail of a row, for finding the subjects it names.
struct AuditTarget {
    QString targetType;
    QString targetId;
    QString detail;
};
// The distinct targets and details of the ledger's rows that may name a subject: a subject's own
// rows and those whose detail holds "subject" (every key of a subject field does).
std::vector<AuditTarget> auditTargetsNamingSubjects(Database& db, qint64 ledgerId);

}  // namespace accounting::store
