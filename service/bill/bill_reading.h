#pragma once

// Bill import: a bill's content (the text the client extracts from a workbook or a text file, or
// an old Excel workbook) read into records. The header row is found by its column names; each row
// after it becomes a record or a failure with its reason. Nothing here touches the database.

#include "base/money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>
#include <stdexcept>

namespace bill {

// A bill that cannot be read at all (not a workbook, undecodable); its text is for the user.
class BillError : public std::runtime_error {
public:
    explicit BillError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// One line of a bill split into its cells, trimmed, with its row number as the user sees it in
// the file: the 1-based line of a text file, the row in its sheet for a workbook.
struct Line {
    int number = 0;
    QStringList cells;
    // Before a table's header is known, a text line holding a TAB is split at its TABs (`cells`)
    // and read as CSV here, so the header line decides which form its table has; empty otherwise.
    QStringList csvCells;
    // Why the line cannot be read at all (a quoted field never closed); "" when it can.
    QString fault;
    // Text followed a quoted field's closing quote: a quote of the line may have moved its cells out
    // of their columns.
    bool doubtful = false;
};

// How the lines of a text table are split into cells: decided by its header line.
enum class Split { undecided, csv, tab };

// The lines of one sheet, or of a whole text.
using Table = QList<Line>;

// How the lines of text content are numbered.
enum class Numbering {
    // A text file: each line by its line in the content.
    lines,
    // A workbook's text from the client: each line by its row in its sheet, counted from the
    // sheet's "[表：name]" line (the client keeps a blank line for each empty row before a row
    // with content, so the count reaches the sheet's own row number).
    sheetRows,
};

// The longest line of text content, and the longest CSV record, in characters: far above any
// row of a real bill; content with a longer one is no bill and is refused before it is held.
constexpr qsizetype kMaxLineChars = 1024 * 1024;

// The tables of text content. A line "[表：name]" starts a new table; blank lines are skipped. The
// header line of a table decides how its lines are split: at TABs when the header is (and always
// for a workbook's text, Numbering::sheetRows, whose empty cells keep their place), else as CSV
// (commas; a double quote at a field's start opens a quoted field, which may run over line ends,
// the record taking the number of its first line; a quote elsewhere is text; a TAB is a blank). A
// quoted field still open at the content's end, or one that ran over a line end and closed with
// text after its quote, makes its record a line with a fault, and the lines after its first are read
// as lines again. Throws BillError, naming the line, for a line or record
// over kMaxLineChars.
QList<Table> tablesOfText(const QString& content, Numbering numbering = Numbering::lines);

// The tables of an old Excel workbook, one per worksheet, empty cells kept as empty texts so the
// columns stay in place. Throws BillError when FreeXL cannot read it.
QList<Table> tablesOfXls(const QByteArray& bytes);
// The same for a workbook in a file.
QList<Table> tablesOfXlsFile(const QString& path);

// One row read as a record.
struct Entry {
    int line = 0;
    QDate date;
    // "HH:mm"; "00:00" when the bill gives no time.
    QString time;
    Money amount;
    bool isExpense = true;
    QString category;
    // The row's counterpart, goods and remark cells that say something, joined by a blank; ""
    // (never a null text) when none does: placeholders ("/", "-", …) and blanks say nothing.
    QString description;
};

struct Failure {
    int line = 0;
    QString reason;
};

struct Reading {
    // Some table had a header row with a date and an amount column.
    bool headerFound = false;
    QList<Entry> entries;
    QList<Failure> failures;
    // Rows after a header that are no transaction to store (totals, notes, a repeated header, a
    // row outside income and expense, an amount of 0), each with its reason.
    QList<Failure> skipped;
    // Every row after a header: entries, failures and skipped together.
    qsizetype rows() const { return entries.size() + failures.size() + skipped.size(); }
};

// Reads every table: its first line that names a date column (交易时间, 日期, …) and an amount
// column (金额, 记账金额, 实付, or 收入 and 支出 apart; the names of bill_columns.h) is its header;
// where no line names them, a line of names under which the next rows hold a column of dates and
// one of money (收款时间 and 收款金额) is. Before its lines are read, every column of the header gets
// its role from its name or its cells (columnRolesOf, over the first rows); a column of figures or
// of direction words whose role is not known refuses the bill (BillError, naming it). The lines
// after the header are data rows, each cell read under the header cell of its place. A later line
// that names such columns too is a header again: the same header (a bill of several pages) is
// skipped, another one starts a new table read with its own columns. Every row after a header is an
// entry, a failure (a row that cannot be read, or one that could be read two ways, or one a column
// of its table contradicts, each with its reason) or skipped with its reason: a total (合计,
// 本页小计, 小计 beside a date, …), a note (neither a date nor an amount), the header repeated, a
// status that says no money moved (交易关闭, 未到期), a row outside income and expense, an amount of 0.
// - The money stored is what moved: money told outright (a share, else what was paid) first; else
//   the amount in yuan (the posted amount before the amount, where a currency, its cell's, its
//   currency column's or its header's, says which is yuan) less what was given back, or the value
//   less its discounts; with the fees beside it (more money out, less money in) unless its own
//   figures hold them. A row with only a foreign amount fails, and so does one where two columns
//   could each be its amount and say different figures ("有两列金额：交易金额、记账金额").
// - The direction: the direction column's word or sign, a direction word (收入, 支出, 收款, 付款,
//   进账, 出账, 转入, 转出, 借, 贷, …) in any other column, the side of money in and out apart, a
//   DR/CR mark; cells that disagree fail the row. Else a known transaction kind (消费, 分期手续费,
//   退款). Else what the amount's column name says (收款金额 in, 缴费金额 out). Else the sign: a
//   table with a negative amount (-8, (8.00), ¥-8) reads negatives as expenses and the others as
//   income (the other way round where its rows with words, or the kinds its descriptions name, show
//   purchases positive, as a card writes them); in one without, "+8" is income and the rest
//   expenses, and a row whose kind word is not known fails.
// - Where the table keeps a running balance, each entry's amount and direction must be the change
//   of the balance from its neighbour's row, or it fails; an entry whose direction only its sign
//   told takes the balance's.
// Rows without a category get one guessed from their text with the preset keyword tables of the
// ledger's kind.
Reading readBill(const QList<Table>& tables, bool isBusiness);

// A bill read as it arrives: text content in pieces (split into lines and tables as
// tablesOfText does) or whole tables, each row read as readBill reads it. Throws BillError with
// the message for the user as soon as the rows after a header pass `maxRows`, or a line passes
// kMaxLineChars.
class BillStream {
public:
    BillStream(bool isBusiness, qint64 maxRows, Numbering numbering = Numbering::lines);
    ~BillStream();
    BillStream(const BillStream&) = delete;
    BillStream& operator=(const BillStream&) = delete;

    // The next piece of text content.
    void addText(QStringView piece);
    // A whole table (a worksheet of a workbook).
    void addTable(const Table& table);
    // The reading, once everything has been added.
    Reading finish();

private:
    struct State;
    std::unique_ptr<State> d_;
};

// The parts of a row, exposed for their tests.
struct DateTimeText {
    QDate date;
    // Invalid when the text gives no time.
    QTime time;
};
// "2024-03-05 12:30:00", "2024/3/5 12:30", "2024-03-05T12:30:00.000Z", "2024年3月5日", "20240305",
// or an Excel serial day number; the wall-clock time as written.
std::optional<DateTimeText> parseDateTime(const QString& text);
// A time of day alone, as a time column writes it: "9:05", "12:30:45", or its digits alone as banks
// write them ("0930", "093012").
std::optional<QTime> parseTimeOnly(const QString& text);
// The signed value of a figure as readFigure (bill_columns.h) reads it: "12.50", "¥1,234.00",
// "-8", "¥-8", "(8.00)" and "32.00 DR" (negative), "+3 元", "99.00 CR", full-width digits and signs;
// nothing for anything else.
std::optional<Money> parseAmount(const QString& text);

}  // namespace bill
