#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

// What the video dialogs compute and fetch.

// "mm:ss" of whole seconds (rounded), minutes with at least two digits and not capped; "00:00" for
// a value that is infinite, not a number or negative.
QString formatVideoTime(double seconds);

// The player's slider in seconds: maximum duration / 1000 when the duration is at least 1 ms, else
// 1; value position / 1000 within 0..maximum, or 0 without a duration.
struct VideoSlider {
    double maximum = 1;
    double value = 0;
};
VideoSlider videoSlider(qint64 positionMs, qint64 durationMs);

// Where a drag of the slider to `seconds` seeks: round(seconds × 1000) milliseconds.
qint64 videoSeekMs(double seconds);

// The box of a video's thumbnail: 180 wide at the video's aspect ratio (1.5 when it is not known,
// not ready or not a positive finite number), or 240 high for tall videos.
QSizeF videoThumbnailSize(const QSize& video, bool ready);

// The most bytes of a video fetched to play.
inline constexpr qint64 kMaxVideoBytes = 50LL * 1024 * 1024;

// A trusted remote video as a file in the private temporary folder, fetched through the client's
// own HTTP (the service's TLS settings, the token only to the service, HTTP 200, no redirect, at
// most kMaxVideoBytes), once per address in a run. Throws as fetchToPrivateCopy.
QCoro::Task<QString> fetchVideoToLocalFile(QString url);
