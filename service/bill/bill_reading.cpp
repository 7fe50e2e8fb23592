#include "service/bill/bill_reading.h"

#include "base/json_util.h"
#include "base/ledger_categories.h"

#include <freexl.h>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTime>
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
            for (const QStringView cell : text.tokenize(u'\t')) read.cells << cell.trimmed().toString();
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

// ---- column names ----

// A header cell reduced for comparison: no blanks or colons, no unit in brackets ("金额（元）"),
// lower case.
QString headerKey(QStringView cell) {
    QString key;
    int depth = 0;
    for (const QChar c : cell) {
        if (c == u'(' || c == u'（') {
            ++depth;
        } else if (c == u')' || c == u'）') {
            if (depth > 0) --depth;
        } else if (depth == 0 && !c.isSpace() && c != u':' && c != u'：' && c != QChar(0xFEFF)) {
            key += c.toLower();
        }
    }
    return key;
}

// Names of each column role, best first.
const QStringList kDateNames{
    u"交易时间"_s, u"交易日期"_s, u"交易创建时间"_s, u"付款时间"_s, u"创建时间"_s, u"记账日期"_s,
    u"记账时间"_s, u"入账日期"_s, u"入账时间"_s,     u"发生日期"_s, u"发生时间"_s, u"交易发生时间"_s,
    u"消费日期"_s, u"消费时间"_s, u"账单日期"_s,     u"日期"_s,     u"时间"_s};
const QStringList kDirectionNames{u"收/支"_s,    u"收支"_s,     u"收/付"_s,     u"收付"_s,     u"收支类型"_s,
                                  u"收支方向"_s, u"资金方向"_s, u"收入/支出"_s, u"借贷标志"_s, u"借贷"_s,
                                  u"方向"_s,     u"类型"_s,     u"交易类型"_s};
const QStringList kAmountNames{u"金额"_s,     u"交易金额"_s, u"收支金额"_s, u"发生额"_s,   u"交易额"_s,
                               u"实付金额"_s, u"实收金额"_s, u"支付金额"_s, u"变动金额"_s, u"金额元"_s};
const QStringList kIncomeNames{u"收入"_s, u"收入金额"_s, u"贷方金额"_s, u"存入"_s, u"存入金额"_s};
const QStringList kExpenseNames{u"支出"_s, u"支出金额"_s, u"借方金额"_s, u"取出"_s, u"支取金额"_s};
const QStringList kCategoryNames{u"交易分类"_s, u"分类"_s,     u"类别"_s, u"收支分类"_s, u"消费分类"_s,
                                 u"账目分类"_s, u"记账分类"_s, u"类目"_s, u"分类名称"_s};
const QStringList kCounterpartNames{u"交易对方"_s, u"对方"_s,       u"对方户名"_s,
                                    u"对方名称"_s, u"对方账户名"_s, u"收/付款方"_s,
                                    u"商户名称"_s, u"商户"_s,       u"商家"_s};
const QStringList kProductNames{u"商品"_s, u"商品名称"_s, u"商品说明"_s, u"商品名"_s, u"摘要"_s,
                                u"说明"_s, u"交易说明"_s, u"交易描述"_s, u"描述"_s,   u"用途"_s,
                                u"项目"_s, u"内容"_s,     u"名称"_s};
const QStringList kRemarkNames{u"备注"_s, u"交易备注"_s, u"附言"_s, u"留言"_s};
// Transaction kinds that are no direction but help the guess ("微信红包", "商户消费").
const QStringList kTypeNames{u"交易类型"_s, u"类型"_s};

// Cell texts that stand for nothing.
bool isPlaceholder(const QString& text) {
    static const QSet<QString> none{u"/"_s,  u"／"_s, u"-"_s,  u"－"_s,   u"—"_s,
                                    u"--"_s, u"——"_s, u"无"_s, u"null"_s, u"NULL"_s};
    return text.isEmpty() || none.contains(text);
}

enum class Direction { expense, income, neutral, unknown };

Direction directionOf(const QString& text) {
    static const QSet<QString> expense{u"支出"_s, u"支"_s,   u"出"_s,   u"付款"_s, u"已支出"_s, u"消费"_s,
                                       u"借"_s,   u"借方"_s, u"转出"_s, u"支取"_s, u"付出"_s};
    static const QSet<QString> income{u"收入"_s, u"收"_s,   u"入"_s,   u"收款"_s, u"已收入"_s,
                                      u"贷"_s,   u"贷方"_s, u"转入"_s, u"存入"_s, u"退款"_s};
    static const QSet<QString> neutral{u"不计收支"_s, u"不计入收支"_s, u"/"_s, u"-"_s, u"—"_s, u"其他"_s};
    const QString t = text.trimmed();
    if (expense.contains(t)) return Direction::expense;
    if (income.contains(t)) return Direction::income;
    if (neutral.contains(t)) return Direction::neutral;
    if (t.contains(u"不计"_s)) return Direction::neutral;
    if (t.contains(u"支出"_s)) return Direction::expense;
    if (t.contains(u"收入"_s)) return Direction::income;
    return Direction::unknown;
}

// Where each role stands in the header; -1 when absent.
struct Columns {
    int date = -1;
    int time = -1;
    int direction = -1;
    int amount = -1;
    int income = -1;
    int expense = -1;
    int category = -1;
    int type = -1;
    QList<int> description;

    bool usable() const { return date >= 0 && (amount >= 0 || income >= 0 || expense >= 0); }
};

// The column whose key is the best-ranked of `names` (keys already), among those not taken.
int columnOf(const QStringList& keys, const QStringList& names, const QSet<int>& taken) {
    for (const QString& name : names)
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i] == name && !taken.contains(i)) return i;
    return -1;
}

QStringList keysOf(const QStringList& names) {
    QStringList keys;
    for (const QString& name : names) keys << headerKey(name);
    return keys;
}

Columns columnsOf(const QStringList& cells) {
    static const QStringList dateKeys = keysOf(kDateNames), amountKeys = keysOf(kAmountNames),
                             incomeKeys = keysOf(kIncomeNames), expenseKeys = keysOf(kExpenseNames),
                             directionKeys = keysOf(kDirectionNames), categoryKeys = keysOf(kCategoryNames),
                             typeKeys = keysOf(kTypeNames), counterpartKeys = keysOf(kCounterpartNames),
                             productKeys = keysOf(kProductNames), remarkKeys = keysOf(kRemarkNames);
    QStringList keys;
    for (const QString& cell : cells) keys << headerKey(cell);
    Columns c;
    QSet<int> taken;
    const auto take = [&](const QStringList& names) {
        const int at = columnOf(keys, names, taken);
        if (at >= 0) taken.insert(at);
        return at;
    };
    c.date = take(dateKeys);
    c.amount = take(amountKeys);
    c.income = take(incomeKeys);
    c.expense = take(expenseKeys);
    c.direction = take(directionKeys);
    c.category = take(categoryKeys);
    // A second date-like column ("交易时间" beside "交易日期") may carry the time.
    c.time = take(dateKeys);
    c.type = columnOf(keys, typeKeys, taken);
    for (const QStringList* names : {&counterpartKeys, &productKeys, &remarkKeys}) {
        const int at = take(*names);
        if (at >= 0) c.description << at;
    }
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

struct RowOutcome {
    enum class Kind { entry, failure, skipped } kind = Kind::skipped;
    Entry entry;
    QString reason;
    // For an entry whose direction may follow from the signs of the whole table: whether its
    // amount was negative, and the text its category was guessed from (guessed: no category cell).
    bool negative = false;
    bool guessed = false;
    QString clue;
};

// A row read under its header: each cell in the column of its place (a row shorter than its header
// leaves the columns after its last cell empty); nothing of another row or another cell decides it.
RowOutcome readRow(const Line& line, const Columns& columns, bool isBusiness) {
    const auto cell = [&](int column) {
        return column >= 0 && column < line.cells.size() ? line.cells[column] : QString();
    };

    std::optional<DateTimeText> when = parseDateTime(cell(columns.date));
    QString timeCell = cell(columns.time);
    if (!when && columns.time >= 0) {
        when = parseDateTime(timeCell);
        timeCell = cell(columns.date);
    }
    std::optional<Money> amount;
    Direction direction = Direction::unknown;
    bool bothAmounts = false;
    if (columns.amount >= 0) {
        amount = parseAmount(cell(columns.amount));
    } else {
        const std::optional<Money> in = parseAmount(cell(columns.income));
        const std::optional<Money> out = parseAmount(cell(columns.expense));
        // A cell that says something but no amount leaves the row's amount unknown, whatever the
        // other says.
        const bool unreadable = (!in && !isPlaceholder(cell(columns.income))) ||
                                (!out && !isPlaceholder(cell(columns.expense)));
        if (unreadable) {
            amount = std::nullopt;
        } else if (out && !out->isZero() && in && !in->isZero()) {
            // Money in and out on one row: either could be the row's, so it is neither.
            amount = out;
            bothAmounts = true;
        } else if (out && !out->isZero()) {
            amount = out;
            direction = Direction::expense;
        } else if (in && !in->isZero()) {
            amount = in;
            direction = Direction::income;
        } else {
            amount = in ? in : out;
        }
    }

    RowOutcome outcome;
    if (!when && isTotalRow(line.cells)) {
        outcome.reason = kTotalRow;
        return outcome;
    }
    if (!when && !amount) {
        // A footer or a note, not a transaction.
        outcome.reason = kNoteRow;
        return outcome;
    }
    outcome.kind = RowOutcome::Kind::failure;
    if (!when) {
        outcome.reason = u"无法识别交易时间"_s;
        return outcome;
    }
    if (!amount) {
        outcome.reason = u"无法识别金额"_s;
        return outcome;
    }
    if (bothAmounts) {
        outcome.reason = kBothAmounts;
        return outcome;
    }
    if (columns.direction >= 0) {
        direction = directionOf(cell(columns.direction));
    } else if (direction == Direction::unknown) {
        // An expense until the table's end shows whether its amounts carry signs (BillStream).
        direction = Direction::expense;
    }
    if (direction == Direction::neutral) {
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.reason = u"不计收支，已跳过"_s;
        return outcome;
    }
    if (direction == Direction::unknown) {
        outcome.reason = u"无法识别收支方向"_s;
        return outcome;
    }
    outcome.negative = amount->isNegative();
    const Money value = amount->abs();
    if (value.isZero()) {
        outcome.kind = RowOutcome::Kind::skipped;
        outcome.reason = u"金额为 0，已跳过"_s;
        return outcome;
    }
    if (value > Money::fromYuan(1'000'000'000'000)) {
        outcome.reason = u"金额超出范围"_s;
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
    const QString category = cell(columns.category);
    if (!isPlaceholder(category)) {
        entry.category = category;
    } else {
        QString clue = entry.description;
        if (columns.type >= 0 && columns.type != columns.direction) clue += u' ' + cell(columns.type);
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

    // Entries of a table whose directions follow from the signs of its amounts.
    struct SignPending {
        qsizetype entry = 0;
        bool negative = false;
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
    // Without a direction column, negative amounts mark expenses and the others income; when no
    // amount of the table's amount column is negative every row is an expense. Until the table's
    // end, its entries are read as expenses and remembered here.
    bool bySign = false;
    bool signedAmounts = false;
    QList<SignPending> pending;

    static QStringList headerKeysOf(const QStringList& cells) {
        QStringList keys;
        for (const QString& cell : cells) keys << headerKey(cell);
        while (!keys.isEmpty() && keys.last().isEmpty()) keys.removeLast();
        return keys;
    }

    // The line names a date and an amount column: a header, with the columns it names.
    static std::optional<Columns> headerOf(const QStringList& cells) {
        Columns found = columnsOf(cells);
        if (!found.usable()) return std::nullopt;
        return found;
    }

    void startTable(const Columns& found, const QStringList& header) {
        columns = found;
        headerKeys = headerKeysOf(header);
        bySign = found.direction < 0 && found.amount >= 0;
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
            if (bySign) {
                signedAmounts = signedAmounts || outcome.negative;
                pending << SignPending{reading.entries.size(), outcome.negative, outcome.guessed,
                                       std::move(outcome.clue)};
            }
            reading.entries << std::move(outcome.entry);
        } else if (outcome.kind == RowOutcome::Kind::failure) {
            reading.failures << Failure{line.number, outcome.reason};
        } else {
            reading.skipped << Failure{line.number, outcome.reason};
        }
        count();
    }

    void endTable() {
        if (signedAmounts) {
            for (const SignPending& row : std::as_const(pending)) {
                Entry& entry = reading.entries[row.entry];
                entry.isExpense = row.negative;
                if (row.guessed)
                    entry.category = guessRecordCategory(row.clue, isBusiness, entry.isExpense)
                                         .value_or(fallbackCategory(isBusiness, entry.isExpense));
            }
        }
        pending.clear();
        columns.reset();
        headerKeys.clear();
        bySign = false;
        signedAmounts = false;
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
    QString t;
    t.reserve(text.size());
    // Full-width digits and signs, and the typographic minus, read as their plain forms.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            t += QChar(u'0' + (u - u'０'));
        else if (u == u'．')
            t += u'.';
        else if (u == u'－' || u == u'\u2212')
            t += u'-';
        else if (u == u'＋')
            t += u'+';
        else if (u == u'（')
            t += u'(';
        else if (u == u'）')
            t += u')';
        else
            t += c;
    }
    t = t.trimmed();
    bool bracketed = false;
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        bracketed = true;
        t = t.mid(1, t.size() - 2);
    }
    for (const QString& noise : {u"¥"_s, u"￥"_s, u"元"_s, u"RMB"_s, u"CNY"_s, u","_s, u"，"_s})
        t.remove(noise, Qt::CaseInsensitive);
    t.remove(u' ');
    if (t.startsWith(u'+')) t.remove(0, 1);
    if (t.isEmpty() || t.contains(u'e', Qt::CaseInsensitive)) return std::nullopt;
    std::optional<Money> value = Money::parse(t);
    // "(-8)" says its sign twice; which one it means is a guess.
    if (value && bracketed && value->isNegative()) return std::nullopt;
    if (value && bracketed) value = -*value;
    return value;
}

}  // namespace bill
