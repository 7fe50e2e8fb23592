#pragma once

#include "base/money.h"

#include <QDate>
#include <QString>
#include <optional>

class Database;

// acct_register_rows: the rows of the plain registers of third-tier books, one per record.
namespace accounting::store {

struct RegisterRow {
    qint64 id = 0;
    QString book;
    QDate date;
    QString summary;
    Money amount;
    // "INCOME" or "EXPENSE".
    QString direction;
    qint64 recordId = 0;
    std::optional<qint64> attachmentId;
};

// The row entered from that record, with its stored date; none before the first entry.
std::optional<RegisterRow> registerRowOfRecord(Database& db, qint64 ledgerId, qint64 recordId);
// Inserts a row entered from a record and answers its id.
qint64 insertRegisterRow(Database& db, qint64 ledgerId, const RegisterRow& row);
// Replaces what a stored row (by id) holds.
void updateRegisterRow(Database& db, const RegisterRow& row);

}  // namespace accounting::store
