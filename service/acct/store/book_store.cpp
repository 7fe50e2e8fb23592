#include "service/acct/store/book_store.h"

#include "service/server/database.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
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
    // Whether the summary is blank, so that the line reads as its voucher's.
    bool blank = false;
    QString summary;
    QString subjectCode;
    Money debit;
    Money credit;
};

constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();

// The lines of each voucher as chains in the index's order, found by voucher id. A ledger's
// vouchers mostly take ids close together, and its heads are walked in about the order of their
// ids: one slot for every id from the lowest to the highest then keeps the walk's look-ups on
// neighbouring memory, where a hash of the ids spread them over the table and each cost a miss of
// the cache. Ids spread far apart (a ledger among many busy ones) take the hash: room for twice the
// vouchers, so a voucher head of the period that has no lines costs one probe.
class VoucherChains {
public:
    explicit VoucherChains(const std::vector<SubjectLine>& lines) : next_(lines.size(), kNoLine) {
        const auto [low, high] = std::minmax_element(lines.begin(), lines.end(), [](const auto& x, const auto& y) {
            return x.voucherId < y.voucherId;
        });
        const quint64 span = quint64(high->voucherId) - quint64(low->voucherId) + 1;
        if (span <= std::max<quint64>(quint64(lines.size()) * kSlotsPerLineAtMost, kSlotsAlways)) {
            lowest_ = low->voucherId;
            dense_.assign(std::size_t(span), kNoLine);
            // Built from the last line back, each put before the voucher's chain so far.
            for (std::size_t i = lines.size(); i-- > 0;) {
                std::uint32_t& first = dense_[std::size_t(lines[i].voucherId - lowest_)];
                next_[i] = first;
                first = std::uint32_t(i);
            }
            return;
        }
        bits_ = std::bit_width(std::max<std::size_t>(lines.size() * 2, 16) - 1);
        slots_.resize(std::size_t(1) << bits_);
        for (std::size_t i = lines.size(); i-- > 0;) {
            const qint64 id = lines[i].voucherId;
            for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
                Slot& slot = slots_[at];
                if (slot.first == kNoLine || slot.id == id) {
                    next_[i] = slot.first;
                    slot = {id, std::uint32_t(i)};
                    break;
                }
            }
        }
    }

    // The first of the voucher's lines, kNoLine when it has none.
    std::uint32_t first(qint64 id) const {
        if (!dense_.empty()) {
            const quint64 offset = quint64(id) - quint64(lowest_);
            return offset < dense_.size() ? dense_[std::size_t(offset)] : kNoLine;
        }
        for (std::size_t at = slotOf(id);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.first == kNoLine || slot.id == id) return slot.first;
        }
    }
    // The line after `line` of its voucher, kNoLine after its last.
    std::uint32_t next(std::uint32_t line) const { return next_[line]; }

private:
    // Slots by id while the ids span at most this many per line (or kSlotsAlways in all).
    static constexpr quint64 kSlotsPerLineAtMost = 16;
    static constexpr quint64 kSlotsAlways = 1 << 16;
    struct Slot {
        qint64 id = 0;
        std::uint32_t first = kNoLine;
    };
    std::size_t slotOf(qint64 id) const {
        return std::size_t((quint64(id) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
    }

    std::vector<std::uint32_t> next_;
    qint64 lowest_ = 0;
    std::vector<std::uint32_t> dense_;
    int bits_ = 0;
    std::vector<Slot> slots_;
};

// The vouchers of `month` of `year` (of the whole year without one) in booking order, each voucher
// in the books taking its lines of `lines` (by `chains`), appended to `out`. Every voucher of the
// period is visited, its status looked at only when it has lines: that costs less than SQLite's
// look at each. `lines` is only read: the months of one year are walked at once.
void walkHeads(Database& db, qint64 ledgerId, int year, std::optional<int> month,
               const std::vector<SubjectLine>& lines, const VoucherChains& chains, std::vector<PostedLine>& out) {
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
        for (std::uint32_t i = first; i != kNoLine; i = chains.next(i)) ofVoucher.push_back(i);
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
            const SubjectLine& part = lines[i];
            out.push_back({.date = day,
                           .postedAt = postedAtText,
                           .voucherId = id,
                           .voucherNo = voucherNo,
                           .source = sourceText,
                           .status = *statusValue,
                           .reversalOf = reversalOf,
                           .position = part.position,
                           .subjectCode = part.subjectCode,
                           // An entry without its own summary reads as its voucher's.
                           .summary = part.blank ? voucherSummary.read(row.text(7)) : part.summary,
                           .debit = part.debit,
                           .credit = part.credit});
        }
    });
}

// A year's heads are walked a month at a time at once: months are small enough that the threads
// taking them end about together.
constexpr int kMonths = 12;

// The ledger's lines on `codes`, in the order of its index by subject (code, voucher, position).
void readLines(Database& db, qint64 ledgerId, const QStringList& codes, std::vector<SubjectLine>& lines) {
    QVariantList binds{ledgerId};
    const QString sql = QStringLiteral(
                            "SELECT e.voucher_id, e.position, e.summary, e.subject_code, e.debit_micros, "
                            "e.credit_micros FROM acct_voucher_entries e INDEXED BY acct_voucher_entries_ledger "
                            "WHERE e.ledger_id = ? ") +
                        codesClause(QStringLiteral("e.subject_code"), codes, binds);
    TextColumn summary, subjectCode;
    bool blank = false;
    db.visitRows(sql, binds, [&](const RowView& row) {
        SubjectLine& line = lines.emplace_back();
        line.voucherId = row.integer(0);
        line.position = int(row.integer(1));
        if (const std::string_view text = row.text(2); summary.changed(text))
            blank = summary.read(text).trimmed().isEmpty();
        line.blank = blank;
        line.summary = summary.read(row.text(2));
        line.subjectCode = subjectCode.read(row.text(3));
        line.debit = Money::fromMicros(row.integer(4));
        line.credit = Money::fromMicros(row.integer(5));
    });
}

// Moves the rows of `parts`, one part after the other, to the end of `out`.
template <class Row>
void appendParts(std::vector<std::vector<Row>>& parts, std::vector<Row>& out) {
    std::size_t size = out.size();
    for (const std::vector<Row>& part : parts) size += part.size();
    out.reserve(size);
    for (std::vector<Row>& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
}

// `codes` in at most as many groups as a year has months (one each for fewer codes), each a run of
// the codes in the order SQLite takes the values of an IN list in (their UTF-8 bytes, each once).
std::vector<QStringList> codeGroups(const QStringList& codes) {
    std::vector<QByteArray> sorted;
    for (const QString& code : codes) sorted.push_back(code.toUtf8());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::size_t count = std::min(sorted.size(), std::size_t(kMonths));
    std::vector<QStringList> groups(count);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        groups[i * count / sorted.size()].append(QString::fromUtf8(sorted[i]));
    return groups;
}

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
    bool read = false;
    if (!month && codes.size() > 1) {
        // A year's lines of several subjects read a few subjects at a time at once: each group's
        // lines come in the order of the ledger's index, and the groups follow each other in the
        // order the one read would have taken them in, by code.
        const std::vector<QStringList> groups = codeGroups(codes);
        std::vector<std::vector<SubjectLine>> parts(groups.size());
        const bool same = db.readInParts(int(parts.size()), [&](int part) {
            readLines(db, ledgerId, groups[std::size_t(part)], parts[std::size_t(part)]);
        });
        if (same) {
            appendParts(parts, lines);
            read = true;
        }
    }
    if (!read) readLines(db, ledgerId, codes, lines);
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

    if (!month) {
        // The year's heads walked a month at a time at once, each month read into a list of its
        // own and the lists joined in month order, which is booking order across them. Room for a
        // month's share of the lines and some: the lists grow without being copied.
        std::vector<std::vector<PostedLine>> parts(kMonths);
        for (std::vector<PostedLine>& part : parts) part.reserve(lines.size() * 3 / (2 * parts.size()) + 16);
        const bool same = db.readInParts(kMonths, [&](int part) {
            walkHeads(db, ledgerId, year, part + 1, lines, chains, parts[std::size_t(part)]);
        });
        if (same) {
            appendParts(parts, out);
            return;
        }
        // No spare thread to walk on, or a write came in while the ranges were read, which may
        // have seen the file before and after it: the year is walked in one read instead.
    }
    out.reserve(out.size() + lines.size());
    walkHeads(db, ledgerId, year, month, lines, chains, out);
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
