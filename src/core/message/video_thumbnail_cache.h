#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class MediaPlayer;

// The first frames of the chat's videos, made on request (the rows in view ask as they paint), at
// most two at a time, and kept per source for the cache's life. A trusted address is fetched to a
// local file first; any other source is read as a local file, so the caller passes only sources it
// may open (the user's own files, trusted addresses). Each frame comes from the media player seam:
// opened, sought to 0 and paused, so the media library is loaded only once a video is shown.
class VideoThumbnailCache : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    struct Entry {
        State state = State::loading;
        QImage frame;
        QSize videoSize;
    };

    static constexpr int kMaxPreparing = 2;
    // How long a ready video may take to show its first picture before it is shown as a dark box.
    static constexpr int kFrameWaitMs = 5000;
    // The longest side a kept frame is scaled down to (twice the box, for sharp screens).
    static constexpr int kFrameSide = 480;

    using QObject::QObject;
    ~VideoThumbnailCache() override;

    // The state of `source`, queueing it when it is new. An empty source fails at once.
    State request(const QString& source);
    // What is known of `source` without asking for it.
    Entry entry(const QString& source) const { return entries_.value(source); }
    int preparingCount() const { return preparing_; }
    int queuedCount() const { return int(queue_.size()); }

signals:
    void finished(const QString& source);

private:
    void startNext();
    QCoro::Task<> prepare(QString source);
    void watch(const QString& source, MediaPlayer* player);
    void finish(const QString& source, MediaPlayer* player, bool ok);

    QHash<QString, Entry> entries_;
    QStringList queue_;
    int preparing_ = 0;
};
