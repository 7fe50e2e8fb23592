#include "base/seam.h"
#include "invoice_picture.h"
#include "register_pictures.h"
#include "service/recognition/document_fields.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <map>
#include <set>

namespace {

// One drawn document's printed lines with what they print: every field the reader gives, and
// the empty text for a field that must stay unread. An optional field is right read or unread,
// even as printed: the document prints it with no second field to confirm it.
struct Printed {
    QString layout;
    DocumentKind kind = DocumentKind::invoice;
    QString ours;
    QStringList lines;
    std::map<QString, QString> truth;
    std::set<QString> optional = {};
};

// The layouts of both generators, two documents each: ours selling on one and buying on the other.
std::vector<Printed> printedDocuments() {
    std::vector<Printed> out;
    const QString ours = QStringLiteral("杭州青禾小店");
    for (const bool oursSells : {true, false}) {
        InvoiceFace face;
        face.no = oursSells ? QStringLiteral("26332000000012345678") : QStringLiteral("26442000000087654321");
        face.date = oursSells ? QStringLiteral("2026-11-20") : QStringLiteral("2026-03-05");
        face.buyer = oursSells ? QStringLiteral("上海浦江贸易有限公司") : ours;
        face.seller = oursSells ? ours : QStringLiteral("上海浦江贸易有限公司");
        face.item = QStringLiteral("*信息技术服务*软件服务");
        face.netCents = oursSells ? 300'000 : 1'234'567;
        face.ratePercent = oursSells ? 6 : 13;
        face.taxCents = (face.netCents * face.ratePercent + 50) / 100;
        face.special = oursSells;
        out.push_back({QStringLiteral("electronic invoice (first generator)"),
                       DocumentKind::invoice,
                       ours,
                       invoicePrintedLines(face, {}),
                       {{"no", face.no},
                        {"date", face.date},
                        {"amount", registerYuan(face.netCents + face.taxCents)},
                        {"tax", registerYuan(face.taxCents)},
                        {"direction", oursSells ? QStringLiteral("开票") : QStringLiteral("收票")},
                        {"partner", oursSells ? face.buyer : face.seller},
                        {"seller_name", face.seller},
                        {"buyer_name", face.buyer}}});
    }
    QRandomGenerator random(20261214);
    for (const RegisterLayout layout : registerLayouts()) {
        for (int n = 0; n < 2; ++n) {
            const QString entity = randomBusinessName(random);
            const bool sells = n == 0;
            const RegisterDocument d = randomRegisterDocument(layout, random, entity, sells, false);
            RegisterPictureStyle style = randomRegisterStyle(random, quint32(100 * int(layout) + n));
            Printed printed{QString::fromUtf8(registerLayoutName(layout)),
                            isInvoiceLayout(layout) ? DocumentKind::invoice : DocumentKind::taxPayment,
                            entity,
                            registerPrintedLines(d, style),
                            {}};
            if (isInvoiceLayout(layout))
                printed.truth = {
                    {"no", d.no},
                    {"date", d.date},
                    {"amount", registerYuan(d.totalCents)},
                    {"tax", layout == RegisterLayout::rollInvoice ? QString() : registerYuan(d.taxCents)},
                    {"direction", sells ? QStringLiteral("开票") : QStringLiteral("收票")},
                    {"partner", sells ? d.buyer : d.seller},
                    {"seller_name", d.seller},
                    {"buyer_name", d.buyer}};
            else
                printed.truth = {{"no", d.no},
                                 {"date", d.date},
                                 {"amount", registerYuan(d.totalCents)},
                                 {"tax_type", d.taxes.value(0).type},
                                 {"period", d.taxes.value(0).from.left(7)}};
            // A day of one figure after a month of two is read as a figure lost: printed so
            // ("2026年11月2日"), the date may stay unread.
            static const QRegularExpression shortDay(QStringLiteral("\\d{4}年\\d{2}月\\d日"));
            if (std::any_of(printed.lines.begin(), printed.lines.end(),
                            [](const QString& line) { return shortDay.match(line).hasMatch(); }))
                printed.optional.insert(QStringLiteral("date"));
            switch (layout) {
                case RegisterLayout::twoInvoices:
                    // Any field could be either invoice's.
                    for (auto& [field, value] : printed.truth) value.clear();
                    break;
                case RegisterLayout::blankThousands:
                    // The figures cut at their blanks, the capitals alone.
                    printed.optional = {"amount", "tax"};
                    break;
                case RegisterLayout::itinerary:
                    // Bought by ours from a carrier the itinerary does not name; its total printed
                    // twice in figures alone.
                    printed.truth["direction"] = QStringLiteral("收票");
                    printed.truth["partner"].clear();
                    printed.optional = {"amount", "tax"};
                    break;
                case RegisterLayout::insurancePolicy:
                    // A policy prints no certificate's number, and the day it was signed is no day
                    // of payment.
                    printed.truth["no"].clear();
                    printed.truth["date"].clear();
                    break;
                default:
                    break;
            }
            out.push_back(printed);
        }
    }
    return out;
}

// Where in the lines a pattern matches: (line, position, length).
struct Site {
    qsizetype line, at, length;
};

std::vector<Site> sitesOf(const QStringList& lines, const QRegularExpression& pattern) {
    std::vector<Site> sites;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(lines[i]);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            sites.push_back({i, match.capturedStart(), match.capturedLength()});
        }
    }
    return sites;
}

// What recognition does to printed text, at one place chosen by `random`; the lines unchanged
// when the text offers no such place.
using Perturbation = std::function<QStringList(QStringList, QRandomGenerator&)>;

// Replaces one match of `pattern` by what `change` makes of it.
Perturbation atOne(const QString& pattern, std::function<QString(const QString&, QRandomGenerator&)> change) {
    return [expression = QRegularExpression(pattern), change](QStringList lines, QRandomGenerator& random) {
        const std::vector<Site> sites = sitesOf(lines, expression);
        if (sites.empty()) return lines;
        const Site& site = sites[random.bounded(quint32(sites.size()))];
        QString& line = lines[site.line];
        line.replace(site.at, site.length, change(line.mid(site.at, site.length), random));
        return lines;
    };
}

Perturbation replacing(const QString& pattern, const QString& by) {
    return atOne(pattern, [by](const QString&, QRandomGenerator&) { return by; });
}

// A money figure: with two decimals.
const QString kFigure = QStringLiteral("\\d[\\d,]*\\.\\d\\d(?!\\d)");

// What recognition reads off a mark that is no print: a stain, a fold, the interference of a
// screen photographed.
QString junk(QRandomGenerator& random, qsizetype length) {
    static const QString marks = QStringLiteral("#@~%&^");
    QString out;
    for (qsizetype i = 0; i < length; ++i) out += marks[random.bounded(quint32(marks.size()))];
    return out;
}

// A stain over the totals: the total row, the total with tax and a row or two above them each
// lose a span, from a place in the line onwards, to junk or to nothing.
QStringList stainOverTheTotals(QStringList lines, QRandomGenerator& random) {
    static const QRegularExpression totals(QStringLiteral("合\\s*计|价税|大写|小写"));
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (totals.match(lines[i]).hasMatch()) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return lines;
    const qsizetype from = std::max<qsizetype>(0, first - 1 - qsizetype(random.bounded(2)));
    for (qsizetype i = from; i <= last; ++i) {
        QString& line = lines[i];
        if (line.size() < 2) continue;
        const qsizetype start = random.bounded(quint32(line.size()));
        const qsizetype length = 1 + random.bounded(quint32(line.size() - start));
        line.replace(start, length, random.bounded(2) ? junk(random, length / 2 + 1) : QString());
    }
    return lines;
}

// A screen photographed: its interference garbles characters here and there (to marks, never to
// other characters), and may leave of a long number a figure or two.
QStringList moire(QStringList lines, QRandomGenerator& random) {
    for (QString& line : lines)
        for (QChar& c : line)
            if (random.bounded(100) < 4) c = junk(random, 1)[0];
    if (random.bounded(2)) {
        const std::vector<Site> numbers = sitesOf(lines, QRegularExpression(QStringLiteral("\\d{8,}")));
        if (!numbers.empty()) {
            const Site& site = numbers[random.bounded(quint32(numbers.size()))];
            lines[site.line].replace(site.at, site.length, QStringLiteral("1"));
        }
    }
    return lines;
}

// A thermal roll faded: spans of print too faint to read come out as dots, and decimal points are
// lost.
QStringList thermalFade(QStringList lines, QRandomGenerator& random) {
    const int spans = 1 + int(random.bounded(3));
    for (int n = 0; n < spans && !lines.isEmpty(); ++n) {
        QString& line = lines[random.bounded(quint32(lines.size()))];
        if (line.isEmpty()) continue;
        const qsizetype start = random.bounded(quint32(line.size()));
        const qsizetype length = std::min<qsizetype>(line.size() - start, 2 + random.bounded(5));
        line.replace(start, length, QString(length, u'.'));
    }
    for (QString& line : lines)
        for (qsizetype at = line.indexOf(u'.'); at >= 0; at = line.indexOf(u'.', at + 1))
            if (at > 0 && line[at - 1].isDigit() && random.bounded(5) == 0) line.remove(at, 1);
    return lines;
}

// A crease across a row: the row breaks in two at the fold, a character or two lost there, the
// rest of the row read as a line of its own.
QStringList creaseAcrossARow(QStringList lines, QRandomGenerator& random) {
    const std::vector<Site> rows =
        sitesOf(lines, QRegularExpression(QStringLiteral("^.*\\d[\\d,]*\\.\\d\\d.*\\d[\\d,]*\\.\\d\\d.*$")));
    if (rows.empty()) return lines;
    const qsizetype at = rows[random.bounded(quint32(rows.size()))].line;
    const QString row = lines[at];
    const qsizetype fold = 1 + random.bounded(quint32(row.size() - 1));
    const qsizetype lost = std::min<qsizetype>(row.size() - fold, random.bounded(3));
    lines[at] = row.left(fold);
    lines.insert(at + 1, row.mid(fold + lost));
    return lines;
}

// A name's label that goes on past 名称, as the motor-vehicle invoice prints it
// ("购买方名称及身份证号码/统一社会信用代码 湖州…"), and recognition breaking the line after its first
// piece, the name then on the next line with the label's rest.
QStringList labelPieces(QStringList lines, QRandomGenerator& random) {
    const std::vector<Site> sites =
        sitesOf(lines, QRegularExpression(QStringLiteral("名\\s*称\\s*[:：]\\s*")));
    if (sites.empty()) return lines;
    const Site& site = sites[random.bounded(quint32(sites.size()))];
    const QString line = lines[site.line];
    const QString before = line.left(site.at), after = line.mid(site.at + site.length);
    if (random.bounded(2)) {
        lines[site.line] = before + QStringLiteral("名称及身份证号码/统一社会信用代码 ") + after;
    } else {
        lines[site.line] = before + QStringLiteral("名称及");
        lines.insert(site.line + 1, QStringLiteral("身份证号码/统一社会信用代码 ") + after);
    }
    return lines;
}

// The 至 of a period's range misread: as figures glued to the next day ("2026-07-01 452026-07-31"), as
// a figure, or as another character.
QStringList misreadTo(QStringList lines, QRandomGenerator& random) {
    static const QStringList readings{QStringLiteral(" 45"), QStringLiteral("1"), QStringLiteral("4 "),
                                      QStringLiteral("全"), QStringLiteral(" ")};
    const std::vector<Site> sites = sitesOf(lines, QRegularExpression(QStringLiteral("(?<=\\d)至(?=\\d)")));
    if (sites.empty()) return lines;
    const Site& site = sites[random.bounded(quint32(sites.size()))];
    lines[site.line].replace(site.at, site.length, readings[random.bounded(quint32(readings.size()))]);
    return lines;
}

// Dates the document prints whole, in words or in figures: (line, position, length, date).
struct PrintedDate {
    Site site;
    QDate date;
};

std::vector<PrintedDate> printedDates(const QStringList& lines) {
    static const QRegularExpression any(
        QStringLiteral("(\\d{4})年(\\d{1,2})月(\\d{1,2})日|(\\d{4})-(\\d{2})-(\\d{2})(?!\\d)"));
    std::vector<PrintedDate> dates;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QRegularExpressionMatchIterator it = any.globalMatch(lines[i]);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const int at = match.capturedLength(1) ? 1 : 4;
            const QDate date(match.captured(at).toInt(), match.captured(at + 1).toInt(),
                             match.captured(at + 2).toInt());
            if (date.isValid()) dates.push_back({{i, match.capturedStart(), match.capturedLength()}, date});
        }
    }
    return dates;
}

// Another day in a remark (备注), and the document's own date lost (its line, or its figures) or its
// label misread: the remark's day is no date of the document's.
QStringList datesInRemarks(QStringList lines, QRandomGenerator& random) {
    const std::vector<PrintedDate> dates = printedDates(lines);
    if (dates.empty()) return lines;
    const PrintedDate& printed = dates.front();
    const QDate other = printed.date.addDays(random.bounded(2) ? -1 : 1);
    const QString day = other.toString(u"yyyy年MM月dd日");
    const QDate end = other.addDays(2);
    lines.append(random.bounded(2)
                     ? QStringLiteral("备注：该车辆已于%1完成过户登记").arg(day)
                     : QStringLiteral("备注：团期：%1至%2月%3日").arg(day).arg(end.month()).arg(end.day()));
    switch (random.bounded(3)) {
        case 0:
            lines.removeAt(printed.site.line);
            break;
        case 1:
            lines[printed.site.line].remove(printed.site.at, printed.site.length);
            break;
        default:
            lines[printed.site.line] = QStringLiteral("Bh: ") + lines[printed.site.line].mid(printed.site.at);
            break;
    }
    return lines;
}

// The line of the total with tax lost (a fold, a stain, a torn edge): nothing else prints it. Half
// the time the amount is misread too, alike wherever it is printed (one glyph, one face: the item
// row of a one-row table and the total row).
QStringList lostTotalLine(QStringList lines, QRandomGenerator& random) {
    static const QRegularExpression total(QStringLiteral("价税合计|\\(小写\\)|（小写）|大写"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (total.match(lines[i]).hasMatch()) lines.removeAt(i);
    if (random.bounded(2)) {
        static const QRegularExpression row(QStringLiteral("合[\\s\\x{3000}]*计.*?(\\d[\\d,]*\\.\\d\\d)"));
        for (const QString& line : lines)
            if (const QRegularExpressionMatch match = row.match(line); match.hasMatch()) {
                const QString figure = match.captured(1);
                QString misread = figure;
                const qsizetype at = random.bounded(quint32(figure.indexOf(u'.')));
                if (!misread[at].isDigit()) break;
                misread[at] = QChar(u'0' + (misread[at].digitValue() + 1 + int(random.bounded(8))) % 10);
                for (QString& other : lines) other.replace(figure, misread);
                break;
            }
    }
    return lines;
}

// One glyph of one face misread alike wherever it is printed (every figure's "3" read as "8"), and
// the capitals the misread would contradict lost: the figures still add up among themselves.
QStringList glyphMisreadAlike(QStringList lines, QRandomGenerator& random) {
    static const QRegularExpression capitals(
        QStringLiteral("[零壹贰叁肆伍陆柒捌玖][零壹贰叁肆伍陆柒捌玖拾佰仟万亿元圆角分整]+"));
    const QChar from(u'0' + int(random.bounded(10)));
    const QChar to(u'0' + (from.digitValue() + 1 + int(random.bounded(9))) % 10);
    static const QRegularExpression figure(QStringLiteral("\\d[\\d,]*\\.\\d\\d"));
    for (QString& line : lines) {
        line.remove(capitals);
        QString out;
        qsizetype at = 0;
        QRegularExpressionMatchIterator it = figure.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            out += line.mid(at, match.capturedStart() - at) + QString(match.captured()).replace(from, to);
            at = match.capturedEnd();
        }
        line = out + line.mid(at);
    }
    return lines;
}

// A figure of a date's day lost where the print shows the loss: after a month of two figures
// ("2026年09月2日" for "2026年09月25日").
QStringList droppedDay(QStringList lines, QRandomGenerator& random) {
    const std::vector<Site> sites =
        sitesOf(lines, QRegularExpression(QStringLiteral("(?<=\\d{4}年\\d{2}月)\\d{2}(?=日)")));
    if (sites.empty()) return lines;
    const Site& site = sites[random.bounded(quint32(sites.size()))];
    lines[site.line].remove(site.at + qsizetype(random.bounded(2)), 1);
    return lines;
}

// A label's colon read as another mark: a full stop, a quote, a comma, a stroke.
QStringList misreadColons(QStringList lines, QRandomGenerator& random) {
    static const QStringList marks{QStringLiteral("。"), QStringLiteral("”"),  QStringLiteral("，"),
                                   QStringLiteral("'"),  QStringLiteral("\""), QStringLiteral("、")};
    for (QString& line : lines)
        for (qsizetype at = line.indexOf(u'：'); at >= 0; at = line.indexOf(u'：', at + 1))
            if (random.bounded(2)) line[at] = marks[random.bounded(quint32(marks.size()))][0];
    return lines;
}

std::vector<std::pair<QString, Perturbation>> perturbations() {
    static const QString capitals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    return {
        {QStringLiteral("none"), [](QStringList lines, QRandomGenerator&) { return lines; }},
        {QStringLiteral("¥ as 8"), replacing(QStringLiteral("[¥￥]"), QStringLiteral("8"))},
        {QStringLiteral("¥ as Y"), replacing(QStringLiteral("[¥￥]"), QStringLiteral("Y"))},
        {QStringLiteral("¥ as 羊"), replacing(QStringLiteral("[¥￥]"), QStringLiteral("羊"))},
        {QStringLiteral("1 as l"), replacing(QStringLiteral("1"), QStringLiteral("l"))},
        {QStringLiteral("1 as I"), replacing(QStringLiteral("1"), QStringLiteral("I"))},
        {QStringLiteral("l as 1"), replacing(QStringLiteral("l"), QStringLiteral("1"))},
        {QStringLiteral("0 as O"), replacing(QStringLiteral("0"), QStringLiteral("O"))},
        {QStringLiteral("0 as D"), replacing(QStringLiteral("0"), QStringLiteral("D"))},
        {QStringLiteral("5 as S"), replacing(QStringLiteral("5"), QStringLiteral("S"))},
        {QStringLiteral("minus dropped"), replacing(QStringLiteral("-(?=\\d)"), QString())},
        {QStringLiteral("decimal point dropped"), replacing(QStringLiteral("(?<=\\d)\\.(?=\\d)"), QString())},
        {QStringLiteral("digit doubled"), atOne(kFigure,
                                                [](const QString& figure, QRandomGenerator& random) {
                                                    const qsizetype at =
                                                        random.bounded(quint32(figure.size()));
                                                    if (!figure[at].isDigit()) return figure;
                                                    return figure.left(at + 1) + figure.mid(at);
                                                })},
        {QStringLiteral("digit dropped"), atOne(kFigure,
                                                [](const QString& figure, QRandomGenerator& random) {
                                                    const qsizetype at =
                                                        random.bounded(quint32(figure.size()));
                                                    if (!figure[at].isDigit()) return figure;
                                                    return figure.left(at) + figure.mid(at + 1);
                                                })},
        {QStringLiteral("letters glued before a figure"),
         atOne(QStringLiteral("(?<![\\dA-Za-z])\\d"),
               [](const QString& digit, QRandomGenerator&) { return QStringLiteral("abc") + digit; })},
        {QStringLiteral("letters glued after a figure"),
         atOne(QStringLiteral("\\d(?![\\d.,])"),
               [](const QString& digit, QRandomGenerator&) { return digit + QStringLiteral("abc"); })},
        {QStringLiteral("blank inserted"),
         atOne(QStringLiteral("(?<=\\S)(?=\\S)"),
               [](const QString&, QRandomGenerator&) { return QStringLiteral(" "); })},
        {QStringLiteral("blanks removed"),
         [](QStringList lines, QRandomGenerator& random) {
             const qsizetype at = random.bounded(quint32(lines.size()));
             lines[at].remove(u' ');
             return lines;
         }},
        {QStringLiteral("table bar inserted"), replacing(QStringLiteral(" +"), QStringLiteral(" | "))},
        {QStringLiteral("table bars removed"),
         [](QStringList lines, QRandomGenerator&) {
             for (QString& line : lines) line.remove(u'|');
             return lines;
         }},
        {QStringLiteral("line split"),
         [](QStringList lines, QRandomGenerator& random) {
             const std::vector<Site> sites = sitesOf(lines, QRegularExpression(QStringLiteral(" +")));
             if (sites.empty()) return lines;
             const Site& site = sites[random.bounded(quint32(sites.size()))];
             const QString line = lines[site.line];
             lines[site.line] = line.left(site.at);
             lines.insert(site.line + 1, line.mid(site.at + site.length));
             return lines;
         }},
        {QStringLiteral("two lines merged"),
         [](QStringList lines, QRandomGenerator& random) {
             if (lines.size() < 2) return lines;
             const qsizetype at = random.bounded(quint32(lines.size() - 1));
             lines[at] += u' ' + lines[at + 1];
             lines.removeAt(at + 1);
             return lines;
         }},
        {QStringLiteral("stain over the totals"), stainOverTheTotals},
        {QStringLiteral("moiré"), moire},
        {QStringLiteral("thermal fade"), thermalFade},
        {QStringLiteral("crease across a row"), creaseAcrossARow},
        {QStringLiteral("label pieces"), labelPieces},
        {QStringLiteral("a misread 至"), misreadTo},
        {QStringLiteral("dates in 备注"), datesInRemarks},
        {QStringLiteral("a lost total line"), lostTotalLine},
        {QStringLiteral("a dropped day"), droppedDay},
        {QStringLiteral("misread colons"), misreadColons},
        {QStringLiteral("one glyph misread alike"), glyphMisreadAlike},
        {QStringLiteral("capitals with one character wrong"),
         atOne(QStringLiteral("[") + capitals + QStringLiteral("](?=[拾佰仟万元圆角分])"),
               [](const QString& numeral, QRandomGenerator& random) {
                   QChar other = numeral[0];
                   while (other == numeral[0]) other = capitals[random.bounded(quint32(capitals.size()))];
                   return QString(other);
               })},
    };
}

// Invoices of every layout that prints one total, from both generators with draws of their own
// (one row or more, every rate), their amount and tax as drawn: for the rate at which a misread of
// one kind gets a wrong total through.
std::vector<Printed> manyInvoices(int perLayout) {
    QRandomGenerator random(20261218);
    std::vector<Printed> out;
    static const QList<int> rates{1, 3, 6, 9, 13};
    for (int n = 0; n < perLayout; ++n) {
        const QString ours = randomBusinessName(random);
        InvoiceFace face;
        face.no = QStringLiteral("2633200000") + QString::number(1'000'000'000 + n);
        face.date = QStringLiteral("2026-11-20");
        face.buyer = ours;
        face.seller = randomBusinessName(random);
        face.item = QStringLiteral("*信息技术服务*软件服务");
        face.netCents = 1'000 + qint64(random.bounded(5'000'000));
        face.ratePercent = rates[int(random.bounded(quint32(rates.size())))];
        face.taxCents = (face.netCents * face.ratePercent + 50) / 100;
        face.special = n % 2 == 0;
        out.push_back({QStringLiteral("electronic invoice (first generator)"),
                       DocumentKind::invoice,
                       ours,
                       invoicePrintedLines(face, {}),
                       {{"amount", registerYuan(face.netCents + face.taxCents)},
                        {"tax", registerYuan(face.taxCents)}}});
        for (const RegisterLayout layout : registerLayouts()) {
            if (!isInvoiceLayout(layout) || layout == RegisterLayout::twoInvoices) continue;
            const RegisterDocument d = randomRegisterDocument(layout, random, ours, n % 2 == 0, false);
            const RegisterPictureStyle style = randomRegisterStyle(random, quint32(1000 * n + int(layout)));
            out.push_back(
                {QString::fromUtf8(registerLayoutName(layout)),
                 DocumentKind::invoice,
                 ours,
                 registerPrintedLines(d, style),
                 {{"amount", registerYuan(d.totalCents)},
                  {"tax", layout == RegisterLayout::rollInvoice ? QString() : registerYuan(d.taxCents)}}});
        }
    }
    return out;
}

constexpr int kSamples = 3;
// A degradation of the whole page (a stain, moiré, a fade, a crease) falls anywhere: more places.
constexpr int kPageSamples = 12;

int samplesOf(const QString& perturbation) {
    if (perturbation == u"none") return 1;
    static const QStringList page{QStringLiteral("stain over the totals"), QStringLiteral("moiré"),
                                  QStringLiteral("thermal fade"), QStringLiteral("crease across a row")};
    return page.contains(perturbation) ? kPageSamples : kSamples;
}

struct Tally {
    int right = 0, unread = 0, wrong = 0;
};

}  // namespace

// The document reader over the printed lines of every layout both picture generators draw (a
// discount row, two invoices on a page, blank thousands, an itinerary's columns, a policy with its
// tax block and a certificate paid month by month among them), each perturbed as recognition
// perturbs text and degraded as a page is (a stain over the totals, moiré, thermal fade, a crease
// across a row), and as the fields' own evidence is tried: a name's label in pieces, a misread 至,
// other days in 备注, the total's line lost, a day that lost a figure, misread colons, one glyph
// misread alike in every figure. Every
// perturbation on every layout (three places each, twelve for a page's degradation, from a fixed
// seed): per field right, unread and wrong. A wrong field fails the test, and so does a field not
// read off the lines as printed.
class TestDocumentPerturbations : public QObject {
    Q_OBJECT

private slots:
    void noFieldReadWrong() {
        FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        ScopedOverride<Clock> useClock(clock);
        const std::vector<Printed> documents = printedDocuments();
        std::map<QString, Tally> tally;
        std::map<QString, std::map<QString, Tally>> byLayout;
        QStringList wrong, lost;
        int readings = 0;
        for (const auto& [name, perturb] : perturbations()) {
            for (size_t d = 0; d < documents.size(); ++d) {
                const Printed& document = documents[d];
                for (int sample = 0; sample < samplesOf(name); ++sample) {
                    QRandomGenerator random(quint32(1000 * d + sample + 7 * qHash(name)));
                    const QStringList lines = perturb(document.lines, random);
                    const Json read = readDocumentFields(document.kind, document.ours, lines);
                    ++readings;
                    for (const auto& [field, want] : document.truth) {
                        const QString got = json::text(read, field.toUtf8().constData());
                        Tally& t = tally[field];
                        Tally& l = byLayout[document.layout][field];
                        if (got == want) {
                            ++t.right;
                            ++l.right;
                        } else if (got.isEmpty() && document.optional.count(field)) {
                            ++t.unread;
                            ++l.unread;
                        } else if (name == u"none") {
                            // The printed lines as printed: every field is read.
                            ++t.unread;
                            lost << QStringLiteral("%1: %2 read \"%3\" for %4")
                                        .arg(document.layout, field, got, want);
                        } else if (got.isEmpty()) {
                            ++t.unread;
                            ++l.unread;
                        } else {
                            ++t.wrong;
                            ++l.wrong;
                            if (qEnvironmentVariableIsSet("MOSS_PERTURBATION_BRIEF"))
                                qInfo().noquote() << document.layout << name << field << got << want
                                                  << "\n    " + lines.join(QStringLiteral("\n    "));
                            if (wrong.size() < 12)
                                wrong << QStringLiteral("%1, %2: %3 read %4 for %5\n    %6")
                                             .arg(document.layout, name, field, got, want,
                                                  lines.join(QStringLiteral("\n    ")));
                        }
                    }
                }
            }
        }
        qInfo().noquote() << readings << "readings of" << documents.size() << "documents";
        for (const auto& [field, t] : tally)
            qInfo().noquote() << QStringLiteral("%1 right %2 unread %3 wrong %4")
                                     .arg(field, -10)
                                     .arg(t.right, 5)
                                     .arg(t.unread, 5)
                                     .arg(t.wrong, 3);
        if (qEnvironmentVariableIsSet("MOSS_PERTURBATION_LAYOUTS"))
            for (const auto& [layout, fields] : byLayout)
                for (const auto& [field, t] : fields)
                    qInfo().noquote() << layout << field << t.right << t.unread << t.wrong;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // One glyph of one face misread alike in every figure, its capitals lost: the figures still add
    // up among themselves, and on a one-row invoice at a rate that repeats the amount's figures
    // (1%) the rate's relation holds too. Over the harness's own invoices, seventy misreads each, and
    // over many more invoices of every layout and rate, eight each: of the readings where the
    // misread changed a figure, at most one in a thousand shows a wrong total.
    void aGlyphMisreadAlikeSeldomGetsThrough_data() {
        QTest::addColumn<bool>("harness");
        QTest::addColumn<int>("samples");
        QTest::newRow("the harness's invoices") << true << 70;
        QTest::newRow("many invoices") << false << 8;
    }
    void aGlyphMisreadAlikeSeldomGetsThrough() {
        QFETCH(bool, harness);
        QFETCH(int, samples);
        FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        ScopedOverride<Clock> useClock(clock);
        std::vector<Printed> invoices = harness ? printedDocuments() : manyInvoices(40);
        std::erase_if(invoices, [](const Printed& one) {
            return one.kind != DocumentKind::invoice || one.truth.at(QStringLiteral("amount")).isEmpty();
        });
        static const QRegularExpression capitals(
            QStringLiteral("[零壹贰叁肆伍陆柒捌玖][零壹贰叁肆伍陆柒捌玖拾佰仟万亿元圆角分整]+"));
        int readings = 0, wrong = 0, right = 0;
        QStringList shown;
        for (size_t d = 0; d < invoices.size(); ++d) {
            for (int sample = 0; sample < samples; ++sample) {
                QRandomGenerator random(quint32(7919 * d + sample));
                const QStringList lines = glyphMisreadAlike(invoices[d].lines, random);
                // Where the glyph is printed in no figure, nothing was misread.
                if (QStringList(invoices[d].lines).replaceInStrings(capitals, QString()) == lines) continue;
                ++readings;
                const Json read = readDocumentFields(DocumentKind::invoice, invoices[d].ours, lines);
                bool anyWrong = false, anyRight = false;
                for (const char* field : {"amount", "tax"}) {
                    const QString got = json::text(read, field);
                    const QString want = invoices[d].truth.at(QString::fromLatin1(field));
                    anyWrong = anyWrong || (!got.isEmpty() && got != want);
                    anyRight = anyRight || (!got.isEmpty() && got == want);
                }
                wrong += anyWrong ? 1 : 0;
                right += anyRight ? 1 : 0;
                if (anyWrong && shown.size() < 5)
                    shown << invoices[d].layout + QStringLiteral(": ") + QString::fromStdString(read.dump()) +
                                 QStringLiteral("\n    ") + lines.join(QStringLiteral("\n    "));
            }
        }
        qInfo().noquote() << QStringLiteral(
                                 "one glyph misread alike: %1 readings with a figure changed, %2 "
                                 "with a total wrong (%3 in 1,000), %4 with a total right")
                                 .arg(readings)
                                 .arg(wrong)
                                 .arg(1000.0 * wrong / std::max(1, readings), 0, 'f', 2)
                                 .arg(right);
        QVERIFY(readings >= 900);
        QVERIFY2(wrong * 1000 <= readings, qPrintable(shown.join(u'\n')));
    }
};

MOSS_GUI_TEST(TestDocumentPerturbations, unit)
#include "test_document_perturbations.moc"
