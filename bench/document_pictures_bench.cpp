// Both sets of outside pictures (tests/service/recognition/pictures and pictures-2: invoices and
// tax-payment papers written outside the project, with their truth) through the service's picture
// reading and field rules, every picture of each, and their exact printed lines through the rules
// alone. Prints, per set and field, how many were read right, left unread and read wrong, and exits
// 1 on a miss: a field read wrong, or fewer fields right than an older reader without the rules of
// evidence read (a47e11a4: 74 and 117 on the pictures, 76 and 41 on the exact lines).
//
//     bench_document_pictures [--verbose]
//
// --verbose prints every field read wrong.

#include "base/clock.h"
#include "base/seam.h"
#include "document_truth.h"
#include "service/recognition/document_fields.h"
#include "service/recognition/text_recognizer.h"

#include <QCoreApplication>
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
    const bool verbose = app.arguments().contains(QStringLiteral("--verbose"));
    const QString tests = QStringLiteral(MOSS_SOURCE_DIR "/tests/service/recognition/");
    const PictureSet sets[] = {
        {"first set", tests + QStringLiteral("pictures/"), QStringLiteral("嘉兴青禾茶舍有限公司"), 74, 76},
        {"second set", tests + QStringLiteral("pictures-2/"), QStringLiteral("湖州南浔青禾书房有限公司"), 117,
         41}};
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
            reads.push_back(std::async(std::launch::async, [&recognizer, path = set.dir + truth.picture] {
                return recognizer.recognize(0, path, std::chrono::milliseconds(TextRecognizer::kDeadlineMs),
                                            PictureLayout::printedForm);
            }));
        std::map<QString, DocumentTally> pictures;
        QStringList wrongPictures;
        for (size_t i = 0; i < truths.size(); ++i) {
            const PictureText text = reads[i].get();
            QStringList first, second;
            for (const RecognizedLine& line : text.lines) first << line.text;
            for (const RecognizedLine& line : text.chineseLines) second << line.text;
            tallyDocument(truths[i], readDocumentPicture(truths[i].kind, set.ours, first, second), pictures,
                          wrongPictures);
        }
        std::printf("%s: %zu pictures in %.1f s on %d recognition threads\n", set.name, truths.size(),
                    clock.elapsed() / 1000.0, TextRecognizer::defaultThreads());
        passed = reportTally("  exact lines", lines, set.leastRightLines, wrongLines, verbose) && passed;
        passed =
            reportTally("  pictures", pictures, set.leastRightPictures, wrongPictures, verbose) && passed;
    }
    return passed ? 0 : 1;
}
