#include "service/acct/store/register_store.h"

#include "service/acct/engine/voucher.h"
#include "service/core/database.h"
#include "service/core/service_clock.h"

namespace accounting::store {

namespace {

QVariant attachmentOf(const RegisterRow& row) {
    return row.attachmentId ? QVariant(*row.attachmentId) : QVariant();
}

}  // namespace

std::optional<RegisterRow> registerRowOfRecord(Database& db, qint64 ledgerId, qint64 recordId) {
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
    if (!attachment.isNull()) row.attachmentId = attachment.toLongLong();
    return row;
}

qint64 insertRegisterRow(Database& db, qint64 ledgerId, const RegisterRow& row) {
    const QString now = nowText();
    const QSqlQuery inserted =
        db.run(QStringLiteral("INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, summary, "
                              "amount_micros, direction, source, record_id, attachment_id, created_at, "
                              "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {ledgerId, row.book, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(), row.summary,
                row.amount.micros(), row.direction, kRecordSource, row.recordId, attachmentOf(row), now, now});
    return inserted.lastInsertId().toLongLong();
}

void updateRegisterRow(Database& db, const RegisterRow& row) {
    db.run(QStringLiteral("UPDATE acct_register_rows SET book = ?, entry_date = ?, year = ?, month = ?, "
                          "summary = ?, amount_micros = ?, direction = ?, attachment_id = ?, updated_at = ? "
                          "WHERE id = ?"),
           {row.book, row.date.toString(Qt::ISODate), row.date.year(), row.date.month(), row.summary,
            row.amount.micros(), row.direction, attachmentOf(row), nowText(), row.id});
}

}  // namespace accounting::store
