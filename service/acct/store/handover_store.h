#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class Database;

// acct_handovers and acct_handover_archives: the archive handovers of a ledger and the records each
// handed over.
namespace accounting::store {

struct HandoverRow {
    qint64 id = 0;
    QString receiptNo;
    QString handoverDate;
    QString handoverPerson;
    QString receiver;
    QString supervisor;
    QString handoverUnit;
    QString receiverUnit;
    QString remark;
    QString createdAt;
    QList<qint64> archiveIds;
};

// How many receipts the ledger numbered with that prefix ("YJ20261215-").
int receiptsWithPrefix(Database& db, qint64 ledgerId, const QString& prefix);
// Inserts the handover with its archive ids in order; its id.
qint64 insertHandover(Database& db, qint64 ledgerId, const HandoverRow& row);
// The ledger's handovers, newest first, with their archive ids.
std::vector<HandoverRow> handoversOf(Database& db, qint64 ledgerId);
std::optional<HandoverRow> handoverOf(Database& db, qint64 ledgerId, qint64 id);

}  // namespace accounting::store
