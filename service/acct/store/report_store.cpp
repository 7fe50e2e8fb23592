/*
 * Reads and writes what the accounting reports rest on: movement sums, snapshots of finished
 * reports, year closings, entered figures and the line lists of an archive. Amounts lie in the
 * tables as integer micros and become Money on the way out; report rows lie there as JSON text.
 * Snapshots and rechecks are separate tables: queueing or dropping a recheck leaves the snapshots
 * as they are, and the reverse. No function here opens a transaction, so a caller that needs
 * several of them to succeed or fail together must hold one around the calls.
 */
#include "service/acct/store/report_store.h"

#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/store/in_books_sql.h"
#include "service/server/database.h"

namespace accounting::store {

namespace {

// Gives an empty array for text that does not parse and for valid JSON of another kind, such as an
// object, so the fields of a ReportSnapshot read from the table are arrays whatever the column
// holds.
Json jsonArrayOf(const QVariant& text) {
    std::optional<Json> parsed = json::parse(text.toString());
    return parsed && parsed->is_array() ? std::move(*parsed) : Json::array();
}

}  // namespace

// Builds the full sums first, copies them, and then subtracts the carry-forward lines from the
// copy. The cost therefore follows the number of carry-forward lines, not the number of entries in
// the year.
YearMovements movementsThrough(Database& db, qint64 ledgerId, int year, int toMonth) {
    // The sums per subject and month are kept with the lines (acct_book_sums): a few hundred rows
    // however many lines the year holds, added up in Money, which refuses to overflow.
    YearMovements out;
    // How many entry lines stand behind a subject's sums. Amounts alone cannot tell when a subject
    // has nothing left: lines may cancel out to zero and still be there.
    std::map<QString, qint64> lines;
    QSqlQuery sums = db.run(QStringLiteral("SELECT subject_code, debit_micros, credit_micros, lines FROM "
                                           "acct_book_sums WHERE ledger_id = ? AND year = ? AND month <= ?"),
                            {ledgerId, year, toMonth});
    while (sums.next()) {
        const QString code = sums.value(0).toString();
        // A subject has one row per month, so operator[] starts it at zero on the first row and
        // later months add to it. With `toMonth` 3, the rows of months 1, 2 and 3 end up in one
        // movement.
        SubjectMovement& movement = out.withCarryForward[code];
        movement.debit += Money::fromMicros(sums.value(1).toLongLong());
        movement.credit += Money::fromMicros(sums.value(2).toLongLong());
        lines[code] += sums.value(3).toLongLong();
    }
    // The carry-forward vouchers (one at a year's end) taken back out line by line; a subject that
    // only they moved is left out, as a sum over the other lines would leave it.
    out.withoutCarryForward = out.withCarryForward;
    // The status list is put into the SQL as text and takes no bind, so the source is the fourth
    // bind although its placeholder comes after the list. The statuses must match those that
    // acct_book_sums counts, or lines would be subtracted that were never added.
    QSqlQuery carried = db.run(
        QStringLiteral("SELECT e.subject_code, e.debit_micros, e.credit_micros FROM acct_voucher_entries e "
                       "JOIN acct_vouchers v ON v.id = e.voucher_id WHERE v.ledger_id = ? AND v.year = ? AND "
                       "v.month <= ? AND v.status IN (") +
            inBooksStatusList() + QStringLiteral(") AND v.source = ?"),
        {ledgerId, year, toMonth, kCarryForwardSource});
    while (carried.next()) {
        const QString code = carried.value(0).toString();
        const auto found = out.withoutCarryForward.find(code);
        // A subject without a kept sum, or one already erased below, has nothing to subtract from.
        if (found == out.withoutCarryForward.end()) continue;
        found->second.debit -= Money::fromMicros(carried.value(1).toLongLong());
        found->second.credit -= Money::fromMicros(carried.value(2).toLongLong());
        // A subject with 3 lines, one of them carry-forward, goes from 3 to 2 and stays, even if
        // its amounts are now zero. A subject with a single line, the carry-forward one, goes from
        // 1 to 0 and is erased. Erasing is fine for the loop because `found` is looked up again
        // for the next line.
        if (--lines[code] == 0) out.withoutCarryForward.erase(found);
    }
    return out;
}

std::optional<ReportSnapshot> reportSnapshotOf(Database& db, qint64 ledgerId, int year, int month,
                                               const QString& reportType) {
    QSqlQuery q = db.run(QStringLiteral("SELECT rows_json, unclassified_json, created_at FROM acct_report_snapshots "
                                        "WHERE ledger_id = ? AND year = ? AND month = ? AND report_type = ?"),
                         {ledgerId, year, month, reportType});
    // No row means that no snapshot was kept, which differs from a kept snapshot whose row arrays
    // are empty.
    if (!q.next()) return std::nullopt;
    return ReportSnapshot{jsonArrayOf(q.value(0)), jsonArrayOf(q.value(1)), q.value(2).toString()};
}

// The whole row is written anew, creation time included, so `snapshot` must carry both arrays and
// `createdAt`; nothing is merged with the row it replaces.
void saveReportSnapshot(Database& db, qint64 ledgerId, int year, int month, const QString& reportType,
                        const ReportSnapshot& snapshot) {
    db.run(QStringLiteral("INSERT OR REPLACE INTO acct_report_snapshots (ledger_id, year, month, report_type, "
                          "rows_json, unclassified_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, year, month, reportType, json::dump(snapshot.rows), json::dump(snapshot.unclassified),
            notNull(snapshot.createdAt)});
}

// The rows are copied into a vector before returning, so a caller can walk the list and call
// dropSnapshotRecheck for its months without changing a table that is still being read.
std::vector<SnapshotRecheck> snapshotRechecks(Database& db) {
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT ledger_id, year, month FROM acct_snapshot_rechecks ORDER BY ledger_id, year, month"));
    std::vector<SnapshotRecheck> out;
    while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt()});
    return out;
}

std::vector<SnapshotOfReport> reportSnapshotsKept(Database& db, qint64 ledgerId) {
    // The ledger id is bound twice: first for the test against 0, which switches the filter off,
    // then for the comparison. With 0 the first half holds for each row; with 7 only the rows of
    // ledger 7 pass.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ledger_id, year, month, report_type FROM acct_report_snapshots "
                              "WHERE ? = 0 OR ledger_id = ? ORDER BY ledger_id, year, month, report_type"),
               {ledgerId, ledgerId});
    std::vector<SnapshotOfReport> out;
    while (q.next())
        out.push_back(
            {q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString()});
    return out;
}

// Removes one report type of the month and leaves the month's other snapshots, unlike
// deleteReportSnapshots, whose condition has no report type.
void deleteReportSnapshot(Database& db, const SnapshotOfReport& snapshot) {
    db.run(QStringLiteral("DELETE FROM acct_report_snapshots WHERE ledger_id = ? AND year = ? AND month = ? "
                          "AND report_type = ?"),
           {snapshot.ledgerId, snapshot.year, snapshot.month, snapshot.reportType});
}

void queueSnapshotRecheck(Database& db, const SnapshotRecheck& recheck) {
    // OR IGNORE lets a month that is already waiting be queued again without an error or a second
    // row.
    db.run(QStringLiteral(
               "INSERT OR IGNORE INTO acct_snapshot_rechecks (ledger_id, year, month) VALUES (?, ?, ?)"),
           {recheck.ledgerId, recheck.year, recheck.month});
}

// Matches on the three values of the recheck, so a month that is not waiting is left as it is,
// without an error.
void dropSnapshotRecheck(Database& db, const SnapshotRecheck& recheck) {
    db.run(
        QStringLiteral("DELETE FROM acct_snapshot_rechecks WHERE ledger_id = ? AND year = ? AND month = ?"),
        {recheck.ledgerId, recheck.year, recheck.month});
}

void deleteReportSnapshots(Database& db, qint64 ledgerId, int year, int month) {
    db.run(QStringLiteral("DELETE FROM acct_report_snapshots WHERE ledger_id = ? AND year = ? AND month = ?"),
           {ledgerId, year, month});
}

// An empty result means that no closing is recorded for the year; deleteYearClosing brings the
// year back to that state.
std::optional<YearClosing> yearClosingOf(Database& db, qint64 ledgerId, int year) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT voucher_id, closed_at FROM acct_year_closings WHERE ledger_id = ? AND year = ?"),
        {ledgerId, year});
    if (!q.next()) return std::nullopt;
    return YearClosing{q.value(0).toLongLong(), q.value(1).toString()};
}

// Replacing drops the earlier voucher id and time together, so a year keeps one closing, the
// latest one saved. The voucher itself is not touched.
void saveYearClosing(Database& db, qint64 ledgerId, int year, const YearClosing& closing) {
    db.run(QStringLiteral("INSERT OR REPLACE INTO acct_year_closings (ledger_id, year, voucher_id, closed_at) "
                          "VALUES (?, ?, ?, ?)"),
           {ledgerId, year, closing.voucherId, notNull(closing.closedAt)});
}

void deleteYearClosing(Database& db, qint64 ledgerId, int year) {
    db.run(QStringLiteral("DELETE FROM acct_year_closings WHERE ledger_id = ? AND year = ?"), {ledgerId, year});
}

ReportInputs reportInputsOf(Database& db, qint64 ledgerId, int year) {
    QSqlQuery q = db.run(QStringLiteral("SELECT loss_compensation_micros, overdue_loss_micros FROM "
                                        "acct_report_inputs WHERE ledger_id = ? AND year = ?"),
                         {ledgerId, year});
    // A year without a row gives two zero amounts, so a caller cannot tell it from a year saved
    // with zeros.
    if (!q.next()) return {};
    return {Money::fromMicros(q.value(0).toLongLong()), Money::fromMicros(q.value(1).toLongLong())};
}

// Both figures are written together. To change one of them, read the row with reportInputsOf first
// and pass the other back, or it is overwritten with whatever `inputs` holds.
void saveReportInputs(Database& db, qint64 ledgerId, int year, const ReportInputs& inputs) {
    db.run(QStringLiteral("INSERT OR REPLACE INTO acct_report_inputs (ledger_id, year, loss_compensation_micros, "
                          "overdue_loss_micros) VALUES (?, ?, ?, ?)"),
           {ledgerId, year, inputs.lossCompensation.micros(), inputs.overdueLoss.micros()});
}

// BETWEEN includes both ends: months 4 to 6 give April, May and June, and a `fromMonth` above
// `toMonth` gives nothing. The voucher id stands before the position in the order so that two
// vouchers with the same date and number do not get their lines mixed.
std::vector<EntryLine> entryLinesOf(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth) {
    QSqlQuery q = db.run(QStringLiteral("SELECT v.voucher_date, v.voucher_no, e.summary, e.subject_code, e.debit_micros, "
                                        "e.credit_micros FROM acct_voucher_entries e JOIN acct_vouchers v ON v.id = "
                                        "e.voucher_id WHERE v.ledger_id = ? AND v.year = ? AND v.month BETWEEN ? AND ? "
                                        "AND v.status IN (") +
                             inBooksStatusList() +
                             QStringLiteral(") ORDER BY v.voucher_date, v.voucher_no, v.id, e.position"),
                         {ledgerId, year, fromMonth, toMonth});
    std::vector<EntryLine> out;
    // The fields are filled by position, so the order of the SELECT columns and that of the
    // EntryLine members must change together.
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       Money::fromMicros(q.value(4).toLongLong()), Money::fromMicros(q.value(5).toLongLong())});
    return out;
}

// Gives one row per binding, so an attachment bound to two vouchers comes twice, once under each
// number. Vouchers follow the date and number order of entryLinesOf, and within a voucher the
// earlier binding comes first.
std::vector<VoucherAttachment> voucherAttachmentsOf(Database& db, qint64 ledgerId, int year, int fromMonth,
                                                    int toMonth) {
    QSqlQuery q = db.run(QStringLiteral("SELECT v.voucher_no, a.attachment_id FROM acct_voucher_attachments a JOIN "
                                        "acct_vouchers v ON v.id = a.voucher_id WHERE v.ledger_id = ? AND v.year = ? AND "
                                        "v.month BETWEEN ? AND ? AND v.status IN (") +
                             inBooksStatusList() +
                             QStringLiteral(") ORDER BY v.voucher_date, v.voucher_no, a.bound_at"),
                         {ledgerId, year, fromMonth, toMonth});
    std::vector<VoucherAttachment> out;
    while (q.next()) out.push_back({q.value(0).toString(), q.value(1).toLongLong()});
    return out;
}

// There is no condition on corrected_at, which is how corrected rows stay in the list; a caller
// that wants current rows must look at `correctedAt`. The id settles the order of rows of the same
// book and day.
std::vector<RegisterLine> registerLinesOf(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth) {
    QSqlQuery q = db.run(QStringLiteral("SELECT book, entry_date, summary, direction, amount_micros, source, corrected_at "
                                        "FROM acct_register_rows WHERE ledger_id = ? AND year = ? AND month BETWEEN ? "
                                        "AND ? ORDER BY book, entry_date, id"),
                         {ledgerId, year, fromMonth, toMonth});
    std::vector<RegisterLine> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       Money::fromMicros(q.value(4).toLongLong()), q.value(5).toString(), q.value(6).toString()});
    return out;
}

// A plain INSERT, unlike the replacing saves above: a new export does not overwrite the record of
// an earlier one.
void recordArchiveExport(Database& db, qint64 ledgerId, int year, const QString& exportedAt) {
    db.run(QStringLiteral("INSERT INTO acct_archive_exports (ledger_id, year, exported_at) VALUES (?, ?, ?)"),
           {ledgerId, year, exportedAt});
}

}  // namespace accounting::store
