#pragma once

#include "service/server/database.h"

// A books' folder as the release before the voucher lines carried their ledger left it: the last
// step of the books' schema undone (the version still to be set back by the caller, with any older
// steps it undoes as well).
inline void undoLinesLedgerStep(Database& db) {
    const QString changed =
        db.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'acct_book_sums_line_changed'"))
            .toString();
    for (const char* name : {"acct_voucher_entries_ledger_added", "acct_voucher_entries_ledger_moved",
                             "acct_voucher_entries_ledger_of_voucher_added",
                             "acct_voucher_entries_ledger_of_voucher_moved", "acct_book_sums_line_changed"})
        db.run(QStringLiteral("DROP TRIGGER ") + QLatin1String(name));
    db.run(QString(changed).replace(
        QStringLiteral("AFTER UPDATE OF voucher_id, subject_code, debit_micros, credit_micros ON"),
        QStringLiteral("AFTER UPDATE ON")));
    db.run(QStringLiteral("DROP INDEX acct_voucher_entries_ledger"));
    db.run(QStringLiteral("ALTER TABLE acct_voucher_entries DROP COLUMN ledger_id"));
    db.run(
        QStringLiteral("CREATE INDEX acct_voucher_entries_subject ON acct_voucher_entries(subject_code, "
                       "voucher_id)"));
}
