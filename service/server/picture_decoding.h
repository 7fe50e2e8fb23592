#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct Pix;

// Pictures that arrive in requests are decoded within bounds: the size their header declares is
// checked before any pixel is decoded, PNG and JPEG are decoded a row at a time (so a picture of
// tens of millions of pixels never lies whole in memory), and the other formats are decoded whole
// only under a smaller bound.
namespace picture_decoding {

// The most pixels of a PNG or JPEG picture the service decodes (also the bound of picture
// recognition for every format): a 50-megapixel photo passes. Decoded a row at a time, so it bounds
// the time of one decode, not its memory.
inline constexpr qint64 kMaxPixels = 60LL * 1000 * 1000;
// The most pixels of a picture of another format (GIF, WebP, BMP) on upload, which is decoded
// whole: about 64 MB of pixels at four bytes each. A GIF's frames count together.
inline constexpr qint64 kMaxWholePixels = 16LL * 1000 * 1000;

enum class Outcome {
    whole,          // every pixel decoded
    undecodable,    // not a picture, an unknown format, cut short or damaged
    tooManyPixels,  // its header declares more pixels than the bound of its format
};

enum class Format { png, jpeg, gif, bmp, other };

// What a picture's header declares, read without decoding a pixel.
struct Header {
    Format format = Format::other;
    qint64 width = 0;
    qint64 height = 0;
};

// The header of the picture at `path`; nothing when it has none that declares a size.
std::optional<Header> readHeader(const QString& path);

// Decodes every pixel of the picture at `path` to see that it is whole, keeping none of PNG and
// JPEG. JPEG data cut short or damaged counts as undecodable, although its decoder would fill the
// gap with grey.
Outcome checkWhole(const QString& path);

// Refuses the request unless the picture at `path` decodes whole (checkWhole): `undecodableCode`
// with "图片无法解码", `tooManyPixelsCode` with "图片尺寸过大". Nothing of it is to be kept then.
void requireWhole(const QString& path, int undecodableCode, int tooManyPixelsCode);

// A PNG or JPEG picture at `path` whose longer side is more than `maxSide`, decoded a row at a
// time into grey and scaled down by a whole factor (each output pixel the mean of a square of
// source pixels) to a longer side of at most `maxSide`; JPEG data cut short is read as far as it
// goes. `outcome` says why it is null: whole for a picture this does not read (another format, an
// interlaced PNG, a picture within `maxSide`), which the caller decodes as it is. The caller owns
// the result (pixDestroy).
Pix* readScaledGrey(const QString& path, int maxSide, Outcome* outcome);

}  // namespace picture_decoding
