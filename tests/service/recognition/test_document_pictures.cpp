#include "base/seam.h"
#include "service/recognition/document_fields.h"
#include "service/recognition/text_recognizer.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <future>
#include <map>

namespace {

// Two sets of pictures of invoices and tax-payment papers written outside the project, each with
// its true fields and the exact lines printed on the originals: scans, photographs with skew,
// shadow, crop, JPEG quality 40, 100 dpi, a phone screenshot in dark mode; and two-page invoices,
// comma decimals, an itinerary, a motor-vehicle invoice, seals and hand corrections, tax and fee
// certificates over several months, an insurance policy that collects a tax, a crease, a finger's
// shadow, moiré, a page turned on its side, two invoices on one scan, a fade, stains over the
// totals. Each set is read for its own business.
struct DocumentPictureSet {
    QString dir;
    QString ours;
    int pictures = 0;
    int layouts = 0;  // pictures whose exact lines are given
    // At least as many fields as an older reader (without the rules of evidence) read right.
    int leastRightPictures = 0;
    int leastRightLines = 0;
};

const DocumentPictureSet& documentPictureSet(const QString& name) {
    static const std::map<QString, DocumentPictureSet> sets{
        {QStringLiteral("first"),
         {QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/pictures/"),
          QStringLiteral("嘉兴青禾茶舍有限公司"), 20, 14, 74, 76}},
        {QStringLiteral("second"),
         {QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/pictures-2/"),
          QStringLiteral("湖州南浔青禾书房有限公司"), 31, 11, 117, 41}}};
    return sets.at(name);
}

Json documentPicturesJson(const QString& dir, const QString& name) {
    QFile file(dir + name);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return json::parse(file.readAll()).value_or(Json());
}

// One picture's truth: per field the values that are right; none where the paper prints none, so
// that only unread is right. A page of two documents gives the fields of each: every field read
// must be one document's.
struct DocumentTruth {
    QString picture;
    DocumentKind kind = DocumentKind::invoice;
    std::map<QString, QStringList> right;
    std::vector<std::map<QString, QString>> either;
};

std::vector<DocumentTruth> documentTruths(const QString& dir) {
    const Json truth = documentPicturesJson(dir, QStringLiteral("truth.json"));
    std::vector<DocumentTruth> out;
    for (const auto& [picture, fields] : truth.items()) {
        DocumentTruth one{QString::fromStdString(picture)};
        one.kind =
            json::text(fields, "kind") == u"invoice" ? DocumentKind::invoice : DocumentKind::taxPayment;
        // The reply's keys and the truth's.
        const std::vector<std::pair<const char*, const char*>> keys =
            one.kind == DocumentKind::invoice
                ? std::vector<std::pair<const char*, const char*>>{{"no", "no"},
                                                                   {"date", "date"},
                                                                   {"amount", "amount"},
                                                                   {"tax", "tax"},
                                                                   {"direction", "direction"},
                                                                   {"partner", "partner"},
                                                                   {"seller_name", "seller"},
                                                                   {"buyer_name", "buyer"}}
                : std::vector<std::pair<const char*, const char*>>{{"no", "no"},
                                                                   {"date", "date"},
                                                                   {"amount", "amount"},
                                                                   {"tax_type", "tax_type"},
                                                                   {"period", "period"}};
        for (const auto& [reply, key] : keys) {
            QStringList values;
            if (const QString value = json::text(fields, key); !value.isEmpty()) values << value;
            const Json& alts = json::member(fields, (std::string(key) + "_alts").c_str());
            if (alts.is_array())
                for (const Json& alt : alts) values << json::text(alt);
            one.right[QString::fromLatin1(reply)] = values;
        }
        const Json& either = json::member(fields, "either");
        for (const Json& document : either.is_array() ? either : Json::array()) {
            std::map<QString, QString> own;
            for (const auto& [reply, key] : keys)
                if (document.contains(key)) own[QString::fromLatin1(reply)] = json::text(document, key);
            one.either.push_back(std::move(own));
        }
        out.push_back(std::move(one));
    }
    return out;
}

struct DocumentTally {
    int right = 0, unread = 0, wrong = 0;
};

// Counts what `read` gives for each field of `truth`; a wrong field is noted in `wrong`.
void tallyDocument(const DocumentTruth& truth, const Json& read, std::map<QString, DocumentTally>& tally,
                   QStringList& wrong) {
    const auto gives = [&read](const QString& field) { return json::text(read, field.toUtf8().constData()); };
    // On a page of two documents, the fields read must all be one document's.
    const bool oneDocument =
        truth.either.empty() ||
        std::any_of(truth.either.begin(), truth.either.end(), [&](const std::map<QString, QString>& own) {
            return std::all_of(own.begin(), own.end(), [&](const auto& field) {
                return gives(field.first).isEmpty() || gives(field.first) == field.second;
            });
        });
    for (const auto& [field, values] : truth.right) {
        const QString got = gives(field);
        DocumentTally& t = tally[field];
        if (got.isEmpty())
            ++t.unread;
        else if (values.contains(got) && oneDocument)
            ++t.right;
        else {
            ++t.wrong;
            wrong << QStringLiteral("%1: %2 read \"%3\", right is %4")
                         .arg(truth.picture, field, got,
                              values.isEmpty() ? QStringLiteral("unread")
                                               : values.join(QStringLiteral(" or ")));
        }
    }
}

// Prints the tally; the fields read right in all.
int printDocumentTally(const QString& title, const std::map<QString, DocumentTally>& tally) {
    qInfo().noquote() << title;
    DocumentTally all;
    for (const auto& [field, t] : tally) {
        qInfo().noquote() << QStringLiteral("  %1 right %2 unread %3 wrong %4")
                                 .arg(field, -12)
                                 .arg(t.right, 3)
                                 .arg(t.unread, 3)
                                 .arg(t.wrong, 3);
        all.right += t.right;
        all.unread += t.unread;
        all.wrong += t.wrong;
    }
    qInfo().noquote() << QStringLiteral("  %1 right %2 unread %3 wrong %4")
                             .arg(QStringLiteral("all"), -12)
                             .arg(all.right, 3)
                             .arg(all.unread, 3)
                             .arg(all.wrong, 3);
    return all.right;
}

// A picture's two readings kept in a file, one line each, the readings apart by an empty line.
std::optional<PictureText> keptReading(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList parts = QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"));
    if (parts.size() != 2) return std::nullopt;
    PictureText text;
    for (const QString& line : parts[0].split(u'\n', Qt::SkipEmptyParts)) text.lines.append({line, 100});
    for (const QString& line : parts[1].split(u'\n', Qt::SkipEmptyParts))
        text.chineseLines.append({line, 100});
    return text;
}

void keepReading(const QString& path, const PictureText& text) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) return;
    QStringList lines, chinese;
    for (const RecognizedLine& line : text.lines) lines << line.text;
    for (const RecognizedLine& line : text.chineseLines) chinese << line.text;
    file.write((lines.join(u'\n') + QStringLiteral("\n\n") + chinese.join(u'\n')).toUtf8());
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
        const Json lines = documentPicturesJson(pictures.dir, QStringLiteral("lines.json"));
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
        const int right = printDocumentTally(set + QStringLiteral(" set, exact lines"), tally);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(right >= pictures.leastRightLines, qPrintable(QString::number(right)));
    }

    // Recognition reads the pictures two at a time, as the service's threads would.
    void pictures_data() { documentPictureSets(); }
    void pictures() {
        QFETCH(QString, set);
        const DocumentPictureSet& pictures = documentPictureSet(set);
        const std::vector<DocumentTruth> truths = documentTruths(pictures.dir);
        QCOMPARE(truths.size(), size_t(pictures.pictures));
        TextRecognizer recognizer(2);
        // MOSS_DOCUMENT_PICTURES_READINGS names a folder that keeps what recognition read off each
        // picture, so that the reader's rules can be tried again in seconds; unset, every picture
        // is read.
        const QString kept = qEnvironmentVariable("MOSS_DOCUMENT_PICTURES_READINGS");
        // One picture at a time on each thread, so that a picture's time limit never counts the wait
        // for the pictures before it.
        std::vector<PictureText> texts(truths.size());
        std::atomic<size_t> next{0};
        std::vector<std::future<void>> workers;
        for (int w = 0; w < 2; ++w)
            workers.push_back(std::async(std::launch::async, [&] {
                for (size_t i = next++; i < truths.size(); i = next++) {
                    const QString keptFile =
                        kept.isEmpty() ? QString() : kept + u'/' + truths[i].picture + QStringLiteral(".txt");
                    if (std::optional<PictureText> text = keptReading(keptFile)) {
                        texts[i] = *text;
                        continue;
                    }
                    texts[i] = recognizer.recognize(0, pictures.dir + truths[i].picture,
                                                    std::chrono::milliseconds(TextRecognizer::kDeadlineMs),
                                                    PictureLayout::printedForm);
                    keepReading(keptFile, texts[i]);
                }
            }));
        for (std::future<void>& worker : workers) worker.get();
        std::map<QString, DocumentTally> tally;
        QStringList wrong;
        for (size_t i = 0; i < truths.size(); ++i) {
            const PictureText& text = texts[i];
            QCOMPARE(text.outcome, PictureText::Outcome::read);
            QStringList lines, chinese;
            for (const RecognizedLine& line : text.lines) lines << line.text;
            for (const RecognizedLine& line : text.chineseLines) chinese << line.text;
            const Json read = readDocumentPicture(truths[i].kind, pictures.ours, lines, chinese);
            if (qEnvironmentVariableIsSet("MOSS_DOCUMENT_PICTURES_LINES"))
                qInfo().noquote() << truths[i].picture << QString::fromStdString(read.dump()) << "\n  |"
                                  << lines.join(QStringLiteral("\n  | "))
                                  << "\n  :" << chinese.join(QStringLiteral("\n  : "));
            tallyDocument(truths[i], read, tally, wrong);
        }
        const int right = printDocumentTally(set + QStringLiteral(" set, pictures"), tally);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(right >= pictures.leastRightPictures, qPrintable(QString::number(right)));
    }

    // A page upside down or on its side is turned upright before it is read, and reads as it does
    // upright: nothing wrong, as many fields right (turned, it reads nothing at all).
    void aPageTurnedIsReadUpright_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("leastRight");
        QTest::newRow("an invoice upside down") << QStringLiteral("inv02.png") << 180 << 4;
        QTest::newRow("a certificate on its side") << QStringLiteral("tc03.png") << 270 << 2;
    }
    void aPageTurnedIsReadUpright() {
        QFETCH(QString, picture);
        QFETCH(int, degrees);
        QFETCH(int, leastRight);
        const DocumentPictureSet& pictures = documentPictureSet(QStringLiteral("first"));
        const std::vector<DocumentTruth> truths = documentTruths(pictures.dir);
        const auto truth = std::find_if(truths.begin(), truths.end(), [&picture](const DocumentTruth& one) {
            return one.picture == picture;
        });
        QVERIFY(truth != truths.end());
        QTemporaryDir dir;
        const QString turned = dir.filePath(QStringLiteral("turned.png"));
        QVERIFY(QImage(pictures.dir + picture).transformed(QTransform().rotate(degrees)).save(turned));
        TextRecognizer recognizer(1);
        const PictureText text = recognizer.recognize(
            0, turned, std::chrono::milliseconds(TextRecognizer::kDeadlineMs), PictureLayout::printedForm);
        QCOMPARE(text.outcome, PictureText::Outcome::read);
        QStringList lines, chinese;
        for (const RecognizedLine& line : text.lines) lines << line.text;
        for (const RecognizedLine& line : text.chineseLines) chinese << line.text;
        std::map<QString, DocumentTally> tally;
        QStringList wrong;
        tallyDocument(*truth, readDocumentPicture(truth->kind, pictures.ours, lines, chinese), tally, wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        const int right = printDocumentTally(picture + QStringLiteral(" turned"), tally);
        QVERIFY2(right >= leastRight, qPrintable(lines.join(u'\n')));
    }

private:
    static void documentPictureSets() {
        QTest::addColumn<QString>("set");
        for (const char* set : {"first", "second"}) QTest::newRow(set) << QString::fromLatin1(set);
    }
};

MOSS_GUI_TEST(TestDocumentPictures, unit)
#include "test_document_pictures.moc"
