/*
 * Matches the first 512 bytes of a file against known signatures and derives from the result the
 * name it is uploaded or shown under. The resolve functions pick a name, read the head of the
 * file, let detectUploadKind turn it into a kind and pass both to _correctNameByContent, which
 * consults extensionTable. When no kind comes out, because the file could not be read or nothing
 * matched, the name stays as it was. The order of the signature tests matters where two of them
 * accept the same bytes, with plain text as the last resort.
 */
#include "core/foundation/net/upload_content_guard.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

constexpr qsizetype kHeadBytes = 512;

const QString kBlockedPrefix = QStringLiteral("blocked:");

bool _startsWith(const QByteArray& bytes, std::initializer_list<quint8> prefix) {
    if (bytes.size() < qsizetype(prefix.size())) return false;
    qsizetype i = 0;
    for (quint8 b : prefix) {
        if (quint8(bytes.at(i++)) != b) return false;
    }
    return true;
}

bool _asciiAt(const QByteArray& bytes, qsizetype offset, QByteArrayView text) {
    if (bytes.size() < offset + text.size()) return false;
    return QByteArrayView(bytes).sliced(offset, text.size()) == text;
}

// Brands are padded to four bytes, hence the trim: "qt  " becomes "qt" and "M4A " becomes "m4a".
QString _brandAt(const QByteArray& bytes) {
    if (bytes.size() < 12) return QString();
    return QString::fromLatin1(bytes.mid(8, 4)).trimmed().toLower();
}

// Needs nine printable bytes in ten and no zero byte: of 512 bytes 461 suffice (4610 >= 4608) and
// 460 do not. Bytes from 0x80 up count as printable, so UTF-8 text passes even when the head ends
// inside a character.
bool _looksLikeText(const QByteArray& bytes) {
    const QByteArrayView head = QByteArrayView(bytes).first(qMin(bytes.size(), kHeadBytes));
    if (head.isEmpty()) return false;
    qsizetype printable = 0;
    for (char c : head) {
        const auto b = quint8(c);
        if (b == 0) return false;
        if (b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E) || b >= 0x80) ++printable;
    }
    // printable / size >= 0.9, without floating point at the boundary.
    return printable * 10 >= head.size() * 9;
}

// "BM" alone is too weak a sign: a note that starts with those letters is text, not a bitmap.
// A real bitmap carries one of the known DIB header sizes right after its 14-byte file header.
bool looksLikeBitmap(const QByteArray& bytes) {
    if (!_asciiAt(bytes, 0, "BM") || bytes.size() < 18) return false;
    // A size of 40 is stored as 28 00 00 00. Four printable letters in its place read as
    // 0x20202020 or more, far above the largest entry, 124.
    const quint32 dibSize = qFromLittleEndian<quint32>(bytes.constData() + 14);
    static constexpr std::array<quint32, 6> kDibSizes{12, 40, 52, 56, 108, 124};
    return std::find(kDibSizes.begin(), kDibSizes.end(), dibSize) != kDibSizes.end();
}

// A kind that detectUploadKind newly returns needs a row here, or names are left alone, and a line
// in suggestedExtensionOfKind if the kind is not itself an extension. detectUploadKind never
// returns "ooxml"; that row only lists the names a "zip" may keep.
const QHash<QString, QStringList>& extensionTable() {
    static const QHash<QString, QStringList> table{
        {QStringLiteral("jpeg"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {QStringLiteral("png"), {QStringLiteral("png")}},
        {QStringLiteral("gif"), {QStringLiteral("gif")}},
        {QStringLiteral("bmp"), {QStringLiteral("bmp")}},
        {QStringLiteral("webp"), {QStringLiteral("webp")}},
        {QStringLiteral("heic"), {QStringLiteral("heic"), QStringLiteral("heif")}},
        {QStringLiteral("pdf"), {QStringLiteral("pdf")}},
        {QStringLiteral("zip"), {QStringLiteral("zip")}},
        {QStringLiteral("ooxml"), {QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx")}},
        {QStringLiteral("ole"), {QStringLiteral("doc"), QStringLiteral("xls"), QStringLiteral("ppt")}},
        {QStringLiteral("mp4"), {QStringLiteral("mp4")}},
        {QStringLiteral("mov"), {QStringLiteral("mov")}},
        {QStringLiteral("3gp"), {QStringLiteral("3gp")}},
        {QStringLiteral("matroska"), {QStringLiteral("mkv"), QStringLiteral("webm")}},
        {QStringLiteral("avi"), {QStringLiteral("avi")}},
        {QStringLiteral("m4a"), {QStringLiteral("m4a")}},
        {QStringLiteral("mp3"), {QStringLiteral("mp3")}},
        {QStringLiteral("wav"), {QStringLiteral("wav")}},
        {QStringLiteral("aac"), {QStringLiteral("aac")}},
        {QStringLiteral("flac"), {QStringLiteral("flac")}},
        {QStringLiteral("ogg"), {QStringLiteral("ogg")}},
        {QStringLiteral("text"), {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("md")}},
    };
    return table;
}

std::optional<QString> _detectKindOfFileSync(const QString& path) {
    // Only regular files: opening a FIFO or device could block or never end.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(kHeadBytes);
    const bool failed = file.error() != QFileDevice::NoError;
    file.close();
    if (failed) return std::nullopt;
    return detectUploadKind(head);
}

// With JPEG content "a.png" becomes "a.jpg", while "a.jpeg" stays because its row holds it.
QString _correctNameByContent(const QString& name, const std::optional<QString>& kind) {
    if (!kind || kind->startsWith(kBlockedPrefix)) return name;
    const auto row = extensionTable().constFind(*kind);
    if (row == extensionTable().constEnd()) return name;
    const QString extension = extensionOfPath(name);
    if (!extension.isEmpty()) {
        if (row->contains(extension)) return name;
        // Word, Excel and PowerPoint files are ZIP containers; they keep their own extension.
        if (*kind == QLatin1String("zip") &&
            acceptedExtensionsOfKind(QStringLiteral("ooxml")).contains(extension))
            return name;
    }
    // A name ending in a dot counts as having no extension, so "scan." keeps its dot until the
    // loop below removes it, and with PDF content becomes "scan.pdf".
    QString stem = extension.isEmpty() ? name : name.left(name.lastIndexOf(u'.'));
    while (stem.endsWith(u'.')) stem.chop(1);
    // ".txt" has an empty stem; it is kept rather than turned into another bare extension.
    if (stem.trimmed().isEmpty()) return name;
    return stem + u'.' + suggestedExtensionOfKind(*kind);
}

}  // namespace

std::optional<QString> detectUploadKind(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    if (_startsWith(bytes, {0xFF, 0xD8, 0xFF})) return QStringLiteral("jpeg");
    if (_startsWith(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return QStringLiteral("png");
    if (_asciiAt(bytes, 0, "GIF87a") || _asciiAt(bytes, 0, "GIF89a")) return QStringLiteral("gif");
    if (looksLikeBitmap(bytes)) return QStringLiteral("bmp");
    // Bytes 4 to 7 hold a length, so the form type is read at 8; another form falls through to the
    // tests below.
    if (_asciiAt(bytes, 0, "RIFF")) {
        if (_asciiAt(bytes, 8, "WEBP")) return QStringLiteral("webp");
        if (_asciiAt(bytes, 8, "AVI ")) return QStringLiteral("avi");
        if (_asciiAt(bytes, 8, "WAVE")) return QStringLiteral("wav");
    }
    if (_asciiAt(bytes, 0, "%PDF-")) return QStringLiteral("pdf");
    if (_startsWith(bytes, {0x50, 0x4B, 0x03, 0x04}) || _startsWith(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
        _startsWith(bytes, {0x50, 0x4B, 0x07, 0x08}))
        return QStringLiteral("zip");
    if (_startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return QStringLiteral("ole");
    if (_asciiAt(bytes, 0, "fLaC")) return QStringLiteral("flac");
    if (_asciiAt(bytes, 0, "OggS")) return QStringLiteral("ogg");
    if (_startsWith(bytes, {0x1A, 0x45, 0xDF, 0xA3})) return QStringLiteral("matroska");
    if (bytes.size() >= 12 && _asciiAt(bytes, 4, "ftyp")) {
        static const QStringList kHeif{
            QStringLiteral("heic"), QStringLiteral("heix"), QStringLiteral("hevc"),
            QStringLiteral("heim"), QStringLiteral("heis"), QStringLiteral("hevm"),
            QStringLiteral("hevs"), QStringLiteral("mif1"), QStringLiteral("msf1")};
        static const QStringList k3gp{QStringLiteral("3gp4"), QStringLiteral("3gp5"), QStringLiteral("3g2a"),
                                      QStringLiteral("3g2b")};
        // An unlisted brand such as "isom" ends as "mp4".
        const QString brand = _brandAt(bytes);
        if (kHeif.contains(brand)) return QStringLiteral("heic");
        if (brand == QLatin1String("qt")) return QStringLiteral("mov");
        if (k3gp.contains(brand)) return QStringLiteral("3gp");
        if (brand == QLatin1String("m4a")) return QStringLiteral("m4a");
        return QStringLiteral("mp4");
    }
    // ADTS (MPEG-4 / MPEG-2 AAC without CRC) shares the FF Fx sync of MPEG audio frames; test it first.
    if (_startsWith(bytes, {0xFF, 0xF1}) || _startsWith(bytes, {0xFF, 0xF9})) return QStringLiteral("aac");
    // Without an ID3 tag the file begins at a frame, whose first eleven bits are set: FF FB passes
    // because 0xFB & 0xE0 is 0xE0.
    if (_asciiAt(bytes, 0, "ID3") ||
        (bytes.size() >= 2 && quint8(bytes.at(0)) == 0xFF && (quint8(bytes.at(1)) & 0xE0) == 0xE0))
        return QStringLiteral("mp3");
    if (_asciiAt(bytes, 0, "MZ") || _startsWith(bytes, {0x7F, 0x45, 0x4C, 0x46}))
        return QStringLiteral("blocked:executable");
    // Must precede the text test, which a script would pass: "run.sh" would then be renamed
    // "run.txt".
    if (_asciiAt(bytes, 0, "#!") || _asciiAt(bytes, 0, "<?php")) return QStringLiteral("blocked:script");
    if (_looksLikeText(bytes)) return QStringLiteral("text");
    return std::nullopt;
}

QStringList acceptedExtensionsOfKind(const QString& kind) {
    return extensionTable().value(kind);
}

// For each kind with a row that detectUploadKind returns, the result is in that row, so correcting
// a name twice changes nothing more. A blocked kind would come back unchanged;
// _correctNameByContent returns before asking.
QString suggestedExtensionOfKind(const QString& kind) {
    if (kind == QLatin1String("jpeg")) return QStringLiteral("jpg");
    if (kind == QLatin1String("matroska")) return QStringLiteral("mkv");
    if (kind == QLatin1String("ole")) return QStringLiteral("doc");
    if (kind == QLatin1String("text")) return QStringLiteral("txt");
    return kind;
}

// The folder part goes first, so the dot in "v1.2/readme" is not taken for an extension.
QString extensionOfPath(const QString& path) {
    const QString name = baseNameOfPath(path).trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return QString();
    return name.mid(dot + 1).toLower();
}

QString baseNameOfPath(const QString& filePath) {
    QString path = filePath;
    path.replace(u'\\', u'/');
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Nothing is awaited, so the file is read on the calling thread.
QCoro::Task<QString> resolveUploadFileName(QString filePath) {
    co_return _correctNameByContent(baseNameOfPath(filePath), _detectKindOfFileSync(filePath));
}

QCoro::Task<QString> resolveUploadDisplayName(QString filePath, QString name) {
    co_return resolveUploadDisplayNameSync(filePath, name);
}

QString resolveUploadDisplayNameSync(const QString& filePath, const QString& name) {
    const QString trimmed = name.trimmed();
    const QString shown = trimmed.isEmpty() ? baseNameOfPath(filePath) : trimmed;
    // Only the content comes from `filePath`: a name " cat " for a PNG stored as "x1.tmp" gives
    // "cat.png".
    return _correctNameByContent(shown, _detectKindOfFileSync(filePath));
}
