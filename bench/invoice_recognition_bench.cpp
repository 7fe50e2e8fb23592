// Twenty drawn VAT invoices of one item row each through the service's picture reading and field
// rules, all queued at once as the register import queues them: fonts, print sizes, a slight turn
// and speckle vary from picture to picture. Prints, per field, how many of the 20 were read right
// and wrong beside the target, and exits 1 on a miss: the number, the date, the amount, the tax or
// the direction read right on fewer than 18, or any of them read wrong. A reading is bounded by its
// own work, not by the clock, so the figures are the same on a busy machine.
//
//     bench_invoice_recognition [--keep FOLDER] [--lines FOLDER] [--verbose]
//
// --keep writes the pictures into FOLDER (else a temporary folder); --lines keeps what recognition
// read off each picture in FOLDER and reads it from there on a later run; --verbose prints the
// lines read off every picture with a field wrong.

#include "base/seam.h"
#include "invoice_picture.h"
#include "kept_readings.h"
#include "picture_folder.h"
#include "reading_day.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <future>
#include <map>
#include <vector>

namespace {

constexpr int kPictures = 20;
constexpr int kLeastRight = 18;

const QString kOurs = QStringLiteral("杭州青禾小店");

struct Drawn {
    QString path;
    InvoiceFace face;
    InvoiceStyle style;
    bool oursSells = false;
};

Drawn drawOne(const QDir& folder, int n, QRandomGenerator& random) {
    static const QStringList families{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                      QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("Noto Sans Mono CJK SC")};
    static const QStringList others{
        QStringLiteral("杭州云栖软件有限公司"), QStringLiteral("上海浦江贸易有限公司"),
        QStringLiteral("广州市天河餐饮管理有限公司"), QStringLiteral("深圳南山电子科技有限公司"),
        QStringLiteral("北京朝阳文化传媒有限公司")};
    static const QStringList items{QStringLiteral("*信息技术服务*软件服务"), QStringLiteral("*餐饮服务*餐费"),
                                   QStringLiteral("*办公用品*打印纸"), QStringLiteral("*现代服务*咨询费")};
    static const QList<int> rates{1, 3, 6, 9, 13};
    Drawn drawn;
    drawn.oursSells = n % 2 == 0;
    const QString other = others[n % others.size()];
    drawn.face.buyer = drawn.oursSells ? other : kOurs;
    drawn.face.seller = drawn.oursSells ? kOurs : other;
    QString no = QStringLiteral("26");
    while (no.size() < 20) no += QChar(u'0' + int(random.bounded(10)));
    drawn.face.no = no;
    drawn.face.date =
        QDate(2026, 1 + int(random.bounded(12)), 1 + int(random.bounded(28))).toString(Qt::ISODate);
    drawn.face.item = items[n % items.size()];
    drawn.face.ratePercent = rates[n % rates.size()];
    drawn.face.netCents = 1'000 + qint64(random.bounded(5'000'000));
    // Half away from zero, as the tax office rounds.
    drawn.face.taxCents = (drawn.face.netCents * drawn.face.ratePercent + 50) / 100;
    drawn.face.special = n % 3 != 0;
    drawn.style.family = families[n % families.size()];
    drawn.style.size = QSize(1600 + int(random.bounded(401)), 1000 + int(random.bounded(201)));
    drawn.style.numberPixels = 40 + int(random.bounded(25));
    drawn.style.namePixels = 28 + int(random.bounded(9));
    drawn.style.degrees = (int(random.bounded(301)) - 150) / 100.0;
    drawn.style.noise = int(random.bounded(40));
    drawn.style.seed = quint32(n);
    drawn.path = folder.filePath(QStringLiteral("invoice_%1.png").arg(n, 2, 10, QChar(u'0')));
    drawInvoicePicture(drawn.face, drawn.style).save(drawn.path, "PNG");
    return drawn;
}

QString cents(qint64 value) {
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar(u'0'));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchReadingDay day;
    const ScopedOverride<Clock> useDay(day);
    const QStringList args = app.arguments();
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    const PictureFolder pictures = pictureFolder(args);
    const QDir& folder = pictures.dir;

    QRandomGenerator random(20261120);
    std::vector<Drawn> drawn;
    for (int n = 1; n <= kPictures; ++n) drawn.push_back(drawOne(folder, n, random));

    QString linesFolder;
    if (const qsizetype at = args.indexOf(QStringLiteral("--lines")); at > 0 && at + 1 < args.size()) {
        linesFolder = args[at + 1];
        QDir().mkpath(linesFolder);
    }
    TextRecognizer recognizer(TextRecognizer::defaultThreads());
    QElapsedTimer clock;
    clock.start();
    std::vector<std::future<PictureText>> reads;
    for (const Drawn& one : drawn)
        reads.push_back(std::async(std::launch::async, [&recognizer, path = one.path, &linesFolder] {
            const QString keptFile = keptReadingFile(linesFolder, path);
            if (std::optional<PictureText> kept = keptReading(keptFile)) return *kept;
            PictureText text = recognizer.recognize(0, path, PictureLayout::printedForm);
            keepReading(keptFile, text);
            return text;
        }));

    const QStringList fields{QStringLiteral("no"),  QStringLiteral("date"),      QStringLiteral("amount"),
                             QStringLiteral("tax"), QStringLiteral("direction"), QStringLiteral("partner")};
    std::map<QString, int> right, wrongs;
    int mostCpuMs = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const PictureText text = reads[i].get();
        mostCpuMs = std::max(mostCpuMs, text.cpuMs);
        QStringList lines;
        for (const RecognizedLine& line : text.lines) lines << line.text;
        const Json read = readingFields(DocumentKind::invoice, kOurs, text);
        const InvoiceFace& face = drawn[i].face;
        const std::map<QString, QString> expected{
            {QStringLiteral("no"), face.no},
            {QStringLiteral("date"), face.date},
            {QStringLiteral("amount"), cents(face.netCents + face.taxCents)},
            {QStringLiteral("tax"), cents(face.taxCents)},
            {QStringLiteral("direction"),
             drawn[i].oursSells ? QStringLiteral("开票") : QStringLiteral("收票")},
            {QStringLiteral("partner"), drawn[i].oursSells ? face.buyer : face.seller}};
        QStringList wrong;
        for (const QString& field : fields) {
            const QString got = json::text(read, field.toUtf8().constData());
            if (got == expected.at(field))
                ++right[field];
            else
                wrong << field;
            if (!got.isEmpty() && got != expected.at(field)) ++wrongs[field];
        }
        if (verbose && !wrong.isEmpty()) {
            std::printf("%s (%s, %d px, %d px, %.2f°, noise %d): wrong %s\n  read %s\n",
                        qPrintable(QFileInfo(drawn[i].path).fileName()), qPrintable(drawn[i].style.family),
                        drawn[i].style.numberPixels, drawn[i].style.namePixels, drawn[i].style.degrees,
                        drawn[i].style.noise, qPrintable(wrong.join(u", ")), read.dump().c_str());
            for (const QString& line : lines) std::printf("  | %s\n", qPrintable(line));
            for (const RecognizedLine& line : text.capitalLines)
                std::printf("  $ %s\n", qPrintable(line.text));
            for (const RecognizedLine& line : text.figureLines)
                std::printf("  # %s\n", qPrintable(line.text));
        }
    }
    std::printf(
        "%d pictures in %.1f s on %d recognition threads, at most %.1f s of CPU a picture (its "
        "budget %.0f s)\n",
        kPictures, clock.elapsed() / 1000.0, TextRecognizer::defaultThreads(), mostCpuMs / 1000.0,
        TextRecognizer::kCpuBudgetMs / 1000.0);
    std::printf("%-10s %7s %6s   %s\n", "field", "right", "wrong", "target");
    bool passed = true;
    for (const QString& field : fields) {
        const bool gated = field != u"partner";
        const bool met = !gated || (right[field] >= kLeastRight && wrongs[field] == 0);
        passed = passed && met;
        if (gated)
            std::printf("%-10s %4d/%d %6d   >= %d, 0 wrong  %s\n", qPrintable(field), right[field], kPictures,
                        wrongs[field], kLeastRight, met ? "PASS" : "FAIL");
        else
            std::printf("%-10s %4d/%d %6d   (not gated)\n", qPrintable(field), right[field], kPictures,
                        wrongs[field]);
    }
    return passed ? 0 : 1;
}
