/*
 * Stores two registers whose tables share their column names, so one set of functions serves both
 * and takes the table from the kind. Reads go through one column list and one row reader; the
 * filtered list builds its WHERE clause piece by piece with bound values. An entry is inserted
 * first, and voiding or attaching updates that row later by kind and id alone, while documentRow
 * is the lookup that also checks the ledger. The two attachment functions go through both tables
 * and join the results.
 */
#include "service/acct/store/document_store.h"

#include "service/server/database.h"
#include "service/server/service_clock.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace accounting::store {

namespace {

// The table of a kind: one of two fixed names, never a caller's text.
QString tableOf(DocumentKind kind) {
    // Every value but invoice gives acct_tax_payments, so a third kind would need a branch of its
    // own here.
    return kind == DocumentKind::invoice ? QStringLiteral("acct_invoices")
                                         : QStringLiteral("acct_tax_payments");
}

// Shared by documentRows and documentRow. Each column that documentStoreRowOf reads by name has to
// be listed here.
const QString kDocumentStoreColumns = QStringLiteral(
    "id, entry_date, no, amount_micros, tax_micros, direction, partner, tax_type, period, attachment_id, "
    "voided, void_reason, voided_at, source");

DocumentRow documentStoreRowOf(const QSqlQuery& q) {
    DocumentRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    // Text that is no ISO date gives an invalid QDate, not an error.
    row.date = QDate::fromString(q.value(QStringLiteral("entry_date")).toString(), Qt::ISODate);
    row.no = q.value(QStringLiteral("no")).toString();
    row.amount = Money::fromMicros(q.value(QStringLiteral("amount_micros")).toLongLong());
    row.tax = Money::fromMicros(q.value(QStringLiteral("tax_micros")).toLongLong());
    row.direction = q.value(QStringLiteral("direction")).toString();
    row.partner = q.value(QStringLiteral("partner")).toString();
    row.taxType = q.value(QStringLiteral("tax_type")).toString();
    row.period = q.value(QStringLiteral("period")).toString();
    const QVariant attachment = q.value(QStringLiteral("attachment_id"));
    // NULL is tested first because toLongLong would turn it into 0, which would look like an
    // attachment id.
    if (!attachment.isNull()) row.attachmentId = attachment.toLongLong();
    row.voided = q.value(QStringLiteral("voided")).toInt() != 0;
    row.voidReason = q.value(QStringLiteral("void_reason")).toString();
    row.voidedAt = q.value(QStringLiteral("voided_at")).toString();
    row.source = q.value(QStringLiteral("source")).toString();
    return row;
}

// An empty text as "" rather than NULL: the text columns are NOT NULL.
QVariant documentStoreTextOf(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

}  // namespace

std::vector<DocumentRow> documentRows(Database& db, qint64 ledgerId, DocumentKind kind,
                                      const DocumentFilter& filter) {
    QString sql = QStringLiteral("SELECT ") + kDocumentStoreColumns + QStringLiteral(" FROM ") +
                  tableOf(kind) + QStringLiteral(" WHERE ledger_id = ?");
    QVariantList values{ledgerId};
    // Adds a condition and its value in one step, so the placeholders and the bound values stay in
    // the same order; each condition must hold exactly one "?". With year 2026 and month 12 the
    // clause becomes "ledger_id = ? AND year = ? AND month = ?", bound to the ledger, 2026 and 12.
    const auto where = [&sql, &values](const char* condition, const QVariant& value) {
        sql += QStringLiteral(" AND ") + QLatin1String(condition);
        // A null text would be bound as NULL, and "= NULL" matches no row; as "" it finds the
        // entries without that text.
        values.append(value.typeId() == QMetaType::QString ? documentStoreTextOf(value.toString()) : value);
    };
    if (filter.year) where("year = ?", *filter.year);
    if (filter.month) where("month = ?", *filter.month);
    if (filter.direction) where("direction = ?", *filter.direction);
    if (filter.partner) where("partner = ?", *filter.partner);
    // The first ten characters of "2026-12-15 09:30:00" are the day, "2026-12-15". The test on
    // voided keeps entries that are not voided, and so have no time, out of a search for "".
    if (filter.voidDate) where("voided = 1 AND substr(voided_at, 1, 10) = ?", *filter.voidDate);
    // Together with a voidDate, false selects nothing, since that filter already asks for voided =
    // 1.
    if (filter.voided) where("voided = ?", *filter.voided ? 1 : 0);
    if (filter.taxType) where("tax_type = ?", *filter.taxType);
    if (filter.period) where("period = ?", *filter.period);
    // The id settles the order of entries with the same date.
    sql += QStringLiteral(" ORDER BY entry_date DESC, id DESC");
    QSqlQuery q = db.run(sql, values);
    std::vector<DocumentRow> rows;
    while (q.next()) rows.push_back(documentStoreRowOf(q));
    return rows;
}

std::optional<DocumentRow> documentRow(Database& db, qint64 ledgerId, DocumentKind kind, qint64 id) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kDocumentStoreColumns + QStringLiteral(" FROM ") +
                             tableOf(kind) + QStringLiteral(" WHERE ledger_id = ? AND id = ?"),
                         {ledgerId, id});
    // An id that belongs to another ledger ends here as well.
    if (!q.next()) return std::nullopt;
    return documentStoreRowOf(q);
}

qint64 insertDocument(Database& db, qint64 ledgerId, DocumentKind kind, const DocumentRow& row) {
    // Year and month are derived from the date, so that the filters can compare plain columns:
    // 2026-12-15 is stored with 2026 and 12. The row's own id and its void fields are not read.
    const QSqlQuery q = db.run(
        QStringLiteral("INSERT INTO ") + tableOf(kind) +
            QStringLiteral(" (ledger_id, entry_date, year, month, no, amount_micros, tax_micros, direction, "
                           "partner, tax_type, period, attachment_id, source, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ledgerId, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(),
         documentStoreTextOf(row.no), row.amount.micros(), row.tax.micros(),
         documentStoreTextOf(row.direction), documentStoreTextOf(row.partner),
         documentStoreTextOf(row.taxType), documentStoreTextOf(row.period),
         row.attachmentId ? QVariant(*row.attachmentId) : QVariant(), row.source, nowText()});
    return q.lastInsertId().toLongLong();
}

// Does not ask whether the entry is voided already: a second call replaces the reason and the
// time. The first ten characters of `at` are what the voidDate filter compares.
void voidDocument(Database& db, DocumentKind kind, qint64 id, const QString& reason, const QString& at) {
    db.run(QStringLiteral("UPDATE ") + tableOf(kind) +
               QStringLiteral(" SET voided = 1, void_reason = ?, voided_at = ? WHERE id = ?"),
           {reason, at, id});
}

// Replaces whatever attachment the entry had, which then has one holder fewer in
// entriesHoldingAttachments.
void bindDocumentAttachment(Database& db, DocumentKind kind, qint64 id, qint64 attachmentId) {
    db.run(QStringLiteral("UPDATE ") + tableOf(kind) + QStringLiteral(" SET attachment_id = ? WHERE id = ?"),
           {attachmentId, id});
}

QList<qint64> documentAttachments(Database& db, qint64 ledgerId) {
    QList<qint64> ids;
    // Invoices come first, then tax payments; voided entries are included.
    for (const DocumentKind kind : {DocumentKind::invoice, DocumentKind::taxPayment}) {
        QSqlQuery q = db.run(QStringLiteral("SELECT attachment_id FROM ") + tableOf(kind) +
                                 QStringLiteral(" WHERE ledger_id = ? AND attachment_id IS NOT NULL"),
                             {ledgerId});
        while (q.next()) ids.append(q.value(0).toLongLong());
    }
    return ids;
}

// Counts across all ledgers, as the queries have no ledger condition. An id given twice is still
// counted once per entry, because IN only tests membership.
QHash<qint64, qint64> entriesHoldingAttachments(Database& db, const QList<qint64>& attachmentIds) {
    QHash<qint64, qint64> held;
    // The ids are numbers, written into the statement as such (a list may be longer than the
    // statement's limit of bound values).
    QStringList ids;
    ids.reserve(attachmentIds.size());
    for (const qint64 id : attachmentIds) ids.append(QString::number(id));
    // Without ids the list would read "IN ()", which standard SQL does not allow, and there is
    // nothing to count.
    if (ids.isEmpty()) return held;
    for (const DocumentKind kind : {DocumentKind::invoice, DocumentKind::taxPayment}) {
        // Each table gives its own count and the loop adds them up: an attachment on two invoices
        // and one tax payment gets 2 in the first pass and 3 after the second.
        QSqlQuery q = db.run(QStringLiteral("SELECT attachment_id, COUNT(*) FROM ") + tableOf(kind) +
                             QStringLiteral(" WHERE attachment_id IN (") + ids.join(u',') +
                             QStringLiteral(") GROUP BY attachment_id"));
        while (q.next()) held[q.value(0).toLongLong()] += q.value(1).toLongLong();
    }
    return held;
}

}  // namespace accounting::store
