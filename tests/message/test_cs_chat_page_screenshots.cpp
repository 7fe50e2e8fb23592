#include "base/json_util.h"
#include "base/spawn.h"
#include "core/message/cs_conversation.h"
#include "support/await_task.h"
#include "support/fake_pcm_recorder.h"
#include "support/media_fakes.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/video_fixture.h"
#include "ui/kit/app_toast.h"
#include "ui/message/customer_service_chat_page.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kCsChatPageScreenshotsPhone = QStringLiteral("13800138000");
const QString kCsChatPageScreenshotsHistory =
    QStringLiteral("/mosstally/customer_service/messages/13800138000");

QByteArray csChatPageScreenshotsPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x80, 0xCB, 0xC4));
    g.setColorAt(1, QColor(0x00, 0x79, 0x6B));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 28));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("设置 · 同步"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Json csChatPageScreenshotsItem(qint64 id, const QString& role, const QString& type, const QString& content,
                               const QString& url, int duration, const QString& at) {
    Json object = Json::object();
    object["id"] = id;
    object["role"] = json::str(role);
    object["type"] = json::str(type);
    object["content"] = json::str(content);
    object["url"] = json::str(url);
    object["duration"] = duration;
    object["created_at"] = json::str(at);
    return object;
}

}  // namespace

// The customer-service chat as a user sees it: every kind of bubble, the recording row, selection
// mode and the empty chat, grabbed from a real X server.
class TestCsChatPageScreenshots : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::unique_ptr<FakeMediaPlayers> players_;
    std::unique_ptr<FakePcmRecorderFactory> recorders_;
    CustomerServiceChatPage* page_ = nullptr;

    void shot(const QString& name) {
        // The send failure's toast has had its say.
        if (QWidget* toast = bed_->toast()) toast->hide();
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        bed_->signIn(kCsChatPageScreenshotsPhone);
        players_ = std::make_unique<FakeMediaPlayers>();
        recorders_ = std::make_unique<FakePcmRecorderFactory>();
        FakeService& service = bed_->service();
        const QString base = service.baseUrl();
        service.on("POST", u"/mosstally/customer_service/message/markRead"_qs,
                   FakeReply::envelope(1000, {{"updated", 0}}));
        service.on("GET", u"/mosstally/user/info/13800138000"_qs,
                   FakeReply::envelope(1000, {{"avatar_url", ""}}));
        service.on("GET", u"/mosstally/media/file/3"_qs,
                   FakeReply::raw(csChatPageScreenshotsPicture(640, 400), "image/png"));
        service.on("GET", u"/mosstally/media/file/*"_qs, FakeReply::raw("RIFF-voice", "audio/wav"));
        service.on("POST", u"/mosstally/customer_service/message/send"_qs, FakeReply::dropped());
        Json history = Json::array();
        history.push_back(csChatPageScreenshotsItem(
            1, u"service"_qs, u"text"_qs, u"【自动回复】您好，已收到您的消息，人工客服会尽快回复您。"_qs,
            QString(), 0, u"2026-12-11 09:30:01"_qs));
        history.push_back(csChatPageScreenshotsItem(
            2, u"user"_qs, u"text"_qs, u"我的共享账本在另一台电脑上看不到最新的记录，怎么办？"_qs, QString(),
            0, u"2026-12-11 09:30:00"_qs));
        history.push_back(csChatPageScreenshotsItem(
            3, u"service"_qs, u"mixed"_qs, u"请打开「设置」，点右上角的「同步」，等待提示完成后再看看。"_qs,
            base + u"/mosstally/media/file/3"_qs, 0, u"2026-12-11 09:32:10"_qs));
        history.push_back(csChatPageScreenshotsItem(4, u"service"_qs, u"voice"_qs, QString(),
                                                    base + u"/mosstally/media/file/4"_qs, 8,
                                                    u"2026-12-11 09:33:00"_qs));
        history.push_back(csChatPageScreenshotsItem(5, u"user"_qs, u"video"_qs, QString(),
                                                    base + u"/mosstally/media/file/5"_qs, 0,
                                                    u"2026-12-11 09:35:40"_qs));
        service.on("GET", kCsChatPageScreenshotsHistory, FakeReply::envelope(1000, history));
    }
    void cleanup() {
        page_ = nullptr;
        bed_->close();
        recorders_.reset();
        players_.reset();
        bed_.reset();
    }

    void everyBubbleKind() {
        page_ = new CustomerServiceChatPage(kCsChatPageScreenshotsPhone, 0, bed_->loginManager());
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->conversation().messages().size(), 5);
        QTRY_COMPARE(bed_->service().countOf("GET", u"/mosstally/media/file/3"_qs), 1);
        // A text that fails to go.
        bed_->find<QPlainTextEdit>(u"csInput"_qs)->setPlainText(u"好的，我试试"_qs);
        bed_->find<QToolButton>(u"csSend"_qs)->click();
        QTRY_VERIFY(page_->conversation().messages().last().failed);
        // The video's first frame.
        QTRY_VERIFY(!players_->made.isEmpty() && players_->last()->opened.contains(u"message_video_"_qs));
        FakeMediaPlayer* thumbnail = players_->last();
        thumbnail->size = QSize(1280, 720);
        thumbnail->picture = QImage::fromData(csChatPageScreenshotsPicture(640, 360));
        thumbnail->becomeReady();
        // The voice message plays.
        awaitTask(page_->togglePlayVoice(page_->conversation().messages()[3].key));
        players_->last()->becomeReady();
        page_->listView()->scrollToBottom();
        shot(u"cs_chat_bubbles.png"_qs);
        page_->listView()->scrollToTop();
        shot(u"cs_chat_bubbles_top.png"_qs);

        page_->enterSelection(1);
        page_->toggleSelection(2);
        shot(u"cs_chat_selection.png"_qs);
        page_->exitSelection();

        QVERIFY(passMicPermissionNotice(*bed_));
        spawn(page_->startVoiceRecording(), u"test"_qs);
        QTRY_VERIFY(page_->isRecording());
        for (int i = 0; i < 12; ++i) recorders_->mic->feed(-12.0 - i);
        shot(u"cs_chat_recording.png"_qs);
        awaitTask(page_->stopVoiceRecording());

        spawn(page_->confirmClearAll(), u"test"_qs);
        QTRY_VERIFY(bed_->find<QPushButton>(u"csClearConfirm"_qs));
        bed_->find<QPushButton>(u"csClearConfirm"_qs)->click();
        QTRY_VERIFY(page_->conversation().messages().isEmpty());
        shot(u"cs_chat_empty.png"_qs);
    }

    // The video bubble with the first frame the real media library gives of a generated video.
    void realFirstFrame() {
        players_.reset();
        bed_->service().on("GET", u"/mosstally/media/file/5"_qs,
                           FakeReply::raw(motionJpegAvi(QSize(320, 180), 10, 10), "video/x-msvideo"));
        page_ = new CustomerServiceChatPage(kCsChatPageScreenshotsPhone, 0, bed_->loginManager());
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->conversation().messages().size(), 5);
        QListView* view = page_->listView();
        view->scrollToBottom();
        const QModelIndex video = view->model()->index(4, 0);
        const int unknown = view->visualRect(video).height();
        // 16 : 9 once the frame is known: 180 × 101 instead of 180 × 120.
        QTRY_COMPARE_WITH_TIMEOUT(view->visualRect(video).height(), unknown - 19, 15000);
        view->scrollToBottom();
        shot(u"cs_chat_video_frame.png"_qs);
    }
};

MOSS_GUI_TEST(TestCsChatPageScreenshots, x11)

#include "test_cs_chat_page_screenshots.moc"
