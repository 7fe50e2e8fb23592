#include "core/message/message_media.h"
#include "support/media_fakes.h"
#include "support/video_fixture.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/message/message_video_dialog.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

// The video dialog of message segments with a fake player: the fetch of a trusted video, ready and
// playing, a tap pausing and playing, the slider, a failed video, a foreign address refused without
// a request, and a dialog closed while its video loads.
class TestMessageVideoDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeMediaPlayers> players_;
    QWidget* host_ = nullptr;

    MessageVideoDialog* dialog() const { return bed_->find<MessageVideoDialog>(QStringLiteral("messageVideoDialog")); }
    QString shownState() const {
        return dialog()->findChild<QStackedWidget*>()->currentWidget()->objectName();
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(QStringLiteral("13800138000"));
        players_.emplace();
        host_ = new QWidget();
        QVERIFY(bed_->open(host_));
    }
    void cleanup() {
        players_.reset();
        bed_.reset();
    }

    void timeTexts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("59.6") << 59.6 << "01:00";
        QTest::newRow("61.4") << 61.4 << "01:01";
        QTest::newRow("125 minutes") << 7500.0 << "125:00";
        QTest::newRow("negative") << -1.0 << "00:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "00:00";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00";
    }
    void timeTexts() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatVideoTime(seconds), text);
    }

    void sliderValues() {
        VideoSlider none = videoSlider(5000, 0);
        QCOMPARE(none.maximum, 1.0);
        QCOMPARE(none.value, 0.0);
        VideoSlider some = videoSlider(12500, 60000);
        QCOMPARE(some.maximum, 60.0);
        QCOMPARE(some.value, 12.5);
        QCOMPARE(videoSlider(90000, 60000).value, 60.0);
        QCOMPARE(videoSlider(-10, 60000).value, 0.0);
        QCOMPARE(videoSeekMs(12.3456), 12346);
    }

    void thumbnailSizes_data() {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << true << QSizeF(180, 101.25);
        QTest::newRow("1080x1920") << QSize(1080, 1920) << true << QSizeF(135, 240);
        QTest::newRow("square") << QSize(500, 500) << true << QSizeF(180, 180);
        QTest::newRow("not ready") << QSize(1920, 1080) << false << QSizeF(180, 120);
        QTest::newRow("failed, no size") << QSize() << true << QSizeF(180, 120);
        QTest::newRow("zero width") << QSize(0, 100) << true << QSizeF(180, 120);
    }
    void thumbnailSizes() {
        QFETCH(QSize, video);
        QFETCH(bool, ready);
        QFETCH(QSizeF, box);
        QCOMPARE(videoThumbnailSize(video, ready), box);
    }

    void playsATrustedVideoAndToggles() {
        bed_->service().on("GET", QStringLiteral("/media/v.webm"), FakeReply::raw("webm bytes", "video/webm"));
        auto task = showMessageVideoDialog(host_, bed_->service().baseUrl() + QStringLiteral("/media/v.webm"));
        QTRY_VERIFY(dialog());
        QTRY_VERIFY(players_->last());
        FakeMediaPlayer* player = players_->last();
        QVERIFY(QFile::exists(player->opened));
        QCOMPARE(bed_->service().countOf("GET", QStringLiteral("/media/v.webm")), 1);
        QVERIFY(!dialog()->isReady());
        player->durationMs = 90000;
        player->becomeReady();
        QVERIFY(dialog()->isReady());
        QVERIFY(player->playing);
        QCOMPARE(shownState(), QStringLiteral("messageVideoSurface"));
        QVERIFY(!dialog()->findChild<QToolButton*>(QStringLiteral("messageVideoPlay"))->isVisible());
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("messageVideoDuration"))->text(), QStringLiteral("01:30"));

        dialog()->togglePlay();
        QVERIFY(!player->playing);
        QVERIFY(dialog()->findChild<QToolButton*>(QStringLiteral("messageVideoPlay"))->isVisible());
        dialog()->togglePlay();
        QVERIFY(player->playing);

        dialog()->seekTo(12.3456);
        QCOMPARE(player->seeks, QList<qint64>{12346});
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("messageVideoPosition"))->text(), QStringLiteral("00:12"));
        QCOMPARE(dialog()->findChild<QSlider*>(QStringLiteral("messageVideoSlider"))->value(), 12346);

        // Played again in this run: fetched once.
        dialog()->findChild<QToolButton*>(QStringLiteral("messageVideoClose"))->click();
        awaitTask(std::move(task));
        auto again = showMessageVideoDialog(host_, bed_->service().baseUrl() + QStringLiteral("/media/v.webm"));
        QTRY_COMPARE(players_->made.size(), 2);
        QCOMPARE(bed_->service().countOf("GET", QStringLiteral("/media/v.webm")), 1);
        dialog()->reject();
        awaitTask(std::move(again));
    }

    void aVideoNoDecoderReadsFails() {
        bed_->service().on("GET", QStringLiteral("/media/bad.mp4"), FakeReply::raw("????", "video/mp4"));
        auto task = showMessageVideoDialog(host_, bed_->service().baseUrl() + QStringLiteral("/media/bad.mp4"));
        QTRY_VERIFY(players_->last());
        players_->last()->fail();
        QVERIFY(dialog()->hasError());
        QCOMPARE(shownState(), QStringLiteral("messageVideoFailed"));
        QCOMPARE(dialog()->findChild<QLabel*>(QStringLiteral("messageVideoFailedText"))->text(), QStringLiteral("视频加载失败"));
        QVERIFY(!dialog()->findChild<QWidget*>(QStringLiteral("messageVideoBar"))->isVisible());
        dialog()->togglePlay();
        dialog()->reject();
        awaitTask(std::move(task));
    }

    void aForeignAddressFailsWithoutARequest() {
        auto task = showMessageVideoDialog(host_, QStringLiteral("https://elsewhere.example/v.webm"));
        QTRY_VERIFY(dialog());
        QVERIFY(dialog()->hasError());
        QCOMPARE(shownState(), QStringLiteral("messageVideoFailed"));
        QCOMPARE(bed_->service().requests().size(), 0);
        QVERIFY(players_->made.isEmpty());
        // A broken transfer fails the same way.
        dialog()->reject();
        awaitTask(std::move(task));
        bed_->service().on("GET", QStringLiteral("/media/gone.webm"), FakeReply::envelope(4001, nullptr, QString(), 404));
        auto gone = showMessageVideoDialog(host_, bed_->service().baseUrl() + QStringLiteral("/media/gone.webm"));
        QTRY_VERIFY(dialog() && dialog()->hasError());
        QVERIFY(players_->made.isEmpty());
        dialog()->reject();
        awaitTask(std::move(gone));
    }

    void closedWhileLoading() {
        bed_->service().on("GET", QStringLiteral("/media/slow.webm"),
                           FakeReply::raw("webm bytes", "video/webm").held(QStringLiteral("video")));
        auto task = showMessageVideoDialog(host_, bed_->service().baseUrl() + QStringLiteral("/media/slow.webm"));
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("video")), 1);
        dialog()->reject();
        awaitTask(std::move(task));
        bed_->service().release(QStringLiteral("video"));
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("video")), 0);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        QVERIFY(players_->made.isEmpty());
    }

    // The real player, loaded from its library: a file no decoder reads fails, nothing crashes.
    void theRealPlayerRefusesWhatItCannotRead() {
        players_.reset();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("not_a_video.webm"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        QVERIFY(player);
        bool failed = false;
        bool ready = false;
        connect(player.get(), &MediaPlayer::failed, this, [&failed] { failed = true; });
        connect(player.get(), &MediaPlayer::ready, this, [&ready] { ready = true; });
        player->open(path);
        QTRY_VERIFY_WITH_TIMEOUT(failed || ready, 10000);
        QVERIFY(failed);
        QVERIFY(!ready);
    }

    // A Motion JPEG AVI written here plays in the real player: ready with its size, then frames.
    void theRealPlayerPlaysAMotionJpegVideo() {
        players_.reset();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sweep.avi"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(motionJpegAvi(QSize(160, 90), 10, 10));
        file.close();
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        QVERIFY(player);
        bool failed = false;
        bool ready = false;
        connect(player.get(), &MediaPlayer::failed, this, [&failed] { failed = true; });
        connect(player.get(), &MediaPlayer::ready, this, [&ready] { ready = true; });
        player->open(path);
        QTRY_VERIFY_WITH_TIMEOUT(failed || ready, 10000);
        QVERIFY(ready);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(!player->frame().isNull(), 10000);
        QCOMPARE(player->videoSize(), QSize(160, 90));
        QCOMPARE(player->duration(), 1000);
    }
};

MOSS_GUI_TEST(TestMessageVideoDialog, ui)
#include "test_message_video_dialog.moc"
