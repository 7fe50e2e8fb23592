#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class Database;

// acct_subject_pairings: the ledger's own pairings of subjects, which hide the built-in ones.
namespace accounting::store {

struct PairingRow {
    QString code;
    QStringList debitPartners;
    QStringList creditPartners;
    QString reason;
};

// The ledger's pairings, by code.
std::vector<PairingRow> pairingsOf(Database& db, qint64 ledgerId);
// Replaces the ledger's pairing of the row's code.
void savePairing(Database& db, qint64 ledgerId, const PairingRow& row);
// Drops the ledger's pairing of the code (its subject is gone).
void removePairing(Database& db, qint64 ledgerId, const QString& code);

}  // namespace accounting::store
