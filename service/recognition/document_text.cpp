#include "service/recognition/document_text.h"

#include "base/clock.h"
#include "base/money.h"
#include "service/recognition/document_evidence.h"

#include <QDate>

namespace document_reading {

namespace {

// A date in words with a 1 of its month or day read as a stroke ("2025年)月24日", "1l月"): the
// stroke as the 1 it is. Elsewhere the line is left as it is.
QString dateStrokesAsOnes(const QString& line) {
    static const QRegularExpression written(QStringLiteral("\\d{4} ?年 ?[\\d)lI]{1,2} ?月 ?[\\d)lI]{0,2}"));
    QString out = line;
    QRegularExpressionMatchIterator it = written.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString date = match.captured();
        for (qsizetype i = 4; i < date.size(); ++i)
            if (date[i] == u')' || date[i] == u'l' || date[i] == u'I') date[i] = u'1';
        out.replace(match.capturedStart(), match.capturedLength(), date);
    }
    return out;
}

// One spelling of every character (see cleanLine), blanks left as they are.
QString oneSpelling(const QString& line) {
    QString out;
    out.reserve(line.size());
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = u' ';
        switch (c.unicode()) {
            case u'￥':
                c = u'¥';
                break;
            case u'〈':
            case u'<':
            case u'【':
            case u'[':
            case u'〔':
            case u'「':
            case u'《':
                c = u'(';
                break;
            case u'〉':
            case u'>':
            case u'】':
            case u']':
            case u'〕':
            case u'」':
            case u'》':
                c = u')';
                break;
            case u';':
            case u'∶':
                c = u':';
                break;
            default:
                break;
        }
        // Ruled lines read as strokes.
        if (c == u'|' || c == u'丨' || c == u'│') c = u' ';
        if (c.isSpace()) c = u' ';
        // The yen sign is often read as a Y.
        if (c == u'Y' && (out.isEmpty() || !out.back().isLetter())) c = u'¥';
        out.append(c);
    }
    // Dotted leaders between a label and its value are a wide gap (dots glued to print are print
    // lost, and stay).
    static const QRegularExpression leaders(QStringLiteral("(?<=\\s)(?:[.·…]{3,}|…+)(?=\\s)"));
    out.replace(leaders, QStringLiteral("   "));
    out.replace(QRegularExpression(QStringLiteral("¥(?!\\s*\\d)")), QStringLiteral("Y"));
    // ... and, before a figure, as a y.
    out.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z])y(?= ?\\d)")), QStringLiteral("¥"));
    return out;
}

// Blanks stay only between two pieces of Latin script or figures; a wide gap (three blanks or
// more, as recognition keeps between the columns of a form) stays as a tab, except after a
// label's colon and inside a label printed letterspaced ("名　　称：", "合　　计"): a gap after
// a Chinese character standing alone, or before one that ends the label.
QString keptBlanks(const QString& out) {
    const auto sticky = [](QChar c) { return isHan(c) || QStringLiteral("():¥,.%/\t").contains(c); };
    const auto hanRun = [](const QString& text, qsizetype from, int step) {
        qsizetype length = 0;
        for (qsizetype at = from; at >= 0 && at < text.size() && isHan(text[at]); at += step) ++length;
        return length;
    };
    QString kept;
    kept.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] != u' ') {
            kept.append(out[i]);
            continue;
        }
        qsizetype next = i;
        while (next < out.size() && out[next] == u' ') ++next;
        if (!kept.isEmpty() && next < out.size()) {
            // The label's last character stands alone before its colon or at the line's end.
            const auto labelEnd = [&out](qsizetype at) {
                return at + 1 >= out.size() || out[at + 1] == u':' || out[at + 1] == u'。';
            };
            const bool letterspaced =
                isHan(kept.back()) && isHan(out[next]) &&
                (hanRun(kept, kept.size() - 1, -1) == 1 || (hanRun(out, next, 1) == 1 && labelEnd(next)));
            if (next - i >= 3 && !letterspaced && kept.back() != u':')
                kept.append(u'\t');
            else if (!sticky(kept.back()) && !sticky(out[next]))
                kept.append(u' ');
        }
        i = next - 1;
    }
    return kept;
}

}  // namespace

bool isHan(QChar c) {
    return c.script() == QChar::Script_Han;
}

QString cleanLine(const QString& line) {
    return keptBlanks(oneSpelling(line));
}

QString compact(const QString& text) {
    QString out = text;
    out.remove(u' ');
    out.remove(u'\t');
    return out;
}

namespace {

// A figure's digits: grouped by commas or not, with up to two decimals; a whole figure followed by a
// blank and three more digits is cut at its thousands, and so is what follows the blank after a
// marked one ("¥17 100.00"); a mark glued to a figure stands where a figure was lost ("6#43.13").
const QString kAmountDigits = QStringLiteral(
    "(?<!¥\\d )(?<!¥\\d\\d )(?<!¥\\d\\d\\d )(?<!¥ \\d )(?<!¥ \\d\\d )(?<!¥ \\d\\d\\d )(?<![#@~%&^_])"
    "((?:[1-9]\\d{0,2}(?:,\\d{3})+|[1-9]\\d*|0)(?:\\.\\d{1,2}|(?! \\d{3}(?!\\d))))(?![\\d,#@~%&^_]|\\.\\d)");

// Printed as an amount is printed: marked, grouped, or with two decimals.
bool printedAsAmount(const QString& figure, bool marked) {
    static const QRegularExpression twoDecimals(QStringLiteral("\\.\\d{2}$"));
    return marked || figure.contains(u',') || twoDecimals.match(figure).hasMatch();
}

}  // namespace

const QRegularExpression& moneyPattern() {
    static const QRegularExpression pattern(QStringLiteral("(¥ ?)?(?<![\\d.,\\-])") + kAmountDigits);
    return pattern;
}

std::optional<qint64> centsOf(const QString& figure) {
    QString digits = figure;
    digits.remove(u',');
    const std::optional<Money> money = Money::parse(digits);
    if (!money || money->isNegative()) return std::nullopt;
    return money->roundedToCents().micros() / 10'000;
}

QString centsText(qint64 cents) {
    return Money::fromMicros(cents * 10'000).toFixed(2);
}

std::vector<qint64> amountsIn(const QString& text) {
    std::vector<qint64> out;
    QRegularExpressionMatchIterator it = moneyPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString figure = match.captured(2);
        if (!printedAsAmount(figure, match.capturedLength(1) > 0)) continue;
        if (const std::optional<qint64> cents = centsOf(figure)) out.push_back(*cents);
    }
    return out;
}

std::vector<qint64> signedAmountsIn(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("(?<![\\d.,\\-])(-)?(¥ ?)?(-)?(?<![\\d.,])") +
                                            kAmountDigits);
    std::vector<qint64> out;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString figure = match.captured(4);
        // Rows and totals print two decimals: a figure without them lost its point or its tail.
        if (!figure.contains(u'.') || figure.size() - figure.indexOf(u'.') != 3) continue;
        const bool negative = match.capturedLength(1) > 0 || match.capturedLength(3) > 0;
        if (const std::optional<qint64> cents = centsOf(figure)) out.push_back(negative ? -*cents : *cents);
    }
    return out;
}

std::optional<qint64> leadingAmount(const QString& text) {
    static const QRegularExpression leading(
        QStringLiteral("^[:\\s]*(¥ ?)?((?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+|(?! "
                       "\\d{3}(?!\\d))))(?![\\d,#@~%&^_]|\\.\\d)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // Printed as an amount is printed: a bare "67" may be a quantity, or what is left of a figure.
    static const QRegularExpression twoDecimals(QStringLiteral("\\.\\d{2}$"));
    if (match.capturedLength(1) == 0 && !match.captured(2).contains(u',') &&
        !twoDecimals.match(match.captured(2)).hasMatch())
        return std::nullopt;
    // A leading zero before more figures ("0542.09"): a figure or the yen sign before it was misread.
    if (match.captured(2).size() > 1 && match.captured(2)[0] == u'0' && match.captured(2)[1].isDigit())
        return std::nullopt;
    return centsOf(match.captured(2));
}

std::optional<qint64> leadingTotal(const QString& text) {
    static const QRegularExpression decimals(QStringLiteral("^[:\\s]*(?:¥ ?)?[\\d,]+\\.\\d{2}(?!\\d)"));
    if (!decimals.match(text).hasMatch()) return std::nullopt;
    return leadingAmount(text);
}

std::optional<QRegularExpressionMatch> firstMatch(const QStringList& lines,
                                                  const QRegularExpression& pattern) {
    for (const QString& line : lines) {
        QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) return match;
    }
    return std::nullopt;
}

QDate todayForReading() {
    return Clock::instance().now().date();
}

std::optional<QString> dateOf(const QString& year, const QString& month, const QString& day, bool padded) {
    if (!dayPrintedWhole(month, day)) return std::nullopt;
    if (padded && (month.size() != 2 || day.size() != 2)) return std::nullopt;
    const QDate date(year.toInt(), month.toInt(), day.toInt());
    if (!date.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> labelledDate(const QStringList& lines, const QString& label, bool padded) {
    // The first real date after the label: a misread day (2月30日) does not hide a later one.
    const QRegularExpression pattern(label + kSep + kDate);
    const QRegularExpression alone(QStringLiteral("(?:") + label + QStringLiteral(")[:,.。]?$"));
    static const QRegularExpression next(QStringLiteral("^") + kDate);
    // Under a label that ends its line, where recognition put a line of the form's other column
    // between them: a date with nothing but marks and letters (no word) beside it on its line.
    static const QRegularExpression standing(QStringLiteral("^[^") + kHan + QStringLiteral("]*?") + kDate +
                                             QStringLiteral("[^") + kHan + QStringLiteral("]*$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = dateStrokesAsOnes(lines[i]);
        QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch() && i + 1 < lines.size() && alone.match(line).hasMatch()) {
            match = next.match(dateStrokesAsOnes(lines[i + 1]));
            for (qsizetype below = i + 1; !match.hasMatch() && below < std::min(lines.size(), i + 3); ++below)
                match = standing.match(dateStrokesAsOnes(lines[below]));
        }
        if (!match.hasMatch()) continue;
        if (auto date = dateOf(match.captured(1), match.captured(2), match.captured(3), padded)) return date;
    }
    return std::nullopt;
}

QString valueAfter(const QStringList& lines, const QRegularExpression& label) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        static const QRegularExpression marks(QStringLiteral("^[:,.。\\s]*"));
        QString rest = lines[i].mid(match.capturedEnd());
        rest.remove(marks);
        if (rest.isEmpty() && i + 1 < lines.size()) return lines[i + 1];
        return rest;
    }
    return QString();
}

namespace {

// A browser's header over a printed page: the day and the time it was printed, at the head of the
// first line.
bool isPrintHeader(const QString& line) {
    static const QRegularExpression header(
        QStringLiteral("^\\s*\\d{4}/\\d{1,2}/\\d{1,2}\\s+\\d{1,2}:\\d{2}(?::\\d{2})?(?:\\s|$)"));
    return header.match(line).hasMatch();
}

// The line with a mark of doubt inside a date (after its 年 or 月, before its 日) made a mark of a
// figure lost, and every other mark of doubt taken away.
QString doubtsOutsideDates(const QString& line) {
    static const QRegularExpression inside(QStringLiteral("(?<=\\d)( ?[年月])\\x{FFFD}(?= ?\\d)"));
    QString out = line;
    out.replace(inside, QStringLiteral("\\1#"));
    return out.remove(QChar(kDoubtful));
}

}  // namespace

QStringList cleanedLines(const QStringList& lines, bool keepDoubts) {
    QStringList cleaned;
    for (const QString& line : lines) {
        if (cleaned.isEmpty() && isPrintHeader(line)) continue;
        const QString text = cleanLine(keepDoubts ? line : doubtsOutsideDates(line)).trimmed();
        if (!text.isEmpty()) cleaned.append(text);
    }
    return cleaned;
}

void put(Json& out, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) out[key] = json::str(*value);
}

QString textAfter(const QStringList& lines, const QRegularExpression& label) {
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = label.match(line); match.hasMatch())
            return compact(line.mid(match.capturedEnd())).left(30);
    return QString();
}

}  // namespace document_reading
