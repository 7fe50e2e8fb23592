#include "service/recognition/document_totals.h"

#include <algorithm>

namespace document_reading {

namespace {

// An amount in Chinese capital numerals ("叁仟壹佰捌拾元整", "壹万零伍拾元伍角"), in cents; nothing
// when `text` is no well-formed capital amount.
std::optional<qint64> capitalCents(const QString& text) {
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    const auto digitOf = [](QChar c) -> int {
        switch (c.unicode()) {
            case u'〇':
                return 0;
            case u'貳':
                return 2;
            case u'參':
                return 3;
            case u'陸':
                return 6;
            default:
                return int(digits.indexOf(c));
        }
    };
    qint64 total = 0;    // above the current section of ten thousand
    qint64 section = 0;  // below ten thousand
    int digit = -1;
    qint64 yuan = -1;
    qint64 fraction = 0;
    bool any = false;
    for (const QChar c : text) {
        if (const int d = digitOf(c); d >= 0) {
            if (digit > 0) return std::nullopt;  // two digits without a unit between
            digit = d;
            any = true;
            continue;
        }
        const char16_t u = c.unicode();
        if (yuan >= 0) {
            // After the yuan: jiao and fen, then the end.
            if (u == u'角' || u == u'分') {
                if (digit < 0) return std::nullopt;
                fraction += digit * (u == u'角' ? 10 : 1);
                digit = -1;
            } else if (u == u'整' || u == u'正') {
                if (digit > 0) return std::nullopt;
                break;
            } else {
                return std::nullopt;
            }
            continue;
        }
        if (u == u'拾' || u == u'佰' || u == u'仟') {
            const qint64 unit = u == u'拾' ? 10 : u == u'佰' ? 100 : 1000;
            // "拾元" at the start reads ten.
            section += (digit < 0 ? (unit == 10 ? 1 : -1) : digit) * unit;
            if (digit < 0 && unit != 10) return std::nullopt;
            digit = -1;
            any = true;
        } else if (u == u'万' || u == u'萬' || u == u'亿' || u == u'億') {
            const qint64 unit = (u == u'万' || u == u'萬') ? 10'000 : 100'000'000;
            const qint64 part = section + std::max(digit, 0);
            total = unit == 10'000 ? total + part * unit : (total + part) * unit;
            section = 0;
            digit = -1;
        } else if (u == u'元' || u == u'圆') {
            yuan = total + section + std::max(digit, 0);
            digit = -1;
        } else if (u == u'角' || u == u'分') {
            // No yuan printed: "伍角".
            if (digit < 0 || total || section) return std::nullopt;
            yuan = 0;
            fraction += digit * (u == u'角' ? 10 : 1);
            digit = -1;
        } else {
            return std::nullopt;
        }
    }
    if (!any || yuan < 0 || digit > 0) return std::nullopt;
    return yuan * 100 + fraction;
}

// Whether a figure that follows `before` with no yen sign may be read: a Chinese character
// glued to it, other than the end of a label or of the capitals, is its yen sign or its first
// digit misread ("妆424.66" for ¥3424.66); a letter glued to it ("abc67"), what is left of more.
bool figureMayFollow(QChar before) {
    if (before.isLetter() && before.unicode() < 0x80) return false;
    return !isHan(before) || QStringLiteral("写额计整分角元").contains(before);
}

// The figure right after a "小写" label ("（小写）¥3180.00", "小写（合计）金额：¥45.60").
std::optional<qint64> figureAfterSmall(const QString& text) {
    // The label may go on ("（合计）金额："), misread or not, up to the figure.
    static const QRegularExpression small(kSmall + QStringLiteral("[^\\d¥]{0,10}"));
    const QRegularExpressionMatch after = small.match(text);
    if (!after.hasMatch()) return std::nullopt;
    if (after.capturedLength() > 2 && !figureMayFollow(text[after.capturedEnd() - 1])) return std::nullopt;
    // A separator right before the figure ("奖,345.23"): its head was misread, the rest is a part.
    if (after.capturedLength() > 0 && QStringLiteral(",.").contains(text[after.capturedEnd() - 1]))
        return std::nullopt;
    return leadingTotal(text.mid(after.capturedEnd()));
}

// The capital numerals of the lines that say 大写, each read with the next line when the amount
// went there.
std::optional<qint64> printedCapitals(const QStringList& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(QStringLiteral("大写"));
        if (at < 0) continue;
        if (auto cents = capitalAmountIn(lines[i].mid(at))) return cents;
        if (i + 1 < lines.size())
            if (auto cents = capitalAmountIn(lines[i + 1])) return cents;
    }
    return std::nullopt;
}

}  // namespace

std::optional<qint64> capitalAmountIn(const QString& text) {
    static const QRegularExpression run(
        QStringLiteral("[零〇壹贰貳叁參肆伍陆陸柒捌玖拾佰仟万萬亿億元圆角分整正]{2,}"));
    QRegularExpressionMatchIterator it = run.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString found = match.captured();
        // A Chinese character right before the run, other than the end of its label, is a numeral
        // misread: the run is the amount's tail. One right after 角 may be its 分 misread.
        const QChar before = match.capturedStart() > 0 ? text[match.capturedStart() - 1] : QChar(u' ');
        const QChar after = match.capturedEnd() < text.size() ? text[match.capturedEnd()] : QChar(u' ');
        if (isHan(before) && !QStringLiteral("写额计为币").contains(before)) continue;
        // A mark between numerals stands for one lost: the run is the amount's tail ("柒@肆拾叁元");
        // a mark glued after it, its end lost ("壹角#分").
        static const QString numerals = QStringLiteral("零〇壹贰貳叁參肆伍陆陸柒捌玖拾佰仟万萬亿億元圆角分");
        if (match.capturedStart() > 1 && !isHan(before) && !before.isSpace() &&
            numerals.contains(text[match.capturedStart() - 2]))
            continue;
        if (QStringLiteral("#@~%&^_").contains(after)) continue;
        if (found.back() == u'角' && isHan(after)) continue;
        static const QString ends = QStringLiteral("整正角分");
        if (!ends.contains(found.back())) continue;
        if (const std::optional<qint64> cents = capitalCents(found)) return cents;
    }
    return std::nullopt;
}

namespace {

// A line that holds a total's capitals alone, each character the recognition took for one like a
// capital numeral or unit (the Chinese data reads 仟 as 什, 叁 as 参, 捌 as 制 …) made that numeral:
// on the capitals' own line no other character is printed.
QString asCapitals(const QString& line) {
    static const std::pair<QString, QChar> like[] = {
        {QStringLiteral("什"), u'仟'},           {QStringLiteral("个"), u'佰'},
        {QStringLiteral("抬"), u'拾'},           {QStringLiteral("无"), u'元'},
        {QStringLiteral("喜过袁"), u'壹'},       {QStringLiteral("需项"), u'贰'},
        {QStringLiteral("参佐会傅"), u'叁'},     {QStringLiteral("嫂"), u'肆'},
        {QStringLiteral("沫涛染迷数类"), u'柒'}, {QStringLiteral("制抽撞"), u'捌'}};
    QString out = line;
    for (QChar& c : out)
        for (const auto& [looks, numeral] : like)
            if (looks.contains(c)) c = numeral;
    return out;
}

}  // namespace

std::vector<qint64> capitalsReadAgain(const QStringList& lines) {
    std::vector<qint64> out;
    for (const QString& line : lines)
        if (const std::optional<qint64> cents = capitalAmountIn(asCapitals(compact(cleanLine(line)))))
            out.push_back(*cents);
    return out;
}

bool saysSmall(const QString& text) {
    static const QRegularExpression small(kSmall);
    return small.match(text).hasMatch();
}

std::optional<qint64> firstTotalAmount(const QString& text) {
    QRegularExpressionMatchIterator it = moneyPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (amountsIn(match.captured()).empty()) continue;
        const bool marked = match.capturedLength(1) > 0;
        if (!marked && match.capturedStart() > 0 && !figureMayFollow(text[match.capturedStart() - 1]))
            return std::nullopt;
        // A total prints two decimals: without them it lost its point or its tail.
        static const QRegularExpression twoDecimals(QStringLiteral("\\.\\d{2}$"));
        if (!twoDecimals.match(match.captured(2)).hasMatch()) return std::nullopt;
        return centsOf(match.captured(2));
    }
    return std::nullopt;
}

PrintedTotal printedTotal(const QStringList& lines, const QRegularExpression& label) {
    PrintedTotal total;
    total.capitals = printedCapitals(lines);
    for (qsizetype i = 0; i < lines.size() && !total.figure; ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        QString rest = lines[i].mid(match.capturedEnd());
        for (qsizetype next = i + 1; next < std::min(lines.size(), i + 3); ++next) {
            if (!amountsIn(rest).empty()) break;
            rest += u' ' + lines[next];
        }
        total.figure = figureAfterSmall(rest);
        if (!total.figure && !saysSmall(rest)) total.figure = firstTotalAmount(rest);
        if (!total.capitals) total.capitals = capitalAmountIn(rest);
    }
    return total;
}

void addTotals(Seen* seen, const PrintedTotal& printed, const std::vector<Witness>& witnesses) {
    if (!seen) return;
    for (const std::optional<qint64>& total : {printed.figure, printed.capitals})
        if (total) seen->totals.push_back(*total);
    for (const Witness& w : witnesses) seen->totals.push_back(w.cents);
}

}  // namespace document_reading
