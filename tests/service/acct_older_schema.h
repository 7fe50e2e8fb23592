#pragma once

#include "service/server/database.h"

#include <initializer_list>
#include <utility>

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

// Months of `ledger` closed before its start, as the older release closed them: each with a
// snapshot of `reportType` and a monthly archive record, and the first one's year with a year
// record of `yearKind`.
inline void closeBeforeTheStart(Database& db, qint64 ledger,
                                std::initializer_list<std::pair<int, int>> months, const char* reportType,
                                const char* yearKind) {
    const QString at = QStringLiteral("2027-01-05 10:00:00");
    for (const auto& [year, month] : months) {
        db.run(QStringLiteral("INSERT INTO acct_periods (ledger_id, year, month, closed, closed_at) "
                              "VALUES (?, ?, ?, 1, ?)"),
               {ledger, year, month, at});
        db.run(QStringLiteral("INSERT INTO acct_report_snapshots (ledger_id, year, month, report_type, "
                              "created_at) VALUES (?, ?, ?, ?, ?)"),
               {ledger, year, month, QString::fromLatin1(reportType), at});
        db.run(QStringLiteral(
                   "INSERT INTO acct_archive_records (ledger_id, year, kind, month, title, keep_until, "
                   "created_at, updated_at) VALUES (?, ?, 'REPORT_MONTH', ?, '月报', '2036-12-31', ?, ?)"),
               {ledger, year, month, at, at});
    }
    db.run(
        QStringLiteral("INSERT INTO acct_archive_records (ledger_id, year, kind, month, title, keep_until, "
                       "created_at, updated_at) VALUES (?, ?, ?, 0, '年度档案', '2055-12-31', ?, ?)"),
        {ledger, months.begin()->first, QString::fromLatin1(yearKind), at, at});
}
