#pragma once

#include "base/json_util.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The printed text of a document as one spelling, and what any reader takes out of it: figures
// printed as amounts, dates, labelled values. Pure.

namespace document_reading {

bool isHan(QChar c);

// Chinese characters, for a character class of a pattern: \p{Han} takes in the ideographic
// full stop and brackets too, which are marks here.
inline const QString kHan = QStringLiteral("\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}");

// One printed line in one spelling, whatever the print or the recognition chose: full-width
// letters, digits and marks as their half-width forms, both yen signs as "¥", every bracket as a
// round one, ";" as ":", and blanks only where two figures or words of Latin script meet (the
// recognition puts blanks between Chinese characters, and the columns of a row keep theirs).
QString cleanLine(const QString& line);

// The text without any blank: for labels and for figures that recognition split ("1234 5678").
QString compact(const QString& text);

// A figure printed as an amount: with "¥", with thousands separators or with two decimals, so
// that quantities, rates, dates and numbers are never taken for one. A figure right after a
// minus sign or inside a longer figure is none, and so is one with a leading zero ("0542.09": a
// digit or the yen sign before it was misread), and a whole figure cut where a blank stands for
// its thousands' separator ("¥17 100,00").
const QRegularExpression& moneyPattern();

std::optional<qint64> centsOf(const QString& figure);

QString centsText(qint64 cents);

// The amounts printed in `text`, in order.
std::vector<qint64> amountsIn(const QString& text);

// The amounts printed in `text` with their signs, in order, as rows and totals print them (with two
// decimals): a minus before the figure or its yen sign ("-360.00", "-¥5000.00", "¥-1,130.00")
// makes it negative.
std::vector<qint64> signedAmountsIn(const QString& text);

// The first amount right after the start of `text` (blanks, "¥" and a colon allowed before it),
// as a labelled value is printed.
std::optional<qint64> leadingAmount(const QString& text);

// The same, as a total prints it: with two decimals, else it lost its point or its tail.
std::optional<qint64> leadingTotal(const QString& text);

// The first capture of `pattern` on any line, in line order.
std::optional<QRegularExpressionMatch> firstMatch(const QStringList& lines,
                                                  const QRegularExpression& pattern);

// Today, as the service's clock has it: no document is dated after it.
QDate todayForReading();

// yyyy年M月d日 or yyyy-MM-dd (also with "/" or "."), a real date printed whole (a day as wide as its
// month: dayPrintedWhole; with `padded`, where the label's form prints two figures for each, both
// of two), as yyyy-MM-dd.
std::optional<QString> dateOf(const QString& year, const QString& month, const QString& day,
                              bool padded = false);

// A date as printed whole, capturing year, month and day: in words (2025年3月5日; its 日, or what the
// recognition made of it, a Chinese character, after the day) or in figures with one separator and
// two figures for the month and the day (2025-03-05, 2025/03/05, 2025.03.05). A day with a letter or
// a mark glued to it ("2O日", "1D", "2026-11-1.") is a figure misread or lost: no date.
inline const QString kDate = QStringLiteral(
    "(?|(\\d{4}) ?年 ?(\\d{1,2}) ?月 ?(\\d{1,2})(?: ?日|(?=[\\x{3400}-\\x{9FFF}]))"
    "|(\\d{4}) ?- ?(\\d{2}) ?- ?(\\d{2})(?![\\dA-Za-z#@~%&^_])"
    "|(\\d{4}) ?/ ?(\\d{2}) ?/ ?(\\d{2})(?![\\dA-Za-z#@~%&^_])"
    "|(\\d{4})\\.(\\d{2})\\.(\\d{2})(?![\\dA-Za-z#@~%&^_]))");

// A label's colon, or what recognition makes of it (one mark or two: "：" read as ";:", "。", a
// quote, with the blank the recognition may put after it), and the table bar a cell's value may
// stand behind (read as a wide gap).
inline const QString kSep = QStringLiteral("(?:[:,.。\"'“”‘’]{1,2} ?)?\\t?");

// The first real date after `label`, on its line or, where the label stands alone on its line
// (a screen's label above its value), at the start of the next; `padded` as dateOf.
std::optional<QString> labelledDate(const QStringList& lines, const QString& label, bool padded = false);

// What stands after the first match of `label`: the rest of its line, or the next line where the
// label ends its own line.
QString valueAfter(const QStringList& lines, const QRegularExpression& label);

// Recognition puts this mark right after a character it was not sure of: a name that holds one is
// not shown, and every other field reads past it.
inline constexpr char16_t kDoubtful = u'\xFFFD';

// The lines as one spelling, blank lines left out, and so is the header a browser prints above a
// page it prints (its day and time, then the page's title: "2026/12/4 15:27    电子发票（普通发票）").
// Unless `keepDoubts`, the marks of doubt go too, but for one inside a date (after its 年 or 月),
// which stands as a mark where a figure may be lost: the date is not read.
QStringList cleanedLines(const QStringList& lines, bool keepDoubts = false);

void put(Json& out, const char* key, const std::optional<QString>& value);

// What one reading of a picture saw besides its fields, to check another reading of it by.
struct Seen {
    // Every total the reading saw: its printed figure and capitals, its total row, the sums of its
    // table (negative on a document that says it is).
    std::vector<qint64> totals;
    // What stands after the number's label (blanks left out), when no number was read there.
    QString numberText;
    // The day as read, before it was checked against today and the other dates and numbers.
    QString date;
    // The day was printed with a month or a day of one figure.
    bool dateShort = false;
    // What stands after the date's label (blanks left out), when no date was read there.
    QString dateText;
    // The total's capitals as the reading read them whole.
    std::vector<qint64> capitals;
    // The names ("seller_name", "buyer_name") read with a character in doubt: not shown, and
    // another reading's name of that block with them.
    std::set<std::string> doubtfulNames;
};

// What follows the first match of `label`, without blanks, as far as a number would reach.
QString textAfter(const QStringList& lines, const QRegularExpression& label);

}  // namespace document_reading
