#include "service/acct/store/book_store.h"

#include "service/core/database.h"

namespace accounting::store {

namespace {

const QString kFrom = QStringLiteral(
    "FROM acct_vouchers v JOIN acct_voucher_entries e ON e.voucher_id = v.id WHERE v.ledger_id = ? ");

VoucherStatus bookStoreStatusOf(const QString& text) {
    const std::optional<VoucherStatus> known = voucherStatusFromText(text);
    if (!known) throw DatabaseError("acct_vouchers holds an unknown status: " + text.toStdString());
    return *known;
}

// "?, ?" for the statuses in the books, bound in that order.
QString inBooksMarks(QVariantList& binds) {
    QStringList marks;
    for (const VoucherStatus status : kInBooksStatuses) {
        binds.append(voucherStatusText(status));
        marks.append(QStringLiteral("?"));
    }
    return marks.join(u", ");
}

// "AND <column> IN (?, …) " for a non-empty list.
QString codesClause(const QString& column, const QStringList& codes, QVariantList& binds) {
    if (codes.isEmpty()) return {};
    QStringList marks;
    for (const QString& code : codes) {
        binds.append(code);
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("AND %1 IN (%2) ").arg(column, marks.join(u", "));
}

// Full lines: the query's columns in the order headed() reads them.
const QString kBookStoreHeadColumns = QStringLiteral(
    "SELECT v.id, v.voucher_no, v.voucher_date, v.status, v.source, v.reversal_of, v.posted_at, v.summary, "
    "e.position, e.summary, e.subject_code, e.debit_micros, e.credit_micros ");

void readHeaded(QSqlQuery& q, std::vector<PostedLine>& out) {
    // Lines come day by day: a day's text is read into a date once for all its lines.
    QString dayText;
    QDate day;
    while (q.next()) {
        PostedLine line;
        line.voucherId = q.value(0).toLongLong();
        line.voucherNo = q.value(1).toString();
        const QString text = q.value(2).toString();
        if (text != dayText) {
            dayText = text;
            day = QDate::fromString(text, Qt::ISODate);
        }
        line.date = day;
        line.status = bookStoreStatusOf(q.value(3).toString());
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
}

}  // namespace

std::vector<PostedLine> linesInBooks(Database& db, qint64 ledgerId, std::optional<int> year) {
    QVariantList binds{ledgerId};
    QString where;
    if (year) {
        where = QStringLiteral("AND v.year = ? ");
        binds.append(*year);
    }
    where += QStringLiteral("AND v.status IN (%1)").arg(inBooksMarks(binds));
    QSqlQuery q = db.runForwardOnly(kBookStoreHeadColumns + kFrom + where, binds);
    std::vector<PostedLine> out;
    readHeaded(q, out);
    return out;
}

std::vector<PostedLine> linesForBook(Database& db, qint64 ledgerId, int year, const BookRead& read) {
    std::vector<PostedLine> out;
    // The months read without heads: all up to the period's end, or only those before it.
    const int leanLast = read.heads ? (read.month ? *read.month - 1 : 0) : read.month.value_or(12);
    if (leanLast >= 1) {
        // Kept per subject and month with the lines themselves (acct_book_sums), so these months
        // cost a few hundred rows however many lines they hold.
        QVariantList binds{ledgerId, year, leanLast};
        const QString codes = codesClause(QStringLiteral("subject_code"), read.codes, binds);
        QSqlQuery q =
            db.run(QStringLiteral("SELECT subject_code, month, debit_micros, credit_micros FROM "
                                  "acct_book_sums WHERE ledger_id = ? AND year = ? AND month <= ? ") +
                       codes,
                   binds);
        while (q.next()) {
            PostedLine line;
            line.subjectCode = q.value(0).toString();
            line.date = QDate(year, q.value(1).toInt(), 1);
            line.debit = Money::fromMicros(q.value(2).toLongLong());
            line.credit = Money::fromMicros(q.value(3).toLongLong());
            out.push_back(std::move(line));
        }
    }
    if (read.heads) {
        QVariantList binds{ledgerId, year};
        QString where = QStringLiteral("AND v.year = ? ");
        if (read.month) {
            where += QStringLiteral("AND v.month = ? ");
            binds.append(*read.month);
        }
        where += QStringLiteral("AND v.status IN (%1) ").arg(inBooksMarks(binds));
        where += codesClause(QStringLiteral("e.subject_code"), read.codes, binds);
        QSqlQuery q = db.runForwardOnly(kBookStoreHeadColumns + kFrom + where, binds);
        readHeaded(q, out);
    }
    return out;
}

}  // namespace accounting::store
