// The media player over Qt Multimedia, a library of its own (libmoss_media) that
// platform/media_player loads on the first player.

#include "platform/media_player.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// The player's signals are reduced to one decision, ready() or failed(), and a stream of
// changed(). decided_ is never cleared, so that decision is made once per object, not once per
// open().
class QtMediaPlayer : public MediaPlayer {
public:
    // All three are children of this object, which deletes them with itself.
    QtMediaPlayer() : player_(new QMediaPlayer(this)), sink_(new QVideoSink(this)), audio_(new QAudioOutput(this)) {
        player_->setVideoSink(sink_);
        player_->setAudioOutput(audio_);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // Loading can report LoadedMedia and then BufferedMedia; the flag keeps ready() from
            // being sent twice.
            if (decided_) return;
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
                decided_ = true;
                emit ready();
            } else if (status == QMediaPlayer::InvalidMedia) {
                decided_ = true;
                emit failed(player_->errorString());
            }
        });
        // A bad file can raise both this signal and InvalidMedia; whichever comes first sends
        // failed() and the other is dropped.
        connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            if (decided_) return;
            decided_ = true;
            emit failed(text);
        });
        connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // Converted once on arrival, so frame() and videoSize() can be called often without
            // converting again.
            frame_ = frame.toImage();
            emit changed();
        });
        connect(player_, &QMediaPlayer::positionChanged, this, [this] { emit changed(); });
        connect(player_, &QMediaPlayer::durationChanged, this, [this] { emit changed(); });
        connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { emit changed(); });
    }

    void open(const QString& path) override { player_->setSource(QUrl::fromLocalFile(path)); }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void seek(qint64 ms) override { player_->setPosition(ms); }
    bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return player_->position(); }
    qint64 duration() const override { return player_->duration(); }
    QSize videoSize() const override {
        // The picture in hand is the surest size; before the first one the sink is asked, then the
        // file's metadata. Without a resolution entry toSize() gives an invalid size, which also
        // counts as empty.
        if (!frame_.isNull()) return frame_.size();
        const QSize size = sink_->videoSize();
        if (size.isValid() && !size.isEmpty()) return size;
        return player_->metaData().value(QMediaMetaData::Resolution).toSize();
    }
    QImage frame() const override { return frame_; }

private:
    QMediaPlayer* player_;
    QVideoSink* sink_;
    QAudioOutput* audio_;
    QImage frame_;
    bool decided_ = false;
};

}  // namespace

// MediaPlayer::create() finds this function by name and takes ownership of the object.
extern "C" Q_DECL_EXPORT MediaPlayer* mossCreateMediaPlayer() {
    return new QtMediaPlayer();
}
