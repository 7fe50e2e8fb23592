#include "service/bill/bill_reading.h"

#include "base/json_util.h"
#include "base/ledger_categories.h"
#include "service/bill/bill_columns.h"

#include <freexl.h>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace bill {
namespace {

// ---- text into tables ----

QStringView withoutCarriageReturn(QStringView line) {
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// A CSV record while its lines come in.
struct CsvRecord {
    int number = 0;
    // Characters of its lines so far.
    qsizetype chars = 0;
    QStringList cells;
    QString field;
    bool quoted = false;
    // Nothing but blanks is in the field so far: a double quote here opens a quoted field.
    bool atFieldStart = true;
    // A quoted field has just closed: only blanks and a comma (or the record's end) may follow.
    bool closed = false;
    // A quoted field that ran over a line end closed with text after its quote: the quote that
    // opened it was no field's (a quote never closed, whose field took the lines after it up to
    // another field's quote).
    bool broken = false;
    // Text followed a quoted field's closing quote on its own line.
    bool textAfterQuote = false;
    // The lines after its first (their index in the content and their text), read again as lines
    // of their own when its quoted field proves no field.
    QList<std::pair<qsizetype, QString>> later;
};

// Reads one line of CSV into `r`: commas part the fields, a double quote at a field's start opens a
// quoted field (in which a doubled quote is one quote, and commas and line ends are text); a quote
// anywhere else is text, and so is text after a quoted field's closing quote on the line it opened.
// A TAB is a blank. Answers whether the record is complete.
bool feedCsvLine(CsvRecord& r, QStringView line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i] == u'\t' ? QChar(u' ') : line[i];
        if (r.quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    r.field += u'"';
                    ++i;
                } else {
                    r.quoted = false;
                    r.closed = true;
                }
            } else {
                r.field += c;
            }
        } else if (c == u'"' && r.atFieldStart) {
            r.quoted = true;
            r.atFieldStart = false;
        } else if (c == u',') {
            r.cells << r.field.trimmed();
            r.field.clear();
            r.atFieldStart = true;
            r.closed = false;
        } else {
            if (r.closed && !c.isSpace()) {
                if (!r.later.isEmpty()) r.broken = true;
                r.textAfterQuote = true;
            }
            r.field += c;
            if (!c.isSpace()) r.atFieldStart = false;
        }
    }
    return !r.quoted;
}

// The cells of a record read whole.
QStringList cellsOf(CsvRecord&& r) {
    QStringList cells = std::move(r.cells);
    cells << r.field.trimmed();
    return cells;
}

// Text content split into lines as it arrives, in pieces cut anywhere. A line "[表：name]" is a
// break between tables; blank lines are skipped. How a line is split into cells is the table's
// (setSplit): at TABs, or as a CSV record, whose quoted field may run on over the next lines (the
// record takes the number of its first line). A quoted field still open at the content's end, or one
// that ran over a line end and closed with text after its quote (the quote of another field, on a
// line it took), is no field: its record becomes a line that cannot be read (Line::fault), and the
// lines it took are read again as lines. Until a table's header has been found, a line holding a
// TAB comes with both forms (Line::csvCells), so the header can decide.
class TextLines {
public:
    TextLines(Numbering numbering, std::function<void(Line&&)> onLine, std::function<void()> onBreak)
        : numbering_(numbering),
          split_(defaultSplit()),
          onLine_(std::move(onLine)),
          onBreak_(std::move(onBreak)) {}

    // How the lines of the current table are split from now on, unless that is decided already.
    void decideSplit(Split split) {
        if (split_ == Split::undecided) split_ = split;
    }

    void add(QStringView piece) {
        if (index_ == 0 && partial_.isEmpty() && piece.startsWith(QChar(0xFEFF))) piece = piece.mid(1);
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = piece.indexOf(u'\n', from);
            const qsizetype length = partial_.size() + (end < 0 ? piece.size() : end) - from;
            // Refused as soon as a line passes the bound, before the rest of it is held.
            if (length > kMaxLineChars) tooLong(nextNumber());
            if (end < 0) {
                partial_ += piece.mid(from);
                return;
            }
            if (partial_.isEmpty()) {
                line(piece.mid(from, end - from), index_++);
            } else {
                partial_ += piece.mid(from, end - from);
                const QString whole = std::exchange(partial_, QString());
                line(whole, index_++);
            }
            from = end + 1;
        }
    }
    void finish() {
        const QString last = std::exchange(partial_, QString());
        line(last, index_++);
        // A quote that opened a field and never closed it: the record cannot be read, and what it
        // took is read as the lines it was (which may leave another field open, read the same way).
        while (open_) {
            unreadRecord();
            replay();
        }
    }

private:
    // A cell of a TAB line. A text file's TAB export quotes a cell that holds a comma or a quote
    // ("1,234.00", its quotes doubled): a cell quoted whole is read without them. A workbook's
    // text quotes nothing, so its quotes are its cells' text.
    QString tabCell(QStringView cell) const {
        const QStringView bare = cell.trimmed();
        if (numbering_ != Numbering::lines || bare.size() < 2 || !bare.startsWith(u'"') ||
            !bare.endsWith(u'"'))
            return bare.toString();
        const QStringView inside = bare.mid(1, bare.size() - 2);
        QString out;
        out.reserve(inside.size());
        for (qsizetype i = 0; i < inside.size(); ++i) {
            if (inside[i] == u'"') {
                // A lone quote inside: no quoted cell, text as it stands.
                if (i + 1 >= inside.size() || inside[i + 1] != u'"') return bare.toString();
                ++i;
            }
            out += inside[i];
        }
        return out.trimmed();
    }

    // A workbook's text is always split at TABs: the client writes no other separator, and a
    // cell's quotes are its text.
    Split defaultSplit() const { return numbering_ == Numbering::sheetRows ? Split::tab : Split::undecided; }

    [[noreturn]] static void tooLong(int number) {
        throw BillError(u"账单第 %1 行超过 %2 个字符，不像账单的一行，请检查文件后重新导入"_s.arg(number).arg(
            kMaxLineChars));
    }
    // The number the next line will have.
    int nextNumber() const { return int(index_ - rowsAfter_); }

    // The line at index `at` of the content, then any lines a record that proved unreadable gives
    // back.
    void line(QStringView raw, qsizetype at) {
        read(raw, at);
        replay();
    }
    void replay() {
        while (!again_.isEmpty()) {
            const auto [at, text] = again_.takeFirst();
            read(text, at);
        }
    }

    void read(QStringView raw, qsizetype at) {
        const QStringView text = withoutCarriageReturn(raw);
        if (open_) {
            // A quoted field left open takes the lines after it into its record: bounded alike.
            open_->chars += text.size() + 1;
            if (open_->chars > kMaxLineChars) tooLong(open_->number);
            open_->field += u'\n';
            open_->later.append({at, text.toString()});
            if (feedCsvLine(*open_, text)) closeRecord();
            return;
        }
        const QStringView bare = text.trimmed();
        if (bare.isEmpty()) return;
        if (bare.startsWith(u"[表：") && bare.endsWith(u']')) {
            onBreak_();
            split_ = defaultSplit();
            if (numbering_ == Numbering::sheetRows) rowsAfter_ = at;
            return;
        }
        const int number = int(at - rowsAfter_);
        const bool hasTab = text.contains(u'\t');
        if (split_ == Split::tab || (split_ == Split::undecided && hasTab)) {
            Line read;
            read.number = number;
            for (const QStringView cell : text.tokenize(u'\t')) read.cells << tabCell(cell);
            if (split_ == Split::undecided) {
                // The CSV form of the line alone, a quote left open closed at its end.
                CsvRecord alone;
                feedCsvLine(alone, text);
                read.csvCells = cellsOf(std::move(alone));
            }
            onLine_(std::move(read));
            return;
        }
        open_.emplace();
        open_->number = number;
        open_->chars = text.size();
        if (feedCsvLine(*open_, text)) closeRecord();
    }
    void closeRecord() {
        if (open_->broken) {
            unreadRecord();
            return;
        }
        Line read;
        read.number = open_->number;
        read.doubtful = open_->textAfterQuote;
        read.cells = cellsOf(std::move(*open_));
        open_.reset();
        onLine_(std::move(read));
    }
    // The open record is no record: a line with its fault, and the lines it took after its first
    // are read again, before any line after them.
    void unreadRecord() {
        CsvRecord left = std::move(*open_);
        open_.reset();
        Line unread;
        unread.number = left.number;
        unread.fault = u"引号未闭合，此行无法读取"_s;
        onLine_(std::move(unread));
        again_ = left.later + again_;
    }

    const Numbering numbering_;
    Split split_;
    std::function<void(Line&&)> onLine_;
    std::function<void()> onBreak_;
    QString partial_;
    qsizetype index_ = 0;
    // The line before the first row of the current sheet.
    qsizetype rowsAfter_ = -1;
    std::optional<CsvRecord> open_;
    // Lines to read again, in order, before the next one.
    QList<std::pair<qsizetype, QString>> again_;
};

// ---- the header's columns ----

// The amount roles, the one stored first where a line has several: the yuan posted to the account,
// the amount, the value before discounts, the amount in another currency.
int amountRank(ColumnRole role) {
    switch (role) {
        case ColumnRole::postedAmount:
            return 0;
        case ColumnRole::amount:
            return 1;
        case ColumnRole::valueAmount:
            return 2;
        case ColumnRole::foreignAmount:
            return 3;
        default:
            return -1;
    }
}

// A column of figures that may be a line's amount.
struct AmountColumn {
    int at = -1;
    ColumnRole role = ColumnRole::amount;
    // The currency its header names ("金额（元）"), "" when none; the column that gives the currency
    // of each of its cells, -1 when none does.
    QString currency;
    int currencyColumn = -1;
};

// What each column of a header is, as columnRolesOf tells it.
struct Columns {
    int date = -1;
    int time = -1;
    int direction = -1;
    // The direction column holds "+" and "-".
    bool directionSigns = false;
    int income = -1;
    int expense = -1;
    int category = -1;
    int kind = -1;
    int status = -1;
    QList<int> description;
    // The columns that may be the amount, the one stored first leading.
    QList<AmountColumn> amounts;
    // The money moved told outright: the user's share, else what was paid (best-named first).
    QList<int> shares;
    QList<int> paids;
    int refund = -1;
    int balance = -1;
    QList<int> fees;
    QList<int> discounts;
    int quantity = -1;
    int price = -1;
    // Where money in and out stand apart with no amount column: the column naming their
    // currency, -1 when none does.
    int sidesCurrency = -1;
    // The one currency column of a table that has one: the currency of its other figures (fees,
    // balance, the money told outright).
    int loneCurrency = -1;
    // The currency each header names in its unit ("" for none), by column.
    QStringList headerCurrencies;
    // Columns whose name says money but whose first rows held no figure.
    QList<int> lateFigures;
    // Columns whose cells may hold a direction word: every column but figures, dates, currencies,
    // statuses and the direction column (whose cells are read as such); the description's columns
    // only in a table without a direction column ("转入" under 商品 says what a row of 不计收支 was).
    QList<int> words;
    // The direction the name of the column holding the amount says, where nothing on a line tells.
    Direction hint = Direction::unknown;
    // The header's own texts, for reasons.
    QStringList names;

    bool usable() const {
        return date >= 0 &&
               (!amounts.isEmpty() || income >= 0 || expense >= 0 || !paids.isEmpty() || !shares.isEmpty());
    }
    QString nameOf(int column) const {
        return column >= 0 && column < names.size() ? names[column] : QString();
    }
};

// The part of a name before the word that says what it is ("交易" of 交易金额 and 交易币种).
QString stemOf(const QString& key, const QStringList& words) {
    for (const QString& word : words)
        if (key.endsWith(word)) return key.chopped(word.size());
    return key;
}

// A quick look before a line is read as a header: a cell naming a date and one naming an amount
// (or money in or out). A bill's rows, most of its lines, have neither.
bool namesDateAndAmount(const QStringList& cells) {
    bool date = false;
    bool amount = false;
    for (const QString& cell : cells) {
        if (cell.isEmpty() || cell.size() > 32 || cell.front().isDigit()) continue;
        const std::optional<ColumnRole> role = roleOfName(cell);
        if (!role) continue;
        date = date || role == ColumnRole::date;
        amount = amount || amountRank(*role) >= 0 || role == ColumnRole::income ||
                 role == ColumnRole::expense || role == ColumnRole::paid || role == ColumnRole::share;
    }
    return date && amount;
}

// A character a column's name is written in: Chinese, ASCII, full-width forms and CJK punctuation
// (not the letters of text decoded in another encoding, "½»Ò×").
bool isNameChar(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 || (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// A line that could name columns: two cells or more, none of them a date, a figure or a long text,
// each written as names are.
bool looksLikeHeader(const QStringList& cells) {
    int names = 0;
    for (const QString& cell : cells) {
        if (isPlaceholder(cell)) continue;
        if (cell.size() > 30 || !std::all_of(cell.cbegin(), cell.cend(), isNameChar)) return false;
        const CellKind kind = cellKind(cell);
        if (kind != CellKind::word && kind != CellKind::text) return false;
        ++names;
    }
    return names >= 2;
}

// A row of totals under (or between) the transactions: a cell that begins with 合计, 总计, …, or
// names its span first (本页小计, 本周小计, 2024年12月合计). A dated row is one only where a cell is
// such a word alone, its span before it at most ("小计", "12月合计："): a purchase may be described
// with the word inside its text.
bool isTotalRow(const QStringList& cells, bool dated) {
    static const QStringList words{u"合计"_s, u"总计"_s, u"小计"_s, u"共计"_s, u"汇总"_s, u"total"_s};
    // How far into a cell the word may stand: room for the span it totals, not for a sentence.
    constexpr qsizetype kSpanChars = 8;
    // The words' characters a cell must hold first: most cells are passed over without a search.
    const auto mayHold = [](const QString& cell) {
        for (const QChar c : cell)
            if (c == u'计' || c == u'汇' || c == u't' || c == u'T') return true;
        return false;
    };
    for (const QString& cell : cells) {
        // A dated row's word stands alone: a longer cell (the row's text) is passed over unread.
        if (cell.isEmpty() || (dated && cell.size() > kSpanChars + 8) || !mayHold(cell)) continue;
        QString bare = cell;
        bare.remove(u' ');
        if (dated)
            while (bare.endsWith(u':') || bare.endsWith(u'：')) bare.chop(1);
        for (const QString& word : words) {
            const qsizetype at = bare.indexOf(word, 0, Qt::CaseInsensitive);
            if (at < 0 || at > kSpanChars) continue;
            if (!dated || at + word.size() == bare.size()) return true;
        }
    }
    return false;
}

// The rows of a table's first lines whose cells tell its columns: the transactions, not the totals,
// notes or summaries under them (where a column names the date, the rows it dates).
QList<QStringList> rowsToJudge(const QStringList& header, const QList<QStringList>& rows) {
    int dateColumn = -1;
    for (int i = 0; i < header.size() && dateColumn < 0; ++i)
        if (roleOfName(header[i]) == ColumnRole::date) dateColumn = i;
    QList<QStringList> out;
    for (const QStringList& row : rows) {
        if (dateColumn >= 0 && (dateColumn >= row.size() || !parseDateTime(row[dateColumn]))) continue;
        if (isTotalRow(row, dateColumn >= 0)) continue;
        out << row;
    }
    return out;
}

// The columns of a header, each told by its name and the cells of the rows under it
// (columnRolesOf); a column of figures or of direction words whose role is not known makes the bill
// one that cannot be read (BillError, naming it). A `tentative` header (a line that may be no header
// at all) is one only where a column of dates stands under it; otherwise its columns are not usable.
Columns columnsOf(const QStringList& cells, const QList<QStringList>& rows, bool tentative = false) {
    const QList<ColumnVerdict> verdicts = columnRolesOf(cells, rowsToJudge(cells, rows));
    Columns c;
    QStringList keys;
    for (const QString& cell : cells) {
        c.names << cell.trimmed();
        keys << headerKey(cell);
        c.headerCurrencies << headerCurrency(cell);
    }
    const bool dated = std::any_of(verdicts.cbegin(), verdicts.cend(),
                                   [](const ColumnVerdict& v) { return v.role == ColumnRole::date; });
    for (int i = 0; i < verdicts.size(); ++i) {
        if (!verdicts[i].unknown) continue;
        if (tentative && !dated) return Columns{};
        throw BillError(unknownColumnReason(cells, i));
    }
    const auto roleAt = [&](int i) { return verdicts[i].role; };
    QSet<int> taken;
    // The column of the role whose name ranks best among those not taken; one the table knows by
    // a word of its name, or by its cells, after those.
    const auto take = [&](ColumnRole role) {
        for (const ColumnRoleNames& entry : columnRoles()) {
            if (entry.role != role) continue;
            for (const QString& name : entry.names) {
                const QString key = headerKey(name);
                for (int i = 0; i < keys.size(); ++i) {
                    if (keys[i] == key && roleAt(i) == role && !taken.contains(i)) {
                        taken.insert(i);
                        return i;
                    }
                }
            }
        }
        for (int i = 0; i < verdicts.size(); ++i) {
            if (roleAt(i) == role && !taken.contains(i)) {
                taken.insert(i);
                return i;
            }
        }
        return -1;
    };
    const auto takeAll = [&](ColumnRole role) {
        QList<int> all;
        for (int at = take(role); at >= 0; at = take(role)) all << at;
        return all;
    };
    c.date = take(ColumnRole::date);
    // A second date-like column ("交易时间" beside "交易日期") may carry the time.
    c.time = take(ColumnRole::date);
    c.direction = take(ColumnRole::direction);
    if (c.direction >= 0) c.directionSigns = verdicts[c.direction].signs;
    c.income = take(ColumnRole::income);
    c.expense = take(ColumnRole::expense);
    c.category = take(ColumnRole::category);
    c.kind = take(ColumnRole::kind);
    c.status = take(ColumnRole::status);
    for (const ColumnRole role : {ColumnRole::counterpart, ColumnRole::goods, ColumnRole::remark}) {
        const int at = take(role);
        if (at >= 0) c.description << at;
    }
    c.shares = takeAll(ColumnRole::share);
    c.paids = takeAll(ColumnRole::paid);
    c.refund = take(ColumnRole::refund);
    c.balance = take(ColumnRole::balance);
    c.fees = takeAll(ColumnRole::fee);
    c.discounts = takeAll(ColumnRole::discount);
    c.quantity = take(ColumnRole::quantity);
    c.price = take(ColumnRole::price);
    for (int i = 0; i < verdicts.size(); ++i) {
        if (roleAt(i) && amountRank(*roleAt(i)) >= 0)
            c.amounts << AmountColumn{i, *roleAt(i), c.headerCurrencies[i], -1};
        if (verdicts[i].moneyByName) c.lateFigures << i;
    }
    std::stable_sort(c.amounts.begin(), c.amounts.end(), [](const AmountColumn& a, const AmountColumn& b) {
        return amountRank(a.role) < amountRank(b.role);
    });
    // Each currency column gives the currency of the amount of its own name (交易币种 of 交易金额);
    // one named by no other (币种) of the nearest amount after it, else before it.
    static const QStringList currencyWords{u"货币类型"_s, u"币种"_s, u"币别"_s, u"货币"_s};
    static const QStringList amountWords{u"金额"_s, u"额"_s};
    QList<int> lone;
    QList<int> currencies;
    for (int i = 0; i < verdicts.size(); ++i) {
        if (roleAt(i) != ColumnRole::currency) continue;
        currencies << i;
        const QString stem = stemOf(keys[i], currencyWords);
        bool paired = false;
        for (AmountColumn& amount : c.amounts) {
            if (!stem.isEmpty() && amount.currencyColumn < 0 &&
                stemOf(keys[amount.at], amountWords) == stem) {
                amount.currencyColumn = i;
                paired = true;
                break;
            }
        }
        if (!paired) lone << i;
    }
    for (const int i : std::as_const(lone)) {
        AmountColumn* nearest = nullptr;
        for (AmountColumn& amount : c.amounts) {
            if (amount.currencyColumn >= 0) continue;
            const bool better = !nearest || (amount.at > i && (nearest->at < i || amount.at < nearest->at)) ||
                                (amount.at < i && nearest->at < i && amount.at > nearest->at);
            if (better) nearest = &amount;
        }
        if (nearest) nearest->currencyColumn = i;
    }
    if (c.amounts.isEmpty() && !lone.isEmpty()) c.sidesCurrency = lone.first();
    if (currencies.size() == 1) c.loneCurrency = currencies.first();
    // The direction the money's own column names: the share, what was paid, else the amount.
    const int named = !c.shares.isEmpty()    ? c.shares.first()
                      : !c.paids.isEmpty()   ? c.paids.first()
                      : !c.amounts.isEmpty() ? c.amounts.first().at
                                             : -1;
    if (named >= 0) c.hint = nameDirection(cells[named]);
    for (int i = 0; i < cells.size(); ++i) {
        if (i == c.date || i == c.time || i == c.direction || i == c.status || c.description.contains(i))
            continue;
        if (i < verdicts.size() && roleAt(i) &&
            (isFigureRole(*roleAt(i)) || roleAt(i) == ColumnRole::currency))
            continue;
        if (c.lateFigures.contains(i)) continue;
        c.words << i;
    }
    if (c.direction < 0) c.words += c.description;
    return c;
}

// ---- rows into entries ----

QString fallbackCategory(bool isBusiness, bool isExpense) {
    if (isBusiness) return isExpense ? u"低值易耗品"_s : u"其他业务收入"_s;
    return isExpense ? u"日用"_s : u"红包"_s;
}

const QString kTotalRow = u"合计行，已跳过"_s;
const QString kNoteRow = u"非交易行，已跳过"_s;
const QString kHeaderAgain = u"重复表头，已跳过"_s;
const QString kUnknownDirection = u"无法识别收支方向"_s;

const QString kBothAmounts = u"收入和支出两列都有金额，无法确定收支"_s;
const QString kFeeTakesAll = u"手续费不小于收入金额，无法确定实际到账金额"_s;

// How a stored row's direction was found, for its table's end (BillStream).
enum class Decided {
    // By its words (a direction word, a known kind, money in or out apart, the amount's name) or a
    // DR/CR mark.
    byWords,
    // By the sign of its amount alone: it follows the table's way of signing, or its balance.
    bySign,
};

// The money a line moved, before its direction is settled: what its fees do depends on it.
struct Moved {
    // The amount (less what was given back), the value less its discounts, or the money told
    // outright (a share, what was paid), which its fees never change.
    Money base;
    // The fees beside it, and whether the base holds them already (its own figures show it, or it
    // is the money told outright).
    Money fee;
    bool feeIncluded = true;

    // The money out on an expense, in on an income: with its fees, where the base does not hold them.
    Money of(bool isExpense, bool withFee) const {
        if (!withFee || fee.isZero()) return base;
        return isExpense ? base + fee : base - fee;
    }
    Money of(bool isExpense) const { return of(isExpense, !feeIncluded); }
};

struct RowOutcome {
    enum class Kind { entry, failure, skipped } kind = Kind::skipped;
    Entry entry;
    QString reason;
    Decided decided = Decided::byWords;
    // The sign its amount was written with.
    Figure::Sign sign = Figure::Sign::none;
    // A kind word the reader does not know stands in the row: without a sign in its table, nothing
    // tells its direction.
    bool unknownKind = false;
    // For a row whose sign decides: the kind its description names (消费, 退货), which shows how its
    // table signs, without deciding the row.
    Direction described = Direction::unknown;
    // Its category was guessed (no category cell), from this text.
    bool guessed = false;
    QString clue;
    // The money it moved, and the balance after it (where its table has one, in yuan).
    Moved moved;
    std::optional<Money> balance;
    // A row that stores nothing: its balance cell can be trusted (it was skipped, or it failed only
    // for holding no amount, as an opening balance's row does). A row that failed otherwise may have
    // been read out of place (a quote that moved its cells).
    bool balanceKnown = true;
};

// A row's cell under the header's column `column`: "" where the header has no such column or the
// row ends before it.
struct RowCells {
    const QStringList& cells;
    QString operator()(int column) const {
        return column >= 0 && column < cells.size() ? cells[column] : QString();
    }
};

// A figure of a row with the currency it is in: its cell's own (unless a sign several currencies
// write), else the one its currency column names, else its header's (which holds for every figure
// under it), else the shared sign's; "" when none is written.
struct CellFigure {
    Figure figure;
    QString currency;
};

std::optional<CellFigure> figureAt(const RowCells& cell, const Columns& columns, int column,
                                   int currencyColumn) {
    const std::optional<Figure> figure = readFigure(cell(column));
    if (!figure) return std::nullopt;
    QString currency = figure->sharedSign ? QString() : figure->currency;
    if (currency.isEmpty() && currencyColumn >= 0) currency = currencyOf(cell(currencyColumn));
    if (currency.isEmpty() && column < columns.headerCurrencies.size())
        currency = columns.headerCurrencies[column];
    if (currency.isEmpty() && figure->sharedSign) currency = figure->currency;
    return CellFigure{*figure, currency};
}

bool isYuan(const QString& currency) {
    return currency.isEmpty() || currency == u"CNY"_s;
}

// The amount of a row: the figure stored, with the column it stands in, or why there is none.
struct RowAmount {
    std::optional<Figure> figure;
    int column = -1;
    // A cell says something that is no figure.
    bool unreadable = false;
    // The row cannot be read this way: its reason.
    QString fault;
    // Where income and expense stand apart: the side that holds the amount.
    Direction side = Direction::unknown;
    QString sideName;
    // The money moved, from the figure and the figures beside it.
    Moved moved;
};

// The balance a row's line shows after it, in yuan; nothing where it shows none (or one in another
// currency).
std::optional<Money> balanceOf(const Line& line, const Columns& columns) {
    const std::optional<CellFigure> balance =
        figureAt(RowCells{line.cells}, columns, columns.balance, columns.loneCurrency);
    if (!balance || !isYuan(balance->currency)) return std::nullopt;
    return balance->figure.value;
}

// Two columns that could each be a row's amount, named as the header orders them.
QString twoAmounts(const Columns& columns, int one, int other) {
    if (other < one) std::swap(one, other);
    return u"有两列金额：%1、%2"_s.arg(columns.nameOf(one), columns.nameOf(other));
}

QString foreignAmount(const QString& currencies) {
    return u"金额为外币（%1），没有人民币金额"_s.arg(currencies);
}

// The sum of the figures under `columns` (placeholders add nothing), in yuan; a figure in another
// currency or a cell that is no figure makes it fail with the reason.
struct Sum {
    Money value;
    QString fault;
};
Sum sumOf(const RowCells& cell, const Columns& columns, const QList<int>& at) {
    Sum out;
    for (const int column : at) {
        const QString text = cell(column);
        if (isPlaceholder(text)) continue;
        const std::optional<CellFigure> figure = figureAt(cell, columns, column, columns.loneCurrency);
        if (!figure) {
            out.fault = u"「%1」不是金额：%2"_s.arg(columns.nameOf(column), text);
            return out;
        }
        if (!isYuan(figure->currency)) {
            out.fault =
                u"「%1」为外币（%2），无法计入人民币金额"_s.arg(columns.nameOf(column), figure->currency);
            return out;
        }
        out.value += figure->figure.value.abs();
    }
    return out;
}

// The money told outright on a row (the user's share, else what was paid): its figure, with the
// column it stands in; nothing where its cells are empty. Two columns of one role that differ fail.
struct Outright {
    std::optional<Figure> figure;
    int column = -1;
    bool unreadable = false;
    QString fault;
};
Outright outrightOf(const RowCells& cell, const Columns& columns) {
    Outright out;
    for (const QList<int>* list : {&columns.shares, &columns.paids}) {
        for (const int at : *list) {
            const QString text = cell(at);
            if (isPlaceholder(text)) continue;
            const std::optional<CellFigure> figure = figureAt(cell, columns, at, columns.loneCurrency);
            if (!figure) {
                out.unreadable = true;
                return out;
            }
            if (!isYuan(figure->currency)) {
                out.fault = foreignAmount(figure->currency);
                return out;
            }
            if (!out.figure) {
                out.figure = figure->figure;
                out.column = at;
            } else if (figure->figure.value.abs() != out.figure->value.abs()) {
                out.fault = twoAmounts(columns, out.column, at);
                return out;
            }
        }
        if (out.figure) return out;
    }
    return out;
}

// Quantity times price, to the cent; nothing when it is out of range.
std::optional<Money> productOf(Money quantity, Money price) {
    const __int128 micros = __int128(quantity.abs().micros()) * price.abs().micros() / Money::kMicrosPerYuan;
    if (micros > Money::kMaxMicros) return std::nullopt;
    return Money::fromMicros(qint64(micros)).roundedToCents();
}

// Each line from its own cells under its header: the amount in yuan, from the column that holds it.
// Where a foreign amount stands beside one in yuan, the yuan one; where two columns could each be
// it and say different figures, the row fails naming them. Money told outright (a share, what was
// paid) comes before every other amount; otherwise the amount less what was given back, or the
// value less its discounts, with the fees beside it where its own figures do not show them in it.
RowAmount amountOf(const RowCells& cell, const Columns& columns) {
    RowAmount out;
    ColumnRole chosenRole = ColumnRole::amount;
    if (columns.amounts.isEmpty()) {
        const QString inText = cell(columns.income);
        const QString outText = cell(columns.expense);
        const std::optional<Figure> in = readFigure(inText);
        const std::optional<Figure> spent = readFigure(outText);
        // A cell that says something but no amount leaves the row's amount unknown, whatever the
        // other says.
        if ((!in && !isPlaceholder(inText)) || (!spent && !isPlaceholder(outText))) {
            out.unreadable = true;
        } else if (spent && !spent->value.isZero() && in && !in->value.isZero()) {
            // Money in and out on one row: either could be the row's, so it is neither.
            out.figure = spent;
            out.fault = kBothAmounts;
        } else if (spent && !spent->value.isZero()) {
            out.figure = spent;
            out.column = columns.expense;
            out.side = Direction::expense;
        } else if (in && !in->value.isZero()) {
            out.figure = in;
            out.column = columns.income;
            out.side = Direction::income;
        } else {
            out.figure = in ? in : spent;
            out.column = in ? columns.income : columns.expense;
        }
        if (out.side != Direction::unknown) out.sideName = columns.nameOf(out.column);
        // A figure in another currency is no amount in yuan: the currency its cell writes, else
        // the one its row's currency column names (币种 beside 借方发生额 and 贷方发生额), else its
        // header's ("借方发生额(USD)").
        if (out.figure && out.fault.isEmpty() && out.column >= 0) {
            const std::optional<CellFigure> figure = figureAt(
                cell, columns, out.column, out.side != Direction::unknown ? columns.sidesCurrency : -1);
            if (figure && !isYuan(figure->currency)) out.fault = foreignAmount(figure->currency);
        }
    } else {
        // Each amount column's figure with its currency: its own, its currency column's, its
        // header's, else the one its role has (the posted amount and the amount in yuan, the
        // foreign one not).
        struct Candidate {
            const AmountColumn* column;
            Figure figure;
            // Its currency was written (its cell, its currency column, its header), not taken
            // from its role.
            bool written = false;
        };
        QVarLengthArray<Candidate, 4> yuan;
        QStringList foreign;
        int unreadableRank = std::numeric_limits<int>::max();
        for (const AmountColumn& column : columns.amounts) {
            const QString text = cell(column.at);
            if (isPlaceholder(text)) continue;
            const std::optional<CellFigure> figure =
                figureAt(cell, columns, column.at, column.currencyColumn);
            if (!figure) {
                unreadableRank = std::min(unreadableRank, amountRank(column.role));
                continue;
            }
            QString currency = figure->currency;
            const bool written = !currency.isEmpty();
            if (!written) currency = column.role == ColumnRole::foreignAmount ? u"外币"_s : u"CNY"_s;
            if (currency == u"CNY"_s)
                yuan << Candidate{&column, figure->figure, written};
            else if (!foreign.contains(currency))
                foreign << currency;
        }
        if (yuan.isEmpty()) {
            if (unreadableRank != std::numeric_limits<int>::max()) {
                out.unreadable = true;
            } else if (!foreign.isEmpty()) {
                out.fault = foreignAmount(foreign.join(u'、'));
            }
        } else if (unreadableRank <= amountRank(yuan.first().column->role)) {
            out.unreadable = true;
        } else {
            const Candidate& chosen = yuan.first();
            out.figure = chosen.figure;
            out.column = chosen.column->at;
            chosenRole = chosen.column->role;
            // Two figures in yuan that differ, of one role or both written as yuan (a posted amount
            // differs from the amount only by being in another currency): either could be the
            // line's. The value before discounts differs from the money moved as it will.
            for (qsizetype i = 1; i < yuan.size() && out.fault.isEmpty(); ++i) {
                const Candidate& other = yuan[i];
                if (other.column->role == ColumnRole::valueAmount ||
                    other.figure.value.abs() == chosen.figure.value.abs())
                    continue;
                if (other.column->role == chosen.column->role || (other.written && chosen.written))
                    out.fault = twoAmounts(columns, out.column, other.column->at);
            }
            // Money in or out apart beside the amount: the side filled says the direction, and its
            // figure must be the amount's.
            for (const auto& [at, side] : {std::pair{columns.income, Direction::income},
                                           std::pair{columns.expense, Direction::expense}}) {
                const std::optional<Figure> figure = readFigure(cell(at));
                if (!out.fault.isEmpty() || at < 0 || !figure || figure->value.isZero()) continue;
                if (figure->value.abs() != out.figure->value.abs()) {
                    out.fault = twoAmounts(columns, out.column, at);
                } else if (out.side != Direction::unknown && out.side != side) {
                    out.fault = kBothAmounts;
                } else {
                    out.side = side;
                    out.sideName = columns.nameOf(at);
                }
            }
        }
    }

    // Money told outright comes first: what the other amount columns say of the line no longer
    // decides it (their direction does, where money in and out stand apart).
    const Outright outright = outrightOf(cell, columns);
    if (outright.unreadable || !outright.fault.isEmpty() || outright.figure) {
        out.unreadable = outright.unreadable;
        out.fault = outright.fault;
        out.figure = outright.figure;
        out.column = outright.column;
        if (outright.figure) out.moved = Moved{outright.figure->value.abs(), Money(), true};
    } else if (out.figure && out.fault.isEmpty()) {
        const Sum fees = sumOf(cell, columns, columns.fees);
        const Sum discounts = sumOf(cell, columns, columns.discounts);
        const Sum refund =
            sumOf(cell, columns, columns.refund >= 0 ? QList<int>{columns.refund} : QList<int>{});
        for (const QString& fault : {fees.fault, discounts.fault, refund.fault})
            if (out.fault.isEmpty() && !fault.isEmpty()) out.fault = fault;
        Moved& moved = out.moved;
        moved.base = out.figure->value.abs();
        moved.fee = fees.value;
        if (chosenRole == ColumnRole::valueAmount) {
            // Only the value is told: the money moved is the value less its discounts, with its fees.
            moved.base -= discounts.value;
            moved.feeIncluded = false;
        } else {
            // The amount holds its fees where a value beside it (the value column, or quantity
            // times price) with the fees and less the discounts comes to it.
            std::optional<Money> value;
            for (const AmountColumn& column : columns.amounts) {
                if (column.role != ColumnRole::valueAmount || column.at == out.column) continue;
                if (const std::optional<Figure> figure = readFigure(cell(column.at)))
                    value = figure->value.abs();
            }
            if (!value && columns.quantity >= 0 && columns.price >= 0) {
                const std::optional<Money> quantity = parseAmount(cell(columns.quantity));
                const std::optional<Money> price = parseAmount(cell(columns.price));
                if (quantity && price) value = productOf(*quantity, *price);
            }
            const bool shown = value && (moved.base == *value + fees.value - discounts.value ||
                                         moved.base == *value - fees.value - discounts.value);
            moved.feeIncluded = fees.value.isZero() || shown;
        }
        if (!refund.value.isZero()) {
            if (refund.value > moved.base)
                out.fault = u"「%1」大于金额"_s.arg(columns.nameOf(columns.refund));
            else
                moved.base -= refund.value;
        }
        if (moved.base.isNegative() && out.fault.isEmpty())
            out.fault = u"优惠大于金额，无法确定实际收支金额"_s;
    }
    // A figure under a column whose name says money, which the table's first rows left empty: what
    // it does to the line is not known.
    if (out.figure && out.fault.isEmpty()) {
        for (const int at : columns.lateFigures) {
            const std::optional<Figure> figure = readFigure(cell(at));
            if (figure && !figure->value.isZero()) {
                out.fault = u"无法确定「%1」列的含义"_s.arg(columns.nameOf(at));
                break;
            }
        }
    }
    return out;
}

// The row's direction by its words: the direction column's word (or sign), a direction word in any
// other column, the side of money in or out, a DR/CR mark. Cells that say different directions make
// the row fail, naming them, and so does a sign column's "+" or "-" beside an amount signed the
// other way.
struct WordDirection {
    Direction direction = Direction::unknown;
    QString fault;
    // The direction column holds a word that is none of its words.
    bool unknownWord = false;
};

WordDirection directionByWords(const RowCells& cell, const Columns& columns, const RowAmount& amount) {
    WordDirection out;
    // What each cell said, by where it stands: a column, the side of the amount, its mark, its sign.
    constexpr int kSide = -2;
    constexpr int kMark = -3;
    constexpr int kSign = -4;
    QVarLengthArray<std::pair<Direction, int>, 4> said;
    const Figure::Sign sign = amount.figure ? amount.figure->sign : Figure::Sign::none;
    if (columns.direction >= 0) {
        const QString text = cell(columns.direction);
        const Direction d = columns.directionSigns ? signCell(text) : directionCell(text);
        if (d == Direction::unknown)
            out.unknownWord = !text.isEmpty();
        else
            said.append({d, columns.direction});
        // A sign column says what the amount's own sign says, where it has one.
        if (columns.directionSigns && d != Direction::unknown &&
            (sign == Figure::Sign::minus || sign == Figure::Sign::plus))
            said.append({sign == Figure::Sign::minus ? Direction::expense : Direction::income, kSign});
    }
    for (const int at : columns.words) {
        const Direction d = directionWord(cell(at));
        if (d != Direction::unknown) said.append({d, at});
    }
    if (amount.side != Direction::unknown) said.append({amount.side, kSide});
    if (sign == Figure::Sign::debit || sign == Figure::Sign::credit)
        said.append({sign == Figure::Sign::debit ? Direction::expense : Direction::income, kMark});
    for (const auto& [d, where] : said) {
        if (d == said.front().first) continue;
        QStringList whys;
        for (const auto& [one, at] : said) {
            if (at == kSide)
                whys << u"金额在「%1」列"_s.arg(amount.sideName);
            else if (at == kMark)
                whys << u"金额标为 %1"_s.arg(sign == Figure::Sign::debit ? u"DR"_s : u"CR"_s);
            else if (at == kSign)
                whys << (sign == Figure::Sign::minus ? u"金额为负数"_s : u"金额带正号"_s);
            else
                whys << u"「%1」为%2"_s.arg(columns.nameOf(at), cell(at));
        }
        out.fault = u"收支方向不一致："_s + whys.join(u'，');
        return out;
    }
    if (!said.isEmpty()) out.direction = said.front().first;
    return out;
}

// A row read under its header: each cell in the column of its place (a row shorter than its header
// leaves the columns after its last cell empty); nothing of another row or another cell decides it,
// but for the sign of an amount that says no direction in words, which follows its table's way of
// signing, and the balance beside it, which its table's rows around it check (BillStream).
RowOutcome readRow(const Line& line, const Columns& columns, bool isBusiness) {
    const RowCells cell{line.cells};

    std::optional<DateTimeText> when = parseDateTime(cell(columns.date));
    QString timeCell = cell(columns.time);
    if (!when && columns.time >= 0) {
        when = parseDateTime(timeCell);
        timeCell = cell(columns.date);
    }

    RowOutcome outcome;
    // A total is never a line, dated or not.
    if (isTotalRow(line.cells, when.has_value())) {
        outcome.reason = kTotalRow;
        return outcome;
    }
    const RowAmount amount = amountOf(cell, columns);
    if (!when && !amount.figure && amount.fault.isEmpty()) {
        // A footer or a note, not a transaction.
        outcome.reason = kNoteRow;
        return outcome;
    }
    outcome.kind = RowOutcome::Kind::failure;
    outcome.balanceKnown = !amount.figure && !amount.unreadable && amount.fault.isEmpty() && !line.doubtful;
    if (!when) {
        outcome.reason = u"无法识别交易时间"_s;
        return outcome;
    }
    // What became of the line: a status that says no money moved makes it no transaction.
    const QString status = cell(columns.status);
    const Status said = columns.status >= 0 ? statusOf(status) : Status::moved;
    const auto statusSkips = [&] {
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.balanceKnown = true;
        outcome.reason = u"「%1」为%2，已跳过"_s.arg(columns.nameOf(columns.status), status.trimmed());
        return outcome;
    };
    if (said == Status::none) return statusSkips();
    if (!amount.fault.isEmpty()) {
        outcome.reason = amount.fault;
        return outcome;
    }
    if (!amount.figure || amount.unreadable) {
        outcome.reason = u"无法识别金额"_s;
        return outcome;
    }
    if (amount.moved.base.isZero()) {
        // Nothing moved, whatever its words say: its amount is 0, or all of it was given back.
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.balanceKnown = true;
        outcome.reason = amount.figure->value.isZero() ? u"金额为 0，已跳过"_s : u"已全额退款，已跳过"_s;
        return outcome;
    }
    if (amount.moved.base + amount.moved.fee > Money::fromYuan(1'000'000'000'000)) {
        outcome.reason = u"金额超出范围"_s;
        return outcome;
    }

    const WordDirection words = directionByWords(cell, columns, amount);
    if (!words.fault.isEmpty()) {
        outcome.reason = words.fault;
        return outcome;
    }
    Direction direction = words.direction;
    const QString kindText = cell(columns.kind);
    if (direction == Direction::unknown && words.unknownWord) {
        outcome.reason = kUnknownDirection;
        return outcome;
    }
    if (direction == Direction::unknown) direction = kindDirection(kindText);
    if (direction == Direction::unknown && columns.direction >= 0) {
        outcome.reason = kUnknownDirection;
        return outcome;
    }
    outcome.sign = amount.figure->sign;
    if (direction == Direction::unknown && columns.hint != Direction::unknown) {
        // The amount's column names where its money goes (收款金额, 应还金额): a minus says the
        // other way.
        const Direction other = columns.hint == Direction::expense ? Direction::income : Direction::expense;
        direction = outcome.sign == Figure::Sign::minus ? other : columns.hint;
    }
    if (direction == Direction::unknown) {
        // The sign decides, as its table signs its amounts; an expense until the table's end shows
        // whether it does (BillStream).
        outcome.decided = Decided::bySign;
        outcome.unknownKind = !isPlaceholder(kindText);
        direction = amount.figure->value.isNegative() || outcome.sign == Figure::Sign::none
                        ? Direction::expense
                        : Direction::income;
    }
    if (direction == Direction::neutral) {
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.balanceKnown = true;
        outcome.reason = u"不计收支，已跳过"_s;
        return outcome;
    }
    // Money given back, on a purchase: nothing moved where all of it went back, and how much moved
    // is not told where part of it did. On the refund's own line (money in) the refund moved.
    if (direction == Direction::expense && said == Status::refunded) return statusSkips();
    if (direction == Direction::expense && said == Status::partlyRefunded) {
        outcome.reason =
            u"「%1」为%2，无法确定实际收支金额"_s.arg(columns.nameOf(columns.status), status.trimmed());
        return outcome;
    }

    Entry& entry = outcome.entry;
    entry.line = line.number;
    entry.date = when->date;
    QTime time = when->time;
    if (!time.isValid() && columns.time >= 0) {
        if (const std::optional<QTime> own = parseTimeOnly(timeCell))
            time = *own;
        else if (const std::optional<DateTimeText> other = parseDateTime(timeCell))
            time = other->time;
    }
    entry.time = time.isValid() ? time.toString(u"HH:mm"_s) : u"00:00"_s;
    entry.isExpense = direction == Direction::expense;
    outcome.moved = amount.moved;
    entry.amount = amount.moved.of(entry.isExpense);
    if (columns.balance >= 0) outcome.balance = balanceOf(line, columns);
    if (outcome.decided == Decided::byWords && !entry.isExpense && !amount.moved.feeIncluded &&
        amount.moved.fee >= amount.moved.base) {
        outcome.kind = RowOutcome::Kind::failure;
        outcome.reason = kFeeTakesAll;
        return outcome;
    }
    QStringList parts;
    for (const int column : columns.description) {
        const QString part = cell(column);
        if (!isPlaceholder(part) && !parts.contains(part)) parts << part;
    }
    // Never a null text: a row that says nothing beyond its time and amount is stored with an
    // empty description, not NULL.
    entry.description = parts.isEmpty() ? QStringLiteral("") : parts.join(u' ');
    if (outcome.decided == Decided::bySign) outcome.described = kindDirection(entry.description);
    const QString category = cell(columns.category);
    // A direction word under 类别 says the direction, not the category.
    if (!isPlaceholder(category) && directionWord(category) == Direction::unknown) {
        entry.category = category;
    } else {
        QString clue = entry.description;
        if (!isPlaceholder(kindText)) clue += u' ' + kindText;
        entry.category = guessRecordCategory(clue, isBusiness, entry.isExpense)
                             .value_or(fallbackCategory(isBusiness, entry.isExpense));
        outcome.guessed = true;
        outcome.clue = std::move(clue);
    }
    outcome.kind = RowOutcome::Kind::entry;
    return outcome;
}

}  // namespace

QList<Table> tablesOfText(const QString& content, Numbering numbering) {
    QList<Table> tables;
    Table current;
    TextLines lines(
        numbering, [&current](Line&& line) { current << std::move(line); },
        [&] {
            if (!current.isEmpty()) tables << std::exchange(current, Table());
        });
    lines.add(content);
    lines.finish();
    if (!current.isEmpty()) tables << current;
    return tables;
}

QList<Table> tablesOfXls(const QByteArray& bytes) {
    // FreeXL reads only from a path: the workbook goes to a private temporary file first.
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw BillError(u"xls 文件暂存失败"_s);
    return tablesOfXlsFile(file.fileName());
}

QList<Table> tablesOfXlsFile(const QString& path) {
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        throw BillError(u"无法读取 xls 文件，请确认文件未损坏"_s);
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        throw BillError(u"无法读取 xls 文件，请确认文件未损坏"_s);
    QList<Table> tables;
    for (unsigned int s = 0; s < sheetCount && s <= std::numeric_limits<unsigned short>::max(); ++s) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            throw BillError(u"无法读取 xls 文件，请确认文件未损坏"_s);
        Table table;
        for (unsigned int r = 0; r < rows; ++r) {
            Line line;
            line.number = int(std::min<unsigned int>(r + 1, std::numeric_limits<int>::max()));
            bool any = false;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                QString text;
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK) {
                    switch (value.type) {
                        case FREEXL_CELL_INT:
                            text = QString::number(value.value.int_value);
                            break;
                        case FREEXL_CELL_DOUBLE:
                            text = json::formatNumber(value.value.double_value);
                            break;
                        case FREEXL_CELL_TEXT:
                        case FREEXL_CELL_SST_TEXT:
                        case FREEXL_CELL_DATE:
                        case FREEXL_CELL_DATETIME:
                        case FREEXL_CELL_TIME:
                            text = QString::fromUtf8(value.value.text_value).trimmed();
                            break;
                        default:
                            break;
                    }
                }
                any = any || !text.isEmpty();
                line.cells << text;
            }
            if (any) table << line;
        }
        if (!table.isEmpty()) tables << table;
    }
    return tables;
}

struct BillStream::State {
    State(bool isBusiness, qint64 maxRows, Numbering numbering)
        : isBusiness(isBusiness), maxRows(maxRows), numbering(numbering) {}

    // The rows under a header that tell its columns' roles before any of them is read: far more than
    // a column needs to show what it holds, few enough to hold at once.
    static constexpr qsizetype kRowsToJudge = 64;
    // The rows a line that may be a header (by its cells, its names not being the table's) waits for.
    static constexpr qsizetype kRowsAfterCandidate = 16;

    // An entry of the current table that its table's end may settle: its direction follows from the
    // sign of its amount (or the balance beside it), and where the table keeps a balance, the change
    // of the balance checks its amount and direction.
    struct Pending {
        qsizetype entry = 0;
        Decided decided = Decided::byWords;
        Figure::Sign sign = Figure::Sign::none;
        bool unknownKind = false;
        bool guessed = false;
        QString clue;
        Moved moved;
        // With its fees beside its base (where the balance shows them so).
        bool withFee = false;
        // Its direction and amount are the balance's.
        bool byBalance = false;
    };
    // A row of a table that keeps a balance, in order: its balance after it, and its pending entry
    // (-1: a row that stored nothing).
    struct BalanceRow {
        qsizetype pending = -1;
        std::optional<Money> balance;
    };

    const bool isBusiness;
    const qint64 maxRows;
    const Numbering numbering;
    Reading reading;
    std::optional<TextLines> text;
    // Lines of the current sheet before a header, while one that may be a header waits for the
    // rows under it.
    QList<Line> before;
    // The current table: its header once found, the header's cells as compared (headerKey, without
    // empty cells at its end), its first rows until they have told its columns, and its columns.
    std::optional<QStringList> header;
    QStringList headerKeys;
    QList<Line> firstRows;
    std::optional<Columns> columns;
    // How the table signs its amounts, known at its end: whether any amount is negative, and how
    // the signs of rows whose words tell their direction agree with it (money out negative, as a
    // bank writes it, or positive, as a card statement writes its purchases).
    bool negatives = false;
    qsizetype outNegative = 0;
    qsizetype outPositive = 0;
    QList<Pending> pending;
    QList<BalanceRow> balances;

    static QStringList headerKeysOf(const QStringList& cells) {
        QStringList keys;
        for (const QString& cell : cells) keys << headerKey(cell);
        while (!keys.isEmpty() && keys.last().isEmpty()) keys.removeLast();
        return keys;
    }

    // A cell an export wrote as a spreadsheet formula so its digits stay text (="20261101"): its text.
    static void unwrapFormulaTexts(QStringList& cells) {
        const auto isFormula = [](const QString& cell) {
            return cell.size() >= 3 && cell.front() == u'=' && cell[1] == u'"' && cell.back() == u'"';
        };
        // Looked at first without writing: a list written to is copied where it is shared.
        if (std::none_of(cells.cbegin(), cells.cend(), isFormula)) return;
        for (QString& cell : cells)
            if (isFormula(cell)) cell = cell.mid(2, cell.size() - 3).trimmed();
    }

    // A line before the table's split is decided in the form `split` gives it.
    static Line inForm(Line line, Split split) {
        if (split == Split::csv && !line.csvCells.isEmpty()) line.cells = std::move(line.csvCells);
        line.csvCells.clear();
        return line;
    }
    // The forms a line before a header may take: as it was split, and as CSV where it came with that
    // form too.
    static QList<Split> formsOf(const Line& line) {
        if (line.csvCells.isEmpty()) return {Split::csv};
        return {Split::tab, Split::csv};
    }
    static const QStringList& cellsIn(const Line& line, Split split) {
        return split == Split::csv && !line.csvCells.isEmpty() ? line.csvCells : line.cells;
    }
    static bool mayBeHeader(const Line& line) {
        if (!line.fault.isEmpty()) return false;
        for (const Split split : formsOf(line))
            if (looksLikeHeader(cellsIn(line, split)) || namesDateAndAmount(cellsIn(line, split)))
                return true;
        return false;
    }

    void count() {
        if (reading.rows() > maxRows)
            throw BillError(u"账单超过单次导入上限 %1 行，请拆分后分批导入"_s.arg(maxRows));
    }

    void line(Line line) {
        unwrapFormulaTexts(line.cells);
        unwrapFormulaTexts(line.csvCells);
        if (!header) {
            // Before a header nothing is a row of the bill.
            if (!line.fault.isEmpty()) return;
            before << std::move(line);
            findHeader(false);
            return;
        }
        if (!columns) {
            // The first rows under the header wait until they can tell its columns; a header that
            // follows them ends them.
            if (line.fault.isEmpty() && namesDateAndAmount(line.cells)) {
                judgeColumns();
            } else {
                firstRows << std::move(line);
                // Judged early where the rows held would pass the cap: the cap refuses at once.
                if (firstRows.size() >= kRowsToJudge || reading.rows() + firstRows.size() > maxRows)
                    judgeColumns();
                return;
            }
        }
        tableLine(line);
    }

    // Looks for the header among the lines before one: the first that names a date column and an
    // amount column (the table of roles' names) is one at once; a line that may name columns with
    // other names is one where the rows under it tell a date column and one of money, once they have
    // come (`last`: no more will).
    void findHeader(bool last) {
        while (!before.isEmpty()) {
            const Line& front = before.front();
            for (const Split split : formsOf(front)) {
                if (!namesDateAndAmount(cellsIn(front, split))) continue;
                startHeader(cellsIn(front, split), split);
                replayBefore(split);
                return;
            }
            if (!mayBeHeader(front)) {
                before.removeFirst();
                continue;
            }
            // Its rows: the lines after it, up to the next that may be a header.
            qsizetype end = 1;
            while (end < before.size() && end <= kRowsAfterCandidate && !mayBeHeader(before[end])) ++end;
            const bool closed = end < before.size() || end > kRowsAfterCandidate;
            if (!closed && !last) return;
            for (const Split split : formsOf(front)) {
                const QStringList& cells = cellsIn(front, split);
                if (!looksLikeHeader(cells)) continue;
                QList<QStringList> rows;
                for (qsizetype i = 1; i < end; ++i) rows << cellsIn(before[i], split);
                Columns found = columnsOf(cells, rows, true);
                if (!found.usable()) continue;
                startHeader(cells, split);
                columns = std::move(found);
                replayBefore(split);
                return;
            }
            before.removeFirst();
        }
    }

    void startHeader(const QStringList& cells, Split split) {
        header = cells;
        headerKeys = headerKeysOf(cells);
        reading.headerFound = true;
        if (text) text->decideSplit(split);
    }

    // The lines after the header that were read before it was known, in its table's form.
    void replayBefore(Split split) {
        QList<Line> lines = std::exchange(before, {});
        lines.removeFirst();
        for (Line& l : lines) line(inForm(std::move(l), split));
    }

    void judgeColumns() {
        QList<QStringList> rows;
        for (const Line& l : std::as_const(firstRows))
            if (l.fault.isEmpty()) rows << l.cells;
        columns = columnsOf(*header, rows);
        const QList<Line> lines = std::exchange(firstRows, {});
        for (const Line& l : lines) tableLine(l);
    }

    void tableLine(const Line& line) {
        if (!line.fault.isEmpty()) {
            reading.failures << Failure{line.number, line.fault};
            // Its balance is not known: the row after it is not checked against the row before.
            if (columns->balance >= 0) balances << BalanceRow{};
            count();
            return;
        }
        // The same header further down (a bill of several pages) changes nothing. Its first cell is
        // compared first: a row's seldom is a header's.
        if (!line.cells.isEmpty() && line.cells.front() == header->value(0) &&
            headerKeysOf(line.cells) == headerKeys) {
            reading.skipped << Failure{line.number, kHeaderAgain};
            count();
            return;
        }
        if (namesDateAndAmount(line.cells)) {
            // Another header starts another table, read with its own columns.
            endTable();
            startHeader(line.cells, Split::undecided);
            return;
        }
        row(line);
    }

    void row(const Line& line) {
        RowOutcome outcome = readRow(line, *columns, isBusiness);
        const bool keepsBalance =
            columns->balance >= 0 && outcome.reason != kTotalRow && outcome.reason != kNoteRow;
        if (outcome.kind == RowOutcome::Kind::entry) {
            const bool negative = outcome.sign == Figure::Sign::minus;
            negatives = negatives || negative;
            // A row whose words tell its direction shows how its table signs; so does the kind its
            // description names, for a row its sign decides.
            std::optional<bool> out;
            if (outcome.decided == Decided::bySign) {
                if (outcome.described == Direction::expense || outcome.described == Direction::income)
                    out = outcome.described == Direction::expense;
            } else if (outcome.sign != Figure::Sign::debit && outcome.sign != Figure::Sign::credit) {
                out = outcome.entry.isExpense;
            }
            if (out && negative == *out)
                ++outNegative;
            else if (out)
                ++outPositive;
            qsizetype at = -1;
            if (outcome.decided == Decided::bySign || keepsBalance) {
                at = pending.size();
                pending << Pending{reading.entries.size(),
                                   outcome.decided,
                                   outcome.sign,
                                   outcome.unknownKind,
                                   outcome.guessed,
                                   std::move(outcome.clue),
                                   outcome.moved,
                                   !outcome.moved.feeIncluded,
                                   false};
            }
            if (keepsBalance) balances << BalanceRow{at, outcome.balance};
            reading.entries << std::move(outcome.entry);
        } else {
            if (keepsBalance)
                balances << BalanceRow{-1, outcome.balanceKnown ? balanceOf(line, *columns) : std::nullopt};
            (outcome.kind == RowOutcome::Kind::failure ? reading.failures : reading.skipped)
                << Failure{line.number, outcome.reason};
        }
        count();
    }

    // The balances of a table against its entries: where a row's balance and its neighbour's tell
    // the money it moved, its amount and direction must be theirs. The neighbour is the row before
    // (the balance after each row, oldest first) or after (newest first) — the one the rows mostly
    // agree with — or the other way round for a balance before each row (交易前余额). A row whose
    // direction nothing but its sign told takes the balance's; any other that disagrees fails, and so
    // does one whose amount (with or without its fees) is not the change. A column no row agrees
    // with is no running balance of these rows, and checks nothing.
    void checkBalances(QList<std::pair<qsizetype, QString>>& unread) {
        const qsizetype n = balances.size();
        const auto fits = [](const Pending& p, Money change) {
            const Money m = change.abs();
            return m == p.moved.base || (!p.moved.fee.isZero() && (m == p.moved.base + p.moved.fee ||
                                                                   m == p.moved.base - p.moved.fee));
        };
        const bool balanceBefore = headerKey(columns->nameOf(columns->balance)).contains(u'前');
        // The neighbour of row i in each order, and the money in it says row i moved.
        const auto neighbour = [&](qsizetype i, bool newestFirst) -> qsizetype {
            const qsizetype j = (newestFirst != balanceBefore) ? i + 1 : i - 1;
            return j >= 0 && j < n && balances[j].balance ? j : -1;
        };
        const auto change = [&](qsizetype i, qsizetype j) {
            return balanceBefore ? *balances[j].balance - *balances[i].balance
                                 : *balances[i].balance - *balances[j].balance;
        };
        int hits[2] = {0, 0};
        for (const bool newestFirst : {false, true}) {
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype j = neighbour(i, newestFirst);
                if (balances[i].pending < 0 || !balances[i].balance || j < 0) continue;
                if (fits(pending[balances[i].pending], change(i, j))) ++hits[newestFirst];
            }
        }
        if (hits[0] == 0 && hits[1] == 0) return;
        const bool newestFirst = hits[1] > hits[0];
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype j = neighbour(i, newestFirst);
            if (balances[i].pending < 0 || !balances[i].balance || j < 0) continue;
            Pending& p = pending[balances[i].pending];
            Entry& entry = reading.entries[p.entry];
            const Money moved = change(i, j);
            const Money from = balanceBefore ? *balances[i].balance : *balances[j].balance;
            const Money to = balanceBefore ? *balances[j].balance : *balances[i].balance;
            const QString what = u"余额由 %1 变为 %2"_s.arg(formatFixed(from, 2), formatFixed(to, 2));
            if (moved.isZero()) {
                unread << std::pair{p.entry, u"金额与余额变化不符：余额未变（%1）"_s.arg(formatFixed(to, 2))};
                continue;
            }
            const bool isExpense = moved.isNegative();
            if (p.decided != Decided::bySign && entry.isExpense != isExpense) {
                unread << std::pair{p.entry, u"收支方向与余额变化不符："_s + what};
                continue;
            }
            if (moved.abs() == p.moved.of(isExpense, p.withFee)) {
            } else if (!p.moved.fee.isZero() && moved.abs() == p.moved.of(isExpense, !p.withFee)) {
                p.withFee = !p.withFee;
            } else {
                unread << std::pair{p.entry, u"金额与余额变化不符："_s + what};
                continue;
            }
            p.byBalance = true;
            setDirection(p, isExpense);
        }
    }

    // The entry's direction, its amount with it, and its category where it was guessed.
    void setDirection(const Pending& p, bool isExpense) {
        Entry& entry = reading.entries[p.entry];
        entry.amount = p.moved.of(isExpense, p.withFee);
        if (entry.isExpense == isExpense) return;
        entry.isExpense = isExpense;
        if (p.guessed)
            entry.category = guessRecordCategory(p.clue, isBusiness, entry.isExpense)
                                 .value_or(fallbackCategory(isBusiness, entry.isExpense));
    }

    // The end of a sheet: a line that may be a header has all the rows it will have.
    void endSheet() {
        findHeader(true);
        before.clear();
        endTable();
    }

    // The end of a table: its balance checks its entries (checkBalances), then the entries whose
    // direction follows from their sign are settled as the table shows how it signs: in a table
    // with a negative amount, a negative is money out and the rest money in (the other way round
    // where the rows whose words tell their direction, or the kinds their descriptions name, mostly
    // show it so); in a table without, an amount written "+" is money in, the rest money out, but for
    // a row whose kind word is not known, which nothing tells, and which fails. An income whose fees
    // take all of it fails.
    void endTable() {
        if (header && !columns) judgeColumns();
        QList<std::pair<qsizetype, QString>> unread;
        if (!balances.isEmpty()) checkBalances(unread);
        const bool reversed = negatives && outPositive > outNegative;
        for (const Pending& row : std::as_const(pending)) {
            if (row.decided != Decided::bySign || row.byBalance) continue;
            bool isExpense = true;
            if (row.sign == Figure::Sign::minus) {
                isExpense = !reversed;
            } else if (row.sign == Figure::Sign::plus || negatives) {
                isExpense = reversed;
            } else if (row.unknownKind) {
                unread << std::pair{row.entry, kUnknownDirection};
                continue;
            }
            setDirection(row, isExpense);
        }
        for (const Pending& row : std::as_const(pending)) {
            const Entry& entry = reading.entries[row.entry];
            if (!entry.isExpense && row.withFee && row.moved.fee >= row.moved.base)
                unread << std::pair{row.entry, kFeeTakesAll};
        }
        if (!unread.isEmpty()) {
            std::sort(unread.begin(), unread.end());
            // Keep the others in their order; a row is failed once.
            qsizetype to = unread.first().first;
            qsizetype next = 0;
            for (qsizetype from = to; from < reading.entries.size(); ++from) {
                if (next < unread.size() && unread[next].first == from) {
                    reading.failures << Failure{reading.entries[from].line, unread[next].second};
                    while (next < unread.size() && unread[next].first == from) ++next;
                    continue;
                }
                reading.entries[to++] = std::move(reading.entries[from]);
            }
            reading.entries.resize(to);
        }
        pending.clear();
        balances.clear();
        header.reset();
        firstRows.clear();
        columns.reset();
        headerKeys.clear();
        negatives = false;
        outNegative = 0;
        outPositive = 0;
    }
};

BillStream::BillStream(bool isBusiness, qint64 maxRows, Numbering numbering)
    : d_(std::make_unique<State>(isBusiness, maxRows, numbering)) {}

BillStream::~BillStream() = default;

void BillStream::addText(QStringView piece) {
    if (!d_->text)
        d_->text.emplace(
            d_->numbering, [this](Line&& line) { d_->line(std::move(line)); }, [this] { d_->endSheet(); });
    d_->text->add(piece);
}

void BillStream::addTable(const Table& table) {
    for (const Line& line : table) d_->line(line);
    d_->endSheet();
}

Reading BillStream::finish() {
    if (d_->text) d_->text->finish();
    d_->endSheet();
    return std::move(d_->reading);
}

Reading readBill(const QList<Table>& tables, bool isBusiness) {
    BillStream stream(isBusiness, std::numeric_limits<qint64>::max());
    for (const Table& table : tables) stream.addTable(table);
    return stream.finish();
}

std::optional<DateTimeText> parseDateTime(const QString& text) {
    static thread_local const QRegularExpression separated(
        u"^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?(?:[ T]+(\\d{1,2})[:：](\\d{1,2})"
        "(?:[:：](\\d{1,2})(?:\\.\\d+)?)?)?\\s*(?:Z|[+-]\\d{2}:?\\d{2})?$"_s);
    static thread_local const QRegularExpression compact(
        u"^(\\d{4})(\\d{2})(\\d{2})(?:[ T]?(\\d{2}):?(\\d{2})(?::?(\\d{2}))?)?$"_s);
    static thread_local const QRegularExpression serial(u"^\\d{5}(?:\\.\\d+)?$"_s);
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch()) m = compact.match(t);
    if (m.hasMatch()) {
        DateTimeText out;
        out.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!out.date.isValid()) return std::nullopt;
        if (m.hasCaptured(4)) {
            out.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            if (!out.time.isValid()) return std::nullopt;
        }
        return out;
    }
    if (serial.match(t).hasMatch()) {
        // An Excel day number left in a date column (from 1954 to 9999).
        const double value = t.toDouble();
        if (value < 20000 || value > 2958465) return std::nullopt;
        const qint64 ms = qint64(value * 86400000.0 + 0.5);
        DateTimeText out;
        out.date = QDate(1899, 12, 30).addDays(ms / 86400000);
        if (ms % 86400000 != 0) out.time = QTime::fromMSecsSinceStartOfDay(int(ms % 86400000));
        return out;
    }
    return std::nullopt;
}

std::optional<QTime> parseTimeOnly(const QString& text) {
    static thread_local const QRegularExpression re(
        u"^(\\d{1,2})[:：](\\d{1,2})(?:[:：](\\d{1,2})(?:\\.\\d+)?)?$"_s);
    static thread_local const QRegularExpression digits(u"^(\\d{2})(\\d{2})(\\d{2})?$"_s);
    QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) m = digits.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!time.isValid()) return std::nullopt;
    return time;
}

std::optional<Money> parseAmount(const QString& text) {
    const std::optional<Figure> figure = readFigure(text);
    if (!figure) return std::nullopt;
    return figure->value;
}

}  // namespace bill
