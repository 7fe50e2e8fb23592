/*
 * Names, stores and recognises message media, and builds the links clients fetch it by. The folder
 * is prepared once at registration. For each operator upload the message module then judges the
 * bytes, takes a fresh name, moves the file into the folder and hands out an address made from its
 * row id. No state is kept here, and the kinds judged are the ones the "media_files" table
 * accepts.
 */
#include "service/message/media_files.h"

#include "service/server/routes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

namespace media_files {

namespace {

// Enough for every signature below, the Ogg codec header and the Matroska doctype included.
constexpr qint64 kHeadBytes = 512;

bool at(const QByteArray& bytes, qsizetype offset, QByteArrayView expected) {
    // The size test must come first, since slicing past the end is undefined: 10 bytes checked for
    // 4 at offset 8 fail on 10 >= 12.
    return bytes.size() >= offset + expected.size() &&
           QByteArrayView(bytes).sliced(offset, expected.size()) == expected;
}

}  // namespace

QString prepareFolder(const QString& dataDir, QString* error) {
    if (dataDir.isEmpty()) {
        *error = QStringLiteral("没有数据目录");
        return {};
    }
    const QString folder = QDir(dataDir).filePath(QStringLiteral("media"));
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            *error = folder;
            return {};
        }
        // Set only on creation, so an existing folder keeps its mode. The owner's execute bit is
        // what lets the service enter the directory.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString newStoredName() {
    QString name;
    for (int i = 0; i < 2; ++i)
        name += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return name;
}

std::optional<Judged> judgeBytes(const QByteArray& head) {
    if (at(head, 0, "\x89PNG\r\n\x1a\n")) return Judged{kImage, "image/png"};
    if (at(head, 0, "\xFF\xD8\xFF")) return Judged{kImage, "image/jpeg"};
    if (at(head, 0, "GIF87a") || at(head, 0, "GIF89a")) return Judged{kImage, "image/gif"};
    // RIFF is a shared container: four size bytes follow, then the form type at offset 8 decides
    // the kind.
    if (at(head, 0, "RIFF")) {
        if (at(head, 8, "WEBP")) return Judged{kImage, "image/webp"};
        if (at(head, 8, "WAVE")) return Judged{kVoice, "audio/wav"};
        if (at(head, 8, "AVI ")) return Judged{kVideo, "video/x-msvideo"};
        return std::nullopt;
    }
    if (at(head, 0, "BM") && head.size() >= 26) return Judged{kImage, "image/bmp"};
    if (at(head, 0, "OggS")) {
        // Searched for, not matched at an offset, because the codec name follows the Ogg page
        // header; Ogg without it counts as voice.
        if (head.contains("theora")) return Judged{kVideo, "video/ogg"};
        return Judged{kVoice, "audio/ogg"};
    }
    if (at(head, 0, "\x1A\x45\xDF\xA3")) {
        if (head.contains("webm")) return Judged{kVideo, "video/webm"};
        return Judged{kVideo, "video/x-matroska"};
    }
    if (at(head, 4, "ftyp")) {
        if (at(head, 8, "M4A ") || at(head, 8, "M4B ")) return Judged{kVoice, "audio/mp4"};
        if (at(head, 8, "qt  ")) return Judged{kVideo, "video/quicktime"};
        // Every other brand lands here, so "isom" is judged a video even if it holds only sound.
        return Judged{kVideo, "video/mp4"};
    }
    if (at(head, 0, "ID3")) return Judged{kVoice, "audio/mpeg"};
    // An MPEG audio frame without a tag: eleven set sync bits, then a layer that is not "reserved".
    if (head.size() >= 4 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0 &&
        (uchar(head[1]) & 0x06) != 0)
        return Judged{kVoice, "audio/mpeg"};
    return std::nullopt;
}

std::optional<Judged> judge(const QString& path) {
    QFile file(path);
    // An unreadable file gives the same empty result as an unknown type.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return judgeBytes(file.read(kHeadBytes));
}

QString address(const Request& request, qint64 id) {
    QUrl url;
    url.setScheme(request.head().tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(request.head().serverPort);
    url.setPath(QStringLiteral("/mosstally/media/file/") + QString::number(id));
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace media_files
