#include "service/acct/store/book_store.h"

#include "service/server/database.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace accounting::store {

namespace {

const QString kFrom = QStringLiteral(
    "FROM acct_vouchers v JOIN acct_voucher_entries e ON e.voucher_id = v.id WHERE v.ledger_id = ? ");
// A few lines with their vouchers, from the ledger's lines of those subjects, each line's voucher
// looked up by its id. The ledger is bound twice, for the line and for its voucher.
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

// One line of a few subjects as the ledger's index by subject holds it, before its voucher's head.
struct SubjectLine {
    qint64 voucherId = 0;
    int position = 0;
    QString summary;
    QString subjectCode;
    Money debit;
    Money credit;
    // The voucher's next line in the index's order; kNoLine after its last.
    std::uint32_t next = 0;
};

constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();

// The lines of each voucher as chains through SubjectLine::next, by voucher id: one array with room
// for twice the vouchers, so a voucher head of the period that has no lines costs one probe.
class VoucherChains {
public:
    explicit VoucherChains(std::vector<SubjectLine>& lines)
        : bits_(std::bit_width(std::max<std::size_t>(lines.size() * 2, 16) - 1)),
          slots_(std::size_t(1) << bits_) {
        for (std::uint32_t i = 0; i < lines.size(); ++i) append(lines, i);
    }

    // The first of the voucher's lines, kNoLine when it has none.
    std::uint32_t first(qint64 id) const {
        for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.first == kNoLine || slot.id == id) return slot.first;
        }
    }

private:
    struct Slot {
        qint64 id = 0;
        std::uint32_t first = kNoLine;
        std::uint32_t last = kNoLine;
    };
    std::size_t slotOf(qint64 id) const {
        return std::size_t((quint64(id) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
    }
    // Appends line `index` of `lines` to the chain of its voucher.
    void append(std::vector<SubjectLine>& lines, std::uint32_t index) {
        const qint64 id = lines[index].voucherId;
        lines[index].next = kNoLine;
        for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.first == kNoLine) {
                slot = {id, index, index};
                return;
            }
            if (slot.id == id) {
                lines[slot.last].next = index;
                slot.last = index;
                return;
            }
        }
    }

    int bits_;
    std::vector<Slot> slots_;
};

// The lines on `codes` of the vouchers in the books of `year` (and `month`, when given), with their
// heads. Both reads walk index pages in order: the ledger's lines of those subjects (everything a
// line needs), then the period's voucher heads in booking order, each head taking the lines it has,
// so the lines come in booking order too. Looking up each line's voucher instead read the year's
// vouchers page by page once for every subject, and the lines still needed sorting; that stays the
// way for a few lines of a whole year (they come by subject and voucher), which walking every
// voucher head of the year would cost more. The ledger's own rows only.
void readSubjectLines(Database& db, qint64 ledgerId, int year, std::optional<int> month,
                      const QStringList& codes, std::vector<PostedLine>& out) {
    std::vector<SubjectLine> lines;
    {
        QVariantList binds{ledgerId};
        const QString sql =
            QStringLiteral(
                "SELECT e.voucher_id, e.position, e.summary, e.subject_code, e.debit_micros, "
                "e.credit_micros FROM acct_voucher_entries e INDEXED BY acct_voucher_entries_ledger "
                "WHERE e.ledger_id = ? ") +
            codesClause(QStringLiteral("e.subject_code"), codes, binds);
        TextColumn summary, subjectCode;
        db.visitRows(sql, binds, [&](const RowView& row) {
            SubjectLine& line = lines.emplace_back();
            line.voucherId = row.integer(0);
            line.position = int(row.integer(1));
            line.summary = summary.read(row.text(2));
            line.subjectCode = subjectCode.read(row.text(3));
            line.debit = Money::fromMicros(row.integer(4));
            line.credit = Money::fromMicros(row.integer(5));
        });
    }
    if (lines.empty()) return;
    if (!month && lines.size() <= kBookLinesLookedUpAtMost) {
        // A few lines: their vouchers looked up one by one cost less than walking the year's heads.
        QVariantList binds{ledgerId, ledgerId, year};
        QString where = QStringLiteral("AND v.year = ? AND v.status IN (%1) ").arg(inBooksMarks(binds));
        where += codesClause(QStringLiteral("e.subject_code"), codes, binds);
        readHeaded(db, kBookStoreHeadColumns + kFromSubjects + where, binds, out);
        return;
    }
    if (lines.size() >= kNoLine) throw DatabaseError("too many lines for one book");
    const VoucherChains chains(lines);

    // Every voucher of the period, its status looked at only when it has lines: that costs less than
    // SQLite's look at each.
    QVariantList binds{ledgerId, year};
    QString where;
    if (month) {
        where = QStringLiteral("AND v.month = ? ");
        binds.append(*month);
    }
    const QString sql = QStringLiteral(
                            "SELECT v.id, v.voucher_no, v.voucher_date, v.status, v.source, v.reversal_of, "
                            "v.posted_at, v.summary FROM acct_vouchers v INDEXED BY acct_vouchers_book_order "
                            "WHERE v.ledger_id = ? AND v.year = ? ") +
                        where + QStringLiteral("ORDER BY v.month, v.voucher_date, v.posted_at, v.id");
    out.reserve(out.size() + lines.size());
    TextColumn dayText, status, source, postedAt, voucherSummary;
    QDate day;
    std::optional<VoucherStatus> statusValue;
    std::vector<std::uint32_t> ofVoucher;
    db.visitRows(sql, binds, [&](const RowView& row) {
        const qint64 id = row.integer(0);
        const std::uint32_t first = chains.first(id);
        if (first == kNoLine) return;
        // The voucher's lines by position; lines of one position keep the index's order.
        ofVoucher.clear();
        for (std::uint32_t i = first; i != kNoLine; i = lines[i].next) ofVoucher.push_back(i);
        const auto byPosition = [&](std::uint32_t x, std::uint32_t y) {
            return lines[x].position < lines[y].position;
        };
        if (!std::is_sorted(ofVoucher.begin(), ofVoucher.end(), byPosition))
            std::stable_sort(ofVoucher.begin(), ofVoucher.end(), byPosition);

        const QString voucherNo = QString::fromUtf8(row.text(1));
        if (const std::string_view text = row.text(2); dayText.changed(text))
            day = QDate::fromString(dayText.read(text), Qt::ISODate);
        // Only vouchers in the books count; a status the books do not know never is.
        if (const std::string_view text = row.text(3); status.changed(text))
            statusValue = voucherStatusFromText(status.read(text));
        if (!statusValue || !inBooks(*statusValue)) return;
        const QString& sourceText = source.read(row.text(4));
        const std::optional<qint64> reversalOf =
            row.isNull(5) ? std::nullopt : std::optional<qint64>(row.integer(5));
        const QString& postedAtText = postedAt.read(row.text(6));
        for (const std::uint32_t i : ofVoucher) {
            SubjectLine& part = lines[i];
            PostedLine& line = out.emplace_back();
            line.date = day;
            line.postedAt = postedAtText;
            line.voucherId = id;
            line.voucherNo = voucherNo;
            line.source = sourceText;
            line.status = *statusValue;
            line.reversalOf = reversalOf;
            line.position = part.position;
            // An entry without its own summary reads as its voucher's.
            line.summary =
                part.summary.trimmed().isEmpty() ? voucherSummary.read(row.text(7)) : std::move(part.summary);
            line.subjectCode = std::move(part.subjectCode);
            line.debit = part.debit;
            line.credit = part.credit;
        }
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
    if (read.heads && !read.codes.isEmpty()) {
        readSubjectLines(db, ledgerId, year, read.month, read.codes, out);
    } else if (read.heads) {
        QVariantList binds{ledgerId, year};
        QString where = QStringLiteral("AND v.year = ? ");
        if (read.month) {
            where += QStringLiteral("AND v.month = ? ");
            binds.append(*read.month);
        }
        where += QStringLiteral("AND v.status IN (%1) ").arg(inBooksMarks(binds));
        // In booking order, as the books list them (a month's come so from its index, unsorted).
        where += QStringLiteral("ORDER BY v.voucher_date, v.posted_at, v.id, e.position");
        readHeaded(db, kBookStoreHeadColumns + kFrom + where, binds, out);
    }
    return out;
}

}  // namespace accounting::store
