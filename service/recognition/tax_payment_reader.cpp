#include "service/recognition/tax_payment_reader.h"

#include "service/recognition/document_tax_types.h"
#include "service/recognition/document_totals.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace document_reading {

namespace {

// A period range: two dates with 至, 到, "~" or a dash between ("2026-09-01至2026-09-30",
// "20260901-20260930"). Captures year, month and day of its start (1–3 in words, 4–6 in figures
// alone) and of its end (7–9, 10–12). The kDate's day may not run on into more figures: "至" misread
// as "45" leaves no range.
const QRegularExpression& rangePattern() {
    static const QRegularExpression range(
        QStringLiteral("(?<!\\d)(?:") + kDate +
        QStringLiteral("|(\\d{4})(\\d{2})(\\d{2})) ?(?:至|到|~|～|-{1,2}|—) ?(?:") + kDate +
        QStringLiteral("|(\\d{4})(\\d{2})(\\d{2}))(?!\\d)"));
    return range;
}

// A month as a tax office prints one in a period: "2026年07月", "2026.07", "2026-07", "2026/07",
// "202607".
const QString kPrintedMonth = QStringLiteral("(?:19|20)\\d\\d(?: ?年 ?\\d{1,2} ?月|[.\\-/]\\d{2}|\\d{2})");

// The first day of a printed month.
std::optional<QDate> monthOf(const QString& printed) {
    QString figures;
    for (const QChar c : printed)
        if (c.isDigit()) figures += c;
    const QDate first(figures.left(4).toInt(), figures.mid(4).toInt(), 1);
    if (figures.size() < 5 || figures.size() > 6 || !first.isValid()) return std::nullopt;
    return first;
}

// From the first day of `from` to the last day of `to`.
std::optional<PeriodRange> monthsFrom(const QDate& from, const QDate& to) {
    const PeriodRange range{from.toString(QStringLiteral("yyyy-MM-dd")),
                            to.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))};
    if (!rangeWhole(range)) return std::nullopt;
    return range;
}

// A range of months as a period prints it ("2026年07月至2026年09月", "2026.07-2026.09",
// "202607-202609"), anywhere in `text` or at its start.
const QRegularExpression& monthRange() {
    static const QRegularExpression range(QStringLiteral("(?<![\\d.])(") + kPrintedMonth +
                                          QStringLiteral(") ?(?:至|到|~|～|-{1,2}|—) ?(") + kPrintedMonth +
                                          QStringLiteral(")(?![\\d.])"));
    return range;
}

std::optional<PeriodRange> monthRangeIn(const QString& text, bool atStart = false) {
    const QRegularExpressionMatch match = monthRange().match(text);
    if (!match.hasMatch() || (atStart && match.capturedStart() > 0)) return std::nullopt;
    const std::optional<QDate> from = monthOf(match.captured(1)), to = monthOf(match.captured(2));
    if (!from || !to) return std::nullopt;
    return monthsFrom(*from, *to);
}

// The rows of a certificate's table: the lines under its header (the line that names two of its
// columns and holds no value of its own) that carry a row's other fields, a tax's name or a
// period, down to its totals. A line that does not (a footer's time, a note) is no row, whatever
// figure it holds. Such a line with a figure between two rows may be a row misread: the table is
// then not whole. After the rows, it is the totals line with its label misread.
struct TaxTable {
    std::vector<qsizetype> rows;
    bool whole = true;
    // No line with a figure before the first row: the first row read is the table's first.
    bool firstWhole = true;
    qsizetype totals = -1;
    // The rows stand line by line from the header down, and the totals right under the last.
    bool tight = false;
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
        if (taxTypeIn(lines[i]) || rangePattern().match(lines[i]).hasMatch() || monthRangeIn(lines[i])) {
            table.rows.push_back(i);
            if (figureLine >= 0) table.whole = false;
        } else if (figureLine < 0 && !amountsIn(lines[i]).empty()) {
            figureLine = i;
        }
    }
    if (table.whole && !table.rows.empty() && figureLine > table.rows.back()) table.totals = figureLine;
    // The first row read is the table's first only right under the header: a line between them
    // may be a row whose type and period were lost.
    table.firstWhole = table.rows.empty() || table.rows.front() == header + 1;
    qsizetype last = header;
    table.tight = !table.rows.empty();
    for (const qsizetype row : table.rows) table.tight = table.tight && row == ++last;
    table.tight = table.tight && (last + 1 == lines.size() || end.match(lines[last + 1]).hasMatch());
    return table;
}

// A certificate's number in the form its label prints it: figures only, as many as that kind of
// number has. A letter among them is a figure misread, and a number of another length is a number
// misread or another number: either is none.
std::optional<QString> numberInForm(const QString& value, std::initializer_list<int> lengths) {
    static const QRegularExpression onlyFigures(QStringLiteral("^\\d+$"));
    if (!onlyFigures.match(value).hasMatch()) return std::nullopt;
    if (std::find(lengths.begin(), lengths.end(), int(value.size())) == lengths.end()) return std::nullopt;
    return value;
}

// The certificate's number and whether its label printed it (else it stood in its place): after
// "No." (16 or 18 figures, the tax office's papers); after 凭证字号 (a bank's slip, 16 figures that
// begin with the day of the transfer); after 票证号码; the tax ticket's number (税票号码, 18
// figures) on a screenshot or a bank's receipt, beside its label or in its column's first row; the
// first row's 原凭证号. Once a number's label is printed, what stands after it is the number or
// nothing: another number (a row's) would be a wrong one.
struct CertificateNumber {
    std::optional<QString> no;
    bool slip = false;  // a bank slip's, which begins with the day
};

CertificateNumber certificateNumber(const QStringList& lines, const std::vector<qsizetype>& rows) {
    static const QRegularExpression numeroLabel(QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)(?![A-Za-z])"));
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?((?:\\d ?){10,30})(?![\\dA-Za-z#@~%&^_.,-])"));
    if (firstMatch(lines, numeroLabel)) {
        if (auto match = firstMatch(lines, numero))
            return {numberInForm(compact(match->captured(1)), {16, 18})};
        return {};
    }
    // The certificate's own number under its label (证明编号 or 证明号码, 凭证号码 or 凭证编号,
    // 完税凭证号 with what it is also called in brackets): eighteen figures.
    static const QRegularExpression own(
        QStringLiteral(
            "(?:证明(?:编号|号码)|完税凭证号码?(?:\\([^)]{0,12}\\))?|(?<![原字])凭证(?:号码|编号))") +
        kSep + QStringLiteral(" ?([A-Za-z0-9]{4,40})"));
    if (auto match = firstMatch(lines, own)) return {numberInForm(match->captured(1), {18})};
    static const QRegularExpression slip(QStringLiteral("(?<!原)(?:凭证(?:字号|号)|\\S证字号)") + kSep +
                                         QStringLiteral(" ?([A-Za-z0-9]{4,40})"));
    if (auto match = firstMatch(lines, slip)) return {numberInForm(match->captured(1), {16}), true};
    static const QRegularExpression ticket(QStringLiteral("票证号码") + kSep +
                                           QStringLiteral(" ?([A-Za-z0-9]+)"));
    if (auto match = firstMatch(lines, ticket)) return {numberInForm(match->captured(1), {15, 16, 17, 18})};
    // A payment's screenshot or a bank's receipt: the tax ticket's number (never on a bank's slip,
    // whose number is its 凭证字号, however misread), beside its label, under it, or in its column.
    static const QRegularExpression slipPaper(QStringLiteral("付款凭证|凭证字号|证字号"));
    static const QRegularExpression taxTicket(QStringLiteral("税票号码"));
    if (!firstMatch(lines, slipPaper) && firstMatch(lines, taxTicket)) {
        static const QRegularExpression value(QStringLiteral("^\\t?([A-Za-z0-9]{6,30})(?![A-Za-z0-9])"));
        static const QRegularExpression taxTicketLabel(QStringLiteral("税票号码") + kSep);
        const QRegularExpressionMatch match = value.match(valueAfter(lines, taxTicketLabel));
        if (match.hasMatch()) return {numberInForm(match.captured(1), {18})};
        // In its column: the header names it, the first row holds it.
        static const QRegularExpression eighteen(QStringLiteral("(?<![\\dA-Za-z])\\d{18}(?![\\dA-Za-z])"));
        if (!rows.empty())
            if (const QRegularExpressionMatch cell = eighteen.match(lines[rows.front()]); cell.hasMatch())
                return {cell.captured()};
        return {};
    }
    const bool original = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("原凭证号"));
    });
    // Where a long number stands outside the table, it is the certificate's with its label lost:
    // the first row's would be another.
    const auto outsideRows = [&rows](qsizetype i) {
        return std::find(rows.begin(), rows.end(), i) == rows.end();
    };
    // ... and what is left of one, its figures and marks run together.
    static const QRegularExpression longNumber(QStringLiteral("[\\d#@~%&^_.-]{12,}"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!outsideRows(i)) continue;
        QRegularExpressionMatchIterator it = longNumber.globalMatch(compact(lines[i]));
        while (it.hasNext())
            if (const QString run = it.next().captured();
                std::count_if(run.cbegin(), run.cend(), [](QChar c) { return c.isDigit(); }) >= 8)
                return {};
    }
    if (original && !rows.empty()) {
        static const QRegularExpression first(QStringLiteral("^([A-Za-z0-9]{8,})(?![A-Za-z0-9])"));
        if (const QRegularExpressionMatch match = first.match(lines[rows.front()]); match.hasMatch())
            return {numberInForm(match.captured(1), {15, 18})};
    }
    return {};
}

// A range read whole: both its ends real days, the start no later than the end; none otherwise.
std::optional<PeriodRange> wholeRange(const std::optional<QString>& from, const std::optional<QString>& to) {
    if (!from || !to || !rangeWhole({*from, *to})) return std::nullopt;
    return PeriodRange{*from, *to};
}

// The range a match of rangePattern captured, read whole.
std::optional<PeriodRange> rangeOf(const QRegularExpressionMatch& range) {
    if (!range.hasMatch()) return std::nullopt;
    const int startAt = range.capturedLength(1) ? 1 : 4;
    const int endAt = range.capturedLength(7) ? 7 : 10;
    if (!range.capturedLength(endAt)) return std::nullopt;
    return wholeRange(
        dateOf(range.captured(startAt), range.captured(startAt + 1), range.captured(startAt + 2)),
        dateOf(range.captured(endAt), range.captured(endAt + 1), range.captured(endAt + 2)));
}

// The months a period's label prints: a range of them, one month ("2026年09月", "2026.09"), or a
// quarter ("2026年第三季度"), from the first day of the first month to the last day of the last.
std::optional<PeriodRange> monthsOf(const QString& text) {
    static const QRegularExpression quarter(
        QStringLiteral("^((?:19|20)\\d\\d) ?年 ?第? ?([一二三四1-4]) ?季度?"));
    if (const QRegularExpressionMatch match = quarter.match(text); match.hasMatch()) {
        const int n = int(QStringLiteral("一二三四").indexOf(match.captured(2))) + 1;
        const int q = n > 0 ? n : match.captured(2).toInt();
        const QDate from(match.captured(1).toInt(), 3 * q - 2, 1);
        return monthsFrom(from, from.addMonths(2));
    }
    if (const std::optional<PeriodRange> range = monthRangeIn(text, true)) return range;
    // One month: in words, or with a separator (six figures alone may be anything).
    static const QRegularExpression one(
        QStringLiteral("^((?:19|20)\\d\\d(?: ?年 ?\\d{1,2} ?月|[.\\-/]\\d{2}))(?![\\d.]| ?\\d)"));
    if (const QRegularExpressionMatch match = one.match(text); match.hasMatch())
        if (const std::optional<QDate> month = monthOf(match.captured(1))) return monthsFrom(*month, *month);
    return std::nullopt;
}

// What the paper prints of the period it pays: the range or the months after its label (税款所属时
// 期, 费款所属期, 所属日期 …), on the label's line or the next (a screen's label above its value);
// each row's range, or, where the header prints its start and its end in columns of their own
// (所属期起, 所属期止), the two days with a gap between.
PeriodEvidence periodPrinted(const QStringList& lines, const TaxTable& table) {
    PeriodEvidence period;
    static const QRegularExpression label(QStringLiteral("(?:税款|费款)?所属(?:时期|日期|期)(?![起止])"));
    static const QRegularExpression marks(QStringLiteral("^[:,.。\\s]*"));
    for (qsizetype i = 0; i < lines.size() && !period.labelled; ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        QString rest = lines[i].mid(match.capturedEnd());
        if (rest.trimmed().isEmpty() && i + 1 < lines.size()) rest = lines[i + 1];
        period.labelled = rangeOf(rangePattern().match(rest));
        if (!period.labelled) period.labelled = monthsOf(rest.remove(marks));
    }
    static const QRegularExpression columns(QStringLiteral("所属期起|起始日期|所属期止"));
    static const QRegularExpression pair(QStringLiteral("(?<!\\d)") + kDate + QStringLiteral("[ \\t]") +
                                         kDate);
    const bool inColumns = firstMatch(lines, columns).has_value();
    for (const qsizetype row : table.rows) {
        std::optional<PeriodRange> range = rangeOf(rangePattern().match(lines[row]));
        if (!range && !rangePattern().match(lines[row]).hasMatch()) range = monthRangeIn(lines[row]);
        if (const QRegularExpressionMatch both = pair.match(lines[row]);
            !range && inColumns && both.hasMatch())
            range = wholeRange(dateOf(both.captured(1), both.captured(2), both.captured(3)),
                               dateOf(both.captured(4), both.captured(5), both.captured(6)));
        period.rows.push_back(range);
    }
    period.tableWhole = table.whole && table.firstWhole;
    period.tableTight = table.tight;
    return period;
}

// The last day of the period paid, as far as it was read whole: its label's, else the latest of
// the rows'.
std::optional<QString> periodEndRead(const PeriodEvidence& period) {
    if (period.labelled) return period.labelled->to;
    std::optional<QString> end;
    for (const std::optional<PeriodRange>& row : period.rows)
        if (row && (!end || row->to > *end)) end = row->to;
    return end;
}

// The day of payment under its label (an electronic certificate's 开具日期 among them), or under the
// label with one character misread ("转王日期"); never 入（退）库日期 nor 所属日期.
std::optional<QString> paymentDate(const QStringList& lines) {
    for (const char16_t* label :
         {u"填发日期", u"缴款日期", u"转账日期", u"交易日期", u"扣款日期", u"开具日期",
          u"(?:缴款|交易|扣款)时间", u"(?:[填缴转交扣]\\S|\\S[发款账易])日期"})
        if (std::optional<QString> date = labelledDate(lines, QString::fromUtf16(label))) return date;
    return std::nullopt;
}

// The day the tax entered the treasury, in the first row of a table whose header names the
// column (入（退）库日期): the first date of the row outside its period's range.
std::optional<QString> entryDay(const QStringList& lines, const std::vector<qsizetype>& rows) {
    const bool column = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("库日期"));
    });
    if (!column || rows.empty()) return std::nullopt;
    QString row = lines[rows.front()];
    row.remove(rangePattern());
    static const QRegularExpression day(QStringLiteral("(?<!\\d)") + kDate);
    const QRegularExpressionMatch match = day.match(row);
    if (!match.hasMatch()) return std::nullopt;
    return dateOf(match.captured(1), match.captured(2), match.captured(3));
}

// What else the paper prints that the day of payment fits, the first it was checked against: the
// day a bank slip's number begins with; the end of the period it pays (dateShown holds it to it);
// not before the tax entered the treasury; not after the day the paper was printed (打印时间) nor
// the day the payment fell due (限缴日期). None when it fits nothing printed, or contradicts it: a
// month misread cannot be told from one read right.
std::optional<Printed> paymentDateCheck(const QString& text, const std::optional<QString>& periodEnd,
                                        const QStringList& lines, const std::vector<qsizetype>& rows,
                                        const std::optional<QString>& slipDay) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return std::nullopt;
    const auto day = [](const QString& iso) { return QDate::fromString(iso, QStringLiteral("yyyy-MM-dd")); };
    std::optional<Printed> checked;
    const auto checkedBy = [&checked](Printed field) {
        if (!checked) checked = field;
    };
    if (slipDay) {
        if (day(*slipDay) != date) return std::nullopt;
        checkedBy(Printed::numberDay);
    }
    if (periodEnd) checkedBy(Printed::period);
    if (const std::optional<QString> entered = entryDay(lines, rows)) {
        if (date < day(*entered)) return std::nullopt;
        checkedBy(Printed::entryDay);
    }
    for (const auto& [label, field] :
         {std::pair{u"打印(?:时间|日期)", Printed::printedDay}, std::pair{u"限缴日期", Printed::dueDate}})
        if (const std::optional<QString> later = labelledDate(lines, QString::fromUtf16(label))) {
            if (date > day(*later)) return std::nullopt;
            checkedBy(field);
        }
    return checked;
}

// The day a bank slip's number begins with (yyyyMMdd), when it is a real one.
std::optional<QString> slipNumberDay(const QString& no) {
    const QDate day = QDate::fromString(no.left(8), QStringLiteral("yyyyMMdd"));
    if (!day.isValid()) return std::nullopt;
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// An amount's figures as printed: grouped or not, with two decimals.
const QString kFigureText = QStringLiteral("\\d[\\d,]*\\.\\d\\d(?!\\d)");

// Where the paper prints more than one total (an insurance policy's premium beside the vehicle and
// vessel tax it collects), the lines of the block of the tax paid: from the line that heads it
// with the tax's name on. The whole paper where it prints one total; none where the tax's block
// cannot be told.
std::optional<QStringList> blockOfTax(const QStringList& lines, const std::optional<QString>& taxType) {
    // Told by its labels, whether their figures were read or not: two lines of capitals, or an
    // insurer's paper that collects the tax for the office (代收).
    static const QRegularExpression collected(QStringLiteral("代收|保险单|保险人|保险期间"));
    const qsizetype capitalLines = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("大写"));
    });
    if (capitalLines < 2 && !firstMatch(lines, collected)) return lines;
    if (!taxType) return std::nullopt;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(cleanLine(*taxType))) return lines.mid(i);
    return std::nullopt;
}

// The amount paid, where a second source on the paper confirms it: the printed total (after 小写,
// 金额合计 or 实缴金额) and its capitals, and the sum of the paid column over the table's rows.
struct PaidAmount {
    std::optional<Settled> settled;
    PrintedTotal printed;
    std::optional<qint64> column;
};

PaidAmount paymentAmount(const QStringList& lines, const TaxTable& table,
                         const CapitalsElsewhere& capitalsAgain, Seen* seen) {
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
    // A bank's receipt prints its figure after 金额 opening a line.
    PrintedTotal printed = printedTotal(
        lines, QRegularExpression(QStringLiteral("金额合计|合计金额|大写|^金额(?=\\t| ?(?:CNY|RMB|¥))|(?=") +
                                  kSmall + u')'));
    // A labelled "实缴金额 88.50".
    static const QRegularExpression paid(QStringLiteral("实缴(?:\\(退\\))?金额(?:\\(小写\\))?"));
    for (qsizetype i = 0; i < lines.size() && !printed.figure; ++i)
        if (const QRegularExpressionMatch match = paid.match(lines[i]); match.hasMatch())
            printed.figure = leadingTotal(lines[i].mid(match.capturedEnd()));
    // The totals line whose label was misread: the figure it marks with the yen sign.
    if (!printed.figure && table.totals >= 0) {
        static const QRegularExpression marked(QStringLiteral("¥ ?(?=\\d)"));
        const QString& line = lines[table.totals];
        if (const QRegularExpressionMatch sign = marked.match(line); sign.hasMatch())
            printed.figure = firstTotalAmount(line.mid(sign.capturedStart()));
    }
    if (seen && printed.capitals) seen->capitals.push_back(*printed.capitals);
    // The capitals unread here, as another reading gives them: the one that gives the figure or
    // the rows' sum, else the first the page's reading read (their own line read again only
    // confirms).
    if (!printed.capitals) {
        if (!capitalsAgain.read.empty()) printed.capitals = capitalsAgain.read.front();
        for (const std::vector<qint64>* again : {&capitalsAgain.read, &capitalsAgain.confirming})
            for (const qint64 cents : *again)
                if (cents == printed.figure || cents == column) printed.capitals = cents;
    }
    std::vector<Witness> witnesses;
    if (column) witnesses.push_back({*column, Printed::everyRow});
    addTotals(seen, printed, witnesses);
    if (!printed.figure && !printed.capitals && column) {
        // No total read under its label (the label misread): a figure marked with the yen sign
        // outside the table that is the column's sum is the total printed.
        static const QRegularExpression marked(QStringLiteral("¥ ?") + kFigureText);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (std::find(table.rows.begin(), table.rows.end(), i) != table.rows.end()) continue;
            QRegularExpressionMatchIterator it = marked.globalMatch(lines[i]);
            while (it.hasNext())
                if (firstTotalAmount(it.next().captured()) == column)
                    return {Settled{*column, Printed::markedFigure, Printed::everyRow},
                            {column, std::nullopt},
                            column};
        }
    }
    return {settledTotal(printed, witnesses), printed, column};
}

}  // namespace

ShownFields readTaxPayment(const QStringList& lines, const CapitalsElsewhere& capitalsAgain, Seen* seen) {
    ShownFields out;
    const TaxTable table = taxTable(lines);
    const std::vector<qsizetype>& rows = table.rows;
    CertificateNumber number = certificateNumber(lines, rows);
    const std::optional<QString> slipDay =
        number.slip && number.no ? slipNumberDay(*number.no) : std::optional<QString>();
    const std::optional<QString> date = paymentDate(lines);
    if (seen && date) seen->date = *date;
    // A slip's number and the day of the transfer that disagree: one of them misread.
    if (slipDay && date && *slipDay != *date) number.no.reset();
    if (number.no)
        out.confirmed("no", *number.no, Printed::number, slipDay ? Printed::numberDay : Printed::numberForm);
    if (seen && !number.no)
        seen->numberText = textAfter(
            lines, QRegularExpression(
                       QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]?|证字号[:,.。]?|票证号码[:,.。]?")));
    // A table's type is its first row's, when no row before it was lost; a paper without a table,
    // the type it names first. Rows (a period and a figure on a line) under a header that was lost
    // tell their type only when every one of them names it, the same.
    static const QRegularExpression rowLike(
        QStringLiteral("\\d{4}\\D{0,2}\\d\\d\\D{0,2}\\d\\d.*\\d\\.\\d\\d"));
    std::optional<QString> taxType;
    if (!rows.empty()) {
        if (table.firstWhole) taxType = rowTaxType(lines[rows.front()]);
    } else if (std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                   // (A range of months is no figure.)
                   return rowLike.match(QString(line).remove(monthRange())).hasMatch();
               })) {
        std::set<QString> named;
        bool unnamed = false;
        for (const QString& line : lines)
            if (rowLike.match(QString(line).remove(monthRange())).hasMatch()) {
                const std::optional<QString> type = taxTypeIn(line);
                unnamed = unnamed || !type;
                if (type) named.insert(*type);
            }
        if (!unnamed && named.size() == 1) taxType = *named.begin();
    } else {
        taxType = taxTypeIn(lines.join(u'\n'));
    }
    PaidAmount paid;
    if (const std::optional<QStringList> block = blockOfTax(lines, taxType)) {
        const bool whole = block->size() == lines.size();
        const TaxTable own = whole ? table : taxTable(*block);
        // Capitals read elsewhere are the paper's one total's only where it prints one.
        paid = paymentAmount(*block, own, whole ? capitalsAgain : CapitalsElsewhere(), seen);
        if (paid.settled)
            out.confirmed("amount", centsText(paid.settled->cents), paid.settled->first,
                          paid.settled->second);
    }
    PeriodEvidence period = periodPrinted(lines, table);
    period.rowsSum = paid.column;
    period.total = paid.printed;
    period.paymentDate = date;
    const std::optional<QString> periodEnd = periodEndRead(period);
    if (date)
        out.date("date", {*date, true, paymentDateCheck(*date, periodEnd, lines, rows, slipDay), periodEnd});
    if (const auto shown = periodShown(period))
        out.confirmed("period", shown->first, shown->second.first, shown->second.second);
    if (taxType) out.asPrinted("tax_type", *taxType);
    return out;
}

}  // namespace document_reading
