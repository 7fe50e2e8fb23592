#pragma once

#include "platform/media_player.h"

#include <QList>
#include <QPointer>
#include <memory>

// A media player that does what it is told and reports what the test makes it report: ready() and
// failed() when the test calls them; play, pause and seek are recorded.
class FakeMediaPlayer : public MediaPlayer {
public:
    QString opened;
    QList<qint64> seeks;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QSize size{1920, 1080};
    QImage picture;

    void open(const QString& path) override { opened = path; }
    void play() override {
        playing = true;
        emit changed();
    }
    void pause() override {
        playing = false;
        emit changed();
    }
    void seek(qint64 ms) override {
        seeks << ms;
        positionMs = ms;
        emit changed();
    }
    bool isPlaying() const override { return playing; }
    qint64 position() const override { return positionMs; }
    qint64 duration() const override { return durationMs; }
    QSize videoSize() const override { return size; }
    QImage frame() const override { return picture; }

    void becomeReady() { emit ready(); }
    void fail() { emit failed(QStringLiteral("no decoder")); }
};

// Hands out fake players while it lives and keeps a handle on each.
class FakeMediaPlayers {
public:
    FakeMediaPlayers() {
        previous_ = MediaPlayer::setFactoryForTesting([this]() -> std::unique_ptr<MediaPlayer> {
            auto player = std::make_unique<FakeMediaPlayer>();
            made << player.get();
            return player;
        });
    }
    ~FakeMediaPlayers() { MediaPlayer::setFactoryForTesting(std::move(previous_)); }
    FakeMediaPlayers(const FakeMediaPlayers&) = delete;
    FakeMediaPlayers& operator=(const FakeMediaPlayers&) = delete;

    // Every player made, null once it is gone.
    QList<QPointer<FakeMediaPlayer>> made;
    FakeMediaPlayer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }

private:
    MediaPlayer::Factory previous_;
};
