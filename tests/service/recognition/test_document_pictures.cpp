#include "base/seam.h"
#include "document_truth.h"
#include "invoice_picture.h"
#include "service/recognition/document_fields.h"
#include "service/recognition/document_text.h"
#include "service/recognition/text_recognizer.h"
#include "support/fakes.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>

namespace {

// Two sets of pictures of invoices and tax-payment papers written outside the project, each with
// its true fields and the exact lines printed on the originals: scans, photographs with skew,
// shadow, crop, JPEG quality 40, 100 dpi, a phone screenshot in dark mode; and two-page invoices,
// comma decimals, an itinerary, a motor-vehicle invoice, seals and hand corrections, tax and fee
// certificates over several months, an insurance policy that collects a tax, a crease, a finger's
// shadow, moiré, a page turned on its side, two invoices on one scan, a fade, stains over the
// totals; and a used-car invoice, a taxi receipt, 数电 invoices of one row with their 特定业务 rows,
// certificates over quarters, a settlement, carbon copies, reflections, torn capitals, a sticker, a
// seal over the tax, a scan upside down and a receipt stapled over a certificate. Each set is read
// for its own business. The test reads every picture of the first set and those of the others that
// its own rules are about (bench_document_pictures reads them all).
struct DocumentPictureSet {
    QString dir;
    QString ours;
    int layouts = 0;  // pictures whose exact lines are given
    // The pictures read, all when empty.
    QStringList read;
    // At least as many fields right as an older reader read (the first two sets: one without the
    // rules of evidence; the third: the reader when the set came, on the exact lines).
    int leastRightPictures = 0;
    int leastRightLines = 0;
};

const DocumentPictureSet& documentPictureSet(const QString& name) {
    static const std::map<QString, DocumentPictureSet> sets{
        {QStringLiteral("first"),
         {QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/pictures/"),
          QStringLiteral("嘉兴青禾茶舍有限公司"),
          14,
          {},
          74,
          76}},
        {QStringLiteral("second"),
         {QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/pictures-2/"),
          QStringLiteral("湖州南浔青禾书房有限公司"),
          11,
          {QStringLiteral("v04_motor_vehicle.png"), QStringLiteral("t01_iit_months.png"),
           QStringLiteral("t02_social_insurance.png"), QStringLiteral("f4_rot90_v03.jpg")},
          7,
          41}},
        {QStringLiteral("third"),
         {QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/pictures-3/"),
          QStringLiteral("台州椒江青禾渔具有限公司"),
          11,
          {QStringLiteral("a03_construction.png"), QStringLiteral("a09_landuse_two_quarters.png"),
           QStringLiteral("d3_torn_caps.png"), QStringLiteral("d6_upside_highlight.jpg")},
          16,
          56}}};
    return sets.at(name);
}

void printDocumentTally(const QString& title, const std::map<QString, DocumentTally>& tally) {
    qInfo().noquote() << title;
    for (const QString& line : documentTallyLines(tally)) qInfo().noquote() << line;
}

// The pictures at `paths` as the service's recognition threads read them, two at a time.
// MOSS_DOCUMENT_PICTURES_READINGS names a folder that keeps what recognition read off each picture, so that
// the reader's rules can be tried again in seconds; unset, every picture is read.
std::vector<PictureText> readPictures(const QStringList& paths) {
    TextRecognizer recognizer(2);
    const QString kept = qEnvironmentVariable("MOSS_DOCUMENT_PICTURES_READINGS");
    std::vector<PictureText> texts(size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < 2; ++w)
        workers.push_back(std::async(std::launch::async, [&] {
            for (qsizetype i = next++; i < paths.size(); i = next++) {
                const QString keptFile = keptReadingFile(kept, paths[i]);
                if (std::optional<PictureText> text = keptReading(keptFile)) {
                    texts[size_t(i)] = *text;
                    continue;
                }
                texts[size_t(i)] = recognizer.recognize(0, paths[i], PictureLayout::printedForm);
                keepReading(keptFile, texts[size_t(i)]);
            }
        }));
    for (std::future<void>& worker : workers) worker.get();
    return texts;
}

}  // namespace

// The document reader over pictures and lines written outside the project: every field it shows
// is the paper's, on the exact printed lines and on the pictures themselves through recognition. A
// field may stay unread; one shown wrong fails the test, and so do fewer fields read right than an
// older reader read.
class TestDocumentPictures : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;

private slots:
    void init() { useClock_.emplace(clock_); }
    void cleanup() { useClock_.reset(); }

    void exactLines_data() { documentPictureSets(); }
    void exactLines() {
        QFETCH(QString, set);
        const DocumentPictureSet& pictures = documentPictureSet(set);
        const Json lines = documentTruthJson(pictures.dir, QStringLiteral("lines.json"));
        QVERIFY(lines.is_object() && !lines.empty());
        std::map<QString, DocumentTally> tally;
        QStringList wrong;
        int read = 0;
        for (const DocumentTruth& truth : documentTruths(pictures.dir)) {
            const Json& printed = json::member(lines, truth.picture.toUtf8().constData());
            if (!printed.is_array()) continue;
            QStringList text;
            for (const Json& line : printed) text << json::text(line, "text");
            const Json fields = readDocumentFields(truth.kind, pictures.ours, text);
            tallyDocument(truth, fields, tally, wrong);
            ++read;
            // Every field shown names its sources: a figure, a day, a number or a period two
            // different fields the paper prints, a name or a kind its label.
            const auto grounds = documentFieldGrounds(truth.kind, pictures.ours, text);
            for (const auto& [key, value] : fields.items()) {
                if (key == "attachment_name" || key == "red" || key == "blue_no") continue;
                const auto it = grounds.find(key);
                QVERIFY2(it != grounds.end(), qPrintable(truth.picture + u' ' + QString::fromStdString(key)));
                const bool printedTwice =
                    key == "amount" || key == "tax" || key == "date" || key == "no" || key == "period";
                const bool twoSources = it->second.first != it->second.second &&
                                        it->second.first != document_reading::Printed::label &&
                                        it->second.second != document_reading::Printed::label;
                QVERIFY2(printedTwice == twoSources,
                         qPrintable(truth.picture + u' ' + QString::fromStdString(key)));
            }
        }
        QCOMPARE(read, pictures.layouts);
        printDocumentTally(set + QStringLiteral(" set, exact lines"), tally);
        const int right = documentTallyTotal(tally).right;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(right >= pictures.leastRightLines, qPrintable(QString::number(right)));
    }

    // Recognition reads the pictures two at a time, as the service's threads would.
    void pictures_data() { documentPictureSets(); }
    void pictures() {
        QFETCH(QString, set);
        const DocumentPictureSet& pictures = documentPictureSet(set);
        std::vector<DocumentTruth> truths = documentTruths(pictures.dir);
        if (!pictures.read.isEmpty())
            std::erase_if(truths, [&pictures](const DocumentTruth& one) {
                return !pictures.read.contains(one.picture);
            });
        if (!pictures.read.isEmpty()) QCOMPARE(truths.size(), size_t(pictures.read.size()));
        QVERIFY(!truths.empty());
        QStringList paths;
        for (const DocumentTruth& truth : truths) paths << pictures.dir + truth.picture;
        const std::vector<PictureText> texts = readPictures(paths);
        std::map<QString, DocumentTally> tally;
        QStringList wrong;
        for (size_t i = 0; i < truths.size(); ++i) {
            const PictureText& text = texts[i];
            QCOMPARE(text.outcome, PictureText::Outcome::read);
            QStringList lines, chinese, capitals;
            for (const RecognizedLine& line : text.lines) lines << line.text;
            for (const RecognizedLine& line : text.chineseLines) chinese << line.text;
            for (const RecognizedLine& line : text.capitalLines) capitals << line.text;
            const Json read = readingFields(truths[i].kind, pictures.ours, text);
            if (qEnvironmentVariableIsSet("MOSS_DOCUMENT_PICTURES_LINES"))
                qInfo().noquote() << truths[i].picture << QString::fromStdString(read.dump()) << "\n  |"
                                  << lines.join(QStringLiteral("\n  | "))
                                  << "\n  :" << chinese.join(QStringLiteral("\n  : ")) << "\n  $"
                                  << capitals.join(QStringLiteral("\n  $ "));
            tallyDocument(truths[i], read, tally, wrong);
        }
        printDocumentTally(set + QStringLiteral(" set, pictures"), tally);
        const int right = documentTallyTotal(tally).right;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(right >= pictures.leastRightPictures, qPrintable(QString::number(right)));
    }

    // A page upside down is turned upright before it is read, and reads as it does upright: nothing
    // wrong, as many fields right (turned, it reads nothing at all). A page on its side: the second
    // set's f4, photographed so.
    void aPageUpsideDownIsReadUpright() {
        struct Turned {
            QString picture;
            int degrees;
            int leastRight;
        };
        const Turned turned[] = {{QStringLiteral("inv02.png"), 180, 4}};
        for (const Turned& one : turned)
            readChanged(
                one.picture, QString::number(one.degrees), one.leastRight,
                [&one](const QImage& image) { return image.transformed(QTransform().rotate(one.degrees)); });
    }

    // A paper photographed in dim light is dark too, but its print is darker than its ground: read
    // as it is, it reads as it does in good light (taken for a screen in dark mode and turned
    // over, it reads nothing at all).
    void aPaperInDimLightIsNoScreenInDarkMode() {
        readChanged(QStringLiteral("inv02.png"), QStringLiteral("dim"), 4, [](const QImage& image) {
            QImage dim = image.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < dim.height(); ++y) {
                QRgb* const row = reinterpret_cast<QRgb*>(dim.scanLine(y));
                for (int x = 0; x < dim.width(); ++x)
                    row[x] = qRgb(qRed(row[x]) * 2 / 5, qGreen(row[x]) * 2 / 5, qBlue(row[x]) * 2 / 5);
            }
            return dim;
        });
    }

    // A screen in dark mode prints light on dark. Read as a form, the picture is turned dark on light
    // before it is read; read as it is (a payment page), the engine reads light print on dark
    // itself, though the same thread's engine read a form before.
    void aScreenInDarkModeIsReadEitherWay() {
        const QStringList print{QStringLiteral("美团外卖 -38.50"), QStringLiteral("2026年11月13日 12:30"),
                                QStringLiteral("转账收入 +500.00")};
        QImage dark = printedTextPicture(print);
        dark.invertPixels();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dark.png"));
        QVERIFY(dark.save(path));
        TextRecognizer recognizer(1);
        for (const PictureLayout layout : {PictureLayout::printedForm, PictureLayout::free}) {
            const PictureText text = recognizer.recognize(0, path, layout);
            QCOMPARE(text.outcome, PictureText::Outcome::read);
            QString read;
            for (const RecognizedLine& line : text.lines) read += line.text;
            read.remove(QChar(document_reading::kDoubtful)).remove(u' ');
            for (const QString& line : print)
                QVERIFY2(read.contains(QString(line).remove(u' ')),
                         qPrintable(QString::number(int(layout)) + u' ' + read));
        }
    }

    // An invoice's number printed twice the size of its label stands on the label's line: read
    // with it at one size, a figure was changed ("2633…" as "2033…", which the date's year then
    // refused, taking the date with it) and the label lost. Its figures are read again off their
    // own crop, and the number and the date are read.
    void aNumberPrintedLargerThanItsLabelIsRead_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("no");
        QTest::newRow("64 px") << u"Noto Sans CJK SC"_qs << 64 << u"26332000000012345671"_qs;
        QTest::newRow("64 px, another number") << u"Noto Sans CJK SC"_qs << 64 << u"26332000014725836001"_qs;
        QTest::newRow("72 px") << u"Noto Sans CJK SC"_qs << 72 << u"26332000000012345674"_qs;
        QTest::newRow("another font") << u"WenQuanYi Micro Hei"_qs << 64 << u"26332000000012345671"_qs;
    }
    void aNumberPrintedLargerThanItsLabelIsRead() {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(QString, no);
        InvoiceFace face;
        face.no = no;
        face.date = QStringLiteral("2026-03-0%1").arg(no.back());
        face.buyer = QStringLiteral("杭州科技有限公司");
        face.seller = QStringLiteral("青禾小店");
        face.item = QStringLiteral("*信息技术服务*软件服务");
        face.netCents = 100'000;
        face.taxCents = 6'000;
        InvoiceStyle style;
        style.family = family;
        style.numberPixels = pixels;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("invoice.png"));
        QVERIFY(drawInvoicePicture(face, style).save(path));
        const PictureText text = readPictures({path}).front();
        QStringList figures;
        for (const RecognizedLine& line : text.figureLines) figures << QString(line.text).remove(u' ');
        QVERIFY2(figures.contains(no), qPrintable(figures.join(u'\n')));
        const Json read = readingFields(DocumentKind::invoice, face.seller, text);
        QCOMPARE(json::text(read, "no"), no);
        QCOMPARE(json::text(read, "date"), face.date);
    }

private:
    // A picture of the first set, changed by `change` and read as the service reads it: nothing
    // wrong, at least `leastRight` fields right.
    static void readChanged(const QString& picture, const QString& how, int leastRight,
                            const std::function<QImage(const QImage&)>& change) {
        const DocumentPictureSet& pictures = documentPictureSet(QStringLiteral("first"));
        QTemporaryDir dir;
        const QString path = dir.filePath(how + u'_' + picture);
        QVERIFY(change(QImage(pictures.dir + picture)).save(path));
        const PictureText text = readPictures({path}).front();
        const std::vector<DocumentTruth> truths = documentTruths(pictures.dir);
        const auto truth = std::find_if(truths.begin(), truths.end(),
                                        [&](const DocumentTruth& one) { return one.picture == picture; });
        QVERIFY(truth != truths.end());
        QCOMPARE(text.outcome, PictureText::Outcome::read);
        QStringList lines;
        for (const RecognizedLine& line : text.lines) lines << line.text;
        std::map<QString, DocumentTally> tally;
        QStringList wrong;
        tallyDocument(*truth, readingFields(truth->kind, pictures.ours, text), tally, wrong);
        printDocumentTally(path, tally);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(documentTallyTotal(tally).right >= leastRight, qPrintable(lines.join(u'\n')));
    }

    static void documentPictureSets() {
        QTest::addColumn<QString>("set");
        for (const char* set : {"first", "second", "third"}) QTest::newRow(set) << QString::fromLatin1(set);
    }
};

MOSS_GUI_TEST(TestDocumentPictures, unit)
#include "test_document_pictures.moc"
