#include "core/message/message_media.h"

#include "core/foundation/files/remote_files.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <cmath>

QString formatVideoTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("00:00");
    const qint64 s = qint64(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

VideoSlider videoSlider(qint64 positionMs, qint64 durationMs) {
    if (durationMs < 1) return {1, 0};
    const double maximum = double(durationMs) / 1000.0;
    return {maximum, std::clamp(double(positionMs) / 1000.0, 0.0, maximum)};
}

QSizeF videoThumbnailSize(const QSize& video, bool ready) {
    double ratio = ready && video.height() > 0 ? double(video.width()) / double(video.height()) : 1.5;
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.5;
    const double height = 180.0 / ratio;
    if (height > 240.0) return {240.0 * ratio, 240.0};
    return {180.0, height};
}

qint64 videoSeekMs(double seconds) {
    return qint64(std::llround(seconds * 1000.0));
}

QCoro::Task<QString> fetchVideoToLocalFile(QString url) {
    // Fetched once per address in a run; a copy that has gone since is fetched again.
    static QHash<QString, QString> fetched;
    const QString kept = fetched.value(url);
    if (!kept.isEmpty() && QFileInfo::exists(kept)) co_return kept;
    const QString suffix = QFileInfo(QUrl(url).path()).suffix().left(8);
    const QString name = QStringLiteral("message_video_") +
                         QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)) +
                         (suffix.isEmpty() ? QString() : u'.' + suffix);
    const QString path = co_await fetchToPrivateCopy(url, name, {.maxBytes = kMaxVideoBytes});
    fetched.insert(url, path);
    co_return path;
}
