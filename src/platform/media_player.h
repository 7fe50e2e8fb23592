#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

// One local video or sound file played in the process: open, then ready (with its picture size
// and length) or failed; play, pause, seek; the position and the current picture follow through
// changed(). Players come from create(): a test's factory, else the real one over Qt Multimedia in
// libmoss_media beside this library, loaded on the first player so the media stack stays out of
// the process until a video is played. Remote media are fetched to a local file first: the
// player's own network stack would neither trust the service's authority nor carry its token.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the file; ready() or failed() follows, never both.
    virtual void open(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // The picture's size; empty for sound or before ready.
    virtual QSize videoSize() const = 0;
    // The picture shown now; null before the first one.
    virtual QImage frame() const = 0;

    // A new player; null when the media library cannot be loaded.
    static std::unique_ptr<MediaPlayer> create();
    using Factory = std::function<std::unique_ptr<MediaPlayer>()>;
    // Replaces where players come from (tests); returns the previous factory. Empty: the real one.
    static Factory setFactoryForTesting(Factory factory);

signals:
    void ready();
    void failed(const QString& error);
    // Position, duration, picture or playing state changed.
    void changed();
};
