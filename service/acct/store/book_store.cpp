#include "service/acct/store/book_store.h"

#include "service/core/database.h"

namespace accounting::store {

std::vector<PostedLine> linesInBooks(Database& db, qint64 ledgerId, int year) {
    QVariantList binds{ledgerId, year};
    QStringList marks;
    for (const VoucherStatus status : kInBooksStatuses) {
        binds.append(voucherStatusText(status));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery q = db.run(
        QStringLiteral(
            "SELECT v.id, v.voucher_no, v.voucher_date, v.status, v.source, v.reversal_of, v.posted_at, "
            "v.summary AS voucher_summary, e.position, e.summary, e.subject_code, e.debit_micros, "
            "e.credit_micros FROM acct_vouchers v JOIN acct_voucher_entries e ON e.voucher_id = v.id "
            "WHERE v.ledger_id = ? AND v.year = ? AND v.status IN (%1)")
            .arg(marks.join(u", ")),
        binds);
    std::vector<PostedLine> out;
    while (q.next()) {
        PostedLine line;
        line.voucherId = q.value(0).toLongLong();
        line.voucherNo = q.value(1).toString();
        line.date = QDate::fromString(q.value(2).toString(), Qt::ISODate);
        const QString status = q.value(3).toString();
        const std::optional<VoucherStatus> known = voucherStatusFromText(status);
        if (!known) throw DatabaseError("acct_vouchers holds an unknown status: " + status.toStdString());
        line.status = *known;
        line.source = q.value(4).toString();
        if (!q.value(5).isNull()) line.reversalOf = q.value(5).toLongLong();
        line.postedAt = q.value(6).toString();
        line.position = q.value(8).toInt();
        line.summary = q.value(9).toString();
        // An entry without its own summary reads as its voucher's.
        if (line.summary.trimmed().isEmpty()) line.summary = q.value(7).toString();
        line.subjectCode = q.value(10).toString();
        line.debit = Money::fromMicros(q.value(11).toLongLong());
        line.credit = Money::fromMicros(q.value(12).toLongLong());
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace accounting::store
