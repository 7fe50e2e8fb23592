#include "service/recognition/text_recognizer.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/recognition/document_text.h"
#include "service/server/heavy_work.h"
#include "service/server/picture_decoding.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <time.h>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

const QString& kTextRecognizerLogger = log_names::kService;
const char* const kLanguages = "chi_sim+eng";
// A character of a printed form read with less confidence than this (0 to 100) is marked
// doubtful. The names misread on the forms tried ("宫兴" for "嘉兴", "恒讲" for "恒鑫", "云休" for
// "云朵") held a character under it in one reading or the other; the names read right, seldom.
constexpr float kLeastSure = 90;
// Orientation detection turns a page only as surely as this (Tesseract's own scale, on which 15
// is very sure): the pages turned or upside down it was tried on score 5 and more, the upright
// ones it took for turned less than 2.
constexpr float kLeastTurnConfidence = 3;
constexpr int kLeastScanDpi = 150;
constexpr int kAssumedDpi = 300;
constexpr int kThresholdTile = 2000;

// Tesseract parallelises inside one picture with OpenMP, whose threads spin while they wait;
// beside the request threads that costs far more than it gains (a picture of a second takes
// minutes on a busy machine). No OpenMP region may run in parallel in this process: the
// recognition threads are the parallelism. OpenMP keeps these settings per thread, so every
// recognition thread makes them for itself before its first picture. Looked up at run time because
// Tesseract may be built without OpenMP.
void keepOpenMpSerial() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Leptonica reports unreadable pictures on standard error; the answer says it instead.
        setMsgSeverity(L_SEVERITY_NONE);
    });
    thread_local bool serial = false;
    if (serial) return;
    serial = true;
    using SetInt = void (*)(int);
    if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
    if (auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What one picture's reading has spent: the thread's CPU time when it began, and its budget.
struct Spending {
    double started = threadCpuMs();
    int budgetMs = 0;
    bool over() const { return threadCpuMs() - started > budgetMs; }
};

// Asked by Tesseract between words: true ends the recognition.
bool overCpuBudget(void* spending, int) {
    return static_cast<const Spending*>(spending)->over();
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The engine of the calling thread for `languages` (one of the three below); null when it cannot
// be made (logged once per thread and language set). The orientation data ("osd") has only the
// older engine's model.
const char* const kChineseOnly = "chi_sim";
const char* const kOrientation = "osd";

tesseract::TessBaseAPI* engine(const char* languages = kLanguages) {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> apis[3];
    thread_local bool failed[3] = {false, false, false};
    const int slot = languages == kLanguages ? 0 : languages == kChineseOnly ? 1 : 2;
    std::unique_ptr<tesseract::TessBaseAPI>& api = apis[slot];
    if (api || failed[slot]) return api.get();
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    // "debug_file" is one of Tesseract's process-wide settings, not the engine's: set once, before
    // any thread's engine starts (each thread setting it as it made its engine, two threads wrote
    // the one string at once).
    static std::once_flag quiet;
    std::call_once(quiet, [&made] { made->SetVariable("debug_file", "/dev/null"); });
    const tesseract::OcrEngineMode mode =
        languages == kOrientation ? tesseract::OEM_TESSERACT_ONLY : tesseract::OEM_LSTM_ONLY;
    if (made->Init(nullptr, languages, mode) != 0) {
        failed[slot] = true;
        Logger::logError(QStringLiteral("文字识别引擎无法启动"),
                         {.ctx = {{QStringLiteral("languages"), QString::fromLatin1(languages)}},
                          .logger = kTextRecognizerLogger});
        return nullptr;
    }
    api = std::move(made);
    return api.get();
}

// The text of the line `line` points at, each Chinese character read with less confidence than
// kLeastSure followed by the mark of doubt.
QString markedLine(const tesseract::ResultIterator& line) {
    const std::unique_ptr<char[]> whole(line.GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!whole) return QString();
    QString text = QString::fromUtf8(whole.get()).trimmed();
    tesseract::ResultIterator symbol(line);
    qsizetype at = 0;
    do {
        const std::unique_ptr<char[]> one(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
        if (one) {
            const QString character = QString::fromUtf8(one.get());
            if (const qsizetype found = text.indexOf(character, at); found >= 0) {
                at = found + character.size();
                if (character.size() == 1 && document_reading::isHan(character[0]) &&
                    symbol.Confidence(tesseract::RIL_SYMBOL) < kLeastSure)
                    text.insert(at++, QChar(document_reading::kDoubtful));
            }
        }
    } while (!symbol.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    return text;
}

// Where a form prints its total in capitals, in the picture's pixels.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The capitals on the line `line` points at, when it holds their label (大写): from after the label
// (and its closing bracket) to before the figure's label (小写, its opening bracket, or the yen
// sign), the line's height.
std::optional<Box> capitalsOnLine(const tesseract::ResultIterator& line) {
    Box box;
    line.BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom);
    tesseract::ResultIterator symbol(line);
    QString previous;
    bool labelled = false, inside = false;
    do {
        const std::unique_ptr<char[]> one(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString character = one ? QString::fromUtf8(one.get()) : QString();
        int left = 0, top = 0, right = 0, bottom = 0;
        symbol.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
        if (!labelled) {
            if (previous == u"大" && character == u"写") {
                labelled = true;
                box.left = right;
            }
        } else if (!inside &&
                   (character == u")" || character == u"）" || character == u":" || character == u"：")) {
            box.left = right;
        } else if (inside && (character == u"(" || character == u"（" || character == u"小" ||
                              character == u"¥" || character == u"￥")) {
            box.right = left;
            break;
        } else {
            inside = true;
        }
        previous = character;
    } while (!symbol.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    if (!labelled || box.right - box.left < box.bottom - box.top) return std::nullopt;
    return box;
}

// How much taller than the rest of their line's print figures stand before they are read again on
// their own, by the height of the ink (the engine's boxes of Chinese characters take the line's
// height). The engine reads a line at one size: an invoice's number in 64 px beside its label in
// 30 px (its figures' ink 1.75 times as tall as the label's) was read with a figure changed ("2633…"
// as "2033…") and the label lost, and so, now and then, in 56 px (1.5 times); in 48 px (1.3 times),
// right.
constexpr double kLargePrint = 1.4;
// The fewest figures read again: an invoice's number (8 or 20), not a row's amount.
constexpr int kLeastLargeFigures = 8;

bool allFigures(const QString& word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The height of the print inside `area` of the black-on-white `binary`, 0 where there is none.
int inkHeight(Pix* binary, const Box& area) {
    if (area.right <= area.left || area.bottom <= area.top) return 0;
    BOX* box = boxCreate(area.left, area.top, area.right - area.left, area.bottom - area.top);
    BOX* ink = nullptr;
    int height = 0;
    if (pixClipBoxToForeground(binary, box, nullptr, &ink) == 0 && ink) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxGetGeometry(ink, &x, &y, &w, &h);
        height = h;
    }
    boxDestroy(&ink);
    boxDestroy(&box);
    return height;
}

// Where the figures on the line `line` points at (read off the black-on-white `binary`) stand, when
// their ink is kLargePrint times as tall as that of the rest of the line (an invoice's number beside
// its label, in twice the label's size): consecutive words of figures alone, kLeastLargeFigures
// figures or more.
std::optional<Box> largeFiguresOnLine(const tesseract::ResultIterator& line, Pix* binary) {
    if (pixGetDepth(binary) != 1) return std::nullopt;
    Box whole;
    line.BoundingBox(tesseract::RIL_TEXTLINE, &whole.left, &whole.top, &whole.right, &whole.bottom);
    struct Word {
        QString text;
        Box box;
    };
    std::vector<Word> words;
    tesseract::ResultIterator word(line);
    do {
        const std::unique_ptr<char[]> text(word.GetUTF8Text(tesseract::RIL_WORD));
        Word one{text ? QString::fromUtf8(text.get()).trimmed() : QString(), {}};
        word.BoundingBox(tesseract::RIL_WORD, &one.box.left, &one.box.top, &one.box.right, &one.box.bottom);
        words.push_back(one);
    } while (!word.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
             word.Next(tesseract::RIL_WORD));
    for (size_t i = 0; i < words.size(); ++i) {
        if (!allFigures(words[i].text)) continue;
        Box run = words[i].box;
        qsizetype figures = words[i].text.size();
        size_t end = i + 1;
        for (; end < words.size() && allFigures(words[end].text); ++end) {
            figures += words[end].text.size();
            run.left = std::min(run.left, words[end].box.left);
            run.top = std::min(run.top, words[end].box.top);
            run.right = std::max(run.right, words[end].box.right);
            run.bottom = std::max(run.bottom, words[end].box.bottom);
        }
        i = end - 1;
        if (figures < kLeastLargeFigures) continue;
        // The rest of the line, before the figures and after them.
        const int rest = std::max(inkHeight(binary, {whole.left, whole.top, run.left - 1, whole.bottom}),
                                  inkHeight(binary, {run.right + 1, whole.top, whole.right, whole.bottom}));
        if (rest > 0 && inkHeight(binary, run) >= kLargePrint * rest) return run;
    }
    return std::nullopt;
}

// What one pass over a page reads: its lines and, on a form, where its capitals stand and its
// figures printed larger than their line.
struct PageReading {
    QList<RecognizedLine> lines;
    std::optional<Box> capitals;
    std::vector<Box> largeFigures;
};

// The lines `api` reads off `pix` within the picture's budget. A printed form's doubtful
// characters are marked (markedLine), and the place of its capitals and of figures printed much
// larger than their line noted (off a black-on-white `pix`).
PageReading readPage(tesseract::TessBaseAPI* api, Pix* pix, PictureLayout layout, const Spending& spending,
                     bool oneLine = false) {
    PageReading out;
    api->SetPageSegMode(oneLine                                ? tesseract::PSM_SINGLE_LINE
                        : layout == PictureLayout::printedForm ? tesseract::PSM_SINGLE_BLOCK
                                                               : tesseract::PSM_AUTO);
    // A form is prepared dark on light: looking for light print on dark, line by line, only costs
    // time. A picture read as it is (a screen in dark mode) needs it. Set on every reading, for
    // the thread's engine reads both.
    api->SetVariable("tessedit_do_invert", layout == PictureLayout::printedForm ? "0" : "1");
    api->SetImage(pix);
    // Only a scan states a resolution that tells the size of its text; photos and screenshots say
    // 72 or 96 dpi whatever they hold, which makes the layout analysis cut lines apart. Their text
    // is read as a page at 300 dpi, and so is a form, which was brought to a reading size.
    if (layout == PictureLayout::printedForm || pixGetXRes(pix) < kLeastScanDpi)
        api->SetSourceResolution(kAssumedDpi);
    // The budget spent before it began: nothing is read.
    if (spending.over()) {
        api->Clear();
        return out;
    }
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = overCpuBudget;
    monitor.cancel_this = const_cast<Spending*>(&spending);
    if (api->Recognize(&monitor) == 0) {
        std::unique_ptr<tesseract::ResultIterator> lines(api->GetIterator());
        if (lines) {
            do {
                if (layout == PictureLayout::printedForm) {
                    out.lines.append({markedLine(*lines), lines->Confidence(tesseract::RIL_TEXTLINE)});
                    if (!out.capitals) out.capitals = capitalsOnLine(*lines);
                    if (!oneLine)
                        if (const std::optional<Box> figures = largeFiguresOnLine(*lines, pix))
                            out.largeFigures.push_back(*figures);
                    continue;
                }
                const std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text) continue;
                out.lines.append(
                    {QString::fromUtf8(text.get()).trimmed(), lines->Confidence(tesseract::RIL_TEXTLINE)});
            } while (lines->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    return out;
}

// What a form's capitals may read as: the capital numerals, their units and the mark a total
// prints before them.
const char* const kCapitalCharacters = "零壹贰叁肆伍陆柒捌玖拾佰仟万亿元圆角分整⊗";

// The capitals read again off their own crop of `grey`, with nothing but capital numerals allowed:
// the line as read, none when nothing was.
QList<RecognizedLine> readCapitals(tesseract::TessBaseAPI* api, Pix* grey, const Box& at,
                                   const Spending& spending) {
    const int height = at.bottom - at.top;
    const int margin = height / 4;
    BOX* area = boxCreate(std::max(0, at.left), std::max(0, at.top - margin), at.right - std::max(0, at.left),
                          height + 2 * margin);
    PixPtr crop{pixClipRectangle(grey, area, nullptr)};
    boxDestroy(&area);
    if (!crop) return {};
    PixPtr framed{pixAddBorder(crop.get(), height, 255)};
    if (!framed) return {};
    // Read twice: with nothing but the capitals allowed, and as it is (the Chinese data takes some
    // capital numerals for characters like them, and, held to the capitals, drops them).
    QList<RecognizedLine> lines;
    for (const char* allowed : {kCapitalCharacters, ""}) {
        api->SetVariable("tessedit_char_whitelist", allowed);
        for (RecognizedLine line :
             readPage(api, framed.get(), PictureLayout::printedForm, spending, true).lines) {
            line.text.remove(QChar(document_reading::kDoubtful));
            if (!line.text.trimmed().isEmpty()) lines.append(line);
        }
    }
    api->SetVariable("tessedit_char_whitelist", "");
    return lines;
}

// Each of `page`'s figures printed larger than their line read again off their own crop of `pix`,
// with nothing but figures allowed: the lines read, none for figures nothing was read of.
QList<RecognizedLine> readLargeFigures(tesseract::TessBaseAPI* api, Pix* pix, const PageReading& page,
                                       const Spending& spending) {
    QList<RecognizedLine> lines;
    for (const Box& at : page.largeFigures) {
        const int height = at.bottom - at.top;
        const int margin = height / 4;
        BOX* area = boxCreate(std::max(0, at.left - margin), std::max(0, at.top - margin),
                              at.right - at.left + 2 * margin, height + 2 * margin);
        PixPtr crop{pixClipRectangle(pix, area, nullptr)};
        boxDestroy(&area);
        if (!crop) continue;
        PixPtr framed{pixAddBlackOrWhiteBorder(crop.get(), height, height, height, height, L_GET_WHITE_VAL)};
        if (!framed) continue;
        api->SetVariable("tessedit_char_whitelist", "0123456789");
        for (const RecognizedLine& line :
             readPage(api, framed.get(), PictureLayout::printedForm, spending, true).lines)
            if (!line.text.trimmed().isEmpty()) lines.append(line);
        api->SetVariable("tessedit_char_whitelist", "");
    }
    return lines;
}

// A printed form made ready for reading, in two forms: grey, its longer side between
// kLeastFormSide (scaled up at most one and a half times) and kMaxSide, straightened when it lies
// slightly askew, dark print on light (a screen in dark mode turned over); and that made black on
// white by a threshold that follows the local brightness (shadows, tinted paper, speckles),
// without its ruled lines. Only one picture of each step is held at a time beside the grey. Nulls
// when a step fails.
struct PreparedForm {
    PixPtr grey;
    PixPtr binary;
};

// The quarter turns clockwise that bring `binary` upright, as Tesseract's orientation detection
// sees it; 0 when it is upright, or when the detection is unsure or cannot run.
int quarterTurnsToUpright(Pix* binary) {
    tesseract::TessBaseAPI* osd = engine(kOrientation);
    if (!osd) return 0;
    osd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    osd->SetImage(binary);
    osd->SetSourceResolution(kAssumedDpi);
    int degrees = 0;
    float confidence = 0, scriptConfidence = 0;
    const char* script = nullptr;
    const bool detected = osd->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    osd->Clear();
    // The page is turned clockwise by `degrees`: turning it on by the rest of the circle undoes it.
    if (!detected || confidence < kLeastTurnConfidence || degrees % 90 != 0) return 0;
    return (4 - degrees / 90 % 4) % 4;
}

// Whether a form's reading looks like the reading of a page on its side or upside down: hardly a
// line with four Chinese characters in a row read surely. (A page upright has its labels.)
bool readsAsTurned(const QList<RecognizedLine>& lines) {
    static const QRegularExpression word(QStringLiteral("[") + document_reading::kHan +
                                         QStringLiteral("]{4}"));
    return std::count_if(lines.begin(), lines.end(),
                         [](const RecognizedLine& line) { return word.match(line.text).hasMatch(); }) < 2;
}

// Whether a grey picture's print is lighter than the ground it stands on (a screen in dark mode),
// not merely a dark picture of dark print on paper (a photo in dim light, a page on a dark table).
// Print is the few pixels far from the brightness around them: their side of it outweighs the
// other, whose pixels are many but near it; the edges of a page or a shadow weigh alike on both.
// Looked at in half size: the sums behind the brightness around take four bytes a pixel.
bool printIsLight(Pix* grey) {
    const PixPtr half{pixScaleAreaMap2(grey)};
    if (!half) return false;
    const PixPtr around{pixBlockconvGray(half.get(), nullptr, 5, 5)};
    if (!around) return false;
    const int width = pixGetWidth(half.get()), height = pixGetHeight(half.get());
    const int wpl = pixGetWpl(half.get()), aroundWpl = pixGetWpl(around.get());
    const l_uint32* const data = pixGetData(half.get());
    const l_uint32* const aroundData = pixGetData(around.get());
    double lean = 0;
    for (int y = 0; y < height; ++y) {
        const l_uint32* const line = data + y * wpl;
        const l_uint32* const aroundLine = aroundData + y * aroundWpl;
        for (int x = 0; x < width; ++x) {
            const double off = double(GET_DATA_BYTE(line, x)) - double(GET_DATA_BYTE(aroundLine, x));
            lean += off * off * off;
        }
    }
    return lean > 0;
}

PreparedForm preparedForm(PixPtr picture) {
    PreparedForm form;
    PixPtr grey(pixConvertTo8(picture.get(), 0));
    picture.reset();
    if (!grey) return form;
    // Light print on a dark ground (a phone in dark mode): the threshold would take the ground for
    // print.
    if (float mean = 255; pixAverageInRect(grey.get(), nullptr, nullptr, 0, 255, 4, &mean) == 0 &&
                          mean < 128 && printIsLight(grey.get()))
        pixInvert(grey.get(), grey.get());
    const int side = std::max(pixGetWidth(grey.get()), pixGetHeight(grey.get()));
    float factor = 1.0F;
    if (side > TextRecognizer::kMaxSide)
        factor = float(TextRecognizer::kMaxSide) / float(side);
    else if (side < TextRecognizer::kLeastFormSide)
        factor = std::min(1.5F, float(TextRecognizer::kLeastFormSide) / float(side));
    if (factor < 1.0F)
        grey.reset(pixScaleAreaMap(grey.get(), factor, factor));
    else if (factor > 1.0F)
        grey.reset(pixScaleGrayLI(grey.get(), factor, factor));
    if (!grey) return form;
    if (PixPtr straight{pixDeskew(grey.get(), 0)}) grey = std::move(straight);
    PIX* thresholded = nullptr;
    // A window a little larger than the strokes of the largest print. The window sums take twelve
    // bytes a pixel, so a large picture is thresholded in tiles of at most kThresholdTile a side;
    // they overlap by the window, which gives the threshold of the whole picture.
    const int across = (pixGetWidth(grey.get()) + kThresholdTile - 1) / kThresholdTile;
    const int down = (pixGetHeight(grey.get()) + kThresholdTile - 1) / kThresholdTile;
    if (pixSauvolaBinarizeTiled(grey.get(), 24, 0.3F, across, down, nullptr, &thresholded) != 0 ||
        !thresholded)
        return form;
    PixPtr binary(thresholded);
    // The form's ruled lines go: runs of black along a row or a column longer than any stroke of
    // its print (a tenth of the page: print scaled up stays below it). Left in, they swallow the
    // rows they frame.
    const int width = pixGetWidth(binary.get()), height = pixGetHeight(binary.get());
    for (const auto& [across, down] :
         {std::pair{std::max(80, width / 10), 1}, std::pair{1, std::max(80, height / 10)}}) {
        if (PixPtr lines{pixOpenBrick(nullptr, binary.get(), across, down)})
            pixSubtract(binary.get(), binary.get(), lines.get());
    }
    form.grey = std::move(grey);
    form.binary = std::move(binary);
    return form;
}

PictureText recognizeHere(const QString& path, PictureLayout layout, const ReadingBudget& budget) {
    keepOpenMpSerial();
    const Spending spending{threadCpuMs(), budget.cpuMs};
    PictureText result;
    const auto refused = [&result](picture_decoding::Outcome outcome) {
        result.outcome = outcome == picture_decoding::Outcome::tooManyPixels
                             ? PictureText::Outcome::tooManyPixels
                             : PictureText::Outcome::undecodable;
        return result;
    };
    // The size comes from the header, before any pixel is decoded. A large PNG or JPEG is decoded a
    // row at a time straight into a grey picture of a reading size: whole, in colour, it would take
    // hundreds of megabytes.
    picture_decoding::Outcome decoded = picture_decoding::Outcome::whole;
    PixPtr pix(picture_decoding::readScaledGrey(path, TextRecognizer::kMaxSide, &decoded));
    if (decoded != picture_decoding::Outcome::whole) return refused(decoded);
    if (!pix) {
        const std::optional<picture_decoding::Header> header = picture_decoding::readHeader(path);
        if (!header) return refused(picture_decoding::Outcome::undecodable);
        if (header->width * header->height > TextRecognizer::kMaxPixels)
            return refused(picture_decoding::Outcome::tooManyPixels);
        pix.reset(pixRead(path.toLocal8Bit().constData()));
        if (!pix) return refused(picture_decoding::Outcome::undecodable);
    }
    const int side = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
    PixPtr grey;
    if (layout == PictureLayout::printedForm) {
        PreparedForm form = preparedForm(std::move(pix));
        if (!form.binary) return refused(picture_decoding::Outcome::undecodable);
        pix = std::move(form.binary);
        grey = std::move(form.grey);
    } else if (side > TextRecognizer::kMaxSide) {
        const float factor = float(TextRecognizer::kMaxSide) / float(side);
        if (PixPtr scaled{pixScale(pix.get(), factor, factor)}) pix = std::move(scaled);
    }

    tesseract::TessBaseAPI* api = engine();
    if (!api) {
        result.outcome = PictureText::Outcome::noEngine;
        return result;
    }
    PageReading page = readPage(api, pix.get(), layout, spending);
    // A page on its side or upside down reads as no words at all: turned upright, it is read again
    // (unless the budget is spent: read again, it would read nothing).
    if (grey && !spending.over() && readsAsTurned(page.lines))
        if (const int turns = quarterTurnsToUpright(pix.get()); turns > 0) {
            PixPtr binary{pixRotateOrth(pix.get(), turns)}, upright{pixRotateOrth(grey.get(), turns)};
            if (binary && upright) {
                pix = std::move(binary);
                grey = std::move(upright);
                page = readPage(api, pix.get(), layout, spending);
            }
        }
    // Figures printed much larger than the rest of their line are read again on their own, in
    // grey (the threshold's edges made the engine add a figure to them now and then).
    if (grey) result.figureLines = readLargeFigures(api, grey.get(), page, spending);
    result.lines = std::move(page.lines);
    // A form is read a second time, in grey and with the Chinese data alone, which reads its
    // Chinese print (labels, dates, names) more surely, and its figures less so, than both
    // together: another look at the picture, for what the first missed, and for names that the
    // threshold may have changed a stroke of. Its total in capitals, a printed figure of its own,
    // is read a third time off its own crop with nothing but capital numerals allowed: read with
    // the page, the recognition may take them for any of thousands of characters.
    if (grey)
        if (tesseract::TessBaseAPI* chinese = engine(kChineseOnly)) {
            PageReading second = readPage(chinese, grey.get(), layout, spending);
            result.chineseLines = std::move(second.lines);
            if (const std::optional<Box> capitals = page.capitals ? page.capitals : second.capitals)
                result.capitalLines = readCapitals(chinese, grey.get(), *capitals, spending);
        }
    result.cpuMs = int(threadCpuMs() - spending.started);
    return result;
}

}  // namespace

TextRecognizer::TextRecognizer(int threads, Reader reader)
    : reader_(reader ? std::move(reader) : Reader(recognizeHere)), threads_(threads) {}

PictureText TextRecognizer::recognize(qint64 userId, const QString& path, PictureLayout layout) {
    try {
        // The budget is counted where the reading runs, from when it begins there.
        return threads_.run(
            userId, [this, path, layout] { return reader_(path, layout, ReadingBudget{kCpuBudgetMs}); });
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("图片文字识别失败"),
                         {.error = QString::fromUtf8(e.what()), .logger = kTextRecognizerLogger});
        return {PictureText::Outcome::undecodable, {}};
    }
}

int TextRecognizer::defaultThreads() {
    return std::min(2, HeavyWork::defaultThreads());
}
