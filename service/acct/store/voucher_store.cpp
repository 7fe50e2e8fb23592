/*
 * Stores vouchers in three tables: the head, the entry lines and the attachment bindings. Reading
 * a voucher gives its head alone; entriesOf and the binding functions fetch the rest by voucher
 * id. Writing runs the same way: insertVoucher returns the new id, which replaceEntries and
 * bindAttachment then need. Heads are looked up within a ledger, while later changes go by voucher
 * id alone, so a caller should first find the voucher through its ledger. No function here opens a
 * transaction.
 */
#include "service/acct/store/voucher_store.h"

#include "service/acct/store/in_books_sql.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"

namespace accounting::store {

namespace {

// The columns that headOf reads by name. Their order is free, but a column that headOf uses and
// this list lacks would read as an empty value.
const QString kVoucherStoreHeadColumns = QStringLiteral(
    "id, voucher_no, voucher_date, status, source, source_record_id, summary, reversal_of, "
    "posted_at, remark");

// Throws on a status text that voucherStatusFromText does not know, so that a damaged row is not
// taken for a voucher in some default status.
VoucherStatus voucherStoreStatusOf(const QSqlQuery& q) {
    const QString text = q.value(QStringLiteral("status")).toString();
    const std::optional<VoucherStatus> status = voucherStatusFromText(text);
    if (!status) throw DatabaseError("acct_vouchers holds an unknown status: " + text.toStdString());
    return *status;
}

// Expects a query already placed on a row by next().
Voucher headOf(const QSqlQuery& q) {
    Voucher v;
    v.id = q.value(QStringLiteral("id")).toLongLong();
    v.voucherNo = q.value(QStringLiteral("voucher_no")).toString();
    // Text that is not an ISO date gives an invalid QDate here and no exception, unlike the status
    // below.
    v.date = QDate::fromString(q.value(QStringLiteral("voucher_date")).toString(), Qt::ISODate);
    v.status = voucherStoreStatusOf(q);
    v.source = q.value(QStringLiteral("source")).toString();
    const QVariant record = q.value(QStringLiteral("source_record_id"));
    // NULL leaves the optional empty, so a voucher without a source record is not mistaken for one
    // of record 0. The same holds for `reversalOf`.
    if (!record.isNull()) v.sourceRecordId = record.toLongLong();
    v.summary = q.value(QStringLiteral("summary")).toString();
    const QVariant reversalOf = q.value(QStringLiteral("reversal_of"));
    if (!reversalOf.isNull()) v.reversalOf = reversalOf.toLongLong();
    v.postedAt = q.value(QStringLiteral("posted_at")).toString();
    v.remark = q.value(QStringLiteral("remark")).toString();
    return v;
}

QString dayText(QDate day) { return day.toString(Qt::ISODate); }

// A text for a NOT NULL column: a null QString binds as NULL.
QString textColumn(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// The WHERE clause of a filter, with its binds appended to `binds`.
QString voucherStoreWhereOf(qint64 ledgerId, const VoucherFilter& filter, QVariantList& binds) {
    // Conditions and binds must be added in the same order, since the placeholders are positional.
    // Ledger 7 with month 5 and no year or status gives "WHERE ledger_id = ? AND month = ? " and
    // the binds 7, 5. The space at the end of each piece lets the next piece, or the caller's
    // ORDER BY, follow directly.
    QString where = QStringLiteral("WHERE ledger_id = ? ");
    binds.append(ledgerId);
    if (filter.year) {
        where += QStringLiteral("AND year = ? ");
        binds.append(*filter.year);
    }
    if (filter.month) {
        where += QStringLiteral("AND month = ? ");
        binds.append(*filter.month);
    }
    if (!filter.status.isEmpty()) {
        where += QStringLiteral("AND status = ? ");
        binds.append(filter.status);
    }
    return where;
}

}  // namespace

// Uses the same WHERE clause as pageOfVouchers, so the count and the pages agree on which vouchers
// match.
qint64 countVouchers(Database& db, qint64 ledgerId, const VoucherFilter& filter) {
    QVariantList binds;
    const QString where = voucherStoreWhereOf(ledgerId, filter, binds);
    return db.value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers ") + where, binds).toLongLong();
}

namespace {

// "?, ?, …" for `count` binds.
QString placeholders(qsizetype count) {
    // A count of 3 gives "?, ?, ?". Callers pass the size of the list they hand to bindsOf, which
    // keeps marks and values equal in number.
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

QVariantList bindsOf(const QList<qint64>& ids) {
    QVariantList binds;
    binds.reserve(ids.size());
    for (const qint64 id : ids) binds.append(id);
    return binds;
}

}  // namespace

// One grouped query serves a whole page of vouchers. A voucher without entries has no group and
// therefore no key in the result, so a lookup must allow for a missing id.
QHash<qint64, Money> debitTotalsOf(Database& db, const QList<qint64>& voucherIds) {
    QHash<qint64, Money> out;
    // With no ids there is nothing to ask, and the query would carry an empty IN list.
    if (voucherIds.isEmpty()) return out;
    QSqlQuery q = db.run(QStringLiteral("SELECT voucher_id, SUM(debit_micros) AS debit FROM acct_voucher_entries "
                                        "WHERE voucher_id IN (") +
                             placeholders(voucherIds.size()) + QStringLiteral(") GROUP BY voucher_id"),
                         bindsOf(voucherIds));
    while (q.next())
        out.insert(q.value(QStringLiteral("voucher_id")).toLongLong(),
                   Money::fromMicros(q.value(QStringLiteral("debit")).toLongLong()));
    return out;
}

// As with the debit totals, a voucher with no attachment is absent from the result rather than
// present with 0.
QHash<qint64, qint64> attachmentCountsOf(Database& db, const QList<qint64>& voucherIds) {
    QHash<qint64, qint64> out;
    if (voucherIds.isEmpty()) return out;
    QSqlQuery q = db.run(QStringLiteral("SELECT voucher_id, COUNT(*) AS bound FROM acct_voucher_attachments "
                                        "WHERE voucher_id IN (") +
                             placeholders(voucherIds.size()) + QStringLiteral(") GROUP BY voucher_id"),
                         bindsOf(voucherIds));
    while (q.next())
        out.insert(q.value(QStringLiteral("voucher_id")).toLongLong(), q.value(QStringLiteral("bound")).toLongLong());
    return out;
}

std::vector<Voucher> pageOfVouchers(Database& db, qint64 ledgerId, const VoucherFilter& filter, qint64 page,
                                    qint64 limit) {
    QVariantList binds;
    const QString where = voucherStoreWhereOf(ledgerId, filter, binds);
    // Limit and offset come last in the SQL, so they are appended after the binds of the filter.
    // Pages count from 1: page 3 with a limit of 20 skips 40 rows.
    binds << limit << (page - 1) * limit;
    // The id at the end of the order settles vouchers with equal date and number; without it such
    // rows could change places between two queries and show up on two pages or on none.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kVoucherStoreHeadColumns + QStringLiteral(" FROM acct_vouchers ") +
                   where + QStringLiteral("ORDER BY voucher_date, voucher_no, id LIMIT ? OFFSET ?"),
               binds);
    std::vector<Voucher> out;
    while (q.next()) out.push_back(headOf(q));
    return out;
}

// The ledger is part of the condition, so the id of a voucher in another ledger gives no result.
std::optional<Voucher> voucherOf(Database& db, qint64 ledgerId, qint64 voucherId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kVoucherStoreHeadColumns +
                             QStringLiteral(" FROM acct_vouchers WHERE id = ? AND ledger_id = ?"),
                         {voucherId, ledgerId});
    if (!q.next()) return std::nullopt;
    return headOf(q);
}

// The source is tested together with the record id, so a voucher of another source that holds the
// same number is not returned.
std::optional<Voucher> voucherOfRecord(Database& db, qint64 ledgerId, qint64 recordId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kVoucherStoreHeadColumns +
                             QStringLiteral(" FROM acct_vouchers WHERE ledger_id = ? AND source = ? AND "
                                            "source_record_id = ?"),
                         {ledgerId, kRecordSource, recordId});
    if (!q.next()) return std::nullopt;
    return headOf(q);
}

// The order by position gives the entries back in the order in which replaceEntries received them.
std::vector<Entry> entriesOf(Database& db, qint64 voucherId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT summary, subject_code, debit_micros, credit_micros "
                                        "FROM acct_voucher_entries WHERE voucher_id = ? ORDER BY position"),
                         {voucherId});
    std::vector<Entry> out;
    while (q.next()) {
        out.push_back({q.value(QStringLiteral("summary")).toString(),
                       q.value(QStringLiteral("subject_code")).toString(),
                       Money::fromMicros(q.value(QStringLiteral("debit_micros")).toLongLong()),
                       Money::fromMicros(q.value(QStringLiteral("credit_micros")).toLongLong())});
    }
    return out;
}

// Returns the numbers of vouchers in whatever status and in no set order, so a caller looking for
// the highest one has to go through the whole list.
QStringList numbersOfMonth(Database& db, qint64 ledgerId, Period period) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT voucher_no FROM acct_vouchers WHERE ledger_id = ? AND year = ? AND month = ?"),
        {ledgerId, period.year, period.month});
    QStringList out;
    while (q.next()) out.append(q.value(QStringLiteral("voucher_no")).toString());
    return out;
}

// Ignores `voucher.id` and returns the id the database gave. Year and month are taken from the
// date here, because the filters and report queries select by those columns and not by
// voucher_date. An empty optional is bound as a null QVariant and stored as NULL, which headOf
// turns back into an empty optional.
qint64 insertVoucher(Database& db, qint64 ledgerId, const Voucher& voucher) {
    const QString now = nowText();
    const QSqlQuery inserted = db.run(
        QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                       "source, source_record_id, summary, reversal_of, posted_at, remark, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ledgerId, voucher.voucherNo, dayText(voucher.date), voucher.date.year(), voucher.date.month(),
         voucherStatusText(voucher.status), voucher.source,
         voucher.sourceRecordId ? QVariant(*voucher.sourceRecordId) : QVariant(), voucher.summary,
         voucher.reversalOf ? QVariant(*voucher.reversalOf) : QVariant(), textColumn(voucher.postedAt), textColumn(voucher.remark), now,
         now});
    return inserted.lastInsertId().toLongLong();
}

// Year and month are rewritten with the date; otherwise a voucher moved from March to April would
// still be listed under March. The source, the reversal link, the posting time and the remark are
// not written, so changes to them in `voucher` are not saved.
void updateVoucherHead(Database& db, const Voucher& voucher) {
    db.run(QStringLiteral("UPDATE acct_vouchers SET voucher_no = ?, voucher_date = ?, year = ?, month = ?, "
                          "status = ?, summary = ?, updated_at = ? WHERE id = ?"),
           {voucher.voucherNo, dayText(voucher.date), voucher.date.year(), voucher.date.month(),
            voucherStatusText(voucher.status), voucher.summary, nowText(), voucher.id});
}

// The posting time is overwritten along with the status. To keep the stored time through a status
// change, pass it in again; a null text clears it.
void setVoucherStatus(Database& db, qint64 voucherId, VoucherStatus status, const QString& postedAt) {
    db.run(QStringLiteral("UPDATE acct_vouchers SET status = ?, posted_at = ?, updated_at = ? WHERE id = ?"),
           {voucherStatusText(status), textColumn(postedAt), nowText(), voucherId});
}

// Takes the full list, since the old lines are deleted first; an empty list leaves the voucher
// without entries. Positions restart at 0, so three entries get 0, 1 and 2 in the order given.
// Delete and inserts belong in one transaction of the caller, or a failure partway would leave
// some of the lines.
void replaceEntries(Database& db, qint64 ledgerId, qint64 voucherId, const std::vector<Entry>& entries) {
    db.run(QStringLiteral("DELETE FROM acct_voucher_entries WHERE voucher_id = ?"), {voucherId});
    int position = 0;
    for (const Entry& entry : entries) {
        db.run(QStringLiteral("INSERT INTO acct_voucher_entries (ledger_id, voucher_id, position, summary, "
                              "subject_code, debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {ledgerId, voucherId, position++, entry.summary, entry.subjectCode, entry.debit.micros(),
                entry.credit.micros()});
    }
}

void deleteVoucher(Database& db, qint64 voucherId) {
    db.run(QStringLiteral("DELETE FROM acct_vouchers WHERE id = ?"), {voucherId});
}

qint64 voucherCount(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE ledger_id = ?"), {ledgerId})
        .toLongLong();
}

// Counts bindings, not distinct attachments: one attachment bound to two vouchers in the books
// adds 2.
int attachmentsInBooksOf(Database& db, qint64 ledgerId, int year) {
    return db
        .value(
            QStringLiteral("SELECT COUNT(*) FROM acct_voucher_attachments a JOIN acct_vouchers v ON v.id = "
                           "a.voucher_id WHERE v.ledger_id = ? AND v.year = ? AND v.status IN (") +
                inBooksStatusList() + u')',
            {ledgerId, year})
        .toInt();
}

// The attachment id settles the order of bindings made at the same time; bindingsOf sorts the same
// way, so both lists run in step.
QList<qint64> boundAttachments(Database& db, qint64 voucherId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT attachment_id FROM acct_voucher_attachments WHERE voucher_id = ? "
                                        "ORDER BY bound_at, attachment_id"),
                         {voucherId});
    QList<qint64> out;
    while (q.next()) out.append(q.value(QStringLiteral("attachment_id")).toLongLong());
    return out;
}

std::vector<BoundAttachment> bindingsOf(Database& db, qint64 voucherId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT attachment_id, bound_at, source FROM acct_voucher_attachments "
                                        "WHERE voucher_id = ? ORDER BY bound_at, attachment_id"),
                         {voucherId});
    std::vector<BoundAttachment> out;
    while (q.next()) {
        out.push_back({q.value(QStringLiteral("attachment_id")).toLongLong(),
                       q.value(QStringLiteral("bound_at")).toString(), q.value(QStringLiteral("source")).toString()});
    }
    return out;
}

bool bindAttachment(Database& db, qint64 voucherId, qint64 attachmentId) {
    return bindAttachmentAt(db, voucherId, attachmentId, nowText());
}

// Taking the time from the caller lets a binding be put back with its earlier time, as read by
// boundAtOf, and so regain its place in the order. The source column is not named and gets the
// table's default.
bool bindAttachmentAt(Database& db, qint64 voucherId, qint64 attachmentId, const QString& boundAt) {
    const QSqlQuery q = db.run(QStringLiteral("INSERT INTO acct_voucher_attachments (voucher_id, attachment_id, "
                                              "bound_at) VALUES (?, ?, ?) ON CONFLICT (voucher_id, "
                                              "attachment_id) DO NOTHING"),
                               {voucherId, attachmentId, boundAt});
    // On a conflict nothing is inserted and the count is 0, so false means the attachment was
    // already bound; its first binding time stays.
    return q.numRowsAffected() == 1;
}

std::optional<QString> boundAtOf(Database& db, qint64 voucherId, qint64 attachmentId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT bound_at FROM acct_voucher_attachments WHERE voucher_id = ? "
                                        "AND attachment_id = ?"),
                         {voucherId, attachmentId});
    // Separates an attachment that is not bound from one whose stored time is an empty text.
    if (!q.next()) return std::nullopt;
    return q.value(QStringLiteral("bound_at")).toString();
}

bool unbindAttachment(Database& db, qint64 voucherId, qint64 attachmentId) {
    const QSqlQuery q = db.run(
        QStringLiteral("DELETE FROM acct_voucher_attachments WHERE voucher_id = ? AND attachment_id = ?"),
        {voucherId, attachmentId});
    // False means there was no such binding to remove. The attachment's bindings to other vouchers
    // stay.
    return q.numRowsAffected() == 1;
}

}  // namespace accounting::store
