#include "service/recognition/tax_payment_reader.h"

#include "service/recognition/document_tax_types.h"
#include "service/recognition/document_totals.h"

#include <QRegularExpression>
#include <algorithm>

namespace document_reading {

namespace {

// A period range: two dates with 至, 到, "~" or a dash between ("2026-09-01至2026-09-30",
// "20260901-20260930"). Captures year, month and day of its start.
const QRegularExpression& rangePattern() {
    static const QRegularExpression range(
        QStringLiteral("(?<!\\d)(?:") + kDate +
        QStringLiteral("|(\\d{4})(\\d{2})(\\d{2})) ?(?:至|到|~|～|-{1,2}|—) ?(?:") + kDate +
        QStringLiteral("|\\d{8})(?!\\d)"));
    return range;
}

// yyyy-MM of a range's start.
std::optional<QString> rangeStart(const QRegularExpressionMatch& match) {
    const int offset = match.capturedLength(1) ? 1 : 4;
    const std::optional<QString> date =
        dateOf(match.captured(offset), match.captured(offset + 1), match.captured(offset + 2));
    if (!date) return std::nullopt;
    return date->left(7);
}

// The rows of a certificate's table: the lines under its header (the line that names two of its
// columns and holds no value of its own) that carry a row's other fields, a tax's name or a
// period, down to its totals. A line that does not (a footer's time, a note) is no row, whatever
// figure it holds. Such a line with a figure between two rows may be a row misread: the table is
// then not whole. After the rows, it is the totals line with its label misread.
struct TaxTable {
    std::vector<qsizetype> rows;
    bool whole = true;
    qsizetype totals = -1;
};

TaxTable taxTable(const QStringList& lines) {
    static const QRegularExpression column(QStringLiteral("原凭证号|税种|种名称|品目|所属|实缴|库日期"));
    static const QRegularExpression end(QStringLiteral("合计|大写|备注|填票人|打印|妥善保管|") + kSmall);
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        int named = 0;
        QRegularExpressionMatchIterator it = column.globalMatch(lines[i]);
        while (it.hasNext()) {
            it.next();
            ++named;
        }
        if (named >= 2 && !taxTypeIn(lines[i]) && !rangePattern().match(lines[i]).hasMatch()) header = i;
    }
    TaxTable table;
    if (header < 0) return table;
    qsizetype figureLine = -1;
    for (qsizetype i = header + 1; i < lines.size() && !end.match(lines[i]).hasMatch(); ++i) {
        if (taxTypeIn(lines[i]) || rangePattern().match(lines[i]).hasMatch()) {
            table.rows.push_back(i);
            if (figureLine >= 0) table.whole = false;
        } else if (figureLine < 0 && !amountsIn(lines[i]).empty()) {
            figureLine = i;
        }
    }
    if (table.whole && !table.rows.empty() && figureLine > table.rows.back()) table.totals = figureLine;
    return table;
}

// The certificate's number: after "No."; after 凭证字号 (a bank's slip); after 票证号码; the first
// row's 原凭证号; else after a label ending in 号码 that names no other number.
std::optional<QString> certificateNumber(const QStringList& lines, const std::vector<qsizetype>& rows) {
    // Figures only: a letter among them is a figure misread. Once a number's label is printed,
    // what stands after it is the number or nothing: another number (a row's) would be a wrong one.
    const auto figures = [](const QString& value) -> std::optional<QString> {
        static const QRegularExpression onlyFigures(QStringLiteral("^\\d+$"));
        if (!onlyFigures.match(value).hasMatch()) return std::nullopt;
        return value;
    };
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?((?:\\d ?){10,30})(?![\\dA-Za-z])"));
    static const QRegularExpression numeroLabel(QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)(?![A-Za-z])"));
    if (auto match = firstMatch(lines, numero)) return compact(match->captured(1));
    if (firstMatch(lines, numeroLabel)) return std::nullopt;
    static const QRegularExpression slip(QStringLiteral("(?<!原)(?:凭证(?:字号|号码|号)|\\S证字号)") + kSep +
                                         QStringLiteral(" ?([A-Za-z0-9]{4,40})"));
    if (auto match = firstMatch(lines, slip)) return figures(match->captured(1));
    static const QRegularExpression ticket(QStringLiteral("票证号码") + kSep +
                                           QStringLiteral(" ?([A-Za-z0-9]+)"));
    if (auto match = firstMatch(lines, ticket)) return figures(match->captured(1));
    // A payment's screenshot or a bank's receipt: the tax ticket's number (never on a bank's slip,
    // whose number is its 凭证字号, however misread).
    static const QRegularExpression slipPaper(QStringLiteral("凭证|证字号"));
    static const QRegularExpression taxTicket(QStringLiteral("税票号码") + kSep +
                                              QStringLiteral(" ?([A-Za-z0-9]{10,30})"));
    if (!firstMatch(lines, slipPaper))
        if (auto match = firstMatch(lines, taxTicket)) return figures(match->captured(1));
    const bool original = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("原凭证号"));
    });
    if (original && !rows.empty()) {
        static const QRegularExpression first(QStringLiteral("^([A-Za-z0-9]{8,})(?![A-Za-z0-9])"));
        if (const QRegularExpressionMatch match = first.match(lines[rows.front()]); match.hasMatch())
            return figures(match.captured(1));
    }
    static const QRegularExpression any(QStringLiteral("(?<!税票|流水|账|户)号码[:,.。]? ?([A-Za-z0-9]+)"));
    if (auto match = firstMatch(lines, any)) return match->captured(1);
    return std::nullopt;
}

// The month of the period: the start of the range after its label (税款所属时期, 所属日期 …), on the
// label's line or, in a table, on its first row; else of the first row's range.
std::optional<QString> periodOf(const QStringList& lines, const std::vector<qsizetype>& rows) {
    static const QRegularExpression label(QStringLiteral("(?:税款)?所属(?:时期|日期|期)"));
    static const QRegularExpression start(QStringLiteral("^[:\\s]*") + kDate);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        const QString rest = lines[i].mid(match.capturedEnd());
        if (const QRegularExpressionMatch range = rangePattern().match(rest); range.hasMatch())
            if (auto month = rangeStart(range)) return month;
        if (const QRegularExpressionMatch first = start.match(rest); first.hasMatch())
            if (auto date = dateOf(first.captured(1), first.captured(2), first.captured(3)))
                return date->left(7);
    }
    for (const qsizetype row : rows)
        if (const QRegularExpressionMatch range = rangePattern().match(lines[row]); range.hasMatch())
            return rangeStart(range);
    return std::nullopt;
}

// The day of payment under its label, or under the label with one character misread
// ("转王日期"); never 入（退）库日期 nor 所属日期.
std::optional<QString> paymentDate(const QStringList& lines) {
    for (const char16_t* label : {u"填发日期", u"缴款日期", u"转账日期", u"交易日期", u"扣款日期",
                                  u"(?:[填缴转交扣]\\S|\\S[发款账易])日期"})
        if (std::optional<QString> date = labelledDate(lines, QString::fromUtf16(label))) return date;
    return std::nullopt;
}

// Whether the day of payment fits what else the paper prints: not after today, not before the
// period it pays for begins, not after the day it was printed (打印时间) nor the day the payment
// fell due (限缴日期).
bool dateFitsPayment(const QString& text, const std::optional<QString>& period, const QStringList& lines) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date > todayForReading()) return false;
    if (period && date < QDate::fromString(*period + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd")))
        return false;
    for (const char16_t* label : {u"打印时间", u"限缴日期"})
        if (const std::optional<QString> later = labelledDate(lines, QString::fromUtf16(label)))
            if (date > QDate::fromString(*later, QStringLiteral("yyyy-MM-dd"))) return false;
    return true;
}

// An amount's figures as printed: grouped or not, with two decimals.
const QString kFigureText = QStringLiteral("\\d[\\d,]*\\.\\d\\d(?!\\d)");

// The amount paid, only where a second source on the paper confirms it: the printed total (after
// 小写, 金额合计 or 实缴金额) and its capitals, and the sum of the paid column over the table's rows.
std::optional<qint64> paymentAmount(const QStringList& lines, const TaxTable& table, Evidence* evidence) {
    std::optional<qint64> column;
    for (const qsizetype row : table.whole ? table.rows : std::vector<qsizetype>()) {
        const std::vector<qint64> amounts = amountsIn(lines[row]);
        // A row whose figure was lost leaves no sum to check by.
        if (amounts.empty()) {
            column.reset();
            break;
        }
        column = column.value_or(0) + amounts.back();
    }
    PrintedTotal printed =
        printedTotal(lines, QRegularExpression(QStringLiteral("金额合计|合计金额|大写|(?=") + kSmall + u')'));
    // A labelled "实缴金额 88.50".
    static const QRegularExpression paid(QStringLiteral("实缴(?:\\(退\\))?金额(?:\\(小写\\))?"));
    for (qsizetype i = 0; i < lines.size() && !printed.figure; ++i)
        if (const QRegularExpressionMatch match = paid.match(lines[i]); match.hasMatch())
            printed.figure = leadingAmount(lines[i].mid(match.capturedEnd()));
    // The totals line whose label was misread: the figure it marks with the yen sign.
    if (!printed.figure && table.totals >= 0) {
        static const QRegularExpression marked(QStringLiteral("¥ ?(?=\\d)"));
        const QString& line = lines[table.totals];
        if (const QRegularExpressionMatch sign = marked.match(line); sign.hasMatch())
            printed.figure = firstTotalAmount(line.mid(sign.capturedStart()));
    }
    std::vector<qint64> witnesses;
    if (column) witnesses.push_back(*column);
    addTotals(evidence, printed, witnesses);
    if (!printed.figure && !printed.capitals && column) {
        // No total read under its label (the label misread): a figure marked with the yen sign
        // outside the table that is the column's sum is the total printed.
        static const QRegularExpression marked(QStringLiteral("¥ ?") + kFigureText);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (std::find(table.rows.begin(), table.rows.end(), i) != table.rows.end()) continue;
            QRegularExpressionMatchIterator it = marked.globalMatch(lines[i]);
            while (it.hasNext())
                if (firstTotalAmount(it.next().captured()) == column) return column;
        }
    }
    return settledTotal(printed, witnesses);
}

}  // namespace

Json readTaxPayment(const QStringList& lines, Evidence* evidence) {
    Json out = Json::object();
    const TaxTable table = taxTable(lines);
    const std::vector<qsizetype>& rows = table.rows;
    const std::optional<QString> period = periodOf(lines, rows);
    std::optional<QString> date = paymentDate(lines);
    if (date && !dateFitsPayment(*date, period, lines)) date.reset();
    put(out, "date", date);
    const std::optional<QString> no = certificateNumber(lines, rows);
    put(out, "no", no);
    if (evidence && !no)
        evidence->numberText = textAfter(
            lines, QRegularExpression(
                       QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]?|证字号[:,.。]?|票证号码[:,.。]?")));
    if (const std::optional<qint64> amount = paymentAmount(lines, table, evidence))
        put(out, "amount", centsText(*amount));
    put(out, "period", period);
    // A table's type is its first row's; another row's type would be a wrong one.
    put(out, "tax_type", rows.empty() ? taxTypeIn(lines.join(u'\n')) : rowTaxType(lines[rows.front()]));
    return out;
}

}  // namespace document_reading
