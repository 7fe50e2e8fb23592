/*
 * Builds picture files in memory, whole or deliberately inconsistent. Encoded pictures go through
 * Qt's image writers, while the PNG with a chosen size is assembled by hand from chunks that carry
 * their own length and checksum. The random generators run from given seeds, so a test sees the
 * same bytes on every run.
 */
#include "support/picture_bytes.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

namespace picture_bytes {

namespace {

// The CRC-32 that PNG uses, bit by bit. 0U - (crc & 1U) is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in only for a set bit.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    // The length counts the data alone, the checksum covers type and data: an empty IEND has
    // length 0 and still a CRC over its four letters.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32Of(type + data));
}

}  // namespace

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray noise(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate() | 0xFF000000U);
    return encoded(image, format);
}

QByteArray cutShort(const QByteArray& file) {
    return file.left(file.size() / 2);
}

QByteArray pngDeclaring(quint32 width, quint32 height) {
    // 8-bit grey, no interlace; one row's worth of deflate data of a 1 × 1 picture.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10)) +
           pngChunk("IEND", QByteArray());
}

QByteArray jpegDeclaring(QByteArray file, quint16 width, quint16 height) {
    // The first baseline or progressive frame header: FF C0 or FF C2, length, precision, height, width.
    for (qsizetype at = 2; at + 9 < file.size(); ++at) {
        if (quint8(file[at]) != 0xFF || (quint8(file[at + 1]) != 0xC0 && quint8(file[at + 1]) != 0xC2))
            continue;
        // Counted from the marker: two bytes of marker, two of length and one of precision put the
        // height at 5 and the width at 7.
        qToBigEndian(height, file.data() + at + 5);
        qToBigEndian(width, file.data() + at + 7);
        break;
    }
    return file;
}

// `size` must be at least 2, since the first two bytes are overwritten.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) byte = char(random.bounded(256));
    // No format starts with a zero byte followed by these.
    bytes[0] = '\0';
    bytes[1] = '\x7F';
    return bytes;
}

}  // namespace picture_bytes
