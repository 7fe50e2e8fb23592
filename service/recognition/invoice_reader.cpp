#include "service/recognition/invoice_reader.h"

#include "service/recognition/document_parties.h"
#include "service/recognition/document_totals.h"

#include <QRegularExpression>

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
    static const QRegularExpression labelled(QStringLiteral("号码[:,.。]?((?:\\d ?){8,24})"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = labelled.match(line);
        if (!match.hasMatch()) continue;
        // The figures after the label, or their first group alone when more figures follow.
        for (const QString& digits : {compact(match.captured(1)), match.captured(1).section(u' ', 0, 0)})
            if (digits.size() == 8 || digits.size() == 20) return digits;
    }
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?(\\d{8})(?!\\d)"));
    if (auto match = firstMatch(lines, numero)) return match->captured(1);
    static const QRegularExpression otherCode(QStringLiteral("校验|代码|编号|识别号|账号|电话"));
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

// The figures of a table's total row ("合计 ¥3000.00 ¥180.00"): on the row itself, or on the next
// line when the recognition put them there.
std::vector<qint64> totalRowAmounts(const QStringList& lines) {
    // 合计, or 计 alone where its 合 was misread.
    static const QRegularExpression row(QStringLiteral("(?<!价税|金额|税额)合计(?!税额|金额|\\(大写)|(?<![") +
                                        kHan + QStringLiteral("])计(?![") + kHan + QStringLiteral("])"));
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
                                          QStringLiteral("] ?(\\d{1,2}) ?月) ?(\\d{1,2})(?!\\d)"));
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

}  // namespace

Json readInvoice(const QString& entityName, const QStringList& lines, Evidence* evidence) {
    Json out = Json::object();
    const std::optional<QString> no = invoiceNumber(lines);
    if (evidence && !no)
        evidence->numberText =
            textAfter(lines, QRegularExpression(QStringLiteral("号码[:,.。]?|(?<![A-Za-z])N[oO0º°][.,:]?")));
    const std::optional<QString> date = invoiceDate(lines);
    put(out, "date", date);
    put(out, "no", no);

    // The total with tax: its figure (after 价税合计, 小写 or the capitals) and its capitals, checked
    // against each other and against what the table adds up to (the total row, the item rows).
    // The tax: after a literal "合计税额", else the tax column of the total row or of the item
    // rows, the one that makes the total with its amount.
    const std::vector<qint64> row = totalRowAmounts(lines);
    const std::optional<ItemSums> items = itemSums(lines);
    std::vector<qint64> witnesses;
    if (row.size() == 2) witnesses.push_back(row[0] + row[1]);
    if (items) witnesses.push_back(items->net + items->tax);
    PrintedTotal printed = printedTotal(lines, QRegularExpression(QStringLiteral("价税合计|大写")));
    // A misread label still leaves the figure after "小写".
    if (!printed.figure)
        printed.figure =
            printedTotal(lines, QRegularExpression(QStringLiteral("(?=") + kSmall + u')')).figure;
    std::optional<qint64> amount = settledTotal(printed, witnesses);
    addTotals(evidence, printed, witnesses);
    std::optional<qint64> tax;
    static const QRegularExpression taxLabel(QStringLiteral("合计税额|税额合计"));
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch match = taxLabel.match(line); match.hasMatch()) {
            if ((tax = leadingAmount(line.mid(match.capturedEnd())))) break;
        }
    }
    // The pair of a row's figures that makes the total: amount and tax, in the header's order.
    const auto pairMakingTotal = [&lines](const std::vector<qint64>& figures,
                                          qint64 total) -> std::optional<qint64> {
        for (size_t i = 0; i < figures.size(); ++i)
            for (size_t j = i + 1; j < figures.size(); ++j)
                if (figures[i] + figures[j] == total) return taxColumnFirst(lines) ? figures[i] : figures[j];
        return std::nullopt;
    };
    if (!tax && amount) {
        tax = pairMakingTotal(row, *amount);
        if (!tax && items && items->net + items->tax == *amount) tax = items->tax;
        // A total row whose label was misread, or the one item's row: any row but the total's own.
        for (qsizetype i = 0; !tax && i < lines.size(); ++i)
            if (!lines[i].contains(QStringLiteral("价税")) && !saysSmall(lines[i]))
                tax = pairMakingTotal(amountsIn(lines[i]), *amount);
    } else if (!tax && !printed.figure && !printed.capitals && row.size() == 2) {
        // Nothing printed as the total: the total row's pair, unless the item rows add up to
        // something else.
        if (!items || (items->net + items->tax == row[0] + row[1])) {
            tax = taxColumnFirst(lines) ? row[0] : row[1];
            amount = row[0] + row[1];
        }
    }
    if (amount) put(out, "amount", centsText(*amount));
    if (tax && (!amount || *tax <= *amount)) put(out, "tax", centsText(*tax));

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
