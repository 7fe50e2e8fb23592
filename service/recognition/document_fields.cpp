#include "service/recognition/document_fields.h"

#include "base/money.h"

#include <QDate>
#include <QRegularExpression>
#include <optional>

namespace {

// Recognition puts blanks between Chinese characters and inside numbers; the labels and values
// are matched without any.
QString compact(const QString& line) {
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QString out = line;
    out.remove(blanks);
    return out;
}

// The first capture of `pattern` on any line, in line order.
std::optional<QRegularExpressionMatch> firstMatch(const QStringList& lines, const QRegularExpression& pattern) {
    for (const QString& line : lines) {
        QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) return match;
    }
    return std::nullopt;
}

// An amount as printed ("¥1,130.00") with two decimals; nothing when it is no amount.
std::optional<QString> amountOf(QString text) {
    text.remove(QRegularExpression(QStringLiteral("[¥￥,，\\s]")));
    static const QRegularExpression plain(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (!plain.match(text).hasMatch()) return std::nullopt;
    const std::optional<Money> money = Money::parse(text);
    if (!money) return std::nullopt;
    return money->roundedToCents().toFixed(2);
}

// yyyy年M月d日 or yyyy-MM-dd (also with "/" or "."), a real date, as yyyy-MM-dd.
std::optional<QString> dateOf(const QString& year, const QString& month, const QString& day) {
    const QDate date(year.toInt(), month.toInt(), day.toInt());
    if (!date.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

const QString kDate = QStringLiteral("(\\d{4})(?:年|[-/.])(\\d{1,2})(?:月|[-/.])(\\d{1,2})日?");
const QString kAmount = QStringLiteral("([¥￥]?-?[\\d,，]+(?:\\.\\d+)?)");
const QString kSep = QStringLiteral("[:：;；]?");

std::optional<QString> labelledAmount(const QStringList& lines, const QString& label) {
    const QRegularExpression pattern(label + kSep + kAmount);
    if (auto match = firstMatch(lines, pattern)) return amountOf(match->captured(1));
    return std::nullopt;
}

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

// The tax types in the order of the tax-payment form's pick list.
const QStringList& taxTypes() {
    static const QStringList names{
        QStringLiteral("增值税"), QStringLiteral("城市维护建设税"), QStringLiteral("教育费附加"),
        QStringLiteral("地方教育附加"), QStringLiteral("经营所得个人所得税"), QStringLiteral("印花税"),
        QStringLiteral("房产税"), QStringLiteral("城镇土地使用税"), QStringLiteral("消费税"),
        QStringLiteral("个人所得税（工资薪金）"), QStringLiteral("企业所得税"), QStringLiteral("文化事业建设费"),
        QStringLiteral("残疾人就业保障金"), QStringLiteral("资源税"), QStringLiteral("土地增值税"),
        QStringLiteral("车船税"), QStringLiteral("耕地占用税"), QStringLiteral("契税"),
        QStringLiteral("环境保护税"), QStringLiteral("车辆购置税"), QStringLiteral("关税"),
        QStringLiteral("船舶吨税"), QStringLiteral("烟叶税")};
    return names;
}

// The type named first in the text; at one place the longest name wins, so that 土地增值税 is not
// read as 增值税.
std::optional<QString> taxTypeOf(const QStringList& lines) {
    const QString text = lines.join(u'\n');
    qsizetype bestAt = -1;
    QString best;
    for (const QString& name : taxTypes()) {
        const qsizetype at = text.indexOf(name);
        if (at < 0) continue;
        if (bestAt < 0 || at < bestAt || (at == bestAt && name.size() > best.size())) {
            bestAt = at;
            best = name;
        }
    }
    if (bestAt < 0) return std::nullopt;
    return best;
}

struct Parties {
    QString buyer;
    QString seller;
};

// The 名称 of the buyer's and the seller's blocks: a line with two names holds both, buyer first
// (the printed layout); otherwise a name belongs to the block whose label came last.
Parties partiesOf(const QStringList& lines) {
    static const QRegularExpression name(QStringLiteral("名称[:：]"));
    static const QRegularExpression stop(QStringLiteral("(名称[:：]|统一社会信用代码|纳税人识别号|销售方|购买方)"));
    Parties parties;
    enum class Block { none, buyer, seller } block = Block::none;
    for (const QString& line : lines) {
        QList<QString> names;
        QList<Block> owners;
        qsizetype at = 0;
        while (true) {
            const qsizetype buyerAt = line.indexOf(QStringLiteral("购买方"), at);
            const qsizetype sellerAt = line.indexOf(QStringLiteral("销售方"), at);
            const QRegularExpressionMatch next = name.match(line, at);
            const qsizetype nameAt = next.hasMatch() ? next.capturedStart() : -1;
            // Whichever of the three comes first on the rest of the line.
            qsizetype first = -1;
            for (qsizetype candidate : {buyerAt, sellerAt, nameAt}) {
                if (candidate >= 0 && (first < 0 || candidate < first)) first = candidate;
            }
            if (first < 0) break;
            if (first == buyerAt) {
                block = Block::buyer;
                at = buyerAt + 3;
            } else if (first == sellerAt) {
                block = Block::seller;
                at = sellerAt + 3;
            } else {
                const qsizetype valueAt = next.capturedEnd();
                const QRegularExpressionMatch end = stop.match(line, valueAt);
                const qsizetype valueEnd = end.hasMatch() ? end.capturedStart() : line.size();
                names.append(line.mid(valueAt, valueEnd - valueAt).trimmed());
                owners.append(block);
                at = valueEnd;
            }
        }
        if (names.size() >= 2 && owners[0] == owners[1]) {
            if (parties.buyer.isEmpty()) parties.buyer = names[0];
            if (parties.seller.isEmpty()) parties.seller = names[1];
            continue;
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].isEmpty()) continue;
            if (owners[i] == Block::buyer && parties.buyer.isEmpty()) parties.buyer = names[i];
            if (owners[i] == Block::seller && parties.seller.isEmpty()) parties.seller = names[i];
        }
    }
    return parties;
}

void put(Json& out, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) out[key] = json::str(*value);
}

Json readInvoice(const QString& entityName, const QStringList& lines) {
    Json out = Json::object();
    std::optional<QString> no;
    if (auto match = firstMatch(lines, QRegularExpression(QStringLiteral("发票号码") + kSep + "(\\d+)")))
        if (match->captured(1).size() == 8 || match->captured(1).size() == 20) no = match->captured(1);
    const std::optional<QString> date = labelledDate(lines, QStringLiteral("开票日期"));
    put(out, "date", date);
    put(out, "no", no);
    put(out, "amount", labelledAmount(lines, QStringLiteral("价税合计[（(〈<]?小写[）)〉>]?")));
    put(out, "tax", labelledAmount(lines, QStringLiteral("合计税额")));
    const Parties parties = partiesOf(lines);
    const QString entity = compact(entityName);
    if (!entity.isEmpty()) {
        if (!parties.seller.isEmpty() && parties.seller.contains(entity)) {
            out["direction"] = "开票";
            put(out, "partner", parties.buyer);
        } else if (!parties.buyer.isEmpty() && parties.buyer.contains(entity)) {
            out["direction"] = "收票";
            put(out, "partner", parties.seller);
        }
    }
    put(out, "seller_name", parties.seller);
    put(out, "buyer_name", parties.buyer);
    if (!out.empty()) {
        if (no) out["attachment_name"] = json::str(QStringLiteral("发票_") + *no);
        else if (date) out["attachment_name"] = json::str(QStringLiteral("发票_") + *date);
    }
    return out;
}

Json readTaxPayment(const QStringList& lines) {
    Json out = Json::object();
    std::optional<QString> date = labelledDate(lines, QStringLiteral("填发日期"));
    if (!date) date = labelledDate(lines, QStringLiteral("缴款日期"));
    put(out, "date", date);
    if (auto match = firstMatch(lines, QRegularExpression(QStringLiteral("(?:票证号码|号码)") + kSep +
                                                          QStringLiteral("([A-Za-z0-9]+)"))))
        put(out, "no", match->captured(1));
    std::optional<QString> amount = labelledAmount(lines, QStringLiteral("实缴金额(?:[（(]小写[）)])?"));
    if (!amount) amount = labelledAmount(lines, QStringLiteral("金额合计(?:[（(]小写[）)])?"));
    put(out, "amount", amount);
    if (auto match = firstMatch(lines, QRegularExpression(QStringLiteral("税款所属时期") + kSep + kDate))) {
        if (auto start = dateOf(match->captured(1), match->captured(2), match->captured(3)))
            put(out, "period", start->left(7));
    }
    put(out, "tax_type", taxTypeOf(lines));
    return out;
}

}  // namespace

Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines) {
    QStringList compacted;
    for (const QString& line : lines) {
        const QString text = compact(line);
        if (!text.isEmpty()) compacted.append(text);
    }
    return kind == DocumentKind::invoice ? readInvoice(entityName, compacted) : readTaxPayment(compacted);
}
