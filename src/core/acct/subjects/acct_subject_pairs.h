#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which subjects may stand opposite a subject in an entry (acct_subject_pairing.h keeps the
// ledger's own and reads them from the service).

struct AcctSubjectPairing {
    // Subjects that may be debited when this one is credited, in order.
    QStringList debitPartners;
    // Subjects that may be credited when this one is debited, in order.
    QStringList creditPartners;
    QString reason;

    bool operator==(const AcctSubjectPairing&) const = default;
};

// One row of the built-in table, ranges such as 10301–10304 written out.
struct AcctBuiltInPairing {
    QString code;
    AcctSubjectPairing pairing;
};

// The built-in table: 43 rows, the full-book codes first, in a fixed order.
const QList<AcctBuiltInPairing>& acctBuiltInPairings();
