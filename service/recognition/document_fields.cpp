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
    // Blanks stay only between two pieces of Latin script or figures; a wide gap (three blanks or
    // more, as recognition keeps between the columns of a form) stays as a tab.
    const auto sticky = [](QChar c) { return isHan(c) || QStringLiteral("():¥,.%/\t").contains(c); };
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
            if (next - i >= 3)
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
// minus sign or inside a longer figure is none.
const QRegularExpression& moneyPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "(¥ ?)?(?<![\\d.,\\-])((?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d{1,2})?)(?![\\d,]|\\.\\d)"));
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

// The first run of Chinese characters in `text` that is an amount in capitals, whole: a run with
// one character misread is no amount, rather than the amount its readable part would make.
std::optional<qint64> capitalAmountIn(const QString& text) {
    static const QRegularExpression run(QStringLiteral("\\p{Han}{2,}"));
    QRegularExpressionMatchIterator it = run.globalMatch(text);
    while (it.hasNext())
        if (const std::optional<qint64> cents = capitalCents(it.next().captured())) return cents;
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
const QString kSep = QStringLiteral(":?");

std::optional<QString> labelledDate(const QStringList& lines, const QString& label) {
    // The first real date after the label: a misread day (2月30日) does not hide a later one.
    const QRegularExpression pattern(label + kSep + kDate);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch()) continue;
        if (auto date = dateOf(match.captured(1), match.captured(2), match.captured(3))) return date;
    }
    return std::nullopt;
}

// What a labelled total says, read from its line and, when the figures went to the next lines
// (a row split in two by the recognition), from up to two lines more: the figure after "小写" or
// else the first amount, and the capital numerals.
struct PrintedTotal {
    std::optional<qint64> figure;
    std::optional<qint64> capitals;
};

PrintedTotal printedTotal(const QStringList& lines, const QRegularExpression& label) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        PrintedTotal total;
        QString rest = lines[i].mid(match.capturedEnd());
        for (qsizetype next = i + 1; next < std::min(lines.size(), i + 3); ++next) {
            if (!amountsIn(rest).empty() && (capitalAmountIn(rest) || !rest.contains(QStringLiteral("大写"))))
                break;
            rest += u' ' + lines[next];
        }
        static const QRegularExpression small(QStringLiteral("小写\\)?"));
        if (const QRegularExpressionMatch after = small.match(rest); after.hasMatch())
            total.figure = leadingAmount(rest.mid(after.capturedEnd()));
        if (!total.figure) {
            const std::vector<qint64> amounts = amountsIn(rest);
            if (!amounts.empty()) total.figure = amounts.front();
        }
        total.capitals = capitalAmountIn(rest);
        if (total.figure || total.capitals) return total;
    }
    return {};
}

// The amount a total settles on: figure and capitals when they agree; when they differ, the one
// that `witness` (a sum of other printed figures) confirms, else none, for the user to read it;
// one of them alone when the other is missing.
std::optional<qint64> settledTotal(const PrintedTotal& total, const std::vector<qint64>& witnesses) {
    if (total.figure && total.capitals) {
        if (*total.figure == *total.capitals) return total.figure;
        for (const qint64 witness : witnesses) {
            if (witness == *total.capitals) return total.capitals;
            if (witness == *total.figure) return total.figure;
        }
        return std::nullopt;
    }
    return total.figure ? total.figure : total.capitals;
}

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

// The type named first in the text; at one place the longest name wins, so that 土地增值税 is not
// read as 增值税.
std::optional<QString> taxTypeOf(const QStringList& lines) {
    const QString text = lines.join(u'\n');
    qsizetype bestAt = -1;
    QString best;
    for (const QString& name : taxTypes()) {
        const qsizetype at = text.indexOf(cleanLine(name));
        if (at < 0) continue;
        if (bestAt < 0 || at < bestAt || (at == bestAt && name.size() > best.size())) {
            bestAt = at;
            best = name;
        }
    }
    if (bestAt < 0) return std::nullopt;
    return best;
}

// The two party blocks of an invoice: each one's name and everything printed in it.
struct Parties {
    QString buyer;
    QString seller;
    QString buyerText;
    QString sellerText;
};

enum class Block { none, buyer, seller };

// Where a block's label or a name's label stands on a line. A block is named in full (购买方,
// 销售方, with or without 信息), shortened (购方, 销方), or, printed upright down the block's edge,
// by the one character that the recognition puts before the block's first label (购名称, 销名称).
struct PartyMark {
    qsizetype at = 0;
    qsizetype end = 0;
    Block block = Block::none;  // none: a name's label
};

std::vector<PartyMark> partyMarks(const QString& line) {
    static const QRegularExpression marks(QStringLiteral(
        "(购买方|购货方|购方|[购买](?=名称))|(销售方|销货方|销方|[销售](?=名称))|((?<![目务物品])名称:?)"));
    std::vector<PartyMark> out;
    QRegularExpressionMatchIterator it = marks.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        PartyMark mark{match.capturedStart(), match.capturedEnd(), Block::none};
        if (match.capturedLength(1))
            mark.block = Block::buyer;
        else if (match.capturedLength(2))
            mark.block = Block::seller;
        else if (!match.captured(3).endsWith(u':') && match.capturedStart() > 0 &&
                 (out.empty() || out.back().end != match.capturedStart()))
            continue;  // "名称" without a colon counts only at the start of a line or after a block's label
        out.push_back(mark);
    }
    return out;
}

// A name as printed, without the labels that follow it in the same block.
QString nameValue(const QString& text) {
    static const QRegularExpression stop(
        QStringLiteral("(统一社会信用代码|纳税人识别号|识别号|地址|电话|开户行|银行账号|账号|税号)"));
    // A name ends at the gap to the next column.
    QString value = text.section(u'\t', 0, 0);
    if (const QRegularExpressionMatch end = stop.match(value); end.hasMatch())
        value.truncate(end.capturedStart());
    static const QRegularExpression edges(QStringLiteral("^(?:信息)?[\\s:]+|[\\s:,.]+$"));
    value.remove(edges);
    return value;
}

Parties partiesOf(const QStringList& lines) {
    Parties parties;
    Block block = Block::none;
    const auto append = [&parties](Block owner, const QString& text) {
        if (owner == Block::buyer) parties.buyerText += text;
        if (owner == Block::seller) parties.sellerText += text;
    };
    // Blocks side by side with their labels upright (no label across): the columns of a line
    // between the head of the form and its table hold the buyer on the left, the seller on the
    // right.
    static const QRegularExpression across(QStringLiteral("购买方|销售方"));
    static const QRegularExpression head(QStringLiteral("开票日期|发票号码"));
    static const QRegularExpression table(QStringLiteral("项目名称|金额|税额|合计"));
    bool sideBySide = false;
    bool acrossSeen = false;
    for (const QString& line : lines) acrossSeen = acrossSeen || across.match(line).hasMatch();
    for (const QString& line : lines) {
        if (head.match(line).hasMatch()) sideBySide = !acrossSeen;
        if (table.match(line).hasMatch()) sideBySide = false;
        if (sideBySide && line.contains(u'\t')) {
            parties.buyerText += line.section(u'\t', 0, 0);
            parties.sellerText += line.section(u'\t', 1);
        }
        const std::vector<PartyMark> marks = partyMarks(line);
        if (!sideBySide) append(block, line.left(marks.empty() ? line.size() : marks.front().at));
        QList<QString> names;
        QList<Block> owners;
        for (size_t i = 0; i < marks.size(); ++i) {
            const qsizetype valueEnd = i + 1 < marks.size() ? marks[i + 1].at : line.size();
            const QString value = line.mid(marks[i].end, valueEnd - marks[i].end);
            if (marks[i].block != Block::none) {
                block = marks[i].block;
                // "购买方：青禾小店" names the block without a name's label.
                const bool labelFollows = i + 1 < marks.size() && marks[i + 1].at == marks[i].end;
                const bool colon = value.startsWith(u':') || value.startsWith(QStringLiteral("信息:"));
                if (!labelFollows && colon && !nameValue(value).isEmpty()) {
                    names.append(nameValue(value));
                    owners.append(block);
                }
            } else {
                names.append(nameValue(value));
                owners.append(block);
            }
            if (!sideBySide) append(block, value);
        }
        // Two names on one line under one label: the blocks stand side by side, buyer first.
        if (names.size() >= 2 && owners[0] == owners[1]) {
            owners[0] = Block::buyer;
            owners[1] = Block::seller;
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].isEmpty()) continue;
            if (owners[i] == Block::buyer && parties.buyer.isEmpty()) parties.buyer = names[i];
            if (owners[i] == Block::seller && parties.seller.isEmpty()) parties.seller = names[i];
        }
    }
    return parties;
}

// How well `entity` shows in `text`: 2 when it stands there whole, 1 when most of its characters
// stand there in order (a name the recognition misread a little), 0 otherwise.
int entityShowing(const QString& text, const QString& entity) {
    if (entity.isEmpty() || text.isEmpty()) return 0;
    if (text.contains(entity)) return 2;
    if (entity.size() < 4) return 0;
    // The longest common subsequence, row by row.
    std::vector<int> previous(size_t(entity.size()) + 1, 0), current(previous.size(), 0);
    for (const QChar c : text) {
        for (qsizetype j = 1; j <= entity.size(); ++j)
            current[size_t(j)] = c == entity[j - 1] ? previous[size_t(j - 1)] + 1
                                                    : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        std::swap(previous, current);
    }
    return previous.back() * 4 >= entity.size() * 3 ? 1 : 0;
}

void put(Json& out, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) out[key] = json::str(*value);
}

// The figures of a table's total row ("合计 ¥3000.00 ¥180.00"): on the row itself, or on the next
// line when the recognition put them there.
std::vector<qint64> totalRowAmounts(const QStringList& lines) {
    static const QRegularExpression row(QStringLiteral("(?<!价税|金额|税额)合计(?!税额|金额|\\(大写)"));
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

Json readInvoice(const QString& entityName, const QStringList& lines) {
    Json out = Json::object();
    std::optional<QString> no;
    if (auto match = firstMatch(lines, QRegularExpression(QStringLiteral("号码") + kSep + "([\\d ]+)"))) {
        const QString digits = compact(match->captured(1));
        if (digits.size() == 8 || digits.size() == 20) no = digits;
    }
    // A label the recognition misread still leaves the twenty digits of an electronic invoice's
    // number at the head of the form, above its dates and parties.
    static const QRegularExpression twenty(QStringLiteral("(?<![\\dA-Za-z])\\d{20}(?![\\dA-Za-z])"));
    for (qsizetype i = 0; !no && i < std::min<qsizetype>(lines.size(), 4); ++i)
        if (const QRegularExpressionMatch match = twenty.match(compact(lines[i])); match.hasMatch())
            no = match.captured();
    const std::optional<QString> date = labelledDate(lines, QStringLiteral("开票日期"));
    put(out, "date", date);
    put(out, "no", no);

    // The total with tax, its capitals checked against its figure, and the tax: after a literal
    // "合计税额", else the tax column of the table's total row, the pair of that row that makes
    // the total when there are more figures.
    const std::vector<qint64> row = totalRowAmounts(lines);
    std::vector<qint64> witnesses;
    if (row.size() == 2) witnesses.push_back(row[0] + row[1]);
    PrintedTotal printed = printedTotal(lines, QRegularExpression(QStringLiteral("价税合计")));
    // A misread label still leaves the figure after "小写".
    if (!printed.figure && !printed.capitals)
        printed = printedTotal(lines, QRegularExpression(QStringLiteral("(?=小写)")));
    std::optional<qint64> amount = settledTotal(printed, witnesses);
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
        // A total row whose label was misread, or the one item's row: any row but the total's own.
        for (qsizetype i = 0; !tax && i < lines.size(); ++i)
            if (!lines[i].contains(QStringLiteral("价税")) && !lines[i].contains(QStringLiteral("小写")))
                tax = pairMakingTotal(amountsIn(lines[i]), *amount);
    } else if (!tax && row.size() == 2) {
        tax = taxColumnFirst(lines) ? row[0] : row[1];
        if (!printed.figure && !printed.capitals) amount = row[0] + row[1];
    }
    if (amount) put(out, "amount", centsText(*amount));
    if (tax && (!amount || *tax <= *amount)) put(out, "tax", centsText(*tax));

    // Ours is the block that holds the entity's name: the buyer receives, the seller issues.
    const Parties parties = partiesOf(lines);
    const QString entity = compact(cleanLine(entityName));
    if (!entity.isEmpty()) {
        // The block's name first, misread a little or not; else the name anywhere in the block.
        const auto holding = [&entity](const QString& name, const QString& text) {
            if (const int byName = entityShowing(compact(name), entity)) return byName + 2;
            return entityShowing(compact(text), entity) == 2 ? 1 : 0;
        };
        const int seller = holding(parties.seller, parties.sellerText);
        const int buyer = holding(parties.buyer, parties.buyerText);
        if (seller > buyer) {
            out["direction"] = "开票";
            put(out, "partner", parties.buyer);
        } else if (buyer > seller) {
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

// The amounts of a table column: the last amount of each row under the header line that names
// it, up to the row of totals or the end of the table.
std::optional<qint64> columnSum(const QStringList& lines, const QRegularExpression& header) {
    static const QRegularExpression end(QStringLiteral("合计|大写|备注|填票人|税务机关"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = header.match(lines[i]);
        if (!match.hasMatch() || !amountsIn(lines[i].mid(match.capturedEnd())).empty()) continue;
        std::optional<qint64> sum;
        for (qsizetype row = i + 1; row < lines.size() && !end.match(lines[row]).hasMatch(); ++row) {
            const std::vector<qint64> amounts = amountsIn(lines[row]);
            if (!amounts.empty()) sum = sum.value_or(0) + amounts.back();
        }
        return sum;
    }
    return std::nullopt;
}

// The first month of a period range ("2026-11-01至2026-11-30") after the label, on its line or, in
// a table, on a row below it.
std::optional<QString> periodOf(const QStringList& lines) {
    static const QRegularExpression label(QStringLiteral("税款所属(?:时期|期)"));
    static const QRegularExpression start(kDate);
    static const QRegularExpression range(kDate + QStringLiteral(" ?(?:至|到|~|～|-{1,2}) ?") + kDate);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = label.match(lines[i]);
        if (!match.hasMatch()) continue;
        const QString rest = lines[i].mid(match.capturedEnd());
        QRegularExpressionMatch first = start.match(rest);
        if (!first.hasMatch() || first.capturedStart() > 2) {
            first = QRegularExpressionMatch();
            for (qsizetype row = i + 1; row < std::min(lines.size(), i + 6); ++row) {
                if (const QRegularExpressionMatch found = range.match(lines[row]); found.hasMatch()) {
                    first = found;
                    break;
                }
            }
        }
        if (first.hasMatch())
            if (auto date = dateOf(first.captured(1), first.captured(2), first.captured(3)))
                return date->left(7);
    }
    return std::nullopt;
}

Json readTaxPayment(const QStringList& lines) {
    Json out = Json::object();
    std::optional<QString> date = labelledDate(lines, QStringLiteral("填发日期"));
    if (!date) date = labelledDate(lines, QStringLiteral("缴款日期"));
    put(out, "date", date);
    if (auto match = firstMatch(lines, QRegularExpression(QStringLiteral("(?:票证号码|号码)") + kSep +
                                                          QStringLiteral("([A-Za-z0-9]+)"))))
        put(out, "no", match->captured(1));

    // A labelled "实缴金额 88.50" is the amount; "实缴(退)金额" heading a column adds up its rows,
    // which witness the printed total (金额合计, figure and capitals).
    static const QRegularExpression paid(QStringLiteral("实缴(?:\\(退\\))?金额(?:\\(小写\\))?"));
    std::optional<qint64> amount;
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch match = paid.match(line); match.hasMatch()) {
            if ((amount = leadingAmount(line.mid(match.capturedEnd())))) break;
        }
    }
    if (!amount) {
        const std::optional<qint64> column = columnSum(lines, paid);
        const PrintedTotal printed = printedTotal(lines, QRegularExpression(QStringLiteral("金额合计")));
        std::vector<qint64> witnesses;
        if (column) witnesses.push_back(*column);
        amount = settledTotal(printed, witnesses);
        if (!printed.figure && !printed.capitals) amount = column;
    }
    if (amount) put(out, "amount", centsText(*amount));
    put(out, "period", periodOf(lines));
    put(out, "tax_type", taxTypeOf(lines));
    return out;
}

}  // namespace

Json mergedDocumentFields(DocumentKind kind, const Json& first, const Json& second) {
    static const char* const keys[] = {"date",    "no",     "amount",   "tax",         "direction",
                                       "partner", "period", "tax_type", "seller_name", "buyer_name"};
    Json out = Json::object();
    for (const char* key : keys) {
        if (first.is_object() && first.contains(key))
            out[key] = first[key];
        else if (second.is_object() && second.contains(key))
            out[key] = second[key];
    }
    if (kind == DocumentKind::invoice && !out.empty()) {
        if (out.contains("no"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "no"));
        else if (out.contains("date"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "date"));
    }
    return out;
}

Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines) {
    QStringList cleaned;
    for (const QString& line : lines) {
        const QString text = cleanLine(line).trimmed();
        if (!text.isEmpty()) cleaned.append(text);
    }
    return kind == DocumentKind::invoice ? readInvoice(entityName, cleaned) : readTaxPayment(cleaned);
}
