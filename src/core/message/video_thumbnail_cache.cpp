#include "core/message/video_thumbnail_cache.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/message/message_media.h"
#include "platform/media_player.h"

#include <QTimer>
#include <exception>

VideoThumbnailCache::~VideoThumbnailCache() {
    // Players still preparing are children; their notices must not reach a half-destroyed cache.
    for (MediaPlayer* player : findChildren<MediaPlayer*>(Qt::FindDirectChildrenOnly)) player->disconnect(this);
}

VideoThumbnailCache::State VideoThumbnailCache::request(const QString& source) {
    const auto known = entries_.constFind(source);
    if (known != entries_.constEnd()) return known->state;
    if (source.isEmpty()) {
        entries_.insert(source, Entry{.state = State::failed});
        return State::failed;
    }
    entries_.insert(source, Entry{});
    queue_ << source;
    // Started from the event loop, never inside the paint that asked.
    QTimer::singleShot(0, this, &VideoThumbnailCache::startNext);
    return State::loading;
}

void VideoThumbnailCache::startNext() {
    while (preparing_ < kMaxPreparing && !queue_.isEmpty()) {
        ++preparing_;
        spawn(prepare(queue_.takeFirst()), this, [] {});
    }
}

QCoro::Task<> VideoThumbnailCache::prepare(QString source) {
    const LifeGuard alive(this);
    QString path = source;
    if (isTrustedRemoteAssetUrl(source)) {
        try {
            path = co_await fetchVideoToLocalFile(source);
        } catch (const std::exception&) {
            if (alive.gone()) co_return;
            finish(source, nullptr, false);
            co_return;
        }
        if (alive.gone()) co_return;
    }
    std::unique_ptr<MediaPlayer> made = MediaPlayer::create();
    if (!made) {
        finish(source, nullptr, false);
        co_return;
    }
    MediaPlayer* player = made.release();
    player->setParent(this);
    watch(source, player);
    player->open(path);
}

void VideoThumbnailCache::watch(const QString& source, MediaPlayer* player) {
    // Each outcome ends the player once; whatever comes first wins.
    auto* wait = new QTimer(player);
    wait->setSingleShot(true);
    wait->setInterval(kFrameWaitMs);
    connect(player, &MediaPlayer::ready, this, [player, wait] {
        // Paused at the start, so the first picture is shown and nothing is heard.
        wait->start();
        player->seek(0);
        player->pause();
    });
    connect(player, &MediaPlayer::changed, this, [this, source, player, wait] {
        if (wait->isActive() && !player->frame().isNull()) finish(source, player, true);
    });
    connect(wait, &QTimer::timeout, this, [this, source, player] { finish(source, player, true); });
    connect(player, &MediaPlayer::failed, this, [this, source, player] { finish(source, player, false); });
}

void VideoThumbnailCache::finish(const QString& source, MediaPlayer* player, bool ok) {
    Entry entry{.state = ok ? State::ready : State::failed};
    if (player) {
        player->disconnect(this);
        if (ok) {
            entry.videoSize = player->videoSize();
            entry.frame = player->frame();
            if (entry.frame.width() > kFrameSide || entry.frame.height() > kFrameSide)
                entry.frame = entry.frame.scaled(kFrameSide, kFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // Released once its notice has returned.
        player->deleteLater();
    }
    entries_.insert(source, entry);
    --preparing_;
    emit finished(source);
    startNext();
}
