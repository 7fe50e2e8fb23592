#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Request;

// The pictures, voice notes and videos of messages and of the customer-service conversation: one
// folder "media" under the data folder, each file under a generated name, never under a name a
// client gave.
namespace media_files {

// "image", "voice" or "video".
inline const QString kImage = QStringLiteral("image");
inline const QString kVoice = QStringLiteral("voice");
inline const QString kVideo = QStringLiteral("video");

// The folder, made owner-only when missing; "" with `error` filled when it cannot be made.
QString prepareFolder(const QString& dataDir, QString* error);

// A fresh stored name: 32 random hexadecimal digits.
QString newStoredName();

// What a file's first bytes show it to be.
struct Judged {
    QString kind;
    QByteArray contentType;
};
// Judged from the content alone: a picture (PNG, JPEG, GIF, WebP, BMP), a voice (WAV, MP3, Ogg
// Vorbis/Opus, M4A) or a video (MP4/MOV, WebM/Matroska, Ogg Theora, AVI); nothing for anything
// else.
std::optional<Judged> judge(const QString& path);
std::optional<Judged> judgeBytes(const QByteArray& head);

// The address of stored media file `id` on this service, on the scheme and port `request` came in
// on.
QString address(const Request& request, qint64 id);

}  // namespace media_files
