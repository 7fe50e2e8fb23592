// The three sets of outside pictures (tests/service/recognition/pictures, pictures-2 and pictures-3:
// invoices and tax-payment papers written outside the project, with their truth) through the
// service's picture reading and field rules, every picture of each, and their exact printed lines
// through the rules alone. Prints, per set and field, how many were read right, left unread and read
// wrong (and of the fields the paper prints twice, how many were read right), and exits 1 on a miss:
// a field read wrong, or fewer fields right than the reader read when the third set came (ac7be9aa,
// its readings cut by the clock no more than on a machine of load 20: 86, 137 and 63 on the
// pictures, 87, 54 and 56 on the exact lines).
//
//     bench_document_pictures [--lines FOLDER] [--verbose]
//
// --lines keeps what recognition read off each picture in FOLDER and reads it from there on a later
// run, so that the field rules can be tried again in seconds; --verbose prints every field read
// wrong.

#include "base/clock.h"
#include "base/seam.h"
#include "document_truth.h"
#include "service/recognition/document_fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <future>
#include <vector>

namespace {

struct PictureSet {
    const char* name;
    QString dir;
    QString ours;
    int leastRightPictures;
    int leastRightLines;
};

// A tally's lines and its verdict against the targets.
bool reportTally(const char* title, const std::map<QString, DocumentTally>& tally, int leastRight,
                 const QStringList& wrong, bool verbose) {
    const DocumentTally all = documentTallyTotal(tally);
    const bool passed = all.wrong == 0 && all.right >= leastRight;
    std::printf("%s (target: 0 wrong, at least %d right): %s\n", title, leastRight, passed ? "PASS" : "FAIL");
    for (const QString& line : documentTallyLines(tally)) std::printf("%s\n", qPrintable(line));
    if (verbose)
        for (const QString& field : wrong) std::printf("    %s\n", qPrintable(field));
    return passed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The day the tests read the sets on: no paper of theirs is dated after it.
    class SetsDay : public Clock {
    public:
        QDateTime now() const override { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); }
    } day;
    const ScopedOverride<Clock> useDay(day);
    const QStringList args = app.arguments();
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    QString linesFolder;
    if (const qsizetype at = args.indexOf(QStringLiteral("--lines")); at > 0 && at + 1 < args.size()) {
        linesFolder = args[at + 1];
        QDir().mkpath(linesFolder);
    }
    const QString tests = QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/");
    const PictureSet sets[] = {
        {"first set", tests + QStringLiteral("pictures/"), QStringLiteral("嘉兴青禾茶舍有限公司"), 86, 87},
        {"second set", tests + QStringLiteral("pictures-2/"), QStringLiteral("湖州南浔青禾书房有限公司"), 137,
         54},
        {"third set", tests + QStringLiteral("pictures-3/"), QStringLiteral("台州椒江青禾渔具有限公司"), 63,
         56}};
    TextRecognizer recognizer(TextRecognizer::defaultThreads());
    bool passed = true;
    for (const PictureSet& set : sets) {
        const std::vector<DocumentTruth> truths = documentTruths(set.dir);
        if (truths.empty()) {
            std::printf("%s: no truth.json in %s\n", set.name, qPrintable(set.dir));
            return 1;
        }
        // The exact lines, through the rules alone.
        const Json printed = documentTruthJson(set.dir, QStringLiteral("lines.json"));
        std::map<QString, DocumentTally> lines;
        QStringList wrongLines;
        for (const DocumentTruth& truth : truths) {
            const Json& layout = json::member(printed, truth.picture.toUtf8().constData());
            if (!layout.is_array()) continue;
            QStringList text;
            for (const Json& line : layout) text << json::text(line, "text");
            tallyDocument(truth, readDocumentFields(truth.kind, set.ours, text), lines, wrongLines);
        }
        // The pictures, through recognition, all queued at once as the register import queues them.
        QElapsedTimer clock;
        clock.start();
        std::vector<std::future<PictureText>> reads;
        for (const DocumentTruth& truth : truths)
            reads.push_back(
                std::async(std::launch::async, [&recognizer, &linesFolder, path = set.dir + truth.picture] {
                    const QString keptFile = keptReadingFile(linesFolder, path);
                    if (std::optional<PictureText> kept = keptReading(keptFile)) return *kept;
                    PictureText text = recognizer.recognize(0, path, PictureLayout::printedForm);
                    keepReading(keptFile, text);
                    return text;
                }));
        std::map<QString, DocumentTally> pictures;
        QStringList wrongPictures;
        int mostCpuMs = 0;
        for (size_t i = 0; i < truths.size(); ++i) {
            const PictureText text = reads[i].get();
            mostCpuMs = std::max(mostCpuMs, text.cpuMs);
            tallyDocument(truths[i], readingFields(truths[i].kind, set.ours, text), pictures, wrongPictures);
        }
        std::printf(
            "%s: %zu pictures in %.1f s on %d recognition threads, at most %.1f s of CPU a picture "
            "(its budget %.0f s)\n",
            set.name, truths.size(), clock.elapsed() / 1000.0, TextRecognizer::defaultThreads(),
            mostCpuMs / 1000.0, TextRecognizer::kCpuBudgetMs / 1000.0);
        passed = reportTally("  exact lines", lines, set.leastRightLines, wrongLines, verbose) && passed;
        passed =
            reportTally("  pictures", pictures, set.leastRightPictures, wrongPictures, verbose) && passed;
    }
    return passed ? 0 : 1;
}
