#pragma once

#include "core/acct/acct_service.h"

#include <QList>
#include <QString>

// What the accounting home shows of a ledger: its state read from the profile reply, the status
// card's texts, and the entries of its book type. Pure functions; none fails.

struct AcctHomeState {
    bool enabled = false;
    bool registered = false;
    // "FULL", "SIMPLE" or "BASIC".
    QString bookType = QStringLiteral("FULL");
    int startYear = 0;
    // The message of a failed profile read; "" after a success.
    QString errorText;
};

// The state of a profile reply: enabled only when data "enabled" is the JSON value true; registered
// and the book type through the profile readers (FULL when there is none, also after a failure);
// the start year from "start_year" read as text, `currentYear` when it is absent or no number.
AcctHomeState acctHomeStateOf(const AcctResult& result, int currentYear);

// "复式账", "简易账" or "第三档账册".
QString acctHomeBookTypeLabel(const QString& bookType);
// The status card's headline and body.
QString acctHomeHeadline(const AcctHomeState& state);
QString acctHomeStatusBody(const AcctHomeState& state, const QString& ledgerName);

// The screens the entries open.
enum class AcctHomeTarget {
    books,
    categoryBookMap,
    subjects,
    vouchers,
    categoryMap,
    bookQuery,
    report,
    taxExport,
    archiveExport,
    auditLog,
    taxAdjust,
    fixedAssets,
    bankReconciliation,
    yearEnd,
    invoiceTax,
    reminders,
    integrityCheck,
    backup,
    setup,
};

struct AcctHomeEntry {
    AcctHomeTarget target;
    QString title;
    QString subtitle;
};

// The entries of an enabled home in their order: 16 for FULL books, the same preceded by the
// simple books for SIMPLE, 10 for BASIC.
QList<AcctHomeEntry> acctHomeEntries(const QString& bookType);
