#include "service/recognition/invoice_reader.h"

#include "service/recognition/document_parties.h"
#include "service/recognition/document_totals.h"

#include <QRegularExpression>
#include <algorithm>

namespace document_reading {

namespace {

// The sums of the item rows' amount and tax columns: on each row the amount stands before its
// rate ("6%") and the tax after it. A row that cannot be split so is left out: the sums then
// witness no total, which leaves a total unread rather than wrong.
struct ItemSums {
    qint64 net = 0;
    qint64 tax = 0;
};

// The invoice's number: 8 or 20 digits after 发票号码; else the eight after "No" of a paper
// invoice; else twenty digits standing alone at the head of an electronic one, or eight on a line
// of their own there (a paper invoice prints its code and number again, unlabelled). Codes (发票代码,
// 10 or 12 digits), 机器编号 and the 校验码's groups are never taken.
std::optional<QString> invoiceNumber(const QStringList& lines) {
    // A figure misread as a letter leaves no number; the number of the invoice a red one cancels
    // (蓝字发票号码) is another's.
    static const QRegularExpression labelled(QStringLiteral("号码[:,.。]?((?:\\d ?){8,24})(?![\\dA-Za-z])"));
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("蓝字"))) continue;
        const QRegularExpressionMatch match = labelled.match(line);
        if (!match.hasMatch()) continue;
        // The figures after the label, or their first group alone when more figures follow.
        for (const QString& digits : {compact(match.captured(1)), match.captured(1).section(u' ', 0, 0)})
            if (digits.size() == 8 || digits.size() == 20) return digits;
    }
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?(\\d{8})(?![\\dA-Za-z])"));
    if (auto match = firstMatch(lines, numero)) return match->captured(1);
    static const QRegularExpression otherCode(QStringLiteral("校验|代码|编号|识别号|账号|电话|蓝字"));
    static const QRegularExpression twenty(QStringLiteral("(?<![\\dA-Za-z])\\d{20}(?![\\dA-Za-z])"));
    static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 6); ++i) {
        if (otherCode.match(lines[i]).hasMatch()) continue;
        if (const QRegularExpressionMatch match = twenty.match(lines[i]); match.hasMatch())
            return match.captured();
        if (eight.match(compact(lines[i])).hasMatch()) return compact(lines[i]);
    }
    return std::nullopt;
}

// The label of a table's total row: 合计, or 计 alone where its 合 was misread.
const QRegularExpression& totalRowLabel() {
    static const QRegularExpression row(QStringLiteral("(?<!价税|金额|税额)合计(?!税额|金额|\\(大写)|(?<![") +
                                        kHan + QStringLiteral("])计(?![") + kHan + QStringLiteral("])"));
    return row;
}

// The figures of a table's total row ("合计 ¥3000.00 ¥180.00"): on the row itself, or on the next
// line when the recognition put them there.
std::vector<qint64> totalRowAmounts(const QStringList& lines) {
    const QRegularExpression& row = totalRowLabel();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = row.match(lines[i]);
        if (!match.hasMatch()) continue;
        std::vector<qint64> amounts = amountsIn(lines[i].mid(match.capturedEnd()));
        if (amounts.empty() && i + 1 < lines.size()) {
            // Only a line of figures alone belongs to the row.
            QString next = lines[i + 1];
            next.remove(moneyPattern());
            if (next.trimmed().isEmpty()) amounts = amountsIn(lines[i + 1]);
        }
        if (!amounts.empty()) return amounts;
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

std::optional<ItemSums> itemSums(const QStringList& lines) {
    static const QRegularExpression header(QStringLiteral("税率|征收率|规格型号|项目名称|服务名称"));
    static const QRegularExpression end(QStringLiteral("合计|大写|") + kSmall);
    static const QRegularExpression rate(QStringLiteral("(?<![\\d.])\\d{1,2} ?%"));
    qsizetype first = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (header.match(lines[i]).hasMatch()) {
            first = i + 1;
            break;
        }
    ItemSums sums;
    bool any = false;
    for (qsizetype i = first; i < lines.size() && !end.match(lines[i]).hasMatch(); ++i) {
        const QRegularExpressionMatch at = rate.match(lines[i]);
        if (!at.hasMatch()) continue;
        const std::vector<qint64> before = amountsIn(lines[i].left(at.capturedStart()));
        const std::vector<qint64> after = amountsIn(lines[i].mid(at.capturedEnd()));
        if (before.empty() || after.empty()) continue;
        sums.net += before.back();
        sums.tax += after.front();
        any = true;
    }
    if (!any) return std::nullopt;
    return sums;
}

// The date after 开票日期, its label or its characters misread a little ("开票只期",
// "2025件6月7日"); else the one date the invoice prints in words.
std::optional<QString> invoiceDate(const QStringList& lines) {
    if (auto date = labelledDate(lines, QStringLiteral("开票日期"))) return date;
    static const QRegularExpression loose(QStringLiteral("(?<!\\d)((?:19|20)\\d\\d) ?(?:年 ?(\\d{1,2}) ?[") +
                                          kHan + QStringLiteral("]|[") + kHan +
                                          QStringLiteral("] ?(\\d{1,2}) ?月) ?(\\d{1,2})(?![\\dA-Za-z])"));
    static const QRegularExpression label(QStringLiteral("开\\S?\\S?期|[票本]日期"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch named = label.match(line);
        if (!named.hasMatch()) continue;
        const QRegularExpressionMatch match = loose.match(line, named.capturedEnd());
        if (!match.hasMatch() || match.capturedStart() > named.capturedEnd() + 2) continue;
        const QString month = match.capturedLength(2) ? match.captured(2) : match.captured(3);
        if (auto date = dateOf(match.captured(1), month, match.captured(4))) return date;
    }
    return onlyDate(lines);
}

// The sum of a till roll's item rows: under a header that names 金额 and no tax column, the last
// amount of each row down to the total; none when a row there shows no amount.
std::optional<qint64> rollRowsSum(const QStringList& lines) {
    static const QRegularExpression header(QStringLiteral("^(?=.*金额)(?=.*(?:项目|单价))(?!.*税)"));
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
        if (header.match(lines[i]).hasMatch()) first = i + 1;
    if (first < 0) return std::nullopt;
    qint64 sum = 0;
    qsizetype rows = 0;
    for (qsizetype i = first; i < lines.size() && !lines[i].contains(QStringLiteral("合计")); ++i, ++rows) {
        const std::vector<qint64> amounts = amountsIn(lines[i]);
        if (amounts.empty()) return std::nullopt;
        sum += amounts.back();
    }
    if (rows == 0) return std::nullopt;
    return sum;
}

// The figures marked with the yen sign on the lines that are not the table's total row.
std::vector<qint64> markedOffTotalRow(const QStringList& lines) {
    static const QRegularExpression marked(QStringLiteral("¥ ?\\d[\\d,]*\\.\\d\\d(?!\\d)"));
    std::vector<qint64> figures;
    for (const QString& line : lines) {
        if (totalRowLabel().match(line).hasMatch()) continue;
        QRegularExpressionMatchIterator it = marked.globalMatch(line);
        while (it.hasNext())
            if (const std::optional<qint64> figure = firstTotalAmount(it.next().captured()))
                figures.push_back(*figure);
    }
    return figures;
}

// The amount with tax and the tax of an invoice, each only where a second source on the page
// confirms it.
struct InvoiceTotals {
    std::optional<qint64> amount;
    std::optional<qint64> tax;
};

InvoiceTotals invoiceTotals(const QStringList& lines, Evidence* evidence) {
    // The total with tax: its figure (after 价税合计, 小写 or the capitals) and its capitals, checked
    // against each other and against what the table adds up to (the total row, the item rows, a
    // till roll's rows).
    const std::vector<qint64> row = totalRowAmounts(lines);
    const std::optional<ItemSums> items = itemSums(lines);
    std::vector<qint64> witnesses;
    if (row.size() == 2) witnesses.push_back(row[0] + row[1]);
    if (items) witnesses.push_back(items->net + items->tax);
    if (const std::optional<qint64> roll = rollRowsSum(lines)) witnesses.push_back(*roll);
    PrintedTotal printed = printedTotal(lines, QRegularExpression(QStringLiteral("价税合计|大写")));
    // A misread label still leaves the figure after "小写".
    if (!printed.figure)
        printed.figure =
            printedTotal(lines, QRegularExpression(QStringLiteral("(?=") + kSmall + u')')).figure;
    InvoiceTotals totals;
    totals.amount = settledTotal(printed, witnesses);
    addTotals(evidence, printed, witnesses);
    if (!totals.amount && !printed.figure && !printed.capitals)
        // The total's label misread: a figure marked with the yen sign off the total row that is
        // what the table adds up to.
        for (const qint64 figure : markedOffTotalRow(lines))
            if (std::find(witnesses.begin(), witnesses.end(), figure) != witnesses.end())
                totals.amount = figure;
    if (!totals.amount) {
        // Nothing printed as the total: the total row's pair, where the item rows add up to it.
        if (!printed.figure && !printed.capitals && row.size() == 2 && items &&
            items->net + items->tax == row[0] + row[1])
            totals = {row[0] + row[1], taxColumnFirst(lines) ? row[0] : row[1]};
        return totals;
    }
    // The tax: the figure of the pair that makes the total with its amount, on the total row, in
    // the item rows' sums, or on any row but the total's own (its label misread, the one item's
    // row). A tax printed after "合计税额" counts only where it is that one.
    const qint64 amount = *totals.amount;
    const auto pairMakingTotal = [&lines,
                                  amount](const std::vector<qint64>& figures) -> std::optional<qint64> {
        for (size_t i = 0; i < figures.size(); ++i)
            for (size_t j = i + 1; j < figures.size(); ++j)
                if (figures[i] + figures[j] == amount) return taxColumnFirst(lines) ? figures[i] : figures[j];
        return std::nullopt;
    };
    totals.tax = pairMakingTotal(row);
    if (!totals.tax && items && items->net + items->tax == amount) totals.tax = items->tax;
    for (qsizetype i = 0; !totals.tax && i < lines.size(); ++i)
        if (!lines[i].contains(QStringLiteral("价税")) && !saysSmall(lines[i]))
            totals.tax = pairMakingTotal(amountsIn(lines[i]));
    static const QRegularExpression taxLabel(QStringLiteral("合计税额|税额合计"));
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = taxLabel.match(line); match.hasMatch())
            if (const std::optional<qint64> printedTax = leadingAmount(line.mid(match.capturedEnd()));
                printedTax && printedTax != totals.tax)
                totals.tax.reset();
    if (totals.tax && *totals.tax > amount) totals.tax.reset();
    return totals;
}

// Whether the invoice says it is a negative (red) one: 负数 printed, or an amount printed with its
// minus ("¥-1,130.00", "-1000.00").
bool saysNegative(const QStringList& lines) {
    static const QRegularExpression negative(
        QStringLiteral("负数|¥ ?-\\d|(?<![\\dA-Za-z.\\-])-\\d[\\d,]*\\.\\d{2}(?!\\d)"));
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString& line) { return negative.match(line).hasMatch(); });
}

// The lines with the minus of every printed amount left out, so that a negative invoice's figures
// are read as their sizes.
QStringList withoutMinus(QStringList lines) {
    static const QRegularExpression minus(
        QStringLiteral("(?<=¥)( ?)-(?=\\d)|(?<![\\dA-Za-z.\\-])-(?=\\d[\\d,]*\\.\\d{2}(?!\\d))"));
    for (QString& line : lines) line.replace(minus, QStringLiteral("\\1"));
    return lines;
}

// The invoice's code: after 发票代码, or the ten figures a paper special invoice opens with.
std::optional<QString> invoiceCode(const QStringList& lines) {
    static const QRegularExpression labelled(QStringLiteral("发票代码") + kSep +
                                             QStringLiteral(" ?(\\d{10}|\\d{12})(?!\\d)"));
    if (auto match = firstMatch(lines, labelled)) return match->captured(1);
    static const QRegularExpression opening(QStringLiteral("^(\\d{10}) "));
    if (!lines.isEmpty())
        if (const QRegularExpressionMatch match = opening.match(lines.front()); match.hasMatch())
            return match.captured(1);
    return std::nullopt;
}

}  // namespace

// Whether the date read fits what else the invoice prints: not after today; in the year the first
// two figures of a twenty-figure number give; not before the year its code was printed in (the
// fifth and sixth figures of ten, the sixth and seventh of twelve), where that year is no later
// than this one.
bool dateFitsInvoice(const QString& text, const std::optional<QString>& no, const QStringList& lines) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    const QDate today = todayForReading();
    if (!date.isValid() || date > today) return false;
    const auto twoFigures = [](int year) { return QStringLiteral("%1").arg(year % 100, 2, 10, QChar(u'0')); };
    if (no && no->size() == 20 && no->left(2) != twoFigures(date.year())) return false;
    if (const std::optional<QString> code = invoiceCode(lines)) {
        const int printed = 2000 + code->mid(code->size() == 10 ? 4 : 5, 2).toInt();
        if (printed <= today.year() && printed > date.year()) return false;
    }
    return true;
}

Json readInvoice(const QString& entityName, const QStringList& printedLines, Evidence* evidence) {
    Json out = Json::object();
    const bool negative = saysNegative(printedLines);
    const QStringList lines = negative ? withoutMinus(printedLines) : printedLines;
    std::optional<QString> no = invoiceNumber(lines);
    if (evidence && !no)
        evidence->numberText =
            textAfter(lines, QRegularExpression(QStringLiteral("号码[:,.。]?|(?<![A-Za-z])N[oO0º°][.,:]?")));
    std::optional<QString> date = invoiceDate(lines);
    if (evidence && date) evidence->date = *date;
    // A twenty-figure number carries the year it was issued in its first two figures: a number
    // and a day that disagree on the year are one of them misread, and neither is read.
    if (no && date && no->size() == 20 && no->left(2) != date->mid(2, 2)) {
        if (evidence) evidence->numberText = *no;
        no.reset();
        date.reset();
    }
    if (date && !dateFitsInvoice(*date, no, lines)) date.reset();
    put(out, "date", date);
    put(out, "no", no);

    const qint64 sign = negative ? -1 : 1;
    const InvoiceTotals totals = invoiceTotals(lines, evidence);
    if (evidence && negative)
        for (qint64& total : evidence->totals) total = -total;
    if (totals.amount) put(out, "amount", centsText(sign * *totals.amount));
    if (totals.tax) put(out, "tax", centsText(sign * *totals.tax));

    // Ours is the block whose name shows the entity: the buyer receives, the seller issues. When
    // the entity shows in neither, the direction stays unread.
    const Parties parties = partiesOf(lines);
    const QString entity = compact(cleanLine(entityName));
    if (!entity.isEmpty()) {
        const Block ours = entityBlock(entity, parties);
        if (ours == Block::seller) {
            out["direction"] = "开票";
            put(out, "partner", parties.buyer);
        } else if (ours == Block::buyer) {
            out["direction"] = "收票";
            put(out, "partner", parties.seller);
        }
    }
    put(out, "seller_name", parties.seller);
    put(out, "buyer_name", parties.buyer);
    if (!out.empty()) {
        if (no)
            out["attachment_name"] = json::str(QStringLiteral("发票_") + *no);
        else if (date)
            out["attachment_name"] = json::str(QStringLiteral("发票_") + *date);
    }
    return out;
}

}  // namespace document_reading
