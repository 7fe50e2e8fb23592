#include "platform/media_player.h"
#include "support/test_registry.h"
#include "support/video_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What phones record, H.264 in MP4, plays through the real media library: written at run time
// (two seconds, 10 frames a second), opened, shown from its first frame and played to its end.
// Decoding it takes the libav plugin that scripts/setup installs.
class TestPhoneVideoPlayback : public QObject {
    Q_OBJECT

private slots:
    void playsFromItsFirstFrameToItsEnd() {
        QTemporaryDir dir;
        QImage drawn;
        const QString path = dir.filePath(QStringLiteral("phone.mp4"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(h264Mp4(QSize(160, 96), 20, 10, &drawn));
        }

        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        QVERIFY(player);
        QSignalSpy ready(player.get(), &MediaPlayer::ready);
        QSignalSpy failed(player.get(), &MediaPlayer::failed);
        bool wasPlaying = false;
        qint64 furthest = 0;
        connect(player.get(), &MediaPlayer::changed, this, [&] {
            wasPlaying = wasPlaying || player->isPlaying();
            furthest = std::max(furthest, player->position());
        });
        player->open(path);
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 15000);
        QVERIFY2(failed.isEmpty(),
                 qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
        QCOMPARE(player->duration(), qint64(2000));

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(!player->frame().isNull(), 15000);
        const QImage first = player->frame().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(first.size(), QSize(160, 96));
        // The sweep's colours come back (within what 4:2:0 and the colour conversion change).
        for (const int x : {8, 56, 104, 152}) {
            const QColor want = drawn.pixelColor(x, 48);
            const QColor got = first.pixelColor(x, 48);
            QVERIFY2(qAbs(want.red() - got.red()) < 40 && qAbs(want.green() - got.green()) < 40 &&
                         qAbs(want.blue() - got.blue()) < 40,
                     qPrintable(QStringLiteral("x %1: %2 for %3").arg(x).arg(got.name(), want.name())));
        }

        // To its end: playing stops by itself, after the position has gone past most of the clip.
        QTRY_VERIFY_WITH_TIMEOUT(wasPlaying && !player->isPlaying(), 20000);
        QVERIFY2(furthest >= 1500, qPrintable(QString::number(furthest)));
        QVERIFY(failed.isEmpty());
    }
};

MOSS_GUI_TEST(TestPhoneVideoPlayback, e2e)
#include "test_phone_video_playback.moc"
