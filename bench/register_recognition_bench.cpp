// Forty invoices and forty tax-payment certificates drawn by register_pictures (paper and electronic
// invoices with the parties stacked or side by side, the tax office's and the bank's certificates;
// fonts, print sizes, turns, speckle and JPEG quality varied by seed) through the service's picture
// reading and field rules, as the register import sends them, then the third family apart: twenty
// roll and red invoices, twenty 税收通用缴款书 with surcharge rows and bank receipts with table bars.
// Prints, per table and field, how many were read right, read wrong and left unread, beside the
// target, and exits 1 on a miss: number, date, amount, tax, direction, tax type and period right on
// nine in ten (36 of 40, 18 of 20), names on eight in ten, and no amount or direction read wrong (a
// wrong value is worse than none). Every tenth invoice names neither party as ours: its direction
// and partner are right only when left unread.
//
//     bench_register_recognition [--keep FOLDER] [--lines FOLDER] [--verbose] [--threads N] [--seed N]
//
// --keep writes the pictures into FOLDER (else a temporary folder); --lines keeps what recognition
// read off each picture in FOLDER and reads it from there on a later run, so that the field rules
// can be tried again in seconds; --verbose prints the lines read off every picture with a field
// wrong or unread; --threads sets the recognition threads (at most 3, the default); --seed draws
// another set of pictures (the targets hold for any).

#include "base/seam.h"
#include "kept_readings.h"
#include "picture_folder.h"
#include "reading_day.h"
#include "register_pictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int kPerKind = 40;
// The third family: twenty invoices (roll, red) and twenty certificates (税收通用缴款书, a bank's
// receipt), drawn apart.
constexpr int kThirdPerKind = 20;
// Of each table: nine in ten right, names eight in ten.
int leastRight(size_t pictures) {
    return int(pictures) * 9 / 10;
}
int leastNames(size_t pictures) {
    return int(pictures) * 8 / 10;
}

struct Drawn {
    QString path;
    RegisterDocument document;
    RegisterPictureStyle style;
    QString ours;
    std::map<QString, QString> expected;
};

// The n-th picture of a kind: its style (seeded apart for each kind and picture) and its file.
void styleAndPlace(Drawn& drawn, const QDir& folder, const QString& kind, int n, QRandomGenerator& random) {
    const quint32 base = kind == u"invoice"         ? 1000
                         : kind == u"certificate"   ? 2000
                         : kind == u"third_invoice" ? 3000
                                                    : 4000;
    drawn.style = randomRegisterStyle(random, base + quint32(n));
    drawn.path = folder.filePath(kind + QStringLiteral("_%1.jpg").arg(n + 1, 2, 10, QChar(u'0')));
}

Drawn drawInvoiceOf(RegisterLayout layout, const QDir& folder, const QString& kind, int n,
                    QRandomGenerator& random) {
    Drawn drawn;
    drawn.ours = randomBusinessName(random);
    const bool absent = n % 10 == 9;
    const bool sells = n % 2 == 0;
    drawn.document = randomRegisterDocument(layout, random, drawn.ours, sells, absent);
    styleAndPlace(drawn, folder, kind, n, random);
    const RegisterDocument& d = drawn.document;
    drawn.expected = {
        {QStringLiteral("no"), d.no},
        {QStringLiteral("date"), d.date},
        {QStringLiteral("amount"), registerYuan(d.totalCents)},
        // A roll invoice prints no tax: it is right unread.
        {QStringLiteral("tax"), layout == RegisterLayout::rollInvoice ? QString() : registerYuan(d.taxCents)},
        {QStringLiteral("direction"), absent  ? QString()
                                      : sells ? QStringLiteral("开票")
                                              : QStringLiteral("收票")},
        {QStringLiteral("seller_name"), d.seller},
        {QStringLiteral("buyer_name"), d.buyer},
        {QStringLiteral("partner"), absent  ? QString()
                                    : sells ? d.buyer
                                            : d.seller}};
    return drawn;
}

Drawn drawInvoice(const QDir& folder, int n, QRandomGenerator& random) {
    static const RegisterLayout layouts[] = {RegisterLayout::paperSpecial, RegisterLayout::paperOrdinary,
                                             RegisterLayout::electronicSideBySide,
                                             RegisterLayout::electronicStacked};
    return drawInvoiceOf(layouts[n % 4], folder, QStringLiteral("invoice"), n, random);
}

Drawn drawCertificateOf(RegisterLayout layout, const QDir& folder, const QString& kind, int n,
                        QRandomGenerator& random) {
    Drawn drawn;
    drawn.ours = randomBusinessName(random);
    drawn.document = randomRegisterDocument(layout, random, drawn.ours, false, false);
    styleAndPlace(drawn, folder, kind, n, random);
    const RegisterDocument& d = drawn.document;
    drawn.expected = {{QStringLiteral("no"), d.no},
                      {QStringLiteral("date"), d.date},
                      {QStringLiteral("amount"), registerYuan(d.totalCents)},
                      {QStringLiteral("tax_type"), d.taxes.value(0).type},
                      {QStringLiteral("period"), d.taxes.value(0).from.left(7)}};
    return drawn;
}

Drawn drawCertificate(const QDir& folder, int n, QRandomGenerator& random) {
    return drawCertificateOf(n % 2 ? RegisterLayout::bankPaymentSlip : RegisterLayout::taxCertificate, folder,
                             QStringLiteral("certificate"), n, random);
}

struct Tally {
    int right = 0;
    int wrong = 0;
    int unread = 0;
};

// Reads every picture and prints the table of `fields`; false when a target is missed.
bool runTable(const char* title, DocumentKind kind, const std::vector<Drawn>& drawn,
              TextRecognizer& recognizer, int threads, const QStringList& fields, bool verbose,
              const QString& linesFolder) {
    QElapsedTimer clock;
    clock.start();
    // One picture at a time on each recognition thread, as a batch of the service's size would be.
    std::vector<PictureText> readings(drawn.size());
    std::atomic<size_t> next{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < threads; ++w)
        workers.push_back(std::async(std::launch::async, [&] {
            for (size_t i = next++; i < drawn.size(); i = next++) {
                const QString keptFile = keptReadingFile(linesFolder, drawn[i].path);
                if (std::optional<PictureText> kept = keptReading(keptFile)) {
                    readings[i] = *kept;
                    continue;
                }
                readings[i] = recognizer.recognize(0, drawn[i].path, PictureLayout::printedForm);
                keepReading(keptFile, readings[i]);
            }
        }));
    for (std::future<void>& worker : workers) worker.get();
    std::map<QString, Tally> tally;
    for (size_t i = 0; i < drawn.size(); ++i) {
        QStringList lines, chinese;
        for (const RecognizedLine& line : readings[i].lines) lines << line.text;
        for (const RecognizedLine& line : readings[i].chineseLines) chinese << line.text;
        // As the service answers a picture: its readings together.
        const Json read = readingFields(kind, drawn[i].ours, readings[i]);
        QStringList missed;
        for (const QString& field : fields) {
            const QString got = json::text(read, field.toUtf8().constData());
            const QString& want = drawn[i].expected.at(field);
            Tally& t = tally[field];
            if (got == want) {
                ++t.right;
            } else if (got.isEmpty()) {
                ++t.unread;
                missed << field + QStringLiteral(" unread");
            } else {
                ++t.wrong;
                missed << field + QStringLiteral(" wrong (") + got + QStringLiteral(" for ") + want + u')';
            }
        }
        if (verbose && !missed.isEmpty()) {
            const RegisterPictureStyle& s = drawn[i].style;
            std::printf("%s (%s, %s, %d px, %.2f°, noise %d, q %d, %s): %s\n",
                        qPrintable(QFileInfo(drawn[i].path).fileName()),
                        registerLayoutName(drawn[i].document.layout), qPrintable(s.family), s.pixels,
                        s.degrees, s.noise, s.jpegQuality, s.uprightLabels ? "upright" : "across",
                        qPrintable(missed.join(QStringLiteral(", "))));
            std::printf("  ours %s\n  read %s\n", qPrintable(drawn[i].ours), read.dump().c_str());
            for (const QString& line : lines) std::printf("  | %s\n", qPrintable(line));
            for (const QString& line : chinese) std::printf("  : %s\n", qPrintable(line));
        }
    }
    std::printf("\n%s: %d pictures in %.1f s\n", title, int(drawn.size()), clock.elapsed() / 1000.0);
    std::printf("%-12s %7s %6s %7s   %s\n", "field", "right", "wrong", "unread", "target");
    bool passed = true;
    for (const QString& field : fields) {
        const Tally& t = tally[field];
        const bool name = field.endsWith(u"_name") || field == u"partner";
        const int least = name ? leastNames(drawn.size()) : leastRight(drawn.size());
        const bool noneWrong = field == u"amount" || field == u"direction";
        const bool met = t.right >= least && (!noneWrong || t.wrong == 0);
        passed = passed && met;
        std::printf("%-12s %4d/%d %6d %7d   >= %d%s  %s\n", qPrintable(field), t.right, int(drawn.size()),
                    t.wrong, t.unread, least, noneWrong ? ", 0 wrong" : "", met ? "PASS" : "FAIL");
    }
    return passed;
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
    int threads = 3;
    if (const qsizetype at = args.indexOf(QStringLiteral("--threads")); at > 0 && at + 1 < args.size())
        threads = std::clamp(args[at + 1].toInt(), 1, 3);
    const QDir& folder = pictures.dir;
    QString linesFolder;
    if (const qsizetype at = args.indexOf(QStringLiteral("--lines")); at > 0 && at + 1 < args.size()) {
        linesFolder = args[at + 1];
        QDir().mkpath(linesFolder);
    }

    quint32 seed = 20261020;
    if (const qsizetype at = args.indexOf(QStringLiteral("--seed")); at > 0 && at + 1 < args.size())
        seed = args[at + 1].toUInt();
    QRandomGenerator random(seed);
    std::vector<Drawn> invoices, certificates;
    for (int n = 0; n < kPerKind; ++n) {
        invoices.push_back(drawInvoice(folder, n, random));
        if (!saveRegisterPicture(invoices.back().document, invoices.back().style, invoices.back().path))
            return 2;
    }
    for (int n = 0; n < kPerKind; ++n) {
        certificates.push_back(drawCertificate(folder, n, random));
        if (!saveRegisterPicture(certificates.back().document, certificates.back().style,
                                 certificates.back().path))
            return 2;
    }

    // The third family, from a generator of its own so that the first two sets stay as they were.
    QRandomGenerator thirdRandom(seed + 1);
    std::vector<Drawn> thirdInvoices, thirdCertificates;
    for (int n = 0; n < kThirdPerKind; ++n) {
        thirdInvoices.push_back(
            drawInvoiceOf(n % 2 ? RegisterLayout::redInvoice : RegisterLayout::rollInvoice, folder,
                          QStringLiteral("third_invoice"), n, thirdRandom));
        thirdCertificates.push_back(
            drawCertificateOf(n % 2 ? RegisterLayout::bankReceipt : RegisterLayout::generalPaymentBook,
                              folder, QStringLiteral("third_certificate"), n, thirdRandom));
        for (const Drawn* one : {&thirdInvoices.back(), &thirdCertificates.back()})
            if (!saveRegisterPicture(one->document, one->style, one->path)) return 2;
    }

    TextRecognizer recognizer(threads);
    std::printf("recognition threads: %d\n", threads);
    const QStringList invoiceFields{QStringLiteral("no"),         QStringLiteral("date"),
                                    QStringLiteral("amount"),     QStringLiteral("tax"),
                                    QStringLiteral("direction"),  QStringLiteral("seller_name"),
                                    QStringLiteral("buyer_name"), QStringLiteral("partner")};
    const QStringList certificateFields{QStringLiteral("no"), QStringLiteral("date"),
                                        QStringLiteral("amount"), QStringLiteral("tax_type"),
                                        QStringLiteral("period")};
    const bool invoicesPassed = runTable("invoices", DocumentKind::invoice, invoices, recognizer, threads,
                                         invoiceFields, verbose, linesFolder);
    const bool certificatesPassed =
        runTable("tax-payment certificates", DocumentKind::taxPayment, certificates, recognizer, threads,
                 certificateFields, verbose, linesFolder);
    const bool thirdInvoicesPassed =
        runTable("third family: roll and red invoices", DocumentKind::invoice, thirdInvoices, recognizer,
                 threads, invoiceFields, verbose, linesFolder);
    const bool thirdCertificatesPassed =
        runTable("third family: 税收通用缴款书 and bank receipts", DocumentKind::taxPayment,
                 thirdCertificates, recognizer, threads, certificateFields, verbose, linesFolder);
    std::fflush(stdout);
    return invoicesPassed && certificatesPassed && thirdInvoicesPassed && thirdCertificatesPassed ? 0 : 1;
}
