#pragma once

#include "base/json_util.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The rules by which the document reader shows a field as read, one for each kind of field, here
// and nowhere else. The readers find what a document prints and where; these rules decide what of
// it is shown.
// - A figure (an amount, a tax) rests on two different fields the document prints that give it:
//   the total in figures and in capitals; the amount, its tax and the total row; every row of the
//   table added up against a printed total. A figure derived from what happened to be read (the
//   sum of the rows that were read) and a second reading of the same pixels are never a source.
// - An invoice's total comes only from its printed total (价税合计): its figure and its capitals
//   agreeing (the capitals as any reading of them gives them, their own line read again among
//   them), its figure with the total row of a table of two rows or more, or, on a table of one
//   row, its figure where the row's amount and tax make it and its rate makes the tax, with no
//   capitals read that say otherwise.
// - A name is the whole value of its own labelled field; the business's own name is shown only
//   as the request sent it, and only in the block that matches it.
// - A date comes only from its own label, printed whole, checked by a second printed field; a tax
//   document's date before the end of the period it pays is none.
// - A period is the document's own: under its label, or the earliest month of a table's rows read
//   whole, checked against the total and the day of payment.
// - A number, a sign, a kind: as printed, in the form their kind takes (the readers check it).
// Pure.

namespace document_reading {

// A field a document prints, as a source of what is shown.
enum class Printed {
    totalFigure,    // the total in figures under its label (小写, 价税合计, 金额合计)
    totalCapitals,  // the total in capital numerals
    totalRow,       // the table's total row (合计): the amount and the tax, or the paid total
    everyRow,       // every row of the table, each read whole, added up
    markedFigure,   // a yen-marked figure off the total row, its label misread
    taxFigure,      // the tax under its own label (合计税额)
    number,         // the document's number under its label or in its place
    numberAgain,    // the same number printed a second time (机打号码)
    numberForm,     // the form numbers of the document's kind take (8 or 20 figures …)
    date,           // the date under its label
    numberYear,     // the year a twenty-figure invoice number begins with
    codeYear,       // the year an invoice code says it was printed in
    numberDay,      // the day a bank slip's number begins with
    period,         // the start of the period paid for
    dueDate,        // the day a payment fell due (限缴日期)
    printedDay,     // the day the paper was printed (打印时间)
    entryDay,       // the day the tax entered the treasury (入（退）库日期)
    periodEnd,      // the end of a period's range, read whole with its start
    signWords,      // 负数 or 红字 printed
    negativeTotal,  // a total printed with its minus
    label,          // a name or a kind under its label: the one source such a field has
    itemRate,       // a one-row table's amount times its printed rate giving its printed tax
};

const char* printedName(Printed field);

// What a field shown as read rests on.
struct Grounds {
    Printed first;
    Printed second;
};

// ---- Figures ----

// A printed field whose value may confirm a total: the total row, every row added up, a marked
// figure whose label was misread.
struct Witness {
    qint64 cents;
    Printed field;
};

// What a total settles on and the two printed fields it rests on.
struct Settled {
    qint64 cents;
    Printed first;
    Printed second;
};

// What a document prints as its total: the figure after its label (after "小写" when the label
// carries one) and the capital numerals.
struct PrintedTotal {
    std::optional<qint64> figure;
    std::optional<qint64> capitals;
};

// The amount a total settles on, only where a second printed field confirms it. Capitals read whole
// decide: they stand when the figure or a witness gives them too, and a figure they contradict is
// not read, whatever agrees with it. Without capitals, the figure stands when a witness gives it.
// Figure and capitals that agree stand, unless they give the tail of a witness's amount and no
// witness gives theirs (a stain took the heads off both).
// A figure or capitals alone, or figure and capitals each with a witness of its own, settle
// nothing: the user reads it, for a wrong amount is worse than none.
std::optional<Settled> settledTotal(const PrintedTotal& total, const std::vector<Witness>& witnesses);

// ---- An invoice's total ----

// The one row of items a table prints, as read: its amount, its rate (in hundredths of a percent:
// 6% is 600) and its tax, in cents.
struct ItemRow {
    qint64 amount = 0;
    int rate = 0;
    qint64 tax = 0;
};

// Whether the row's tax is its amount at its rate by the invoice's rounding: the amount times the
// rate, half away from zero to the cent; or, priced with tax, what is left of the amount and tax
// together once the amount is taken from it at the rate, rounded so.
bool rateMakesTax(const ItemRow& row);

// Whether a rate's tax prints the amount's own figures, moved (1%, 10%): then one glyph misread
// alike in every figure keeps the rate's relation, which confirms nothing against it.
bool rateRepeatsFigures(int rate);

// Whether a table's totals (its total row's amount and tax, at the one rate every row prints) hold
// the rate: the tax the amount at the rate, give or take the half cent each of `rows` rows' tax was
// rounded by.
bool rateHoldsOverRows(const ItemRow& totals, int rows);

// The total's capitals as other readings of the picture give them.
struct CapitalsElsewhere {
    // As another reading of the whole page read them whole: they agree with the figure or say
    // otherwise.
    std::vector<qint64> read;
    // Read again off their own line, as capital numerals alone: they confirm the figure where they
    // give it; forced into numerals, and dropping what they cannot place, another amount from them
    // says nothing against it.
    std::vector<qint64> confirming;
};

// What an invoice prints of its total with tax.
struct InvoiceTotal {
    // Its printed total: 价税合计 (or a roll's 合计金额), in figures (小写) and in capitals (大写).
    PrintedTotal printed;
    // What the table of items adds up to: its total row (合计), its amount and its tax added; where
    // that row was not read, every row read whole added up.
    std::optional<Witness> table;
    // The rows of items the table prints, as far as they were read.
    int rows = 0;
    // What else the page adds up to (every row), which may contradict a total.
    std::vector<Witness> others;
    // The table's one row, read whole with its rate, where it prints one.
    std::optional<ItemRow> oneRow;
    // The capitals as other readings give them. Each is a reading of the same printed field.
    CapitalsElsewhere capitalsAgain;
    // The total row's amount and tax, with the one rate every row read prints, where they print one.
    std::optional<ItemRow> tableAtRate;
};

// The total with tax of an invoice, only from its printed total: figure and capitals (any reading
// of them, their own line read again among them) that agree, unless they give the tail of what the rows add
// up to; the figure with what a table of two rows or more adds up to, where its rows' one rate, read, holds
// over its totals (one glyph misread alike in every figure keeps their sum, seldom their rate) and no rows
// read whole add up to another; or, on a table of one row, the figure that the row's amount and tax add up to
// where its rate makes its tax, at a rate whose tax does not repeat the amount's figures. Capitals read with
// the page that say otherwise leave the figure unread whatever else agrees with it. A one-row table's total
// row repeats its row, so it confirms nothing; capitals alone, the total row, the rows and what they add up
// to are no total at all.
std::optional<Settled> invoiceTotalShown(const InvoiceTotal& total);

// ---- Names ----

// The name a labelled field holds, as recognition cut it out (up to the next column or label),
// when it is a name's whole value: no piece of a label (名称及身份证号码: "及"), no mark standing
// where a character was lost, at least two Chinese characters, no stamp's place. Nothing
// otherwise.
std::optional<QString> wholeName(const QString& value);

// How much of `entity` a printed name shows, from 0 to 1: 1 when one holds the other (a name read
// without its city, an entity given short), else the longest run of characters they share in
// order, over the longer of the two.
double nameLikeness(const QString& entity, const QString& name);

// Whether a name may be the business's own misread beyond telling: too like it to be another's.
bool mayBeOurs(const QString& entity, const QString& name);

// Whether recognition was unsure of a character of any reading of a name (kDoubtful): the name
// may be another, and is not shown.
bool nameInDoubt(const QStringList& read);

// The name a party's block shows: `entity` (as the request sent it) where the block is ours;
// another's whole name as read, the same each time it was read and no character of it doubtful
// (kDoubtful), unless it may be ours misread. Nothing otherwise.
QString shownName(const QString& entity, const QStringList& read, bool ours);

// Whether `other` holds a misread the page made of our own name: a character our name as read
// (`oursRead`) holds that the entity does not, with the character before it ("华信和" read for 华信).
// Our name is known, so its reading shows what the recognition does to this picture's print; the
// other party's name, which it cannot be checked against, may carry the same misread.
bool misreadLikeOurs(const QString& entity, const QStringList& oursRead, const QString& other);

// ---- Dates ----

// Whether a date in words prints its day as wide as its month: a month of two figures ("09月",
// "11月") goes with a day of two ("02日"); a day of one figure after it lost one.
bool dayPrintedWhole(const QString& month, const QString& day);

// What a document prints of its date.
struct DateEvidence {
    QString date;  // yyyy-MM-dd as read
    // Under the document's own label for it (开票日期, 填发日期, 缴款日期 …): never a remark's day
    // (备注) nor a row's.
    bool ownLabel = false;
    // The second printed field it was checked against, where it fits it.
    std::optional<Printed> check;
    // On a tax document, the last day of the period it pays.
    std::optional<QString> periodEnd;
};

// Whether the date is shown: from its own label, a real day not after today, with a second printed
// field it fits, and on a tax document not before the end of the period it pays.
bool dateShown(const DateEvidence& date);

// ---- Periods ----

// A period's range as printed, read whole: its first and its last day (yyyy-MM-dd).
struct PeriodRange {
    QString from;
    QString to;
};

// Whether a range was read whole: both its ends real days, the start no later than the end.
bool rangeWhole(const PeriodRange& range);

// What a tax document prints of the period it pays.
struct PeriodEvidence {
    // Under its own label (税款所属期, 费款所属期 …): its range, or its one month.
    std::optional<PeriodRange> labelled;
    // Each row of the table: its range where it was read whole, none where it was not.
    std::vector<std::optional<PeriodRange>> rows;
    // Nothing between the header and the totals that may be a row misread.
    bool tableWhole = false;
    // The rows stand line by line from the header down, the totals right under the last: no row
    // was lost whole.
    bool tableTight = false;
    // The paid column added up over the rows, where every row's figure was read.
    std::optional<qint64> rowsSum;
    // The total the document prints.
    PrintedTotal total;
    // The day of payment under its label.
    std::optional<QString> paymentDate;
};

// The period shown (yyyy-MM, its first month) and what it rests on: the range under its label,
// read whole; else the earliest month of the table's rows, every row read whole, their paid
// figures adding up to the printed total (where either was misread, the rows standing tight from
// the header down to the totals). Either way, ending no later than the day of payment. None
// otherwise.
std::optional<std::pair<QString, Grounds>> periodShown(const PeriodEvidence& period);

// The fields shown as read, each with its grounds, in the order they were shown.
class ShownFields {
public:
    // Shows `value` under `key` when `first` and `second` are two different printed fields that
    // both give it; shows nothing otherwise. True when shown.
    bool confirmed(const char* key, const QString& value, Printed first, Printed second);
    // A name, a kind, a direction: shown as printed under its label, its one source.
    void asPrinted(const char* key, const QString& value);
    // A date, by its rule (dateShown). True when shown.
    bool date(const char* key, const DateEvidence& date);
    bool has(const char* key) const;
    QString value(const char* key) const;
    std::optional<Grounds> groundsOf(const char* key) const;
    void remove(const char* key);
    // The fields as the reply gives them, in `order` (keys not shown left out).
    Json json(std::initializer_list<const char*> order) const;
    const std::map<std::string, Grounds>& grounds() const { return grounds_; }

private:
    std::map<std::string, QString> values_;
    std::map<std::string, Grounds> grounds_;
};

}  // namespace document_reading
