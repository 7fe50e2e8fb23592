#include "core/message/video_thumbnail_cache.h"
#include "support/media_fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/video_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// First frames of the chat's videos: at most two made at a time, each source once, a trusted
// address fetched first, failures kept as failed, players released; and the real player giving a
// first frame of a generated video without playing it.
class TestVideoThumbnailCache : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeMediaPlayers> players_;

    static QImage frameOf(QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(QStringLiteral("13800138000"));
        players_.emplace();
    }
    void cleanup() {
        players_.reset();
        bed_.reset();
    }

    void atMostTwoAtATimeAndEachSourceOnce() {
        VideoThumbnailCache cache;
        QCOMPARE(cache.request(QStringLiteral("/tmp/a.mp4")), VideoThumbnailCache::State::loading);
        QCOMPARE(cache.request(QStringLiteral("/tmp/b.mp4")), VideoThumbnailCache::State::loading);
        QCOMPARE(cache.request(QStringLiteral("/tmp/c.mp4")), VideoThumbnailCache::State::loading);
        // Asked again while waiting: still one job each.
        QCOMPARE(cache.request(QStringLiteral("/tmp/a.mp4")), VideoThumbnailCache::State::loading);
        QTRY_COMPARE(players_->made.size(), 2);
        settle();
        QCOMPARE(players_->made.size(), 2);
        QCOMPARE(cache.preparingCount(), 2);
        QCOMPARE(cache.queuedCount(), 1);
        QCOMPARE(players_->made.at(0)->opened, QStringLiteral("/tmp/a.mp4"));
        QCOMPARE(players_->made.at(1)->opened, QStringLiteral("/tmp/b.mp4"));

        // The first ready with a picture: sought to 0, paused, kept, released; the third starts.
        FakeMediaPlayer* first = players_->made.at(0);
        first->size = QSize(1920, 1080);
        first->picture = frameOf(QSize(1920, 1080), Qt::red);
        first->playing = true;
        first->becomeReady();
        QCOMPARE(first->seeks, QList<qint64>{0});
        QCOMPARE(cache.request(QStringLiteral("/tmp/a.mp4")), VideoThumbnailCache::State::ready);
        const VideoThumbnailCache::Entry a = cache.entry(QStringLiteral("/tmp/a.mp4"));
        QCOMPARE(a.videoSize, QSize(1920, 1080));
        // Kept small: twice the box at most.
        QCOMPARE(a.frame.size(), QSize(480, 270));
        QCOMPARE(a.frame.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(players_->made.size(), 3);
        QCOMPARE(players_->made.at(2)->opened, QStringLiteral("/tmp/c.mp4"));
        QTRY_VERIFY(players_->made.at(0).isNull());

        // A failure is kept as failed and its player released.
        players_->made.at(1)->fail();
        QCOMPARE(cache.request(QStringLiteral("/tmp/b.mp4")), VideoThumbnailCache::State::failed);
        QTRY_VERIFY(players_->made.at(1).isNull());
        QCOMPARE(cache.preparingCount(), 1);
        // Both asked again: nothing new made.
        cache.request(QStringLiteral("/tmp/a.mp4"));
        cache.request(QStringLiteral("/tmp/b.mp4"));
        settle();
        QCOMPARE(players_->made.size(), 3);
    }

    void readyWaitsForAPicture() {
        VideoThumbnailCache cache;
        QSignalSpy finished(&cache, &VideoThumbnailCache::finished);
        cache.request(QStringLiteral("/tmp/late.webm"));
        QTRY_VERIFY(players_->last());
        FakeMediaPlayer* player = players_->last();
        player->becomeReady();
        QVERIFY(!player->playing);
        QCOMPARE(cache.request(QStringLiteral("/tmp/late.webm")), VideoThumbnailCache::State::loading);
        QCOMPARE(finished.size(), 0);
        player->picture = frameOf(QSize(90, 160), Qt::blue);
        player->size = QSize(90, 160);
        emit player->changed();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(cache.entry(QStringLiteral("/tmp/late.webm")).videoSize, QSize(90, 160));
        QCOMPARE(cache.entry(QStringLiteral("/tmp/late.webm")).frame.size(), QSize(90, 160));
    }

    void anEmptySourceFailsWithoutAPlayer() {
        VideoThumbnailCache cache;
        QCOMPARE(cache.request(QString()), VideoThumbnailCache::State::failed);
        settle();
        QVERIFY(players_->made.isEmpty());
    }

    void aTrustedAddressIsFetchedFirst() {
        bed_->service().on("GET", QStringLiteral("/media/t.webm"), FakeReply::raw("webm bytes", "video/webm"));
        bed_->service().on("GET", QStringLiteral("/media/gone.webm"), FakeReply::envelope(4001, nullptr, QString(), 404));
        VideoThumbnailCache cache;
        const QString url = bed_->service().baseUrl() + QStringLiteral("/media/t.webm");
        const QString gone = bed_->service().baseUrl() + QStringLiteral("/media/gone.webm");
        cache.request(url);
        cache.request(gone);
        QTRY_VERIFY(players_->last());
        QVERIFY(QFile::exists(players_->last()->opened));
        QVERIFY(players_->last()->opened != url);
        QTRY_COMPARE(cache.request(gone), VideoThumbnailCache::State::failed);
        QCOMPARE(players_->made.size(), 1);
    }

    void goneWhilePreparing() {
        bed_->service().on("GET", QStringLiteral("/media/slow.webm"),
                           FakeReply::raw("webm bytes", "video/webm").held(QStringLiteral("video")));
        {
            VideoThumbnailCache cache;
            cache.request(bed_->service().baseUrl() + QStringLiteral("/media/slow.webm"));
            cache.request(QStringLiteral("/tmp/local.webm"));
            QTRY_VERIFY(players_->last());
            QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("video")), 1);
        }
        // Its player went with it; the late transfer makes none.
        QVERIFY(players_->made.at(0).isNull());
        bed_->service().release(QStringLiteral("video"));
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("video")), 0);
        settle();
        QCOMPARE(players_->made.size(), 1);
    }

    // The media library itself: a generated Motion JPEG video gives its first frame paused.
    void theRealPlayerGivesAFirstFrame() {
        players_.reset();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sweep.avi"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(motionJpegAvi(QSize(160, 90), 10, 10));
        file.close();
        VideoThumbnailCache cache;
        cache.request(path);
        cache.request(dir.filePath(QStringLiteral("missing.avi")));
        QTRY_VERIFY_WITH_TIMEOUT(cache.entry(path).state != VideoThumbnailCache::State::loading, 15000);
        const VideoThumbnailCache::Entry entry = cache.entry(path);
        QCOMPARE(entry.state, VideoThumbnailCache::State::ready);
        QCOMPARE(entry.videoSize, QSize(160, 90));
        QVERIFY(!entry.frame.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(cache.entry(dir.filePath(QStringLiteral("missing.avi"))).state,
                                  VideoThumbnailCache::State::failed, 15000);
    }
};

MOSS_GUI_TEST(TestVideoThumbnailCache, ui)
#include "test_video_thumbnail_cache.moc"
