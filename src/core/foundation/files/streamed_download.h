#pragma once

// The one writer of downloads: a GET streamed piece by piece into a partial file on disk, never
// held whole in memory, continuing what an earlier attempt left with "Range", following no
// redirect. What the bytes are for (verifying, renaming into place) is the caller's.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// Lets the owner of a running download stop it: it ends as cancelled before it writes another
// piece (the partial file stays for a later attempt).
class DownloadControl {
public:
    void cancel() {
        cancelRequested_ = true;
        if (wake_) wake_();
    }
    bool cancelRequested() const { return cancelRequested_; }

private:
    friend struct StreamedDownloadRun;
    bool cancelRequested_ = false;
    std::function<void()> wake_;
};

struct StreamedDownload {
    QUrl url;
    // Sent with every request of it (an "Authorization" only to the service: the caller's choice).
    QList<QPair<QByteArray, QByteArray>> headers;
    // The bytes already there are continued; a server that cannot continue them (a 200, a range
    // from elsewhere) starts the file over, once.
    QString partialPath;
    // The most bytes the file may have; a transfer past it stops with tooLarge.
    std::optional<qint64> maxBytes;
    std::chrono::seconds headTimeout{30};
    // A body that brings no byte for this long is given up.
    std::chrono::seconds stallTimeout{60};
    // A 206 answer to a request without "Range" is taken as the file (else it is refused).
    bool acceptUnaskedPart = false;
    // Every piece written, in order (a digest feeds here); after a start over, from the first byte.
    std::function<void(QByteArrayView piece)> onPiece;
    // The partial file was emptied to start over.
    std::function<void()> onRestart;
    // The bytes on disk so far, after every piece.
    std::function<void(qint64 have)> progress;
};

enum class StreamedDownloadStatus {
    // The body arrived whole; `size` bytes are in the partial file.
    complete,
    cancelled,
    // No reply head (no connection, TLS refused, head time-out).
    unreachable,
    // A status other than 200, 206 and 416 (`httpStatus`).
    refused,
    // 416: the server has nothing past the partial file's bytes (it may be whole already).
    rangeNotSatisfiable,
    // The body broke off, stalled, or could not be written.
    interrupted,
    // Past maxBytes.
    tooLarge,
};

struct StreamedDownloadResult {
    StreamedDownloadStatus status = StreamedDownloadStatus::unreachable;
    int httpStatus = 0;
    // What went wrong, for the log.
    QString error;
    // The partial file's bytes afterwards.
    qint64 size = 0;
    // The reply's content type, on complete.
    QByteArray contentType;
    // The partial file was started over during this run.
    bool restarted = false;
};

// Runs one download. `control` (optional) lets the caller cancel it. Runs on the event loop; the
// service's TLS settings apply to https. Never throws for network or disk failures.
QCoro::Task<StreamedDownloadResult> streamToPartialFile(StreamedDownload job, DownloadControl* control = nullptr);
