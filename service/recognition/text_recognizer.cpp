#include "service/recognition/text_recognizer.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/heavy_work.h"
#include "service/server/picture_decoding.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

const QString& kTextRecognizerLogger = log_names::kService;
const char* const kLanguages = "chi_sim+eng";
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

// Asked by Tesseract between words: true ends the recognition. `started` is the thread's CPU time
// when it began.
bool overCpuBudget(void* started, int) {
    return threadCpuMs() - *static_cast<const double*>(started) > TextRecognizer::kCpuBudgetMs;
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The engine of the calling thread for `languages` (one of the two below); null when it cannot be
// made (logged once per thread and language set).
const char* const kChineseOnly = "chi_sim";

tesseract::TessBaseAPI* engine(const char* languages = kLanguages) {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> apis[2];
    thread_local bool failed[2] = {false, false};
    const int slot = languages == kLanguages ? 0 : 1;
    std::unique_ptr<tesseract::TessBaseAPI>& api = apis[slot];
    if (api || failed[slot]) return api.get();
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    if (made->Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
        failed[slot] = true;
        Logger::logError(QStringLiteral("文字识别引擎无法启动"),
                         {.ctx = {{QStringLiteral("languages"), QString::fromLatin1(languages)}},
                          .logger = kTextRecognizerLogger});
        return nullptr;
    }
    made->SetVariable("debug_file", "/dev/null");
    api = std::move(made);
    return api.get();
}

// The lines `api` reads off `pix` by `until`, within its CPU budget.
QList<RecognizedLine> readLines(tesseract::TessBaseAPI* api, Pix* pix, PictureLayout layout,
                                std::chrono::steady_clock::time_point until) {
    QList<RecognizedLine> out;
    api->SetPageSegMode(layout == PictureLayout::printedForm ? tesseract::PSM_SINGLE_BLOCK
                                                             : tesseract::PSM_AUTO);
    api->SetImage(pix);
    // Only a scan states a resolution that tells the size of its text; photos and screenshots say
    // 72 or 96 dpi whatever they hold, which makes the layout analysis cut lines apart. Their text
    // is read as a page at 300 dpi, and so is a form, which was brought to a reading size.
    if (layout == PictureLayout::printedForm || pixGetXRes(pix) < kLeastScanDpi)
        api->SetSourceResolution(kAssumedDpi);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    // Out of time before it began (a long wait for a thread): nothing is read.
    if (left <= 0) {
        api->Clear();
        return out;
    }
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(std::min<long long>(left, TextRecognizer::kDeadlineMs)));
    double started = threadCpuMs();
    monitor.cancel = overCpuBudget;
    monitor.cancel_this = &started;
    if (api->Recognize(&monitor) == 0) {
        std::unique_ptr<tesseract::ResultIterator> lines(api->GetIterator());
        if (lines) {
            do {
                const std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text) continue;
                out.append(
                    {QString::fromUtf8(text.get()).trimmed(), lines->Confidence(tesseract::RIL_TEXTLINE)});
            } while (lines->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    return out;
}

// A printed form made ready for reading: grey, its longer side between kLeastFormSide (scaled up
// at most one and a half times) and kMaxSide, straightened when it lies slightly askew, black on white by a
// threshold that follows the local brightness (shadows, tinted paper, speckles), without its ruled
// lines. Only one picture of each step is held at a time. Null when a step fails.
PixPtr preparedForm(PixPtr picture) {
    PixPtr grey(pixConvertTo8(picture.get(), 0));
    picture.reset();
    if (!grey) return nullptr;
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
    if (!grey) return nullptr;
    if (PixPtr straight{pixDeskew(grey.get(), 0)}) grey = std::move(straight);
    PIX* thresholded = nullptr;
    // A window a little larger than the strokes of the largest print. The window sums take twelve
    // bytes a pixel, so a large picture is thresholded in tiles of at most kThresholdTile a side;
    // they overlap by the window, which gives the threshold of the whole picture.
    const int across = (pixGetWidth(grey.get()) + kThresholdTile - 1) / kThresholdTile;
    const int down = (pixGetHeight(grey.get()) + kThresholdTile - 1) / kThresholdTile;
    if (pixSauvolaBinarizeTiled(grey.get(), 24, 0.3F, across, down, nullptr, &thresholded) != 0 ||
        !thresholded)
        return nullptr;
    PixPtr binary(thresholded);
    grey.reset();
    // The form's ruled lines go: runs of black along a row or a column longer than any stroke of
    // its print (a tenth of the page: print scaled up stays below it). Left in, they swallow the
    // rows they frame.
    const int width = pixGetWidth(binary.get()), height = pixGetHeight(binary.get());
    for (const auto& [across, down] :
         {std::pair{std::max(80, width / 10), 1}, std::pair{1, std::max(80, height / 10)}}) {
        if (PixPtr lines{pixOpenBrick(nullptr, binary.get(), across, down)})
            pixSubtract(binary.get(), binary.get(), lines.get());
    }
    return binary;
}

PictureText recognizeHere(const QString& path, std::chrono::steady_clock::time_point until,
                          PictureLayout layout) {
    keepOpenMpSerial();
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
    if (layout == PictureLayout::printedForm) {
        pix = preparedForm(std::move(pix));
        if (!pix) return refused(picture_decoding::Outcome::undecodable);
    } else if (side > TextRecognizer::kMaxSide) {
        const float factor = float(TextRecognizer::kMaxSide) / float(side);
        if (PixPtr scaled{pixScale(pix.get(), factor, factor)}) pix = std::move(scaled);
    }

    tesseract::TessBaseAPI* api = engine();
    if (!api) {
        result.outcome = PictureText::Outcome::noEngine;
        return result;
    }
    result.lines = readLines(api, pix.get(), layout, until);
    // A form is read a second time with the Chinese data alone, which reads its Chinese print
    // (labels, dates, names) more surely, and its figures less so, than both together.
    if (layout == PictureLayout::printedForm)
        if (tesseract::TessBaseAPI* chinese = engine(kChineseOnly))
            result.chineseLines = readLines(chinese, pix.get(), layout, until);
    return result;
}

}  // namespace

TextRecognizer::TextRecognizer(int threads, Reader reader)
    : reader_(reader ? std::move(reader) : Reader(recognizeHere)), threads_(threads) {}

PictureText TextRecognizer::recognize(qint64 userId, const QString& path, std::chrono::milliseconds deadline,
                                      PictureLayout layout) {
    const auto until =
        std::chrono::steady_clock::now() + std::min(deadline, std::chrono::milliseconds(kDeadlineMs));
    try {
        return threads_.run(userId, [this, path, until, layout] { return reader_(path, until, layout); });
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("图片文字识别失败"),
                         {.error = QString::fromUtf8(e.what()), .logger = kTextRecognizerLogger});
        return {PictureText::Outcome::undecodable, {}};
    }
}

int TextRecognizer::defaultThreads() {
    return std::min(2, HeavyWork::defaultThreads());
}
