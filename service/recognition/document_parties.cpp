#include "service/recognition/document_parties.h"

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

namespace document_reading {

namespace {

// A block's label before a name: named in full (购买方, 销售方, with or without 信息), shortened
// (购方, 销方, 购货方), or, printed upright down the block's edge, by the one character that the
// recognition puts before the block's first label (购名称, 销名称).
Block blockBefore(const QString& text) {
    // Marks the recognition put around an upright label's character ("销,", "购!") do not count.
    QString label = text;
    static const QRegularExpression noise(QStringLiteral("[^") + kHan + QStringLiteral("]+$"));
    label.remove(noise);
    static const QRegularExpression buyer(
        QStringLiteral("(?:购买方|购货方|购方|买方|购货单位|购买单位|[购买])(?:信息)?$"));
    static const QRegularExpression seller(
        QStringLiteral("(?:销售方|销货方|销方|卖方|销货单位|销售单位|[销售])(?:信息)?$"));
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
    // A label without its colon leaves the gap before its value.
    QString value = text.trimmed().section(u'\t', 0, 0);
    // Any label ends a name, a block's own ("销方名称", "销售方:") or the invoice's ("发票号码").
    static const QRegularExpression stop(QStringLiteral(
        "统一社会|社会信用|信用代码|纳税人|识别号|地址|电话|开户行|银行账号|账号|税号|密码区|备注|名称:|"
        "(?:购买方|销售方|购货方|销货方|购方|销方)(?:信息)?(?:名称|:)|发票号码|发票代码|开票日期|校验码|"
        "机器编号|机打号码|收款员|身份证"));
    if (const QRegularExpressionMatch end = stop.match(value); end.hasMatch())
        value.truncate(end.capturedStart());
    static const QRegularExpression cipher(QStringLiteral("[+*/<>=]|\\d{3,}|[-\\d]{4,}"));
    if (const QRegularExpressionMatch end = cipher.match(value); end.hasMatch())
        value.truncate(end.capturedStart());
    // After a legal form, a character of the next area's upright label ends the name, and so do
    // the characters of a block's upright label and a tail that is no branch's name: marks,
    // letters, or one character left of the next label.
    static const QRegularExpression form(
        QStringLiteral("(?:公司|商行|经营部|工作室|门市部|事务所|合作社|服务部|批发部|营业部|商店|商场|超市|"
                       "店|厂|馆|中心|分行|支行)"
                       "(?:\\([^)]*\\))?"));
    static const QRegularExpression foreignTail(QStringLiteral("^(?:[密码区备注]|[购买销售方信息]+$|[") +
                                                kHan + QStringLiteral("]?(?:[^") + kHan +
                                                QStringLiteral("].*)?$)"));
    QRegularExpressionMatchIterator forms = form.globalMatch(value);
    while (forms.hasNext()) {
        const QRegularExpressionMatch end = forms.next();
        if (foreignTail.match(value.mid(end.capturedEnd())).hasMatch()) {
            value.truncate(end.capturedEnd());
            break;
        }
    }
    // Marks a form's strokes leave before the name whole (。，、 and quotes) are taken off; a mark
    // glued to a character at either end stands where one was lost.
    static const QString lost = QStringLiteral("[#@~%&^_.*]");
    // (Marks after it, a blank among them, are what is left of the end.)
    static const QRegularExpression glued(QStringLiteral("^(?:信息)?\\s*") + lost + QStringLiteral("+[") +
                                          kHan + QStringLiteral("]|[") + kHan + QStringLiteral("]") + lost +
                                          QStringLiteral("(?:") + lost + QStringLiteral("|\\s)*$"));
    if (glued.match(value).hasMatch()) return QString();
    static const QRegularExpression edges(QStringLiteral("^(?:信息)?[^") + kHan +
                                          QStringLiteral("A-Za-z0-9(]+|[^") + kHan +
                                          QStringLiteral("A-Za-z0-9)]+$"));
    value.remove(edges);
    // A lone upright label's character left at the end.
    static const QRegularExpression label(QStringLiteral("(?<=[") + kHan +
                                          QStringLiteral("]{2})[密码区备注]$"));
    value.remove(label);
    return wholeName(value).value_or(QString());
}

// Whether a name ends as a business's does (公司, 商行, 经营部 …).
bool hasLegalForm(const QString& name) {
    static const QRegularExpression form(
        QStringLiteral("(?:公司|商行|经营部|工作室|门市部|事务所|合作社|服务部|批发部|营业部|商店|商场|超市|"
                       "店|厂|馆|中心|分行|支行)"
                       "(?:\\([^)]*\\))?$"));
    return form.match(name).hasMatch();
}

// Whether a name's value `value` runs to its line's end and goes on on `next`: no gap nor label
// after it on its line, a value that does not end as a business's name does, and a next line of
// Chinese characters alone (a branch's brackets allowed) that holds no label.
bool goesOn(const QString& value, const QString& next) {
    static const QRegularExpression piece(QStringLiteral("^[") + kHan + QStringLiteral("()\\x{FFFD}]{2,}$"));
    static const QRegularExpression label(QStringLiteral(
        "名称|名\\S?称|统一社会|信用代码|纳税人|识别号|身份证|地址|电话|开户行|账号|项目|规格|单位|数量|单价|"
        "金额|"
        "税率|税额|合计|价税|备注|密码区|开票人|收款人|复核|购买方|销售方|购方|销方|信息|站|日期|号码"));
    const QString name = compact(value).remove(QChar(kDoubtful));
    if (name.isEmpty() || value.contains(u'\t') || label.match(value).hasMatch() || hasLegalForm(name))
        return false;
    return piece.match(compact(next)).hasMatch() && !label.match(next).hasMatch() &&
           blockHeader(next) == Block::none;
}

// The name on a line whose label was lost, when it ends as a business's name does, in the block
// an upright label's character before it names, else in `context`.
std::optional<PartyName> unlabelledName(const QString& line, Block context) {
    static const QRegularExpression lead(QStringLiteral("^[^") + kHan + QStringLiteral("]*([购买销售])?[^") +
                                         kHan + QStringLiteral("]*"));
    const QRegularExpressionMatch start = lead.match(line);
    QString text = line.mid(start.capturedEnd());
    // What is left of a misread label: up to a colon near the start, or 名/称 with marks. A line
    // with nothing left of its label holds no labelled field.
    static const QRegularExpression misread(QStringLiteral("^(?:[^:\\t]{0,8}:|(?:名称?|称)[^") + kHan +
                                            QStringLiteral("]+)"));
    const QRegularExpressionMatch label = misread.match(text);
    if (!label.hasMatch()) return std::nullopt;
    // Another field's label (开户行及账号, 地址电话 …), however misread around it: its value is no name.
    static const QRegularExpression otherField(
        QStringLiteral("开户|账号|银行|地址|电话|识别|代码|号码|编号"));
    if (otherField.match(label.captured()).hasMatch()) return std::nullopt;
    text.remove(0, label.capturedLength());
    const QString name = partyName(text);
    if (name.isEmpty() || !hasLegalForm(name)) return std::nullopt;
    const Block block = start.capturedLength(1) == 0                         ? context
                        : QStringLiteral("购买").contains(start.captured(1)) ? Block::buyer
                                                                             : Block::seller;
    return PartyName{name, block, 0};
}

// The names of an invoice's parties, in reading order, with what their labels say of their block.
std::vector<PartyName> partyNames(const QStringList& lines) {
    // "名称" labels a name only after a colon, at the start of a line or after a block's label:
    // 项目名称, 服务名称 and the like head the table. Misread, it still shows as 名 or 称 before
    // the colon ("名Bh:", "4称。").
    static const QRegularExpression label(
        QStringLiteral("(?<![目务物品人行库种])(?:名[^") + kHan + QStringLiteral("\\s]?称|名[^") + kHan +
        QStringLiteral(":\\s]{1,3}(?=[:。])|(?<![") + kHan + QStringLiteral("])称(?=[:。]))([:。]?)"));
    // An itinerary's issuer (填开单位) is its seller.
    static const QRegularExpression blockLabel(
        QStringLiteral("(购买方|购货方|购方|销售方|销货方|销方|填开单位)(?:信息)?:(?!名称)"));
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
            if (std::optional<PartyName> name = unlabelledName(lines[i - 1], context)) {
                out.push_back({name->name, name->block, i - 1});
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
            // A label that goes on past 名称 ("名称及身份证号码：", "名称及身份证号码/统一社会信用代码"):
            // the name stands after it, never inside it, and never on the line after the label's
            // first piece.
            static const QRegularExpression labelGoesOn(
                QStringLiteral("^(?:(?:及|/|或|\\()[^:\\t]{0,14}(?::|$)|(?:及|/"
                               "|或|\\(|\\)|身份证号码|身份证号|身份证|统一社会信用代码|"
                               "社会信用代码|信用代码|纳税人识别号|识别号|组织机构代码)+)"));
            value.remove(labelGoesOn);
            // The label of the next block ends this name ("购名称:甲 销名称:乙").
            static const QRegularExpression nextBlock(
                QStringLiteral("(?:购买方|销售方|购货方|销货方|购方|销方|[购买销售])(?:信息)?$"));
            if (k + 1 < starts.size()) value.remove(nextBlock);
            // A name that runs to the line's end may go on on the next line, where that line is a
            // value with no label ("…新材料科技", then "有限公司"): it belongs to the name. Where two
            // names share the line, the piece could be either's, and where the name with it does not
            // end as a business's does, it may be something else: the name is in doubt.
            if (k + 1 == starts.size() && i + 1 < lines.size() && goesOn(value, lines[i + 1])) {
                const QString joined = compact(value + lines[i + 1]).remove(QChar(kDoubtful));
                if (starts.size() > 1 || !hasLegalForm(joined)) continue;
                value += lines[i + 1];
            }
            QString name = partyName(value);
            // Labels printed above their values ("名称 统一社会信用代码/纳税人识别号", then the
            // values): the name is the next line's first, where that line holds no label and the
            // name ends as a business's does (what follows it may be another column's).
            static const QRegularExpression labelsOnly(
                QStringLiteral("^[\\s:]*(?:统一社会信用代码|纳税人识别号|[/\\s])*$"));
            if (name.isEmpty() && starts.size() == 1 && labelsOnly.match(value).hasMatch() &&
                i + 1 < lines.size() && !lines[i + 1].contains(u':') && !label.match(lines[i + 1]).hasMatch())
                if (const QString below = partyName(lines[i + 1]); hasLegalForm(below)) name = below;
            if (name.isEmpty()) continue;
            out.push_back({name, starts[k].block != Block::none ? starts[k].block : context, i});
        }
        if (!starts.empty()) context = Block::none;
    }
    return out;
}

}  // namespace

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
    for (const PartyName& name : names) {
        if (name.block == Block::buyer) parties.buyer.append(name.name);
        if (name.block == Block::seller) parties.seller.append(name.name);
    }
    return parties;
}

Block entityBlock(const QString& entity, const Parties& parties) {
    // How much a block's names show the entity: all of them (the least), or any (the most).
    const auto shows = [&entity](const QStringList& names, bool all) {
        double least = 1, most = 0;
        for (const QString& name : names) {
            const double likeness = nameLikeness(entity, compact(name).remove(QChar(kDoubtful)));
            least = std::min(least, likeness);
            most = std::max(most, likeness);
        }
        return names.isEmpty() ? 0 : all ? least : most;
    };
    const auto clear = [](double best, double other) {
        return best >= 0.75 && (best - other >= 0.2 || (best == 1 && other < 0.95));
    };
    if (clear(shows(parties.buyer, true), shows(parties.seller, false))) return Block::buyer;
    if (clear(shows(parties.seller, true), shows(parties.buyer, false))) return Block::seller;
    return Block::none;
}

}  // namespace document_reading
