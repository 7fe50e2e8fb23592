#pragma once

#include "base/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Database;

// acct_register_rows: the rows of the plain registers of third-tier books (one per record, or made
// by hand) and the hand-made rows of the simple books.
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

// A row as the register lists show it.
struct RegisterListRow {
    qint64 id = 0;
    QDate date;
    QString summary;
    Money amount;
    std::optional<qint64> attachmentId;
    // "INCOME", "EXPENSE" or "" (simple books).
    QString direction;
    // "record", "import" or "manual".
    QString source;
    std::optional<qint64> recordId;
    std::optional<qint64> correctOf;
    // Empty until a correction supersedes the row.
    QString correctedAt;
    // The row's SIMPLE_BOOK_UPDATE and SIMPLE_BOOK_CORRECT audit rows.
    qint64 changeCount = 0;
};

// The sums of one register; a row superseded by a correction counts nowhere. Every figure that
// leaves superseded rows out reads them here.
struct RegisterTotals {
    // Rows entered from records.
    Money record;
    // Hand-made rows.
    Money manual;
    // By direction, for registers whose rows carry one (third-tier books): income and expense
    // are told apart, never added together.
    Money income;
    Money expense;
};

// The rows of one register, newest first (date, then id).
std::vector<RegisterListRow> registerRows(Database& db, qint64 ledgerId, const QString& book);
RegisterTotals registerTotals(Database& db, qint64 ledgerId, const QString& book);
// The income and expense sums of every register of the ledger, January to `toMonth` of the year,
// superseded rows left out as above (the report of third-tier books).
struct DirectionTotals {
    Money income;
    Money expense;
};
DirectionTotals directionTotals(Database& db, qint64 ledgerId, int year, int toMonth);
// The hand-made rows of those registers, superseded ones included (each correction names the row it
// corrects), oldest first.
struct ManualRow {
    qint64 id = 0;
    QString book;
    QDate date;
    Money amount;
    std::optional<qint64> correctOf;
};
std::vector<ManualRow> manualRows(Database& db, qint64 ledgerId, const QStringList& books);
// One row of the ledger by id; none when the ledger holds no such row.
std::optional<RegisterListRow> registerRowById(Database& db, qint64 ledgerId, const QString& book, qint64 id);
// Inserts a hand-made row (a correction when `correctOf` is set, which also marks the corrected row
// with the time) and answers its id.
qint64 insertManualRow(Database& db, qint64 ledgerId, const RegisterRow& row,
                       std::optional<qint64> correctOf);

// The row entered from that record, with its stored date; none before the first entry.
std::optional<RegisterRow> registerRowOfRecord(Database& db, qint64 ledgerId, qint64 recordId);
// Inserts a row entered from a record and answers its id.
qint64 insertRegisterRow(Database& db, qint64 ledgerId, const RegisterRow& row);
// Replaces what a stored row (by id) holds.
void updateRegisterRow(Database& db, const RegisterRow& row);

}  // namespace accounting::store
