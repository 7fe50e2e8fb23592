#pragma once

#include "core/acct/archives/acct_audit_filter.h"

#include <QCoro/QCoroTask>
#include <QString>

// The change history of one register row: the audit rows of its target, newest first, and the two
// header texts of the dialog that shows them. The readers of the row as sent are in
// acct_book_change_log_wire.h.

// The register row whose changes are shown.
struct AcctBookChangeLogTarget {
    // The row's "id" as text; empty when it has none.
    QString id;
    // "date　summary" (an ideographic space between), either alone when the other is empty.
    QString title;
    // How rows of the row's origin change.
    QString description;
};

struct AcctBookChangeLog {
    // Empty on success, else the reply's message.
    QString error;
    QList<AcctAuditEntry> logs;
};

// Page 1 of up to 200 audit rows of target type "simple_book" and the row's id (no target id when
// the row has none), newest first. Never throws.
QCoro::Task<AcctBookChangeLog> acctLoadBookChangeLog(QString phone, qint64 ledgerId,
                                                     AcctBookChangeLogTarget row);
