#include "service/recognition/document_fields.h"

#include "base/money.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool isHan(QChar c) {
    return c.script() == QChar::Script_Han;
}

// Chinese characters, for a character class of a pattern: \p{Han} takes in the ideographic
// full stop and brackets too, which are marks here.
const QString kHan = QStringLiteral("\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}");

// One printed line in one spelling, whatever the print or the recognition chose: full-width
// letters, digits and marks as their half-width forms, both yen signs as "¥", every bracket as a
// round one, ";" as ":", and blanks only where two figures or words of Latin script meet (the
// recognition puts blanks between Chinese characters, and the columns of a row keep theirs).
QString cleanLine(const QString& line) {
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
    out.replace(QRegularExpression(QStringLiteral("¥(?!\\s*\\d)")), QStringLiteral("Y"));
    // ... and, before a figure, as a y.
    out.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z])y(?= ?\\d)")), QStringLiteral("¥"));
    // Blanks stay only between two pieces of Latin script or figures; a wide gap (three blanks or
    // more, as recognition keeps between the columns of a form) stays as a tab, except after a
    // label's colon and inside a label printed letterspaced ("名　　称：", "合　　计"): a gap after
    // a Chinese character standing alone, or before one that ends the label.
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

// The text without any blank: for labels and for figures that recognition split ("1234 5678").
QString compact(const QString& text) {
    QString out = text;
    out.remove(u' ');
    out.remove(u'\t');
    return out;
}

// A figure printed as an amount: with "¥", with thousands separators or with two decimals, so
// that quantities, rates, dates and numbers are never taken for one. A figure right after a
// minus sign or inside a longer figure is none, and so is one with a leading zero ("0542.09": a
// digit or the yen sign before it was misread).
const QRegularExpression& moneyPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "(¥ ?)?(?<![\\d.,\\-])((?:[1-9]\\d{0,2}(?:,\\d{3})+|[1-9]\\d*|0)(?:\\.\\d{1,2})?)(?![\\d,]|\\.\\d)"));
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

// The amounts printed in `text`, in order.
std::vector<qint64> amountsIn(const QString& text) {
    std::vector<qint64> out;
    QRegularExpressionMatchIterator it = moneyPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString figure = match.captured(2);
        const bool marked = match.capturedLength(1) > 0;
        const bool grouped = figure.contains(u',');
        static const QRegularExpression twoDecimals(QStringLiteral("\\.\\d{2}$"));
        if (!marked && !grouped && !twoDecimals.match(figure).hasMatch()) continue;
        if (const std::optional<qint64> cents = centsOf(figure)) out.push_back(*cents);
    }
    return out;
}

// The first amount right after the start of `text` (blanks, "¥" and a colon allowed before it),
// as a labelled value is printed.
std::optional<qint64> leadingAmount(const QString& text) {
    static const QRegularExpression leading(
        QStringLiteral("^[:\\s]*(¥ ?)?((?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+)?)(?![\\d,]|\\.\\d)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return centsOf(match.captured(2));
}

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

// The amount in capitals that `text` prints: a run of capital numerals and their units, whole, that
// ends as a printed amount ends (整, 角 or 分). A run with one character misread is no amount,
// rather than the amount its readable part would make.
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
        if (isHan(before) && !QStringLiteral("写额计为").contains(before)) continue;
        if (found.back() == u'角' && isHan(after)) continue;
        static const QString ends = QStringLiteral("整正角分");
        if (!ends.contains(found.back())) continue;
        if (const std::optional<qint64> cents = capitalCents(found)) return cents;
    }
    return std::nullopt;
}

// The first capture of `pattern` on any line, in line order.
std::optional<QRegularExpressionMatch> firstMatch(const QStringList& lines,
                                                  const QRegularExpression& pattern) {
    for (const QString& line : lines) {
        QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) return match;
    }
    return std::nullopt;
}

// yyyy年M月d日 or yyyy-MM-dd (also with "/" or "."), a real date, as yyyy-MM-dd.
std::optional<QString> dateOf(const QString& year, const QString& month, const QString& day) {
    const QDate date(year.toInt(), month.toInt(), day.toInt());
    if (!date.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

const QString kDate = QStringLiteral("(\\d{4}) ?(?:年|[-/.]) ?(\\d{1,2}) ?(?:月|[-/.]) ?(\\d{1,2})日?");
// A label's colon, or what recognition makes of it.
const QString kSep = QStringLiteral("[:,.。]?");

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

std::optional<QString> labelledDate(const QStringList& lines, const QString& label) {
    // The first real date after the label: a misread day (2月30日) does not hide a later one.
    const QRegularExpression pattern(label + kSep + kDate);
    for (const QString& text : lines) {
        const QString line = dateStrokesAsOnes(text);
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch()) continue;
        if (auto date = dateOf(match.captured(1), match.captured(2), match.captured(3))) return date;
    }
    return std::nullopt;
}

// The one real date the text prints in words (2025年3月5日), when it prints exactly one, as an
// invoice does; figures joined by dashes (in a cipher, a number) are no date here.
std::optional<QString> onlyDate(const QStringList& lines) {
    static const QRegularExpression any(
        QStringLiteral("(?<!\\d)((?:19|20)\\d\\d) ?年 ?(\\d{1,2}) ?月 ?(\\d{1,2}) ?日"));
    std::optional<QString> found;
    for (const QString& line : lines) {
        QRegularExpressionMatchIterator it = any.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const std::optional<QString> date =
                dateOf(match.captured(1), match.captured(2), match.captured(3));
            if (!date) continue;
            if (found && *found != *date) return std::nullopt;
            found = date;
        }
    }
    return found;
}

// ---- totals ----

// What a document prints as its total: the figure after its label (after "小写" when the label
// carries one) and the capital numerals (on a line that says 大写 or on the label's own line).
struct PrintedTotal {
    std::optional<qint64> figure;
    std::optional<qint64> capitals;
};

// The label of a total's figure: 小写, or in brackets with its second character misread ("（小号）").
const QString kSmall = QStringLiteral("(?:小写|\\(小[^)\\d]?\\))");

bool saysSmall(const QString& text) {
    static const QRegularExpression small(kSmall);
    return small.match(text).hasMatch();
}

// The figure right after a "小写" label ("（小写）¥3180.00", "小写（合计）金额：¥45.60").
// Whether a figure that follows `before` with no yen sign may be read: a Chinese character
// glued to it, other than the end of a label or of the capitals, is its yen sign or its first
// digit misread ("妆424.66" for ¥3424.66).
bool figureMayFollow(QChar before) {
    return !isHan(before) || QStringLiteral("写额计整分角元").contains(before);
}

std::optional<qint64> figureAfterSmall(const QString& text) {
    // The label may go on ("（合计）金额："), misread or not, up to the figure.
    static const QRegularExpression small(kSmall + QStringLiteral("[^\\d¥]{0,10}"));
    const QRegularExpressionMatch after = small.match(text);
    if (!after.hasMatch()) return std::nullopt;
    if (after.capturedLength() > 2 && !figureMayFollow(text[after.capturedEnd() - 1])) return std::nullopt;
    return leadingAmount(text.mid(after.capturedEnd()));
}

// The first amount in `text`, as a total prints it; none when a misread mark may hide a digit.
std::optional<qint64> firstTotalAmount(const QString& text) {
    QRegularExpressionMatchIterator it = moneyPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (amountsIn(match.captured()).empty()) continue;
        const bool marked = match.capturedLength(1) > 0;
        if (!marked && match.capturedStart() > 0 && !figureMayFollow(text[match.capturedStart() - 1]))
            return std::nullopt;
        return centsOf(match.captured(2));
    }
    return std::nullopt;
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

// The total after `label`, from its line and, when the figures went to the next lines (a row
// split in two by the recognition), up to two lines more; its capitals wherever 大写 stands.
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

// The amount a total settles on. Figure and capitals that agree win over anything else. When they
// differ, the one that a witness (a sum of other printed figures) confirms; when one of them is
// missing, the other unless witnesses disagree with it. Otherwise none, for the user to read it: a
// wrong amount is worse than none.
std::optional<qint64> settledTotal(const PrintedTotal& total, const std::vector<qint64>& witnesses) {
    if (total.figure && total.capitals) {
        if (*total.figure == *total.capitals) return total.figure;
        for (const qint64 witness : witnesses) {
            if (witness == *total.capitals) return total.capitals;
            if (witness == *total.figure) return total.figure;
        }
        return std::nullopt;
    }
    const std::optional<qint64> alone = total.figure ? total.figure : total.capitals;
    if (!alone) return std::nullopt;
    if (!witnesses.empty() && std::find(witnesses.begin(), witnesses.end(), *alone) == witnesses.end())
        return std::nullopt;
    return alone;
}

// ---- tax types ----

// The tax types in the order of the tax-payment form's pick list.
const QStringList& taxTypes() {
    static const QStringList names{QStringLiteral("增值税"),
                                   QStringLiteral("城市维护建设税"),
                                   QStringLiteral("教育费附加"),
                                   QStringLiteral("地方教育附加"),
                                   QStringLiteral("经营所得个人所得税"),
                                   QStringLiteral("印花税"),
                                   QStringLiteral("房产税"),
                                   QStringLiteral("城镇土地使用税"),
                                   QStringLiteral("消费税"),
                                   QStringLiteral("个人所得税（工资薪金）"),
                                   QStringLiteral("企业所得税"),
                                   QStringLiteral("文化事业建设费"),
                                   QStringLiteral("残疾人就业保障金"),
                                   QStringLiteral("资源税"),
                                   QStringLiteral("土地增值税"),
                                   QStringLiteral("车船税"),
                                   QStringLiteral("耕地占用税"),
                                   QStringLiteral("契税"),
                                   QStringLiteral("环境保护税"),
                                   QStringLiteral("车辆购置税"),
                                   QStringLiteral("关税"),
                                   QStringLiteral("船舶吨税"),
                                   QStringLiteral("烟叶税")};
    return names;
}

// The tax type `text` names first, as the pick list names it; at one place the longest name
// wins, so that 土地增值税 is not read as 增值税. Personal income tax is printed as 个人所得税 with
// its kind beside it ("个人所得税（经营所得）", or 经营所得 as the row's item): the kind decides
// the type, and without one it stays as printed.
std::optional<QString> taxTypeIn(const QString& text) {
    qsizetype bestAt = -1;
    QString best;
    const auto consider = [&](const QString& name, qsizetype at, qsizetype length) {
        if (at < 0) return;
        if (bestAt < 0 || at < bestAt || (at == bestAt && length > best.size())) {
            bestAt = at;
            best = name;
        }
    };
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        consider(name, text.indexOf(printed), printed.size());
    }
    static const QString personal = QStringLiteral("个人所得税");
    for (qsizetype at = text.indexOf(personal); at >= 0; at = text.indexOf(personal, at + 1)) {
        // Its kind stands on the same row, after it.
        const QString after = text.mid(at);
        const QString name = after.contains(QStringLiteral("经营所得")) ? QStringLiteral("经营所得个人所得税")
                             : after.contains(QStringLiteral("工资"))
                                 ? QStringLiteral("个人所得税（工资薪金）")
                                 : personal;
        consider(name, at, personal.size() + 1);
        break;
    }
    if (bestAt < 0) return std::nullopt;
    return best;
}

// The tax type a table's row names in its type column: the row's first run of Chinese
// characters begins with it, or with it misread in one character (教育费峙加) when it is long
// enough to be told from the others that way. Names inside the row's item ("增值税附征") do not
// count.
std::optional<QString> rowTaxType(const QString& row) {
    static const QRegularExpression firstRun(QStringLiteral("[") + kHan + QStringLiteral("]{2,}"));
    const QRegularExpressionMatch run = firstRun.match(row);
    if (!run.hasMatch()) return std::nullopt;
    const QString text = run.captured();
    if (text.startsWith(QStringLiteral("个人所得税"))) return taxTypeIn(row.mid(run.capturedStart()));
    QString best;
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        if (text.startsWith(printed) && printed.size() > best.size()) best = name;
    }
    if (!best.isEmpty()) return best;
    QStringList near;
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        if (printed.size() < 4 || text.size() < printed.size()) continue;
        int differences = 0;
        for (qsizetype i = 0; i < printed.size(); ++i) differences += text[i] != printed[i] ? 1 : 0;
        if (differences == 1) near << name;
    }
    if (near.size() == 1) return near.front();
    return std::nullopt;
}

// ---- parties ----

enum class Block { none, buyer, seller };

// A block's label before a name: named in full (购买方, 销售方, with or without 信息), shortened
// (购方, 销方, 购货方), or, printed upright down the block's edge, by the one character that the
// recognition puts before the block's first label (购名称, 销名称).
Block blockBefore(const QString& text) {
    // Marks the recognition put around an upright label's character ("销,", "购!") do not count.
    QString label = text;
    static const QRegularExpression noise(QStringLiteral("[^") + kHan + QStringLiteral("]+$"));
    label.remove(noise);
    static const QRegularExpression buyer(QStringLiteral("(?:购买方|购货方|购方|买方|[购买])(?:信息)?$"));
    static const QRegularExpression seller(QStringLiteral("(?:销售方|销货方|销方|卖方|[销售])(?:信息)?$"));
    if (buyer.match(label).hasMatch()) return Block::buyer;
    if (seller.match(label).hasMatch()) return Block::seller;
    return Block::none;
}

// A line that holds a block's label and nothing else: an upright label's character on a line of
// its own, or the label printed across above the block.
Block blockHeader(const QString& line) {
    static const QRegularExpression alone(
        QStringLiteral("^(?:(购买方|购货方|购方|[购买])|(销售方|销货方|销方|[销售]))(?:信息)?:?$"));
    const QRegularExpressionMatch match = alone.match(compact(line));
    if (!match.hasMatch()) return Block::none;
    return match.capturedLength(1) ? Block::buyer : Block::seller;
}

// A footer line: who received, checked and drew the invoice, with the seller's stamp.
bool isFooter(const QString& line) {
    static const QRegularExpression footer(QStringLiteral("收款人|复核|开票人"));
    return footer.match(line).hasMatch();
}

// A party's name as printed, cut where the next column or label begins: another label of the
// block, a gap the recognition kept, the cipher area's figures and marks, or the upright label of
// the area beside it (密码区, 备注) right after the name's legal form.
QString partyName(const QString& text) {
    QString value = text.section(u'\t', 0, 0);
    static const QRegularExpression stop(QStringLiteral(
        "统一社会|社会信用|信用代码|纳税人|识别号|地址|电话|开户行|银行账号|账号|税号|密码区|备注|名称:"));
    if (const QRegularExpressionMatch end = stop.match(value); end.hasMatch())
        value.truncate(end.capturedStart());
    static const QRegularExpression cipher(QStringLiteral("[+*/<>=]|\\d{3,}|[-\\d]{4,}"));
    if (const QRegularExpressionMatch end = cipher.match(value); end.hasMatch())
        value.truncate(end.capturedStart());
    // After a legal form, a character of the next area's upright label ends the name, and so does
    // a tail that is no branch's name: marks, letters, or one character left of the next label.
    static const QRegularExpression form(
        QStringLiteral("(?:公司|商行|经营部|工作室|门市部|事务所|合作社|服务部|批发部|营业部|商店|商场|超市|"
                       "店|厂|馆|中心|分行|支行)"
                       "(?:\\([^)]*\\))?"));
    static const QRegularExpression foreignTail(QStringLiteral("^(?:[密码区备注]|[") + kHan +
                                                QStringLiteral("]?(?:[^") + kHan + QStringLiteral("].*)?$)"));
    QRegularExpressionMatchIterator forms = form.globalMatch(value);
    while (forms.hasNext()) {
        const QRegularExpressionMatch end = forms.next();
        if (foreignTail.match(value.mid(end.capturedEnd())).hasMatch()) {
            value.truncate(end.capturedEnd());
            break;
        }
    }
    // Marks the recognition read off the form's strokes before and after the name.
    static const QRegularExpression edges(QStringLiteral("^(?:信息)?[^") + kHan +
                                          QStringLiteral("A-Za-z0-9(]+|[^") + kHan +
                                          QStringLiteral("A-Za-z0-9)]+$"));
    value.remove(edges);
    // A lone upright label's character left at the end.
    static const QRegularExpression label(QStringLiteral("(?<=[") + kHan +
                                          QStringLiteral("]{2})[密码区备注]$"));
    value.remove(label);
    // A stamp's place ("（章）", however misread: one or two characters in brackets) or a bare
    // label is no name.
    qsizetype chinese = 0;
    for (const QChar c : value) chinese += isHan(c) ? 1 : 0;
    static const QRegularExpression bracketed(QStringLiteral("^\\(.{0,3}\\)?$"));
    if (chinese == 0 || (value.contains(u'章') && chinese <= 2) || bracketed.match(value).hasMatch())
        return QString();
    return value;
}

// Whether a name ends as a business's does (公司, 商行, 经营部 …).
bool hasLegalForm(const QString& name) {
    static const QRegularExpression form(
        QStringLiteral("(?:公司|商行|经营部|工作室|门市部|事务所|合作社|服务部|批发部|营业部|商店|商场|超市|"
                       "店|厂|馆|中心|分行|支行)"
                       "(?:\\([^)]*\\))?$"));
    return form.match(name).hasMatch();
}

struct PartyName {
    QString name;
    Block block = Block::none;  // as its label or a header line above says
    qsizetype line = 0;
};

// The names of an invoice's parties, in reading order, with what their labels say of their block.
std::vector<PartyName> partyNames(const QStringList& lines) {
    // "名称" labels a name only after a colon, at the start of a line or after a block's label:
    // 项目名称, 服务名称 and the like head the table. Misread, it still shows as 名 or 称 before
    // the colon ("名Bh:", "4称。").
    static const QRegularExpression label(
        QStringLiteral("(?<![目务物品人行库种])(?:名[^") + kHan + QStringLiteral("\\s]?称|名[^") + kHan +
        QStringLiteral(":\\s]{1,3}(?=[:。])|(?<![") + kHan + QStringLiteral("])称(?=[:。]))([:。]?)"));
    static const QRegularExpression blockLabel(
        QStringLiteral("(购买方|购货方|购方|销售方|销货方|销方)(?:信息)?:(?!名称)"));
    static const QRegularExpression idLabel(QStringLiteral("识别号|信用代码"));
    std::vector<PartyName> out;
    Block context = Block::none;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (isFooter(line)) continue;
        // A block's name stands on the line above its 纳税人识别号. When its label was lost, that
        // line's text is the name, if it ends as a business's name does.
        if (i > 0 && idLabel.match(line).hasMatch() && (out.empty() || out.back().line < i - 1) &&
            !isFooter(lines[i - 1]) && !label.match(lines[i - 1]).hasMatch()) {
            static const QRegularExpression lead(QStringLiteral("^[^") + kHan +
                                                 QStringLiteral("]*([购买销售])?[^") + kHan +
                                                 QStringLiteral("]*"));
            const QRegularExpressionMatch start = lead.match(lines[i - 1]);
            QString text = lines[i - 1].mid(start.capturedEnd());
            // What is left of a misread label: up to a colon near the start, or 名/称 with marks.
            static const QRegularExpression misread(QStringLiteral("^(?:[^:\\t]{0,8}:|(?:名称?|称)[^") +
                                                    kHan + QStringLiteral("]+)"));
            text.remove(misread);
            const QString name = partyName(text);
            const Block block = start.capturedLength(1) == 0                         ? context
                                : QStringLiteral("购买").contains(start.captured(1)) ? Block::buyer
                                                                                     : Block::seller;
            if (!name.isEmpty() && hasLegalForm(name)) {
                out.push_back({name, block, i - 1});
                context = Block::none;
            }
        }
        if (const Block header = blockHeader(line); header != Block::none) {
            context = header;
            continue;
        }
        struct Start {
            qsizetype at, valueAt;
            Block block;
        };
        std::vector<Start> starts;
        QRegularExpressionMatchIterator it = label.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString before = line.left(match.capturedStart());
            const Block block = blockBefore(before.right(6));
            if (match.capturedLength(1) == 0 && match.capturedStart() > 0 && block == Block::none) continue;
            starts.push_back({match.capturedStart(), match.capturedEnd(), block});
        }
        // "购买方：青禾小店": the block's label, then its name without a name's label.
        it = blockLabel.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const Block block = match.captured(1).startsWith(u'购') ? Block::buyer : Block::seller;
            starts.push_back({match.capturedStart(), match.capturedEnd(), block});
        }
        std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.at < b.at; });
        for (size_t k = 0; k < starts.size(); ++k) {
            const qsizetype end = k + 1 < starts.size() ? starts[k + 1].at : line.size();
            QString value = line.mid(starts[k].valueAt, end - starts[k].valueAt);
            // The label of the next block ends this name ("购名称:甲 销名称:乙").
            static const QRegularExpression nextBlock(QStringLiteral("(?:购买方|销售方|[购买销售])$"));
            if (k + 1 < starts.size()) value.remove(nextBlock);
            const QString name = partyName(value);
            if (name.isEmpty()) continue;
            out.push_back({name, starts[k].block != Block::none ? starts[k].block : context, i});
        }
        if (!starts.empty()) context = Block::none;
    }
    return out;
}

struct Parties {
    QString buyer;
    QString seller;
};

// The buyer's and the seller's names. On every standard layout the buyer comes first, above the
// seller or left of it on the same line, and a name below the table of items is the seller's. The
// labels decide where they were read; where they were not, the order does, when exactly two names
// were read. Labels that contradict each other decide nothing.
Parties partiesOf(const QStringList& lines) {
    std::vector<PartyName> names = partyNames(lines);
    // Below the table of items stands only the seller's block (the paper layout).
    static const QRegularExpression table(QStringLiteral("项目名称|服务名称|规格型号"));
    const auto header = std::find_if(lines.begin(), lines.end(),
                                     [](const QString& line) { return table.match(line).hasMatch(); });
    for (PartyName& name : names)
        if (name.block == Block::none && header != lines.end() && name.line > header - lines.begin())
            name.block = Block::seller;
    // Two names on one line: left is the buyer, right the seller.
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        if (names[k].line != names[k + 1].line) continue;
        if (names[k].block == names[k + 1].block || names[k].block == Block::none ||
            names[k + 1].block == Block::none) {
            names[k].block = Block::buyer;
            names[k + 1].block = Block::seller;
        }
    }
    if (names.size() == 2) {
        if (names[0].block == Block::none && names[1].block == Block::none) {
            names[0].block = Block::buyer;
            names[1].block = Block::seller;
        } else if (names[0].block == Block::none) {
            names[0].block = names[1].block == Block::buyer ? Block::seller : Block::buyer;
        } else if (names[1].block == Block::none) {
            names[1].block = names[0].block == Block::buyer ? Block::seller : Block::buyer;
        }
    }
    Parties parties;
    int buyers = 0, sellers = 0;
    for (const PartyName& name : names) {
        if (name.block == Block::buyer && buyers++ == 0) parties.buyer = name.name;
        if (name.block == Block::seller && sellers++ == 0) parties.seller = name.name;
    }
    // Two names for one block: the labels were misread somewhere; neither is trusted.
    if (buyers > 1) parties.buyer.clear();
    if (sellers > 1) parties.seller.clear();
    return parties;
}

// How much of `entity` a printed name shows, from 0 to 1: 1 when one holds the other (a name read
// without its city, an entity given short), else the longest run of characters they share in
// order, over the longer of the two.
double likeness(const QString& entity, const QString& name) {
    if (entity.isEmpty() || name.isEmpty()) return 0;
    const QString& shorter = entity.size() <= name.size() ? entity : name;
    const QString& longer = entity.size() <= name.size() ? name : entity;
    if (longer.contains(shorter) && (shorter == entity || shorter.size() * 5 >= longer.size() * 3)) return 1;
    std::vector<int> previous(size_t(entity.size()) + 1, 0), current(previous.size(), 0);
    for (const QChar c : name) {
        for (qsizetype j = 1; j <= entity.size(); ++j)
            current[size_t(j)] = c == entity[j - 1] ? previous[size_t(j - 1)] + 1
                                                    : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        std::swap(previous, current);
    }
    return double(previous.back()) / double(longer.size());
}

// Which block holds the entity: the one whose name shows it clearly better than the other's does.
// A name misread a little still counts; two names alike (two firms of one city and trade) decide
// nothing, for a received invoice filed as issued is worse than a direction left to the user.
Block entityBlock(const QString& entity, const Parties& parties) {
    const double buyer = likeness(entity, compact(parties.buyer));
    const double seller = likeness(entity, compact(parties.seller));
    const double best = std::max(buyer, seller), other = std::min(buyer, seller);
    const bool clear = best >= 0.75 && (best - other >= 0.2 || (best == 1 && other < 0.95));
    if (!clear) return Block::none;
    return buyer > seller ? Block::buyer : Block::seller;
}

void put(Json& out, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) out[key] = json::str(*value);
}

// What one reading of a picture saw besides its fields, to check another reading of it by.
struct Evidence {
    // Every total the reading saw: its printed figure and capitals, the sums of its table.
    std::vector<qint64> totals;
    // What stands after the number's label (blanks left out), when no number was read there.
    QString numberText;
};

// What follows the first match of `label`, without blanks, as far as a number would reach.
QString textAfter(const QStringList& lines, const QRegularExpression& label) {
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = label.match(line); match.hasMatch())
            return compact(line.mid(match.capturedEnd())).left(30);
    return QString();
}

void addTotals(Evidence* evidence, const PrintedTotal& printed, const std::vector<qint64>& witnesses) {
    if (!evidence) return;
    for (const std::optional<qint64>& total : {printed.figure, printed.capitals})
        if (total) evidence->totals.push_back(*total);
    evidence->totals.insert(evidence->totals.end(), witnesses.begin(), witnesses.end());
}

// ---- invoices ----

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

// The sums of the item rows' amount and tax columns: on each row the amount stands before its
// rate ("6%") and the tax after it. A row that cannot be split so is left out: the sums then
// witness no total, which leaves a total unread rather than wrong.
struct ItemSums {
    qint64 net = 0;
    qint64 tax = 0;
};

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

// ---- tax payments ----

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
    static const QRegularExpression numero(
        QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]? ?((?:\\d ?){10,30})(?!\\d)"));
    if (auto match = firstMatch(lines, numero)) return compact(match->captured(1));
    static const QRegularExpression slip(
        QStringLiteral("(?<!原)(?:凭证(?:字号|号码|号)|\\S证字号)[:,.。]? ?([A-Za-z0-9]{4,40})"));
    if (auto match = firstMatch(lines, slip)) return match->captured(1);
    static const QRegularExpression ticket(QStringLiteral("票证号码[:,.。]? ?([A-Za-z0-9]+)"));
    if (auto match = firstMatch(lines, ticket)) return match->captured(1);
    const bool original = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("原凭证号"));
    });
    if (original && !rows.empty()) {
        static const QRegularExpression first(QStringLiteral("^([A-Za-z0-9]{8,})(?![A-Za-z0-9])"));
        if (const QRegularExpressionMatch match = first.match(lines[rows.front()]); match.hasMatch())
            return match.captured(1);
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

Json readTaxPayment(const QStringList& lines, Evidence* evidence) {
    Json out = Json::object();
    std::optional<QString> date;
    // The day of payment under its label, or under the label with one character misread
    // ("转王日期"); never 入（退）库日期 nor 所属日期.
    for (const char16_t* label : {u"填发日期", u"缴款日期", u"转账日期", u"交易日期", u"扣款日期",
                                  u"(?:[填缴转交扣]\\S|\\S[发款账易])日期"})
        if (!date) date = labelledDate(lines, QString::fromUtf16(label));
    put(out, "date", date);
    const TaxTable table = taxTable(lines);
    const std::vector<qsizetype>& rows = table.rows;
    const std::optional<QString> no = certificateNumber(lines, rows);
    put(out, "no", no);
    if (evidence && !no)
        evidence->numberText = textAfter(
            lines, QRegularExpression(
                       QStringLiteral("(?<![A-Za-z])(?:N[oO0º°]|№)[.,:]?|证字号[:,.。]?|票证号码[:,.。]?")));

    // The amount: a labelled "实缴金额 88.50"; else the printed total (after 小写 or 金额合计, and
    // its capitals), checked against the sum of the paid column over the table's rows.
    static const QRegularExpression paid(QStringLiteral("实缴(?:\\(退\\))?金额(?:\\(小写\\))?"));
    std::optional<qint64> amount;
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch match = paid.match(line); match.hasMatch()) {
            if ((amount = leadingAmount(line.mid(match.capturedEnd())))) break;
        }
    }
    if (amount && evidence) evidence->totals.push_back(*amount);
    if (!amount) {
        std::optional<qint64> column;
        for (const qsizetype row : table.whole ? rows : std::vector<qsizetype>()) {
            const std::vector<qint64> amounts = amountsIn(lines[row]);
            // A row whose figure was lost leaves no sum to check by.
            if (amounts.empty()) {
                column.reset();
                break;
            }
            column = column.value_or(0) + amounts.back();
        }
        PrintedTotal printed = printedTotal(
            lines, QRegularExpression(QStringLiteral("金额合计|合计金额|大写|(?=") + kSmall + u')'));
        // The totals line whose label was misread: the figure it marks with the yen sign.
        if (!printed.figure && table.totals >= 0) {
            static const QRegularExpression marked(QStringLiteral("¥ ?(?=\\d)"));
            const QString& line = lines[table.totals];
            if (const QRegularExpressionMatch sign = marked.match(line); sign.hasMatch())
                printed.figure = firstTotalAmount(line.mid(sign.capturedStart()));
        }
        std::vector<qint64> witnesses;
        if (column) witnesses.push_back(*column);
        amount = settledTotal(printed, witnesses);
        addTotals(evidence, printed, witnesses);
        // The column alone only where no total is printed: a total printed but not read leaves the
        // sum nothing to be checked by.
        static const QRegularExpression totalLabel(QStringLiteral("合计|大写|") + kSmall);
        const bool totalPrinted = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return totalLabel.match(line).hasMatch();
        });
        if (!printed.figure && !printed.capitals && !totalPrinted) amount = column;
    }
    if (amount) put(out, "amount", centsText(*amount));
    put(out, "period", periodOf(lines, rows));
    // A table's type is its first row's; another row's type would be a wrong one.
    put(out, "tax_type", rows.empty() ? taxTypeIn(lines.join(u'\n')) : rowTaxType(lines[rows.front()]));
    return out;
}

// The lines as one spelling, blank lines left out.
QStringList cleanedLines(const QStringList& lines) {
    QStringList cleaned;
    for (const QString& line : lines) {
        const QString text = cleanLine(line).trimmed();
        if (!text.isEmpty()) cleaned.append(text);
    }
    return cleaned;
}

Json readCleaned(DocumentKind kind, const QString& entityName, const QStringList& lines, Evidence* evidence) {
    return kind == DocumentKind::invoice ? readInvoice(entityName, lines, evidence)
                                         : readTaxPayment(lines, evidence);
}

// Whether `number` may be what `seen` shows where the first reading looked for it: every figure the
// first reading made out there, but one, stands at the same place in it.
bool agreesWith(const QString& seen, const QString& number) {
    int differences = 0;
    for (qsizetype i = 0; i < std::min(seen.size(), number.size()); ++i)
        if (seen[i].isDigit() && seen[i] != number[i]) ++differences;
    return differences <= 1;
}

}  // namespace

Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines) {
    Evidence seen;
    const Json first = readCleaned(kind, entityName, cleanedLines(lines), &seen);
    const Json second = readCleaned(kind, entityName, cleanedLines(chineseLines), nullptr);
    const auto has = [](const Json& reading, const char* key) { return reading.contains(key); };
    Json out = Json::object();
    const auto take = [&](const char* key) {
        if (has(first, key))
            out[key] = first[key];
        else if (has(second, key))
            out[key] = second[key];
    };
    take("date");
    if (has(first, "no"))
        out["no"] = first["no"];
    else if (has(second, "no") && agreesWith(seen.numberText, json::text(second, "no")))
        out["no"] = second["no"];
    // The amount of the second reading only where nothing the first saw contradicts it; the tax
    // of the reading whose amount is taken, or of the other when their amounts agree.
    const Json* amountFrom = has(first, "amount") ? &first : nullptr;
    if (!amountFrom && has(second, "amount")) {
        const std::optional<qint64> amount = centsOf(json::text(second, "amount"));
        if (amount && (seen.totals.empty() ||
                       std::find(seen.totals.begin(), seen.totals.end(), *amount) != seen.totals.end()))
            amountFrom = &second;
    }
    if (amountFrom) {
        out["amount"] = (*amountFrom)["amount"];
        const Json& other = amountFrom == &first ? second : first;
        if (has(*amountFrom, "tax"))
            out["tax"] = (*amountFrom)["tax"];
        else if (has(other, "tax") && has(other, "amount") && other["amount"] == out["amount"])
            out["tax"] = other["tax"];
    } else if (!has(first, "amount") && !has(second, "amount")) {
        take("tax");
    }
    // Direction and partner as the readings agree (a partner goes with its reading's direction);
    // two readings that disagree decide nothing.
    const bool disagree =
        has(first, "direction") && has(second, "direction") && first["direction"] != second["direction"];
    if (!disagree) {
        take("direction");
        take("partner");
    }
    for (const char* key : {"period", "tax_type", "seller_name", "buyer_name"}) take(key);
    if (kind == DocumentKind::invoice && !out.empty()) {
        if (out.contains("no"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "no"));
        else if (out.contains("date"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "date"));
    }
    return out;
}

Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines) {
    return readCleaned(kind, entityName, cleanedLines(lines), nullptr);
}
