#include "service/server/picture_decoding.h"

#include "service/server/routes.h"

#include <QFile>

#include <leptonica/allheaders.h>
// libjpeg's header needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <mutex>
#include <utility>
#include <vector>

namespace picture_decoding {

namespace {

// Leptonica reports unreadable pictures on standard error; the callers answer for them instead.
void quietLeptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

struct OpenFile {
    explicit OpenFile(const QString& path) : file(std::fopen(QFile::encodeName(path).constData(), "rb")) {}
    ~OpenFile() {
        if (file) std::fclose(file);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* file;
};

// Where the decoded rows of a picture go, in grey, top to bottom.
class GreyRows {
public:
    virtual ~GreyRows() = default;
    // Before the first row; false ends the decoding there.
    virtual bool start(int width, int height) = 0;
    virtual void row(const unsigned char* grey) = 0;
};

// Rows decoded only to see that they decode.
class DiscardedRows final : public GreyRows {
public:
    bool start(int, int) override { return true; }
    void row(const unsigned char*) override {}
};

// Rows scaled down by the least whole factor that brings the longer side to `maxSide`: each pixel
// the mean of a square of factor × factor pixels (fewer at the right and bottom edges).
class ScaledGrey final : public GreyRows {
public:
    explicit ScaledGrey(int maxSide) : maxSide_(std::max(1, maxSide)) {}
    ~ScaledGrey() override { pixDestroy(&pix_); }
    ScaledGrey(const ScaledGrey&) = delete;
    ScaledGrey& operator=(const ScaledGrey&) = delete;

    bool start(int width, int height) override {
        if (width <= 0 || height <= 0) return false;
        factor_ = (std::max(width, height) + maxSide_ - 1) / maxSide_;
        width_ = width;
        height_ = height;
        pix_ = pixCreate((width + factor_ - 1) / factor_, (height + factor_ - 1) / factor_, 8);
        if (!pix_) return false;
        sums_.assign(size_t(pixGetWidth(pix_)), 0);
        return true;
    }
    void row(const unsigned char* grey) override {
        for (int x = 0; x < width_; ++x) sums_[size_t(x / factor_)] += grey[x];
        ++rowsInBand_;
        if (rowsInBand_ == factor_ || rowsSeen() == height_) flush();
    }
    // The scaled picture, once every row came; null before.
    Pix* take() {
        if (outY_ != (pix_ ? pixGetHeight(pix_) : -1)) return nullptr;
        return std::exchange(pix_, nullptr);
    }

private:
    int rowsSeen() const { return outY_ * factor_ + rowsInBand_; }
    void flush() {
        if (outY_ >= pixGetHeight(pix_)) return;
        l_uint32* line = pixGetData(pix_) + qsizetype(outY_) * pixGetWpl(pix_);
        for (int x = 0; x < int(sums_.size()); ++x) {
            const quint64 columns = quint64(std::min(factor_, width_ - x * factor_));
            const quint64 count = columns * quint64(rowsInBand_);
            SET_DATA_BYTE(line, x, l_uint32((sums_[size_t(x)] + count / 2) / count));
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        rowsInBand_ = 0;
        ++outY_;
    }

    const int maxSide_;
    int factor_ = 1;
    int width_ = 0;
    int height_ = 0;
    int rowsInBand_ = 0;
    int outY_ = 0;
    std::vector<quint64> sums_;
    Pix* pix_ = nullptr;
};

enum class Rows {
    done,        // every row decoded and handed on
    failed,      // the data is not a picture of its format, or ends early
    stopped,     // the receiver wanted no rows
    interlaced,  // an interlaced PNG, whose rows are whole only after the last pass
};

// libpng's handlers: an error ends the decoding at the state's jump point; warnings are of no use
// here.
void pngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarned(png_structp, png_const_charp) {}

// Held by the caller of pngRows, so that nothing the decoding made is lost when an error jumps
// out of it.
struct PngState {
    PngState() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
        if (png) info = png_create_info_struct(png);
    }
    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<unsigned char> row;
};

// The PNG in `file` into grey rows to `rows` (alpha dropped). An interlaced picture is decoded
// only when `rows` keeps nothing: its passes then go through one row.
Rows pngRows(FILE* file, PngState& state, GreyRows& rows, bool interlacedToo) {
    if (!state.png || !state.info) return Rows::failed;
    if (setjmp(png_jmpbuf(state.png))) return Rows::failed;
    png_init_io(state.png, file);
    png_read_info(state.png, state.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE && !interlacedToo) return Rows::interlaced;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state.png);
    if (depth == 16) png_set_strip_16(state.png);
    png_set_strip_alpha(state.png);
    if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(state.png, PNG_ERROR_ACTION_NONE, -1, -1);
    const int passes = png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    state.row.resize(png_get_rowbytes(state.png, state.info));
    if (state.row.size() < width || !rows.start(int(width), int(height))) return Rows::stopped;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(state.png, state.row.data(), nullptr);
            if (passes == 1) rows.row(state.row.data());
        }
    // The chunks after the pixels, to the end: a file cut after its last pixel is cut short too.
    png_read_end(state.png, nullptr);
    return Rows::done;
}

// libjpeg's error manager, first so that libjpeg's pointer to it is a pointer to the whole.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Data cut short or damaged: libjpeg warns, fills the rest with grey and goes on.
    bool damaged = false;
};

void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    switch (failure->manager.msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            failure->damaged = true;
            break;
        default:
            break;
    }
}

struct JpegState {
    JpegState() = default;
    ~JpegState() {
        if (made) jpeg_destroy_decompress(&info);
    }
    JpegState(const JpegState&) = delete;
    JpegState& operator=(const JpegState&) = delete;
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    bool made = false;
    std::vector<unsigned char> row;
};

// Grey of one CMYK pixel; Adobe's files store the inks inverted.
unsigned char cmykGrey(const unsigned char* ink, bool inverted) {
    const auto share = [inverted](unsigned char v) { return inverted ? unsigned(v) : 255U - v; };
    const unsigned k = share(ink[3]);
    const unsigned r = share(ink[0]) * k / 255, g = share(ink[1]) * k / 255, b = share(ink[2]) * k / 255;
    return static_cast<unsigned char>((77 * r + 150 * g + 29 * b) >> 8);
}

// The JPEG in `file` into grey rows to `rows`.
Rows jpegRows(FILE* file, JpegState& state, GreyRows& rows) {
    state.info.err = jpeg_std_error(&state.failure.manager);
    state.failure.manager.error_exit = jpegFailed;
    state.failure.manager.emit_message = jpegMessage;
    if (setjmp(state.failure.jump)) return Rows::failed;
    jpeg_create_decompress(&state.info);
    state.made = true;
    jpeg_stdio_src(&state.info, file);
    jpeg_read_header(&state.info, TRUE);
    const bool cmyk = state.info.jpeg_color_space == JCS_CMYK || state.info.jpeg_color_space == JCS_YCCK;
    state.info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_start_decompress(&state.info);
    const int width = int(state.info.output_width);
    state.row.resize(size_t(width) * size_t(state.info.output_components));
    if (!rows.start(width, int(state.info.output_height))) return Rows::stopped;
    while (state.info.output_scanline < state.info.output_height) {
        JSAMPROW row = state.row.data();
        if (jpeg_read_scanlines(&state.info, &row, 1) != 1) return Rows::failed;
        if (cmyk)
            for (int x = 0; x < width; ++x)
                state.row[size_t(x)] = cmykGrey(&state.row[size_t(x) * 4], state.info.saw_Adobe_marker);
        rows.row(state.row.data());
    }
    jpeg_finish_decompress(&state.info);
    return Rows::done;
}

quint32 littleEndian(const QByteArray& bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Walks the blocks of a GIF to its trailer without decoding them: the pixels of all its frames
// together, or nothing when a block runs past the end or is of no known kind.
std::optional<qint64> gifFramePixels(const QByteArray& gif) {
    qsizetype at = 13;
    if (gif.size() < at) return std::nullopt;
    const auto skipTable = [&gif, &at](quint8 flags) {
        if (flags & 0x80) at += 3 * (qsizetype(1) << ((flags & 7) + 1));
        return at <= gif.size();
    };
    const auto skipSubBlocks = [&gif, &at] {
        while (at < gif.size()) {
            const quint8 size = quint8(gif[at++]);
            if (size == 0) return true;
            at += size;
        }
        return false;
    };
    if (!skipTable(quint8(gif[10]))) return std::nullopt;
    qint64 pixels = 0;
    while (at < gif.size()) {
        const quint8 block = quint8(gif[at++]);
        if (block == 0x3B) return pixels;
        if (block == 0x21) {
            if (++at > gif.size() || !skipSubBlocks()) return std::nullopt;
        } else if (block == 0x2C) {
            if (at + 9 > gif.size()) return std::nullopt;
            pixels += qint64(littleEndian(gif, at + 4, 2)) * littleEndian(gif, at + 6, 2);
            const quint8 flags = quint8(gif[at + 8]);
            at += 9;
            // The table, then the code size before the data.
            if (!skipTable(flags) || ++at > gif.size() || !skipSubBlocks()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

qint64 boundOf(Format format) {
    return format == Format::png || format == Format::jpeg ? kMaxPixels : kMaxWholePixels;
}

}  // namespace

std::optional<Header> readHeader(const QString& path) {
    quietLeptonica();
    const QByteArray file = QFile::encodeName(path);
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(file.constData(), &format) != 0 || format == IFF_UNKNOWN) return std::nullopt;
    Header header;
    if (format == IFF_GIF || format == IFF_BMP) {
        // Leptonica finds the size of these by decoding them whole: it is read off the bytes here.
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray head = in.read(26);
        if (format == IFF_GIF) {
            if (head.size() < 10) return std::nullopt;
            header = {Format::gif, littleEndian(head, 6, 2), littleEndian(head, 8, 2)};
        } else {
            if (head.size() < 26) return std::nullopt;
            const bool os2 = littleEndian(head, 14, 4) == 12;
            // The height is negative for rows stored top down.
            const auto side = [&head, os2](qsizetype at16, qsizetype at32) {
                return os2 ? qint64(littleEndian(head, at16, 2))
                           : qAbs(qint64(qint32(littleEndian(head, at32, 4))));
            };
            header = {Format::bmp, side(18, 18), side(20, 22)};
        }
    } else {
        l_int32 width = 0, height = 0, bps = 0, spp = 0, colormap = 0, ignored = 0;
        if (pixReadHeader(file.constData(), &ignored, &width, &height, &bps, &spp, &colormap) != 0)
            return std::nullopt;
        header = {format == IFF_PNG         ? Format::png
                  : format == IFF_JFIF_JPEG ? Format::jpeg
                                            : Format::other,
                  width, height};
    }
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

Outcome checkWhole(const QString& path) {
    const std::optional<Header> header = readHeader(path);
    if (!header) return Outcome::undecodable;
    if (header->width * header->height > boundOf(header->format)) return Outcome::tooManyPixels;
    if (header->format == Format::png || header->format == Format::jpeg) {
        OpenFile in(path);
        if (!in.file) return Outcome::undecodable;
        DiscardedRows rows;
        if (header->format == Format::png) {
            PngState state;
            return pngRows(in.file, state, rows, true) == Rows::done ? Outcome::whole : Outcome::undecodable;
        }
        JpegState state;
        return jpegRows(in.file, state, rows) == Rows::done && !state.failure.damaged ? Outcome::whole
                                                                                      : Outcome::undecodable;
    }
    if (header->format == Format::gif) {
        // Every frame is decoded (only the first is kept), so all of them count.
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return Outcome::undecodable;
        const std::optional<qint64> pixels = gifFramePixels(in.readAll());
        if (!pixels || *pixels <= 0) return Outcome::undecodable;
        if (*pixels > kMaxWholePixels) return Outcome::tooManyPixels;
    }
    Pix* pix = pixRead(QFile::encodeName(path).constData());
    if (!pix) return Outcome::undecodable;
    pixDestroy(&pix);
    return Outcome::whole;
}

void requireWhole(const QString& path, int undecodableCode, int tooManyPixelsCode) {
    switch (checkWhole(path)) {
        case Outcome::whole:
            return;
        case Outcome::tooManyPixels:
            refuse(Reply::fail(tooManyPixelsCode, 200, QStringLiteral("图片尺寸过大")));
        case Outcome::undecodable:
            refuse(Reply::fail(undecodableCode, 200, QStringLiteral("图片无法解码")));
    }
}

Pix* readScaledGrey(const QString& path, int maxSide, Outcome* outcome) {
    *outcome = Outcome::whole;
    const std::optional<Header> header = readHeader(path);
    if (!header) {
        *outcome = Outcome::undecodable;
        return nullptr;
    }
    if (header->width * header->height > kMaxPixels) {
        *outcome = Outcome::tooManyPixels;
        return nullptr;
    }
    if (std::max(header->width, header->height) <= maxSide ||
        (header->format != Format::png && header->format != Format::jpeg))
        return nullptr;
    OpenFile in(path);
    if (!in.file) {
        *outcome = Outcome::undecodable;
        return nullptr;
    }
    ScaledGrey scaled(maxSide);
    Rows read = Rows::failed;
    if (header->format == Format::png) {
        PngState state;
        read = pngRows(in.file, state, scaled, false);
    } else {
        JpegState state;
        read = jpegRows(in.file, state, scaled);
    }
    if (read == Rows::interlaced) return nullptr;
    Pix* pix = read == Rows::done ? scaled.take() : nullptr;
    if (!pix) *outcome = Outcome::undecodable;
    return pix;
}

}  // namespace picture_decoding
