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

namespace {

// One drawn document's printed lines with what they print: every field the reader gives, and
// the empty text for a field that must stay unread.
struct Printed {
    QString layout;
    DocumentKind kind = DocumentKind::invoice;
    QString ours;
    QStringList lines;
    std::map<QString, QString> truth;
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
        {QStringLiteral("capitals with one character wrong"),
         atOne(QStringLiteral("[") + capitals + QStringLiteral("](?=[拾佰仟万元圆角分])"),
               [](const QString& numeral, QRandomGenerator& random) {
                   QChar other = numeral[0];
                   while (other == numeral[0]) other = capitals[random.bounded(quint32(capitals.size()))];
                   return QString(other);
               })},
    };
}

constexpr int kSamples = 3;

struct Tally {
    int right = 0, unread = 0, wrong = 0;
};

}  // namespace

// The document reader over the printed lines of every layout both picture generators draw, each
// perturbed as recognition perturbs text, every perturbation on every layout (three places each,
// from a fixed seed): per field right, unread and wrong. A wrong field fails the test, and so does
// a field not read off the lines as printed.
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
                for (int sample = 0; sample < (name == u"none" ? 1 : kSamples); ++sample) {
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
};

MOSS_GUI_TEST(TestDocumentPerturbations, unit)
#include "test_document_perturbations.moc"
