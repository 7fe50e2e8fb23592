#pragma once

#include "core/acct/archives/acct_audit_view.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The audit-log screen's filter applied on the client to rows already loaded, with the same
// criteria it sends to the service, and the choices the loaded rows offer. Pure. The readers of
// a reply's rows are in acct_audit_filter_wire.h (core only).

struct AcctAuditFilter {
    QString keyword;
    QString action;
    QString subjectCode;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;

    bool isEmpty() const {
        return keyword.trimmed().isEmpty() && action.trimmed().isEmpty() && subjectCode.trimmed().isEmpty() &&
               !startDate && !endDate;
    }
};

// One audit-log row read once: its view and what the filter looks at.
struct AcctAuditEntry {
    AcctAuditView view;
    // "action", trimmed.
    QString action;
    // The subject codes the row names (acctAuditSubjectCodesOf).
    QStringList subjectCodes;
    // acctAuditSearchText of the row.
    QString searchText;
    // acctAuditLogTime of the row.
    std::optional<QDateTime> time;
};

// Whether the entry passes. The end date includes its whole day (up to the next local midnight);
// with a date set, entries without a readable time fail.
bool acctAuditEntryPasses(const AcctAuditEntry& entry, const AcctAuditFilter& filter);
// The entries that pass, in their order.
QList<AcctAuditEntry> acctAuditFilterEntries(const QList<AcctAuditEntry>& entries,
                                             const AcctAuditFilter& filter);
// The distinct subject codes of the entries, sorted.
QStringList acctAuditSubjectOptions(const QList<AcctAuditEntry>& entries);
// Distinct action codes sorted by their titles (equal titles by code).
QStringList acctAuditActionOptions(const QList<AcctAuditEntry>& entries);
