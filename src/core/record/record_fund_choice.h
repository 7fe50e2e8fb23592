#pragma once

#include <QList>
#include <QString>

// One money subject the entry sheet of a business ledger offers.
struct RecordFundOption {
    QString code;
    QString name;
    bool operator==(const RecordFundOption&) const = default;
};

// The money subject a new record's entry sheet offers and preselects.
struct RecordFundChoice {
    // The subjects to pick from; empty when the sheet shows no fund row.
    QList<RecordFundOption> options;
    // The money subject the record's draft takes; the preselected option when there are options.
    QString code;
    bool operator==(const RecordFundChoice&) const = default;
};
