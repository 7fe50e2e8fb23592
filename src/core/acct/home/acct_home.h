#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// What the accounting home shows of a ledger: its state read from the profile reply, the status
// card's texts, and the entries of its book type. Pure functions but the loader; none fails. The
// reader of the profile reply is in acct_home_wire.h (core only).

struct AcctHomeState {
    bool enabled = false;
    bool registered = false;
    // "FULL", "SIMPLE" or "BASIC".
    QString bookType = QStringLiteral("FULL");
    int startYear = 0;
    // The message of a failed profile read; "" after a success.
    QString errorText;
};

// The ledger's state as its profile says (see acctHomeStateOf); a failure is the state's
// errorText. Never throws.
QCoro::Task<AcctHomeState> acctLoadHomeState(QString phone, qint64 ledgerId, int currentYear);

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
