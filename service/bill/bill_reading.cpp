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
            if (r.closed && !c.isSpace() && !r.later.isEmpty()) r.broken = true;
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

// What each column of a header is.
struct Columns {
    int date = -1;
    int time = -1;
    int direction = -1;
    int income = -1;
    int expense = -1;
    int category = -1;
    int kind = -1;
    QList<int> description;
    // The columns that may be the amount, the one stored first leading.
    QList<AmountColumn> amounts;
    // Where money in and out stand apart with no amount column: the column naming their
    // currency, -1 when none does.
    int sidesCurrency = -1;
    // Columns of figures whose role is not known, by their place.
    QList<int> unknownFigures;
    // Columns whose cells may hold a direction word: every column but figures, dates, currencies
    // and the direction column (whose cells are read as such); the description's columns only in
    // a table without a direction column ("转入" under 商品 says what a row of 不计收支 was).
    QList<int> words;
    // The header's own texts, for reasons.
    QStringList names;

    bool usable() const { return date >= 0 && (!amounts.isEmpty() || income >= 0 || expense >= 0); }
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
        amount =
            amount || amountRank(*role) >= 0 || role == ColumnRole::income || role == ColumnRole::expense;
    }
    return date && amount;
}

Columns columnsOf(const QStringList& cells) {
    QList<std::optional<ColumnRole>> roles;
    QStringList keys;
    for (const QString& cell : cells) {
        keys << headerKey(cell);
        roles << roleOfHeader(cell);
    }
    Columns c;
    for (const QString& cell : cells) c.names << cell.trimmed();
    QSet<int> taken;
    // The column of the role whose name ranks best among those not taken.
    const auto take = [&](ColumnRole role) {
        for (const ColumnRoleNames& entry : columnRoles()) {
            if (entry.role != role) continue;
            for (const QString& name : entry.names) {
                const QString key = headerKey(name);
                for (int i = 0; i < keys.size(); ++i) {
                    if (keys[i] == key && !taken.contains(i)) {
                        taken.insert(i);
                        return i;
                    }
                }
            }
        }
        // A name the table knows by its end alone.
        for (int i = 0; i < roles.size(); ++i) {
            if (roles[i] == role && !taken.contains(i)) {
                taken.insert(i);
                return i;
            }
        }
        return -1;
    };
    c.date = take(ColumnRole::date);
    // A second date-like column ("交易时间" beside "交易日期") may carry the time.
    c.time = take(ColumnRole::date);
    c.direction = take(ColumnRole::direction);
    c.income = take(ColumnRole::income);
    c.expense = take(ColumnRole::expense);
    c.category = take(ColumnRole::category);
    c.kind = take(ColumnRole::kind);
    for (const ColumnRole role : {ColumnRole::counterpart, ColumnRole::goods, ColumnRole::remark}) {
        const int at = take(role);
        if (at >= 0) c.description << at;
    }
    for (int i = 0; i < roles.size(); ++i) {
        if (roles[i] && amountRank(*roles[i]) >= 0)
            c.amounts << AmountColumn{i, *roles[i], headerCurrency(cells[i]), -1};
    }
    std::stable_sort(c.amounts.begin(), c.amounts.end(), [](const AmountColumn& a, const AmountColumn& b) {
        return amountRank(a.role) < amountRank(b.role);
    });
    // Each currency column gives the currency of the amount of its own name (交易币种 of 交易金额);
    // one named by no other (币种) of the nearest amount after it, else before it.
    static const QStringList currencyWords{u"货币类型"_s, u"币种"_s, u"币别"_s, u"货币"_s};
    static const QStringList amountWords{u"金额"_s, u"额"_s};
    QList<int> lone;
    for (int i = 0; i < roles.size(); ++i) {
        if (roles[i] != ColumnRole::currency) continue;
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
    for (int i = 0; i < cells.size(); ++i) {
        if (i == c.date || i == c.time || i == c.direction || c.description.contains(i)) continue;
        if (roles[i] && (isFigureRole(*roles[i]) || roles[i] == ColumnRole::currency)) continue;
        if (!roles[i] && headerNamesMoney(cells[i])) {
            c.unknownFigures << i;
            continue;
        }
        c.words << i;
    }
    if (c.direction < 0) c.words += c.description;
    return c;
}

// ---- cells of a row ----

// A time of day alone, in a time column: "9:05", "12:30:45", or its digits alone as banks write it
// ("0930", "093012").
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

// A row of totals under (or between) the transactions: a cell that begins with 合计, 总计, …, or
// names its span first (本页小计, 本周小计, 2024年12月合计).
bool isTotalRow(const QStringList& cells) {
    static const QStringList words{u"合计"_s, u"总计"_s, u"小计"_s, u"共计"_s, u"汇总"_s, u"total"_s};
    // How far into a cell the word may stand: room for the span it totals, not for a sentence.
    constexpr qsizetype kSpanChars = 8;
    for (const QString& cell : cells) {
        QString bare = cell;
        bare.remove(u' ');
        for (const QString& word : words) {
            const qsizetype at = bare.indexOf(word, 0, Qt::CaseInsensitive);
            if (at >= 0 && at <= kSpanChars) return true;
        }
    }
    return false;
}

// How a stored row's direction was found, for its table's end (BillStream).
enum class Decided {
    // By its words (a direction word, a known kind, money in or out apart) or a DR/CR mark.
    byWords,
    // By the sign of its amount alone: it follows the table's way of signing.
    bySign,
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
};

// A row's cell under the header's column `column`: "" where the header has no such column or the
// row ends before it.
struct RowCells {
    const QStringList& cells;
    QString operator()(int column) const {
        return column >= 0 && column < cells.size() ? cells[column] : QString();
    }
};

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
};

// Two columns that could each be a row's amount, named as the header orders them.
QString twoAmounts(const Columns& columns, int one, int other) {
    if (other < one) std::swap(one, other);
    return u"有两列金额：%1、%2"_s.arg(columns.nameOf(one), columns.nameOf(other));
}

// Each line from its own cells under its header: the amount in yuan, from the column that holds it.
// Where a foreign amount stands beside one in yuan, the yuan one; where two columns could each be
// it and say different figures, or a figure of no known role stands beside it, the row fails naming
// them.
RowAmount amountOf(const RowCells& cell, const Columns& columns) {
    RowAmount out;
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
        // the one its row's currency column names (币种 beside 借方发生额 and 贷方发生额).
        if (out.figure && out.fault.isEmpty()) {
            QString currency = out.figure->sharedSign ? QString() : out.figure->currency;
            if ((out.figure->currency.isEmpty() || out.figure->sharedSign) && columns.sidesCurrency >= 0 &&
                out.side != Direction::unknown)
                currency = currencyOf(cell(columns.sidesCurrency));
            if (!currency.isEmpty() && currency != u"CNY"_s)
                out.fault = u"金额为外币（%1），没有人民币金额"_s.arg(currency);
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
            const std::optional<Figure> figure = readFigure(text);
            if (!figure) {
                unreadableRank = std::min(unreadableRank, amountRank(column.role));
                continue;
            }
            QString currency = figure->currency;
            if ((currency.isEmpty() || figure->sharedSign) && column.currencyColumn >= 0) {
                const QString named = currencyOf(cell(column.currencyColumn));
                if (!named.isEmpty()) currency = named;
            }
            if (currency.isEmpty()) currency = column.currency;
            const bool written = !currency.isEmpty();
            if (!written) currency = column.role == ColumnRole::foreignAmount ? u"外币"_s : u"CNY"_s;
            if (currency == u"CNY"_s)
                yuan << Candidate{&column, *figure, written};
            else if (!foreign.contains(currency))
                foreign << currency;
        }
        if (yuan.isEmpty()) {
            if (unreadableRank != std::numeric_limits<int>::max()) {
                out.unreadable = true;
            } else if (!foreign.isEmpty()) {
                out.fault = u"金额为外币（%1），没有人民币金额"_s.arg(foreign.join(u'、'));
            }
            return out;
        }
        const Candidate& chosen = yuan.first();
        if (unreadableRank <= amountRank(chosen.column->role)) {
            out.unreadable = true;
            return out;
        }
        out.figure = chosen.figure;
        out.column = chosen.column->at;
        // Two figures in yuan that differ, of one role or both written as yuan (a posted amount
        // differs from the amount only by being in another currency): either could be the line's.
        // The value before discounts differs from the money moved as it will.
        for (qsizetype i = 1; i < yuan.size(); ++i) {
            const Candidate& other = yuan[i];
            if (other.column->role == ColumnRole::valueAmount ||
                other.figure.value.abs() == chosen.figure.value.abs())
                continue;
            if (other.column->role == chosen.column->role || (other.written && chosen.written)) {
                out.fault = twoAmounts(columns, out.column, other.column->at);
                return out;
            }
        }
        // Money in or out apart beside the amount: the side filled says the direction, and its
        // figure must be the amount's.
        for (const auto& [at, side] :
             {std::pair{columns.income, Direction::income}, std::pair{columns.expense, Direction::expense}}) {
            const std::optional<Figure> figure = readFigure(cell(at));
            if (at < 0 || !figure || figure->value.isZero()) continue;
            if (figure->value.abs() != out.figure->value.abs()) {
                out.fault = twoAmounts(columns, out.column, at);
                return out;
            }
            if (out.side != Direction::unknown && out.side != side) {
                out.fault = kBothAmounts;
                return out;
            }
            out.side = side;
            out.sideName = columns.nameOf(at);
        }
    }
    // A figure under a column of no known role could be the line's amount as well.
    if (out.figure && out.fault.isEmpty()) {
        for (const int at : columns.unknownFigures) {
            const std::optional<Figure> figure = readFigure(cell(at));
            if (figure && !figure->value.isZero()) {
                out.fault = twoAmounts(columns, out.column, at);
                break;
            }
        }
    }
    return out;
}

// The row's direction by its words: the direction column's word, a direction word in any other
// column, the side of money in or out, a DR/CR mark. Cells that say different directions make the
// row fail, naming them.
struct WordDirection {
    Direction direction = Direction::unknown;
    QString fault;
    // The direction column holds a word that is none of its words.
    bool unknownWord = false;
};

WordDirection directionByWords(const RowCells& cell, const Columns& columns, const RowAmount& amount) {
    WordDirection out;
    // What each cell said, by where it stands: a column, the side of the amount, its mark.
    constexpr int kSide = -2;
    constexpr int kMark = -3;
    QVarLengthArray<std::pair<Direction, int>, 4> said;
    if (columns.direction >= 0) {
        const QString text = cell(columns.direction);
        const Direction d = directionCell(text);
        if (d == Direction::unknown)
            out.unknownWord = !text.isEmpty();
        else
            said.append({d, columns.direction});
    }
    for (const int at : columns.words) {
        const Direction d = directionWord(cell(at));
        if (d != Direction::unknown) said.append({d, at});
    }
    if (amount.side != Direction::unknown) said.append({amount.side, kSide});
    const Figure::Sign sign = amount.figure ? amount.figure->sign : Figure::Sign::none;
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
// signing (BillStream).
RowOutcome readRow(const Line& line, const Columns& columns, bool isBusiness) {
    const RowCells cell{line.cells};

    std::optional<DateTimeText> when = parseDateTime(cell(columns.date));
    QString timeCell = cell(columns.time);
    if (!when && columns.time >= 0) {
        when = parseDateTime(timeCell);
        timeCell = cell(columns.date);
    }
    const RowAmount amount = amountOf(cell, columns);

    RowOutcome outcome;
    if (!when && isTotalRow(line.cells)) {
        outcome.reason = kTotalRow;
        return outcome;
    }
    if (!when && !amount.figure && amount.fault.isEmpty()) {
        // A footer or a note, not a transaction.
        outcome.reason = kNoteRow;
        return outcome;
    }
    outcome.kind = RowOutcome::Kind::failure;
    if (!when) {
        outcome.reason = u"无法识别交易时间"_s;
        return outcome;
    }
    if (!amount.fault.isEmpty()) {
        outcome.reason = amount.fault;
        return outcome;
    }
    if (!amount.figure || amount.unreadable) {
        outcome.reason = u"无法识别金额"_s;
        return outcome;
    }
    const Money value = amount.figure->value.abs();
    if (value.isZero()) {
        // Nothing moved, whatever its words say.
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.reason = u"金额为 0，已跳过"_s;
        return outcome;
    }
    if (value > Money::fromYuan(1'000'000'000'000)) {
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
        outcome.reason = u"不计收支，已跳过"_s;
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
    entry.amount = value;
    entry.isExpense = direction == Direction::expense;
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

    // An entry of the current table whose direction follows from the sign of its amount.
    struct SignPending {
        qsizetype entry = 0;
        Figure::Sign sign = Figure::Sign::none;
        bool unknownKind = false;
        bool guessed = false;
        QString clue;
    };

    const bool isBusiness;
    const qint64 maxRows;
    const Numbering numbering;
    Reading reading;
    std::optional<TextLines> text;
    // The current table: its header once found, and the header's cells as compared (headerKey,
    // without empty cells at its end).
    std::optional<Columns> columns;
    QStringList headerKeys;
    // How the table signs its amounts, known at its end: whether any amount is negative, and how
    // the signs of rows whose words tell their direction agree with it (money out negative, as a
    // bank writes it, or positive, as a card statement writes its purchases).
    bool negatives = false;
    qsizetype outNegative = 0;
    qsizetype outPositive = 0;
    // Entries whose direction follows from their sign, read as expenses until the table's end.
    QList<SignPending> pending;

    static QStringList headerKeysOf(const QStringList& cells) {
        QStringList keys;
        for (const QString& cell : cells) keys << headerKey(cell);
        while (!keys.isEmpty() && keys.last().isEmpty()) keys.removeLast();
        return keys;
    }

    // The line names a date and an amount column: a header, with the columns it names.
    static std::optional<Columns> headerOf(const QStringList& cells) {
        if (!namesDateAndAmount(cells)) return std::nullopt;
        Columns found = columnsOf(cells);
        if (!found.usable()) return std::nullopt;
        return found;
    }

    void startTable(const Columns& found, const QStringList& header) {
        columns = found;
        headerKeys = headerKeysOf(header);
        reading.headerFound = true;
    }

    void count() {
        if (reading.rows() > maxRows)
            throw BillError(u"账单超过单次导入上限 %1 行，请拆分后分批导入"_s.arg(maxRows));
    }

    void line(const Line& line) {
        if (!line.fault.isEmpty()) {
            // Before a header nothing is a row of the bill; after it, the line fails with its reason.
            if (columns) {
                reading.failures << Failure{line.number, line.fault};
                count();
            }
            return;
        }
        if (!columns) {
            std::optional<Columns> found = headerOf(line.cells);
            // A line that came with its CSV form too was split at its TABs.
            Split split = line.csvCells.isEmpty() ? Split::csv : Split::tab;
            const QStringList* header = &line.cells;
            if (!found && !line.csvCells.isEmpty()) {
                found = headerOf(line.csvCells);
                split = Split::csv;
                header = &line.csvCells;
            }
            if (!found) return;
            startTable(*found, *header);
            if (text) text->decideSplit(split);
            return;
        }
        if (const std::optional<Columns> found = headerOf(line.cells)) {
            if (headerKeysOf(line.cells) == headerKeys) {
                // The same header further down (a bill of several pages) changes nothing.
                reading.skipped << Failure{line.number, kHeaderAgain};
                count();
                return;
            }
            // Another header starts another table, read with its own columns.
            endTable();
            startTable(*found, line.cells);
            return;
        }
        RowOutcome outcome = readRow(line, *columns, isBusiness);
        if (outcome.kind == RowOutcome::Kind::entry) {
            const bool negative = outcome.sign == Figure::Sign::minus;
            negatives = negatives || negative;
            // A row whose words tell its direction shows how its table signs; so does the kind its
            // description names, for a row its sign decides.
            std::optional<bool> out;
            if (outcome.decided == Decided::bySign) {
                if (outcome.described == Direction::expense || outcome.described == Direction::income)
                    out = outcome.described == Direction::expense;
                pending << SignPending{reading.entries.size(), outcome.sign, outcome.unknownKind,
                                       outcome.guessed, std::move(outcome.clue)};
            } else if (outcome.sign != Figure::Sign::debit && outcome.sign != Figure::Sign::credit) {
                out = outcome.entry.isExpense;
            }
            if (out && negative == *out)
                ++outNegative;
            else if (out)
                ++outPositive;
            reading.entries << std::move(outcome.entry);
        } else if (outcome.kind == RowOutcome::Kind::failure) {
            reading.failures << Failure{line.number, outcome.reason};
        } else {
            reading.skipped << Failure{line.number, outcome.reason};
        }
        count();
    }

    // The entries whose direction follows from their sign, once the table shows how it signs: in a
    // table with a negative amount, a negative is money out and the rest money in (the other way
    // round where the rows whose words tell their direction, or the kinds their descriptions
    // name, mostly show it so); in a table without, an
    // amount written "+" is money in, the rest money out, but for a row whose kind word is not
    // known, which nothing tells, and which fails.
    void endTable() {
        const bool reversed = negatives && outPositive > outNegative;
        QList<qsizetype> unread;
        for (const SignPending& row : std::as_const(pending)) {
            Entry& entry = reading.entries[row.entry];
            bool isExpense = true;
            if (row.sign == Figure::Sign::minus) {
                isExpense = !reversed;
            } else if (row.sign == Figure::Sign::plus || negatives) {
                isExpense = reversed;
            } else if (row.unknownKind) {
                reading.failures << Failure{entry.line, kUnknownDirection};
                unread << row.entry;
                continue;
            }
            if (entry.isExpense == isExpense) continue;
            entry.isExpense = isExpense;
            if (row.guessed)
                entry.category = guessRecordCategory(row.clue, isBusiness, entry.isExpense)
                                     .value_or(fallbackCategory(isBusiness, entry.isExpense));
        }
        if (!unread.isEmpty()) {
            // Pending entries are in order: keep the others in theirs.
            qsizetype to = unread.first();
            qsizetype next = 0;
            for (qsizetype from = unread.first(); from < reading.entries.size(); ++from) {
                if (next < unread.size() && unread[next] == from) {
                    ++next;
                    continue;
                }
                reading.entries[to++] = std::move(reading.entries[from]);
            }
            reading.entries.resize(to);
        }
        pending.clear();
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
            d_->numbering, [this](Line&& line) { d_->line(line); }, [this] { d_->endTable(); });
    d_->text->add(piece);
}

void BillStream::addTable(const Table& table) {
    for (const Line& line : table) d_->line(line);
    d_->endTable();
}

Reading BillStream::finish() {
    if (d_->text) d_->text->finish();
    d_->endTable();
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

std::optional<Money> parseAmount(const QString& text) {
    const std::optional<Figure> figure = readFigure(text);
    if (!figure) return std::nullopt;
    return figure->value;
}

}  // namespace bill
