#include "service/recognition/invoice_reader.h"

#include "service/recognition/document_parties.h"
#include "service/recognition/document_totals.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <tuple>

namespace document_reading {

namespace {

// ---- the number ----

// A number in the form invoices print theirs: 8 figures (paper) or 20 (electronic), blanks between
// groups allowed; a letter among them is a figure misread.
std::optional<QString> invoiceNumberIn(const QString& figures) {
    for (const QString& digits : {compact(figures), figures.section(u' ', 0, 0)})
        if (digits.size() == 8 || digits.size() == 20) return digits;
    return std::nullopt;
}

// The numbers an invoice prints: its own (after 发票号码 or "No", or in its place at the head),
// the same number printed again (机打号码, a continuation's 所属发票号码), and the number of the blue
// invoice a red one cancels (蓝字发票号码), which is another invoice's.
struct InvoiceNumbers {
    std::set<QString> own;
    // Read after the number's own label (发票号码), apart from "No" and the number's place.
    std::set<QString> labelled;
    // Labels of the number printed again, and what was read after them in form.
    int againLabels = 0;
    std::set<QString> again;
    std::optional<QString> blue;
};

InvoiceNumbers invoiceNumbers(const QStringList& lines) {
    InvoiceNumbers numbers;
    // A mark glued to the figures stands for one lost: what is left is no number.
    static const QRegularExpression labelled(QStringLiteral("号码") + kSep +
                                             QStringLiteral("((?:\\d ?){8,24})?(?![\\dA-Za-z#@~%&^_.,-])"));
    static const QRegularExpression againBefore(QStringLiteral("(?:机打|所属(?:发票)?)$"));
    static const QRegularExpression nextLine(
        QStringLiteral("(?<![\\dA-Za-z])(\\d{20}|\\d{8})(?![\\dA-Za-z])"));
    bool ownLabel = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        QRegularExpressionMatchIterator it = labelled.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString before = line.left(match.capturedStart());
            std::optional<QString> number =
                match.capturedLength(1) ? invoiceNumberIn(match.captured(1).trimmed()) : std::nullopt;
            // A label that ends its line (a screen's or an electronic invoice's label above its
            // value): the figures on the next line.
            if (!number && match.capturedEnd() >= line.size() - 1 && i + 1 < lines.size())
                if (const QRegularExpressionMatch below = nextLine.match(lines[i + 1]); below.hasMatch())
                    number = below.captured(1);
            if (line.contains(QStringLiteral("蓝字"))) {
                if (number && !numbers.blue) numbers.blue = number;
            } else if (againBefore.match(before).hasMatch()) {
                ++numbers.againLabels;
                if (number) numbers.again.insert(*number);
            } else if (before.endsWith(QStringLiteral("发票")) || before.endsWith(u'票') || number) {
                ownLabel = true;
                if (number) {
                    numbers.own.insert(*number);
                    numbers.labelled.insert(*number);
                }
            }
        }
    }
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?(\\d{8})(?![\\dA-Za-z#@~%&^_.,-])"));
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = numero.match(line); match.hasMatch())
            numbers.own.insert(match.captured(1));
    // A label read with its value lost leaves the number unread: what stands elsewhere is not it.
    if (!numbers.own.empty() || ownLabel) return numbers;
    // In its place: twenty figures standing alone at the head of an electronic invoice (its label
    // above them), or eight on a line of their own there (a paper invoice prints its number again,
    // unlabelled). Codes (发票代码, 10 or 12 figures), 机器编号 and the 校验码's groups are never taken.
    static const QRegularExpression otherCode(QStringLiteral("校验|代码|编号|识别号|账号|电话|蓝字"));
    static const QRegularExpression twenty(QStringLiteral("(?<![\\dA-Za-z])\\d{20}(?![\\dA-Za-z])"));
    static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 6); ++i) {
        if (otherCode.match(lines[i]).hasMatch()) continue;
        if (const QRegularExpressionMatch match = twenty.match(lines[i]); match.hasMatch()) {
            numbers.own.insert(match.captured());
            break;
        }
        if (eight.match(compact(lines[i])).hasMatch()) {
            numbers.own.insert(compact(lines[i]));
            break;
        }
    }
    return numbers;
}

// The invoice's code: after 发票代码, or the ten or twelve figures a paper invoice opens with
// (cleaning takes away the blank between them and the title).
std::optional<QString> invoiceCode(const QStringList& lines) {
    static const QRegularExpression labelled(QStringLiteral("发票代码") + kSep +
                                             QStringLiteral(" ?(\\d{10}|\\d{12})(?!\\d)"));
    if (auto match = firstMatch(lines, labelled)) return match->captured(1);
    static const QRegularExpression opening(QStringLiteral("^(\\d{10}|\\d{12})(?!\\d)"));
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 3); ++i)
        if (const QRegularExpressionMatch match = opening.match(lines[i]); match.hasMatch())
            return match.captured(1);
    return std::nullopt;
}

// The year a code says it was printed in (the fifth and sixth figures of ten, the sixth and seventh
// of twelve), where that year is no later than this one.
std::optional<int> codeYear(const QString& code) {
    const int year = 2000 + code.mid(code.size() == 10 ? 4 : 5, 2).toInt();
    if (year > todayForReading().year()) return std::nullopt;
    return year;
}

// ---- the date ----

// The label of an invoice's date: 开票日期, or it misread a little ("开票只期", "本日期").
const QRegularExpression& invoiceDateLabel() {
    static const QRegularExpression label(QStringLiteral("开\\S?\\S?期|[票本]日期"));
    return label;
}

// The dates printed after 开票日期, its label or its characters misread a little ("开票只期",
// "2025件6月7日"), each label's first real one, in order. `padded`: the invoice prints its month and
// day in two figures each (an electronic one: "2026年01月05日"), so one of one figure lost one.
std::vector<QString> invoiceDates(const QStringList& lines, bool padded) {
    std::vector<QString> dates;
    const auto add = [&dates](const std::optional<QString>& date) {
        if (date && std::find(dates.begin(), dates.end(), *date) == dates.end()) dates.push_back(*date);
    };
    static const QRegularExpression loose(
        QStringLiteral("(?<!\\d)((?:19|20)\\d\\d) ?(?:年 ?(\\d{1,2}) ?[") + kHan + QStringLiteral("]|[") +
        kHan + QStringLiteral("] ?(\\d{1,2}) ?月) ?(\\d{1,2})(?= ?[") + kHan + QStringLiteral("])"));
    const QRegularExpression& label = invoiceDateLabel();
    // A remark (备注) may name other days ("已于2026年10月11日完成过户"): none is the invoice's.
    static const QRegularExpression remark(QStringLiteral("备\\s?注"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch named = label.match(lines[i]);
        if (!named.hasMatch()) continue;
        if (const QRegularExpressionMatch note = remark.match(lines[i]);
            note.hasMatch() && note.capturedStart() < named.capturedStart())
            continue;
        if (std::optional<QString> date = labelledDate(lines.mid(i, 3), QStringLiteral("开票日期"), padded)) {
            add(date);
            continue;
        }
        const QRegularExpressionMatch match = loose.match(lines[i], named.capturedEnd());
        if (!match.hasMatch() || match.capturedStart() > named.capturedEnd() + 2) continue;
        const QString month = match.capturedLength(2) ? match.captured(2) : match.captured(3);
        add(dateOf(match.captured(1), month, match.captured(4), padded));
    }
    return dates;
}

// ---- the totals ----

// The label of a table's total row: 合计, or 计 alone where its 合 was misread.
const QRegularExpression& totalRowLabel() {
    static const QRegularExpression row(QStringLiteral("(?<!价税|金额|税额)合计(?!税额|金额|\\(大写)|(?<![") +
                                        kHan + QStringLiteral("])计(?![") + kHan + QStringLiteral("])"));
    return row;
}

// The figures of a table's total row with their signs ("合计 ¥3000.00 ¥180.00"): on the row
// itself, or on the next line when the recognition put them there alone. Its line, or -1.
struct TotalRow {
    std::vector<qint64> figures;
    qsizetype line = -1;
};

TotalRow totalRowOf(const QStringList& lines) {
    const QRegularExpression& row = totalRowLabel();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = row.match(lines[i]);
        if (!match.hasMatch()) continue;
        std::vector<qint64> figures = signedAmountsIn(lines[i].mid(match.capturedEnd()));
        if (figures.empty() && i + 1 < lines.size()) {
            // Only a line of figures alone belongs to the row.
            QString next = lines[i + 1];
            static const QRegularExpression figure(QStringLiteral("-|") + moneyPattern().pattern());
            next.remove(figure);
            if (next.trimmed().isEmpty()) figures = signedAmountsIn(lines[i + 1]);
        }
        if (!figures.empty()) return {figures, i};
    }
    return {};
}

// Whether the table's header names the tax column before the amount column.
bool taxColumnFirst(const QStringList& lines) {
    for (const QString& line : lines) {
        const qsizetype amount = line.indexOf(QStringLiteral("金额"));
        const qsizetype tax = line.indexOf(QStringLiteral("税额"));
        if (amount >= 0 && tax >= 0 && !line.contains(QStringLiteral("合计"))) return tax < amount;
    }
    return false;
}

// The item table added up: on each row the amount stands before its rate ("6%", "***" where the
// tax is levied on a difference) and the tax after it, with their signs (a discount row is
// negative). The sums are a source only when the table was read whole: every line under the header
// that holds a figure is a row split so, down to its end (the total row, the totals); a line of
// figures right before the end that gives the sums back is the total row with its label misread.
struct ItemTable {
    qint64 net = 0;
    qint64 tax = 0;
    bool whole = false;
    // The rows read, whole or not.
    int rows = 0;
    // The first row's rate (hundredths of a percent), none where it prints "***".
    int firstRate = 0;
    // The rate every row read prints, none where they print more than one.
    int oneRate = 0;
    // The line the table ended at: its total row (its label read or not), or the totals under it.
    qsizetype end = -1;
};

ItemTable itemTable(const QStringList& lines) {
    static const QRegularExpression header(QStringLiteral("税率|征收率|规格型号|项目名称|服务名称"));
    static const QRegularExpression end(QStringLiteral("合计|大写|价税|") + kSmall);
    static const QRegularExpression rate(QStringLiteral("(?<![\\d.])(\\d{1,2}) ?%|\\*\\*\\*"));
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
        if (header.match(lines[i]).hasMatch()) first = i + 1;
    ItemTable table;
    if (first < 0) return table;
    int rows = 0;
    bool ended = false;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (end.match(lines[i]).hasMatch()) {
            ended = true;
            table.end = i;
            break;
        }
        const QRegularExpressionMatch at = rate.match(lines[i]);
        const std::vector<qint64> before =
            at.hasMatch() ? signedAmountsIn(lines[i].left(at.capturedStart())) : std::vector<qint64>();
        const std::vector<qint64> after =
            at.hasMatch() ? signedAmountsIn(lines[i].mid(at.capturedEnd())) : std::vector<qint64>();
        if (!before.empty() && !after.empty()) {
            table.net += before.back();
            table.tax += after.front();
            const int rowRate = at.captured(1).toInt() * 100;
            if (rows == 0) table.firstRate = table.oneRate = rowRate;
            if (rowRate != table.oneRate) table.oneRate = 0;
            table.rows = ++rows;
            continue;
        }
        const std::vector<qint64> figures = signedAmountsIn(lines[i]);
        if (figures.empty()) continue;
        // A line of figures that is no row, after the rows: the total row with its label misread
        // when it gives the sums back, and the table ends there; else a row was misread.
        if (rows == 0) return {.rows = rows};
        for (const qint64 figure : figures)
            if (figure != table.net && figure != table.tax && figure != table.net + table.tax)
                return {.rows = rows};
        ended = true;
        table.end = i;
        break;
    }
    if (!ended || rows == 0) return {.rows = rows};
    table.whole = true;
    return table;
}

// A till roll's item rows added up: under a header that names 金额 and no tax column, the last
// amount of each row down to the total; none when a row there shows no amount, or its price and
// quantity do not make it. A row's name may
// stand on a line of its own above its figures.
std::optional<qint64> rollRowsSum(const QStringList& lines, int* rowsRead) {
    static const QRegularExpression header(QStringLiteral("^(?=.*金额)(?=.*(?:项目|单价))(?!.*税)"));
    static const QRegularExpression nameOnly(QStringLiteral("^[^\\d]*$"));
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
        if (header.match(lines[i]).hasMatch()) first = i + 1;
    if (first < 0) return std::nullopt;
    qint64 sum = 0;
    qsizetype rows = 0;
    bool ended = false;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral("合计"))) {
            ended = true;
            break;
        }
        if (nameOnly.match(lines[i]).hasMatch() && i + 1 < lines.size() &&
            !lines[i + 1].contains(QStringLiteral("合计")))
            continue;
        const std::vector<qint64> amounts = signedAmountsIn(lines[i]);
        if (amounts.empty()) return std::nullopt;
        // A row that prints its price and its quantity before its amount must make it with them.
        static const QRegularExpression priced(
            QStringLiteral("(\\d[\\d,]*\\.\\d\\d)\\s+(\\d{1,5})\\s+-?¥?\\d[\\d,]*\\.\\d\\d\\s*$"));
        if (const QRegularExpressionMatch row = priced.match(lines[i]); row.hasMatch())
            if (const std::optional<qint64> price = centsOf(row.captured(1));
                price && *price * row.captured(2).toLongLong() !=
                             (amounts.back() < 0 ? -amounts.back() : amounts.back()))
                return std::nullopt;
        sum += amounts.back();
        ++rows;
    }
    if (rows == 0 || !ended) return std::nullopt;
    *rowsRead = int(rows);
    return sum;
}

// The invoice's sign as it prints it: 负数 or 红字 (a red invoice's words), or a total printed
// with its minus. A negative row (a discount) or a remark never makes an invoice negative.
enum class Sign { positive, negative, unsure };

// Whether the total with tax is printed with its minus ("（小写）¥-954.00", "-¥954.00").
bool totalPrintedNegative(const QStringList& lines) {
    static const QRegularExpression negative(QStringLiteral("(?:价税合计|") + kSmall +
                                             QStringLiteral(")[^\\d¥]{0,12}?(?:-¥|¥ ?-|-\\d)"));
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString& line) { return negative.match(line).hasMatch(); });
}

bool saysRed(const QStringList& lines) {
    static const QRegularExpression words(QStringLiteral("负数|红字|红冲"));
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString& line) { return words.match(line).hasMatch(); });
}

Sign invoiceSign(const QStringList& lines, const TotalRow& row) {
    if (saysRed(lines)) return Sign::negative;
    const bool figure = totalPrintedNegative(lines);
    const bool rowNegative = row.figures.size() == 2 && row.figures[0] + row.figures[1] < 0;
    if (figure && rowNegative) return Sign::negative;
    if (figure || rowNegative) return Sign::unsure;
    return Sign::positive;
}

// The amount with tax and the tax of an invoice, as sizes, each with its grounds.
struct InvoiceTotals {
    std::optional<Settled> amount;
    std::optional<qint64> tax;
    Printed taxSource = Printed::totalRow;
};

InvoiceTotals invoiceTotals(const QStringList& lines, const TotalRow& row, Sign sign,
                            const CapitalsElsewhere& capitalsAgain, Seen* seen) {
    InvoiceTotals totals;
    if (sign == Sign::unsure) return totals;
    // A sum is the document's when its sign is the document's.
    const auto sized = [sign](qint64 cents) -> std::optional<qint64> {
        if (sign == Sign::negative ? cents > 0 : cents < 0) return std::nullopt;
        return cents < 0 ? -cents : cents;
    };
    const ItemTable items = itemTable(lines);
    // Which of the total row's two figures is the tax.
    const bool taxFirst = row.figures.size() == 2 && taxColumnFirst(lines);
    std::optional<qint64> rowTotal, itemTotal;
    std::vector<Witness> witnesses;
    if (row.figures.size() == 2)
        if ((rowTotal = sized(row.figures[0] + row.figures[1])))
            witnesses.push_back({*rowTotal, Printed::totalRow});
    if (items.whole)
        if ((itemTotal = sized(items.net + items.tax))) witnesses.push_back({*itemTotal, Printed::everyRow});
    std::optional<qint64> rollTotal;
    int rollRows = 0;
    if (const std::optional<qint64> roll = rollRowsSum(lines, &rollRows))
        if ((rollTotal = sized(*roll))) witnesses.push_back({*rollTotal, Printed::everyRow});
    PrintedTotal printed = printedTotal(lines, QRegularExpression(QStringLiteral("价税合计|大写")));
    // A misread label still leaves the figure after "小写", or marked with the yen sign on the line
    // under the total row, where the total with tax stands.
    if (!printed.figure)
        printed.figure =
            printedTotal(lines, QRegularExpression(QStringLiteral("(?=") + kSmall + u')')).figure;
    const qsizetype totalRowLine = row.line >= 0 ? row.line : items.end;
    if (!printed.figure && totalRowLine >= 0 && totalRowLine + 1 < lines.size()) {
        static const QRegularExpression marked(QStringLiteral("¥ ?\\d[\\d,]*\\.\\d\\d(?!\\d)"));
        const QString& line = lines[totalRowLine + 1];
        if (const QRegularExpressionMatch figure = marked.match(line);
            figure.hasMatch() && !marked.match(line, figure.capturedEnd()).hasMatch())
            printed.figure = firstTotalAmount(figure.captured());
    }
    addTotals(seen, printed, witnesses);
    if (seen && printed.capitals) seen->capitals.push_back(*printed.capitals);
    // What the table adds up to: its total row, else every row (a till roll prints no total row).
    std::optional<Witness> table;
    if (rowTotal)
        table = Witness{*rowTotal, Printed::totalRow};
    else if (std::optional<qint64> rows = itemTotal ? itemTotal : rollTotal)
        table = Witness{*rows, Printed::everyRow};
    InvoiceTotal total{printed,   table,        std::max(items.rows, rollRows),
                       witnesses, std::nullopt, capitalsAgain};
    // The one row with its rate, where the total row, read, repeats it.
    const std::optional<qint64> oneNet = sized(items.net), oneTax = sized(items.tax);
    if (items.whole && items.rows == 1 && items.firstRate > 0 && oneNet && oneTax &&
        (!rowTotal || *rowTotal == *oneNet + *oneTax))
        total.oneRow = ItemRow{*oneNet, items.firstRate, *oneTax};
    // The total row at the rows' one rate.
    if (items.rows >= 2 && items.oneRate > 0 && row.figures.size() == 2) {
        const std::optional<qint64> amount = sized(row.figures[taxFirst ? 1 : 0]),
                                    tax = sized(row.figures[taxFirst ? 0 : 1]);
        if (amount && tax) total.tableAtRate = ItemRow{*amount, items.oneRate, *tax};
    }
    totals.amount = invoiceTotalShown(total);
    if (!totals.amount) return totals;
    // The tax: the total row's, where its amount and tax make the total; else the item rows' tax,
    // where every row was read and they make it. Both read, they must agree.
    const qint64 amount = totals.amount->cents;
    std::optional<qint64> rowTax, itemTax;
    if (rowTotal == amount) rowTax = sized(row.figures[taxFirst ? 0 : 1]);
    if (itemTotal == amount) itemTax = sized(items.tax);
    if (rowTax && itemTax && rowTax != itemTax) return totals;
    totals.tax = rowTax ? rowTax : itemTax;
    totals.taxSource = rowTax ? Printed::totalRow : Printed::everyRow;
    // A tax printed under its own label counts only where it is that one.
    static const QRegularExpression taxLabel(QStringLiteral("合计税额|税额合计"));
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = taxLabel.match(line); match.hasMatch())
            if (const std::optional<qint64> printedTax = leadingTotal(line.mid(match.capturedEnd()));
                printedTax && printedTax != totals.tax)
                totals.tax.reset();
    if (totals.tax && *totals.tax > amount) totals.tax.reset();
    return totals;
}

// Whether the page holds two invoices: two numbers, two days of issue or two totals with tax
// printed. A field there could be either's.
bool twoInvoices(const QStringList& lines, const InvoiceNumbers& numbers, const std::vector<QString>& dates) {
    if (numbers.labelled.size() > 1 || dates.size() > 1) return true;
    // What an invoice prints once, whatever its values: one of them twice is two invoices, however
    // much of the other was lost.
    static const QRegularExpression once[] = {
        QRegularExpression(QStringLiteral("价税合计")), QRegularExpression(QStringLiteral("开票日期")),
        QRegularExpression(QStringLiteral("开票人")), QRegularExpression(QStringLiteral("电子发票")),
        QRegularExpression(QStringLiteral("(?<!机打|所属|所属发票|蓝字|数电|红冲蓝字)发票号码"))};
    for (const QRegularExpression& label : once)
        if (std::count_if(lines.begin(), lines.end(),
                          [&label](const QString& line) { return label.match(line).hasMatch(); }) > 1)
            return true;
    return false;
}

}  // namespace

std::optional<Printed> invoiceDateCheck(const QString& text, const std::optional<QString>& no,
                                        const QStringList& lines) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return std::nullopt;
    std::optional<Printed> checked;
    const auto twoFigures = [](int year) { return QStringLiteral("%1").arg(year % 100, 2, 10, QChar(u'0')); };
    if (no && no->size() == 20) {
        if (no->left(2) != twoFigures(date.year())) return std::nullopt;
        checked = Printed::numberYear;
    }
    if (const std::optional<QString> code = invoiceCode(lines))
        if (const std::optional<int> printed = codeYear(*code)) {
            if (*printed > date.year()) return std::nullopt;
            if (!checked) checked = Printed::codeYear;
        }
    return checked;
}

ShownFields readInvoice(const QString& entityName, const QStringList& lines, const QStringList& doubtful,
                        const CapitalsElsewhere& capitalsAgain, Seen* seen) {
    ShownFields out;
    InvoiceNumbers numbers = invoiceNumbers(lines);
    // An electronic invoice's number (数电: "电子发票（…）") has twenty figures: eight are a part.
    static const QRegularExpression fullyElectronic(QStringLiteral("电子发票\\("));
    const bool electronic = firstMatch(lines, fullyElectronic).has_value();
    if (electronic) std::erase_if(numbers.own, [](const QString& no) { return no.size() != 20; });
    // An electronic invoice (its title, or a number of twenty figures) prints its date in two
    // figures a month and a day.
    const bool padded = electronic || (numbers.own.size() == 1 && numbers.own.begin()->size() == 20);
    const std::vector<QString> dates = invoiceDates(lines, padded);
    if (seen && !padded && !dates.empty()) {
        const std::vector<QString> whole = invoiceDates(lines, true);
        seen->dateShort = whole.empty() || whole.front() != dates.front();
    }
    if (twoInvoices(lines, numbers, dates)) return out;
    std::optional<QString> no;
    Printed noSecond = Printed::numberForm;
    if (numbers.own.size() == 1) {
        no = *numbers.own.begin();
        // Printed again, it must be read again the same.
        if (numbers.againLabels > 0) {
            if (numbers.again.size() == 1 && *numbers.again.begin() == *no)
                noSecond = Printed::numberAgain;
            else
                no.reset();
        }
    }
    if (seen && !no)
        seen->numberText =
            textAfter(lines, QRegularExpression(QStringLiteral("号码") + kSep +
                                                QStringLiteral("|(?<![A-Za-z])N[oO0º°][.,:]?")));
    // A date only under its own label: a remark's or a row's day is another day.
    std::optional<QString> date = dates.empty() ? std::nullopt : std::optional<QString>(dates.front());
    if (seen && date) seen->date = *date;
    if (seen && !date) seen->dateText = textAfter(lines, invoiceDateLabel());
    // A twenty-figure number carries the year it was issued in its first two figures: a number
    // and a day that disagree on the year are one of them misread, and neither is read.
    if (no && date && no->size() == 20 && no->left(2) != date->mid(2, 2)) {
        if (seen) seen->numberText = *no;
        no.reset();
        date.reset();
    }
    if (date) out.date("date", {*date, true, invoiceDateCheck(*date, no, lines), std::nullopt});
    if (no) out.confirmed("no", *no, Printed::number, noSecond);

    const TotalRow row = totalRowOf(lines);
    const Sign sign = invoiceSign(lines, row);
    const InvoiceTotals totals = invoiceTotals(lines, row, sign, capitalsAgain, seen);
    const qint64 factor = sign == Sign::negative ? -1 : 1;
    if (seen && sign == Sign::negative)
        for (qint64& total : seen->totals) total = -total;
    if (totals.amount) {
        out.confirmed("amount", centsText(factor * totals.amount->cents), totals.amount->first,
                      totals.amount->second);
        if (totals.tax)
            out.confirmed(
                "tax", centsText(factor * *totals.tax), totals.taxSource,
                totals.taxSource == totals.amount->first ? totals.amount->second : totals.amount->first);
    }
    if (sign == Sign::negative) {
        out.asPrinted("red", QStringLiteral("true"));
        if (numbers.blue) out.asPrinted("blue_no", *numbers.blue);
    }

    // Ours is the block whose name shows the entity: the buyer receives, the seller issues. When
    // the entity shows in neither, the direction stays unread.
    const Parties parties = partiesOf(doubtful);
    const QString entity = compact(cleanLine(entityName));
    const Block ours = entity.isEmpty() ? Block::none : entityBlock(entity, parties);
    QString buyer = shownName(entityName.trimmed(), parties.buyer, ours == Block::buyer);
    QString seller = shownName(entityName.trimmed(), parties.seller, ours == Block::seller);
    // The other's name with the misread our own name as read shows: another reading of the page
    // may read it right, this one does not.
    if (ours == Block::seller && misreadLikeOurs(entityName, parties.seller, compact(buyer))) buyer.clear();
    if (ours == Block::buyer && misreadLikeOurs(entityName, parties.buyer, compact(seller))) seller.clear();
    if (seen)
        for (const auto& [key, names, block] : {std::tuple{"buyer_name", &parties.buyer, Block::buyer},
                                                std::tuple{"seller_name", &parties.seller, Block::seller}})
            if (ours != block && nameInDoubt(*names)) seen->doubtfulNames.insert(key);
    if (ours == Block::seller) {
        out.asPrinted("direction", QStringLiteral("开票"));
        out.asPrinted("partner", buyer);
    } else if (ours == Block::buyer) {
        out.asPrinted("direction", QStringLiteral("收票"));
        out.asPrinted("partner", seller);
    }
    out.asPrinted("seller_name", seller);
    out.asPrinted("buyer_name", buyer);
    return out;
}

}  // namespace document_reading
