#pragma once

#include "base/json_util.h"

#include <QString>
#include <map>
#include <optional>
#include <string>

// The one rule by which the document reader shows a field as read: the field names its two
// sources, and they are two different fields the document itself prints (the total in figures and
// in capitals; the amount, its tax and the total of the totals lines; every row of the table added
// up against a printed total; a date and the year its number or code carries). A figure derived
// from what happened to be read (the sum of the rows that were read) and a second reading of the
// same pixels are never a source. Pure.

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
};

const char* printedName(Printed field);

// What a field shown as read rests on.
struct Grounds {
    Printed first;
    Printed second;
};

// The fields shown as read, each with its grounds, in the order they were shown.
class ShownFields {
public:
    // Shows `value` under `key` when `first` and `second` are two different printed fields that
    // both give it; shows nothing otherwise. True when shown.
    bool confirmed(const char* key, const QString& value, Printed first, Printed second);
    // A name, a kind, a direction: shown as printed under its label, its one source.
    void asPrinted(const char* key, const QString& value);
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
