#include "core/message/message_list.h"
#include "support/media_fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/message/message_page.h"

#include <QBuffer>
#include <QListView>
#include <QTest>

namespace {

const QString kVideoPosterPhone = QStringLiteral("13800138000");
const QString kVideoPosterListPath = QStringLiteral("/mosstally/message/list/13800138000");
const QColor kVideoPosterFrameColour(0xE0, 0x40, 0x40);
const QColor kVideoPosterPosterColour(0x40, 0x60, 0xE0);

QByteArray videoPosterPng(const QColor& colour) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool videoPosterNear(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

}  // namespace

// A video card of the message tab shows a picture: its poster when it has one that loads, else
// the video's first frame (made by the media player, as the chat makes it); an address off the
// service is never opened and stays a dark box.
class TestMessageVideoPoster : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeMediaPlayers> players_;

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kVideoPosterPhone);
        players_.emplace();
    }
    void cleanup() {
        players_.reset();
        bed_.reset();
    }

    void cardShowsAPicture_data() {
        QTest::addColumn<QString>("poster");
        QTest::addColumn<bool>("trustedVideo");
        QTest::addColumn<QString>("shows");
        QTest::newRow("no poster: first frame") << QString() << true << "frame";
        QTest::newRow("poster that fails: first frame") << "/pic/missing.png" << true << "frame";
        QTest::newRow("poster that loads") << "/pic/poster.png" << true << "poster";
        QTest::newRow("video off the service: dark box") << QString() << false << "dark";
    }
    void cardShowsAPicture() {
        QFETCH(QString, poster);
        QFETCH(bool, trustedVideo);
        QFETCH(QString, shows);
        const QString base = bed_->service().baseUrl();
        bed_->service().on("GET", QStringLiteral("/pic/poster.png"),
                           FakeReply::raw(videoPosterPng(kVideoPosterPosterColour), "image/png"));
        bed_->service().on("GET", QStringLiteral("/v/clip.mp4"),
                           FakeReply::raw(QByteArray(64, 'v'), "video/mp4"));
        Json segment = Json::object();
        segment["type"] = "video";
        segment["url"] = json::str(trustedVideo ? base + QStringLiteral("/v/clip.mp4")
                                                : QStringLiteral("https://elsewhere.example/v/clip.mp4"));
        if (!poster.isEmpty()) segment["poster_url"] = json::str(base + poster);
        Json message = Json::object();
        message["id"] = 1;
        message["title"] = "新功能演示";
        message["content"] = "";
        message["created_at"] = "2026-12-16 09:30:00";
        message["is_read"] = 1;
        message["segments"] = Json::array({segment});
        bed_->service().on("GET", kVideoPosterListPath, FakeReply::envelope(1000, Json::array({message})));

        auto* page = new MessagePage(kVideoPosterPhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->list().isLoading());
        QListView* view = page->findChild<QListView*>();
        QVERIFY(view);
        QTRY_COMPARE(view->model()->rowCount(), 1);

        if (shows == u"frame") {
            QTRY_VERIFY(players_->last());
            FakeMediaPlayer* player = players_->last();
            QImage frame(320, 180, QImage::Format_RGB32);
            frame.fill(kVideoPosterFrameColour);
            player->picture = frame;
            player->becomeReady();
            emit player->changed();
        }
        // The middle of the card's 16:9 box, left of the play icon.
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const auto colourInBox = [&] {
            const QImage grabbed = view->viewport()->grab().toImage();
            return grabbed.pixelColor(row.left() + row.width() / 3, row.top() + row.height() / 2);
        };
        if (shows == u"frame") QTRY_VERIFY(videoPosterNear(colourInBox(), kVideoPosterFrameColour));
        if (shows == u"poster") QTRY_VERIFY(videoPosterNear(colourInBox(), kVideoPosterPosterColour));
        if (shows == u"dark") {
            QTRY_VERIFY(videoPosterNear(colourInBox(), QColor(0x21, 0x21, 0x21)));
            QCoreApplication::processEvents();
            QVERIFY(!players_->last());
            QCOMPARE(bed_->service().requestsTo(QStringLiteral("/v/clip.mp4")).size(), 0);
        }
    }
};

MOSS_GUI_TEST(TestMessageVideoPoster, ui)
#include "test_message_video_poster.moc"
