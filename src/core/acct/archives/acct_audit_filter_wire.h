#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_audit_filter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The audit-log filter over rows as the service sends them. Core only.

// The row read once.
AcctAuditEntry acctAuditEntryOf(const Json& row);
// The subject codes a row names (a "subject" target, a voucher's "subjects" list and the subject
// fields of its detail; never a reminder's "code"), sorted.
QStringList acctAuditSubjectCodesOf(const Json& row);
QStringList acctAuditSubjectOptions(const Json& rows);
// Distinct action codes sorted by their titles (equal titles by code).
QStringList acctAuditActionOptions(const Json& rows);
// Title, object, detail lines, the raw row texts and the field values, joined and lower-cased.
QString acctAuditSearchText(const Json& row);
// "created_at" with its first space as "T", as ISO-8601, local time unless it names a zone.
std::optional<QDateTime> acctAuditLogTime(const Json& row);
// The rows that pass, in their order. The end date includes its whole day (up to the next local
// midnight); with a date set, rows without a readable time fail.
Json acctAuditFilterLogs(const Json& rows, const AcctAuditFilter& filter);
