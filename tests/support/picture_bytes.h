#pragma once

#include <QByteArray>
#include <QImage>

// Picture files for upload tests, whole and broken: encoded pictures, files cut short, a header
// that declares a size its file does not hold, bytes of no format.
namespace picture_bytes {

// `image` encoded as `format` ("PNG", "JPG", "BMP").
QByteArray encoded(const QImage& image, const char* format);
// A picture of `width` × `height` pixels of coloured noise (which compresses poorly, so that half
// its file is missing half its pixels), encoded as `format`.
QByteArray noise(int width, int height, const char* format);
// The first half of `file`.
QByteArray cutShort(const QByteArray& file);
// A PNG whose header declares `width` × `height` pixels, with one small compressed row after it.
QByteArray pngDeclaring(quint32 width, quint32 height);
// `file` (a JPEG) with its frame header declaring `width` × `height` pixels.
QByteArray jpegDeclaring(QByteArray file, quint16 width, quint16 height);
// `size` bytes that are no picture of any format (the same for the same `seed`).
QByteArray randomBytes(int size, quint32 seed = 7);

}  // namespace picture_bytes
