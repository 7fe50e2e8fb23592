#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_audit_filter.h"

#include <QCoro/QCoroTask>
#include <QString>

// The change history of one register row: the audit rows of its target, newest first, and the two
// header texts of the dialog that shows them.

// "date　summary" (an ideographic space between), either alone when the other is empty.
QString acctBookChangeLogRowTitle(const Json& row);
// How rows of the row's origin change.
QString acctBookChangeLogDescription(const Json& row);
// A copy of the objects of `logs`, by the text of "created_at", larger first (plain text order, so
// rows without a time come last).
Json acctAuditLogsNewestFirst(const Json& logs);

struct AcctBookChangeLog {
    // Empty on success, else the reply's message.
    QString error;
    QList<AcctAuditEntry> logs;
};

// Page 1 of up to 200 audit rows of target type "simple_book" and the row's id (no target id when
// the row has none), newest first. Never throws.
QCoro::Task<AcctBookChangeLog> acctLoadBookChangeLog(QString phone, qint64 ledgerId, Json row);
