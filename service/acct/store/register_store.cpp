/*
 * Keeps the register rows of a ledger, which come in two kinds: rows entered from a record, found
 * again by record id and updated in place, and hand-made rows, which a correction supersedes with
 * a new row. Superseding sets corrected_at on the old row, and that column decides what counts:
 * the two totals skip marked rows, while the row lists still return them. Date, year and month are
 * stored side by side and are written together from the same QDate.
 */
#include "service/acct/store/register_store.h"

#include "service/acct/engine/voucher.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"

namespace accounting::store {

namespace {

// An invalid QVariant binds as SQL NULL, which the readers turn back into no attachment.
QVariant attachmentOf(const RegisterRow& row) {
    return row.attachmentId ? QVariant(*row.attachmentId) : QVariant();
}

}  // namespace

std::optional<RegisterRow> registerRowOfRecord(Database& db, qint64 ledgerId, qint64 recordId) {
    // The source is part of the key, so a hand-made row is never taken for the record's.
    QSqlQuery q = db.run(QStringLiteral("SELECT id, book, entry_date, summary, amount_micros, direction, "
                                        "record_id, attachment_id FROM acct_register_rows "
                                        "WHERE ledger_id = ? AND source = ? AND record_id = ?"),
                         {ledgerId, kRecordSource, recordId});
    if (!q.next()) return std::nullopt;
    RegisterRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    row.book = q.value(QStringLiteral("book")).toString();
    row.date = QDate::fromString(q.value(QStringLiteral("entry_date")).toString(), Qt::ISODate);
    row.summary = q.value(QStringLiteral("summary")).toString();
    row.amount = Money::fromMicros(q.value(QStringLiteral("amount_micros")).toLongLong());
    row.direction = q.value(QStringLiteral("direction")).toString();
    row.recordId = q.value(QStringLiteral("record_id")).toLongLong();
    const QVariant attachment = q.value(QStringLiteral("attachment_id"));
    // Tested for NULL first, since toLongLong would turn NULL into 0 and make it look like an
    // attachment id.
    if (!attachment.isNull()) row.attachmentId = attachment.toLongLong();
    return row;
}

// `row.id` is ignored, as the database gives the id. Year and month are derived from the date,
// 2024-03-05 storing 2024 and 3, because directionTotals filters on them; an invalid date would
// store 0 for both.
qint64 insertRegisterRow(Database& db, qint64 ledgerId, const RegisterRow& row) {
    const QString now = nowText();
    const QSqlQuery inserted = db.run(
        QStringLiteral("INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, summary, "
                       "amount_micros, direction, source, record_id, attachment_id, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ledgerId, row.book, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(), row.summary,
         row.amount.micros(), row.direction, kRecordSource, row.recordId, attachmentOf(row), now, now});
    return inserted.lastInsertId().toLongLong();
}

// The row is matched by id alone, without its ledger, so the id has to come from a lookup that
// checked the ledger, such as registerRowOfRecord. Year and month change along with the date, or
// the row would stay in the totals of its old period. Source, record id and creation time are
// kept.
void updateRegisterRow(Database& db, const RegisterRow& row) {
    db.run(QStringLiteral("UPDATE acct_register_rows SET book = ?, entry_date = ?, year = ?, month = ?, "
                          "summary = ?, amount_micros = ?, direction = ?, attachment_id = ?, updated_at = ? "
                          "WHERE id = ?"),
           {row.book, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(), row.summary,
            row.amount.micros(), row.direction, attachmentOf(row), nowText(), row.id});
}

namespace {

// The shared start of the list queries; callers append a WHERE that uses the alias r, and the
// trailing space keeps the two parts apart. listRowOf reads these columns by name, so a renamed or
// dropped column has to change there too. The audit log holds its target id as text, hence the
// cast. The count is a subquery, so a row without changes still appears, with 0.
const QString kListColumns = QStringLiteral(
    "SELECT r.id, r.entry_date, r.summary, r.amount_micros, r.attachment_id, r.direction, r.source, "
    "r.record_id, "
    "r.correct_of, r.corrected_at, (SELECT COUNT(*) FROM acct_audit_logs a WHERE a.ledger_id = r.ledger_id "
    "AND "
    "a.target_type = 'simple_book' AND a.target_id = CAST(r.id AS TEXT) AND a.action IN "
    "('SIMPLE_BOOK_UPDATE', "
    "'SIMPLE_BOOK_CORRECT')) AS change_count FROM acct_register_rows r ");

std::optional<qint64> optionalId(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toLongLong();
}

// The query must already stand on a row; next() is left to the caller.
RegisterListRow listRowOf(const QSqlQuery& q) {
    RegisterListRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    row.date = QDate::fromString(q.value(QStringLiteral("entry_date")).toString(), Qt::ISODate);
    row.summary = q.value(QStringLiteral("summary")).toString();
    row.amount = Money::fromMicros(q.value(QStringLiteral("amount_micros")).toLongLong());
    row.attachmentId = optionalId(q.value(QStringLiteral("attachment_id")));
    row.direction = q.value(QStringLiteral("direction")).toString();
    row.source = q.value(QStringLiteral("source")).toString();
    row.recordId = optionalId(q.value(QStringLiteral("record_id")));
    row.correctOf = optionalId(q.value(QStringLiteral("correct_of")));
    row.correctedAt = q.value(QStringLiteral("corrected_at")).toString();
    row.changeCount = q.value(QStringLiteral("change_count")).toLongLong();
    return row;
}

}  // namespace

// Superseded rows are listed too, with their correctedAt set, so adding up this list can differ
// from registerTotals. The id breaks ties between rows of the same date.
std::vector<RegisterListRow> registerRows(Database& db, qint64 ledgerId, const QString& book) {
    QSqlQuery q = db.run(kListColumns + QStringLiteral("WHERE r.ledger_id = ? AND r.book = ? "
                                                       "ORDER BY r.entry_date DESC, r.id DESC"),
                         {ledgerId, book});
    std::vector<RegisterListRow> rows;
    while (q.next()) rows.push_back(listRowOf(q));
    return rows;
}

DirectionTotals directionTotals(Database& db, qint64 ledgerId, int year, int toMonth) {
    // Neither insert in this store names corrected_at, so the filter relies on the column starting
    // as an empty string; a NULL would fail the comparison and leave the row out. `toMonth` is
    // included: 3 covers January to March.
    QSqlQuery q = db.run(QStringLiteral("SELECT direction, amount_micros FROM acct_register_rows WHERE ledger_id = ? "
                                        "AND year = ? AND month <= ? AND corrected_at = '' AND direction IN "
                                        "('INCOME', 'EXPENSE')"),
                         {ledgerId, year, toMonth});
    DirectionTotals totals;
    while (q.next()) {
        // The query admits two directions, so whatever is not INCOME here is EXPENSE.
        const Money amount = Money::fromMicros(q.value(1).toLongLong());
        (q.value(0).toString() == u"INCOME" ? totals.income : totals.expense) += amount;
    }
    return totals;
}

std::vector<ManualRow> manualRows(Database& db, qint64 ledgerId, const QStringList& books) {
    std::vector<ManualRow> rows;
    // Without books the list would become "IN (?)" with no value for its placeholder, so this
    // returns before the query is built.
    if (books.isEmpty()) return rows;
    // One placeholder is written up front and one more per further book: three books give "?, ?,
    // ?". The values follow the same order, the ledger id first.
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < books.size(); ++i) marks += QStringLiteral(", ?");
    QVariantList values{ledgerId};
    for (const QString& book : books) values.append(book);
    QSqlQuery q = db.run(
        QStringLiteral("SELECT id, book, entry_date, amount_micros, correct_of FROM acct_register_rows "
                       "WHERE ledger_id = ? AND source = 'manual' AND book IN (") +
            marks + QStringLiteral(") ORDER BY entry_date, id"),
        values);
    while (q.next()) {
        ManualRow row;
        row.id = q.value(0).toLongLong();
        row.book = q.value(1).toString();
        row.date = QDate::fromString(q.value(2).toString(), Qt::ISODate);
        row.amount = Money::fromMicros(q.value(3).toLongLong());
        row.correctOf = optionalId(q.value(4));
        rows.push_back(std::move(row));
    }
    return rows;
}

RegisterTotals registerTotals(Database& db, qint64 ledgerId, const QString& book) {
    // Grouping gives at most one row for each pair of origin and direction. Whatever is not
    // 'manual', imported rows included, falls on the record side.
    QSqlQuery q = db.run(QStringLiteral("SELECT source = 'manual' AS manual, direction, "
                                        "COALESCE(SUM(amount_micros), 0) AS total FROM acct_register_rows "
                                        "WHERE ledger_id = ? AND book = ? AND corrected_at = '' "
                                        "GROUP BY source = 'manual', direction"),
                         {ledgerId, book});
    RegisterTotals totals;
    while (q.next()) {
        const Money sum = Money::fromMicros(q.value(QStringLiteral("total")).toLongLong());
        (q.value(QStringLiteral("manual")).toBool() ? totals.manual : totals.record) += sum;
        // The same sum is counted again by direction, so the two splits are views of the same
        // money and must not be added together. Record income 100, manual income 20 and manual
        // expense 30 give record 100 and manual 50, and also income 120 and expense 30. Rows
        // without a direction count in the first split alone.
        const QString direction = q.value(QStringLiteral("direction")).toString();
        if (direction == u"INCOME") totals.income += sum;
        if (direction == u"EXPENSE") totals.expense += sum;
    }
    return totals;
}

std::optional<RegisterListRow> registerRowById(Database& db, qint64 ledgerId, const QString& book,
                                               qint64 id) {
    // The book has to match as well: an id that exists in another register of the ledger gives
    // none.
    QSqlQuery q = db.run(kListColumns + QStringLiteral("WHERE r.ledger_id = ? AND r.book = ? AND r.id = ?"),
                         {ledgerId, book, id});
    if (!q.next()) return std::nullopt;
    return listRowOf(q);
}

qint64 insertManualRow(Database& db, qint64 ledgerId, const RegisterRow& row,
                       std::optional<qint64> correctOf) {
    const QString now = nowText();
    // record_id is not named, as no record stands behind the row. A direction left unset is a null
    // QString, which would bind as NULL, so an empty string is bound instead.
    const QSqlQuery inserted = db.run(
        QStringLiteral("INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, summary, "
                       "amount_micros, direction, source, attachment_id, correct_of, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'manual', ?, ?, ?, ?)"),
        {ledgerId, row.book, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(), row.summary,
         row.amount.micros(), row.direction.isEmpty() ? QStringLiteral("") : row.direction, attachmentOf(row),
         correctOf ? QVariant(*correctOf) : QVariant(), now, now});
    // Marking the old row takes it out of the totals, leaving the new one to count: when a row of
    // 100 is corrected by one of 80, registerTotals counts 80 while manualRows returns both. The
    // mark carries the same time as the new row's created_at. The old row is matched by id alone,
    // so the caller has to make sure it belongs to this ledger and register.
    if (correctOf)
        db.run(QStringLiteral("UPDATE acct_register_rows SET corrected_at = ?, updated_at = ? WHERE id = ?"),
               {now, now, *correctOf});
    return inserted.lastInsertId().toLongLong();
}

}  // namespace accounting::store
