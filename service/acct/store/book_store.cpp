#include "service/acct/store/book_store.h"

#include "service/server/database.h"

#include <string>
#include <string_view>

namespace accounting::store {

namespace {

const QString kFrom = QStringLiteral(
    "FROM acct_vouchers v JOIN acct_voucher_entries e ON e.voucher_id = v.id WHERE v.ledger_id = ? ");
// The lines of a few subjects start from the ledger's lines of those subjects: without statistics the
// planner would rather walk every voucher of the year, whose lines the index by voucher holds whole.
// The ledger is bound twice, for the line and for its voucher.
const QString kFromSubjects = QStringLiteral(
    "FROM acct_voucher_entries e INDEXED BY acct_voucher_entries_ledger JOIN acct_vouchers v "
    "ON v.id = e.voucher_id WHERE e.ledger_id = ? AND v.ledger_id = ? ");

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

// A text column read row after row: a row whose bytes are the last row's shares its text instead
// of making it again (the lines of one voucher share its head, and a month's lines share their
// source, status and often day and summary).
class TextColumn {
public:
    const QString& read(std::string_view utf8) {
        if (!read_ || utf8 != bytes_) {
            bytes_.assign(utf8);
            text_ = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            read_ = true;
        }
        return text_;
    }
    // Whether read(utf8) would make the text anew (the bytes differ from the last row's).
    bool changed(std::string_view utf8) const { return !read_ || utf8 != bytes_; }

private:
    std::string bytes_;
    QString text_;
    bool read_ = false;
};

// The full lines of a query of kBookStoreHeadColumns, as SQLite hands them over.
void readHeaded(Database& db, const QString& sql, const QVariantList& binds, std::vector<PostedLine>& out) {
    TextColumn voucherNo, dayText, status, source, postedAt, voucherSummary, summary, subjectCode;
    QDate day;
    VoucherStatus statusValue = VoucherStatus::posted;
    db.visitRows(sql, binds, [&](const RowView& row) {
        PostedLine& line = out.emplace_back();
        line.voucherId = row.integer(0);
        line.voucherNo = voucherNo.read(row.text(1));
        // A day's text is read into a date once for all its lines.
        if (const std::string_view text = row.text(2); dayText.changed(text))
            day = QDate::fromString(dayText.read(text), Qt::ISODate);
        line.date = day;
        if (const std::string_view text = row.text(3); status.changed(text))
            statusValue = bookStoreStatusOf(status.read(text));
        line.status = statusValue;
        line.source = source.read(row.text(4));
        if (!row.isNull(5)) line.reversalOf = row.integer(5);
        line.postedAt = postedAt.read(row.text(6));
        line.position = int(row.integer(8));
        line.summary = summary.read(row.text(9));
        // An entry without its own summary reads as its voucher's.
        if (line.summary.trimmed().isEmpty()) line.summary = voucherSummary.read(row.text(7));
        line.subjectCode = subjectCode.read(row.text(10));
        line.debit = Money::fromMicros(row.integer(11));
        line.credit = Money::fromMicros(row.integer(12));
    });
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
    std::vector<PostedLine> out;
    readHeaded(db, kBookStoreHeadColumns + kFrom + where, binds, out);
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
        QVariantList binds{ledgerId};
        if (!read.codes.isEmpty()) binds.append(ledgerId);
        binds.append(year);
        QString where = QStringLiteral("AND v.year = ? ");
        if (read.month) {
            where += QStringLiteral("AND v.month = ? ");
            binds.append(*read.month);
        }
        where += QStringLiteral("AND v.status IN (%1) ").arg(inBooksMarks(binds));
        where += codesClause(QStringLiteral("e.subject_code"), read.codes, binds);
        // In booking order, as the books list them (a month's come so from its index, unsorted). A
        // few subjects' lines come by subject and voucher: the engine puts them in booking order for
        // far less than SQLite's sort of the whole rows.
        if (read.codes.isEmpty())
            where += QStringLiteral("ORDER BY v.voucher_date, v.posted_at, v.id, e.position");
        readHeaded(db, kBookStoreHeadColumns + (read.codes.isEmpty() ? kFrom : kFromSubjects) + where, binds,
                   out);
    }
    return out;
}

}  // namespace accounting::store
