#pragma once

#include "service/recognition/picture_names.h"
#include "service/recognition/reading_turns.h"
#include "service/server/picture_decoding.h"

#include <QList>
#include <QString>
#include <functional>

// What recognition made of one picture.
struct PictureText {
    enum class Outcome {
        read,           // recognised: `lines` holds its text, possibly none
        undecodable,    // not a picture the recogniser can decode
        tooManyPixels,  // too many pixels to decode safely
        noEngine,       // the recognition engine or its language data is missing
    };
    Outcome outcome = Outcome::read;
    // Top to bottom, in reading order. On a printed form, a Chinese character read unsurely is
    // followed by document_reading::kDoubtful.
    QList<RecognizedLine> lines;
    // A printed form's lines read again, in grey, with the Chinese data alone; empty for other
    // pictures.
    QList<RecognizedLine> chineseLines;
    // A printed form's total in capitals (the line after 大写), read again off its own crop with
    // nothing but capital numerals and their units allowed; empty where the form prints none or its
    // label was not read.
    QList<RecognizedLine> capitalLines;
    // A printed form's figures that stand much larger than the rest of their line (an invoice's
    // number beside its label), read again off their own crop with nothing but figures allowed;
    // empty where it prints none.
    QList<RecognizedLine> figureLines;
    // The CPU time the reading spent on its thread, in milliseconds (for the benches: the budget
    // should never be what ends a reading).
    int cpuMs = 0;
};

// What a picture holds, which decides how it is prepared and laid out for reading.
enum class PictureLayout {
    // A screenshot or a photo of anything: read as it is, its layout found by the engine.
    free,
    // A printed form (an invoice, a certificate): scaled to a reading size, made grey, straightened,
    // turned upright when it lies on its side or upside down, and turned black on white, and read
    // as one block so that the cells of a table row stay on one line.
    printedForm,
};

// What one picture's reading may spend, all of it its own: counted on its thread from when the
// thread takes the picture up, never while the picture waits for one, and never by the clock, so
// that what a picture reads does not depend on what else the machine runs.
struct ReadingBudget {
    // CPU time on the picture's thread, its passes together (the page, the page turned upright,
    // the page in grey with the Chinese data, the capitals' line).
    int cpuMs = 0;
};

// Reads printed text (simplified Chinese and English) off pictures with Tesseract. Recognition
// costs up to seconds of CPU and a few hundred megabytes per engine, so it runs on a few
// low-priority threads of its own, never on a request thread nor on the threads that hash
// passwords; each thread keeps one engine, made on its first picture. Users take turns on the
// threads (ReadingTurns): one user's many pictures never queue another user's one behind them all.
class TextRecognizer {
public:
    // The largest picture decoded, in pixels.
    static constexpr qint64 kMaxPixels = picture_decoding::kMaxPixels;
    // Longer sides are scaled down to this before recognition (a large PNG or JPEG by a whole factor,
    // as it is decoded, to at most this).
    static constexpr int kMaxSide = 4096;
    // A printed form whose longer side is shorter is scaled up towards it (at most one and a half times: more
    // makes print too large to read), so that its small print reaches a size the engine reads.
    static constexpr int kLeastFormSide = 1800;
    // A picture still being read after this much CPU time on its thread keeps what was read by
    // then: the budget of one picture, its passes together, far above what any picture of the
    // sets tried needs (at most about 11 s, on a busy machine), so that it ends only a picture that
    // would go on and on, never one read on a busy machine.
    static constexpr int kCpuBudgetMs = 30000;

    // What reads one picture on a recognition thread within `budget`: Tesseract unless a test
    // gives its own.
    using Reader =
        std::function<PictureText(const QString& path, PictureLayout layout, const ReadingBudget& budget)>;

    explicit TextRecognizer(int threads, Reader reader = {});

    // Recognises the picture file at `path` for the user on one of the recognition threads, in the
    // user's turn, and waits for it. The reading has the whole budget, however long it waited for
    // a thread, and keeps what was read when it is spent. Never throws.
    PictureText recognize(qint64 userId, const QString& path, PictureLayout layout = PictureLayout::free);

    // Returns once at least `count` pictures wait for a thread (for tests).
    void waitUntilQueued(int count) { threads_.waitUntilQueued(count); }

    // A sensible number of recognition threads for this machine: at most two.
    static int defaultThreads();

private:
    Reader reader_;
    ReadingTurns threads_;
};
