/*
 * Drives the message tab and the customer-service chat through their share sheets, against a
 * scripted service and a fake clipboard. Each test class builds its bed in init(), fills the page
 * from canned replies, starts a share coroutine with spawn(), answers the sheet and waits for the
 * coroutine's flag. What reached the clipboard, the toast, the log and the share directory is then
 * compared with the expected result. Replies are registered before the page is created, and
 * selections are made once the list has arrived.
 */
#include "base/json_util.h"
#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/files/temp_files.h"
#include "core/message/cs_conversation.h"
#include "core/message/message_list.h"
#include "core/message/message_share_text.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/share_flow.h"
#include "ui/message/customer_service_chat_page.h"
#include "ui/message/message_page.h"
#include "ui/shell/main_window.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kMessageSharePagePhone = u"13800138000"_s;
const QString kMessageSharePageListPath = u"/mosstally/message/list/13800138000"_s;
const QString kMessageSharePageCsCount = u"/mosstally/customer_service/unread/count/13800138000"_s;

// Draws a flat picture with a darker rectangle in its middle and returns it as PNG bytes. The
// painter is ended before saving, because the image should not be read while a painter is still
// active on it.
QByteArray messageSharePagePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xB2, 0xDF, 0xDB));
    QPainter p(&image);
    p.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(0x00, 0x79, 0x6B));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Records every toast the window shows.
class ToastRecorder : public QObject {
public:
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ChildAdded comes while the child's constructor may still be running, when a cast to
        // AppToast would fail; by ChildPolished the object is complete and its text can be read.
        if (event->type() == QEvent::ChildPolished)
            if (auto* toast = qobject_cast<AppToast*>(static_cast<QChildEvent*>(event)->child()))
                texts << toast->text();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Sharing from the message tab: the selection and one message, as text or as the share card.
class TestMessageSharePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<MessagePage> page_;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    // Three messages, of which just the second is read. The first has a picture in images and the
    // third one in segments, so selecting indexes 0 and 2 covers both ways a message can carry
    // pictures and needs two downloads. The picture addresses contain the bed's base URL, so bed_
    // must exist before this is called.
    Json sample() {
        const QString base = bed_->service().baseUrl();
        Json list = Json::array();
        for (int id = 1; id <= 3; ++id) {
            Json m = Json::object();
            m["id"] = id;
            m["title"] = json::str(u"消息%1"_s.arg(id));
            m["content"] = "本月账单已生成，请查看。";
            m["created_at"] = "2026-12-01 09:00:00";
            m["is_read"] = id == 2 ? 1 : 0;
            list.push_back(std::move(m));
        }
        list[0]["images"] = Json::array({json::str(base + u"/pic/bill.png"_s)});
        Json segments = Json::array();
        segments.push_back(Json{{"type", "text"}, {"content", "新版本上线，欢迎体验。"}});
        segments.push_back(Json{{"type", "image"}, {"url", json::str(base + u"/pic/wide.png"_s)}});
        segments.push_back(
            Json{{"type", "link"}, {"url", "https://www.example.com/about"}, {"text", "了解更多"}});
        segments.push_back(Json{{"type", "video"}, {"url", "https://v.example.com/a.mp4"}, {"duration", 95}});
        list[2]["segments"] = segments;
        return list;
    }
    QWidget* sheet() { return bed_->window()->findChild<QWidget*>(u"shareFormatSheet"_s); }
    // Shares the selection, answering the sheet with `row` ("" dismisses it).
    void shareSelected(const QString& row) {
        bool done = false;
        // The lambda captures nothing and takes the page and the flag as parameters: parameters
        // are copied into the coroutine frame, whereas captures would vanish with the temporary
        // lambda at the first suspension.
        spawn(
            [](QPointer<MessagePage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareSelectedMessages();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        QTRY_VERIFY(sheet());
        if (row.isEmpty())
            static_cast<QDialog*>(sheet())->reject();
        else
            QTest::mouseClick(sheet()->findChild<QWidget*>(row), Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 800)});
        bed_->signIn(kMessageSharePagePhone);
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        NativeHost::install();
        bed_->service().on("GET", kMessageSharePageListPath, FakeReply::envelope(1000, sample()));
        Json count = Json::object();
        count["count"] = 0;
        bed_->service().on("GET", kMessageSharePageCsCount, FakeReply::envelope(1000, count));
        bed_->service().on("GET", u"/pic/bill.png"_s,
                           FakeReply::raw(messageSharePagePicture(480, 320), "image/png"));
        bed_->service().on("GET", u"/pic/wide.png"_s,
                           FakeReply::raw(messageSharePagePicture(900, 300), "image/png"));
        page_ = new MessagePage(kMessageSharePagePhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->list().messages().size(), 3);
        // Leaves the selection at {0, 2}, picked in reverse order; the tests rely on these two
        // indexes and on selection mode being on.
        page_->enterSelection(2);
        page_->toggleSelection(0);
    }
    // clear() merely forgets the page and deletes nothing. The clipboard override is lifted last,
    // so that the bed is still torn down with the fake in place.
    void cleanup() {
        page_.clear();
        bed_.reset();
        useClipboard_.reset();
    }

    void aDismissedSheetSharesNothing() {
        shareSelected(QString());
        QVERIFY(clipboard_.texts.isEmpty() && clipboard_.images.isEmpty());
        QCOMPARE(bed_->toastText(), QString());
    }

    // The expected text lists message 0 before message 2 although 2 was selected first: the shared
    // order is that of the list, not of the clicks. Selection mode and both indexes survive the
    // share.
    void aTextShareKeepsTheSelection() {
        shareSelected(u"shareFormatText"_s);
        const QList<MessageItem>& all = page_->list().messages();
        QCOMPARE(clipboard_.texts, QStringList{message_share::buildShareText({all.at(0), all.at(2)})});
        QCOMPARE(bed_->toastText(), u"文字已复制到剪贴板"_s);
        QVERIFY(page_->isSelectionMode());
        QCOMPARE(page_->selectedIndices(), (QSet<int>{0, 2}));
    }

    void aPictureShareWithPictures() {
        shareSelected(u"shareFormatImage"_s);
        QCOMPARE(bed_->toastText(), u"图片已复制到剪贴板"_s);
        QCOMPARE(clipboard_.pngs.size(), 1);
        // No AIGC label on a message card.
        QVERIFY(!clipboard_.pngs.first().contains("iTXt"));
        // Two messages picked and rendered, with bill.png from the first and wide.png from the
        // third making two network pictures.
        QCOMPARE(bed_->log().linesContaining(u"消息分享图: 待分享=2 参与渲染=2 网络图片数=2"_s).size(), 1);
        QCOMPARE(bed_->log().linesContaining(u"消息分享图: 检测到 2 张网络图片，等待加载"_s).size(), 1);
        const QStringList files =
            QDir(privateTempDir() + u"/share"_s).entryList({u"moss_tally_message_share_*.png"_s});
        QCOMPARE(files.size(), 1);
        const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
        // QFile::copy refuses to overwrite, so a screenshot left by an earlier run has to go
        // first.
        QFile::remove(dir + u"/message_share_card.png"_s);
        QVERIFY(
            QFile::copy(privateTempDir() + u"/share/"_s + files.first(), dir + u"/message_share_card.png"_s));
        QVERIFY(page_->isSelectionMode());
    }

    // A plain file named share takes the place of the directory the card would be written to, so
    // saving fails and the share falls back to text. Opening the blocker would itself fail if that
    // directory existed already, hence the QVERIFY.
    void aFailedCaptureSharesTheText() {
        QFile blocker(privateTempDir() + u"/share"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Two toasts follow one another here, so they are recorded as they appear instead of being
        // read from the window at the end.
        ToastRecorder toasts;
        // Child events go to the direct parent, so the filter sees toasts whose parent is the
        // window itself.
        bed_->window()->installEventFilter(&toasts);
        shareSelected(u"shareFormatImage"_s);
        bed_->window()->removeEventFilter(&toasts);
        const QList<MessageItem>& all = page_->list().messages();
        QCOMPARE(clipboard_.texts, QStringList{message_share::buildShareText({all.at(0), all.at(2)})});
        QCOMPARE(toasts.texts, (QStringList{u"图片生成失败，已改为文字分享"_s, u"文字已复制到剪贴板"_s}));
        QCOMPARE(bed_->log().linesContaining(u"消息图片分享生成失败，已降级为文字分享"_s).size(), 1);
    }
};

// Sharing from the customer-service chat: a selection as text, a long chat as the share card.
class TestCsSharePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<CustomerServiceChatPage> page_;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    QWidget* sheet() { return bed_->window()->findChild<QWidget*>(u"shareFormatSheet"_s); }
    // Waits for the sheet and clicks one of its rows. It does not wait for the share to end, so
    // the caller has to await its own flag.
    void answer(const QString& row) {
        QTRY_VERIFY(sheet());
        QTest::mouseClick(sheet()->findChild<QWidget*>(row), Qt::LeftButton, {}, QPoint(30, 20));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 800)});
        bed_->signIn(kMessageSharePagePhone);
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        NativeHost::install();
        bed_->service().on("POST", u"/mosstally/customer_service/message/markRead"_s,
                           FakeReply::envelope(1000, {{"updated", 0}}));
        bed_->service().on("GET", u"/mosstally/user/info/13800138000"_s,
                           FakeReply::envelope(1000, {{"avatar_url", ""}}));
        bed_->service().onWebSocket(u"/mosstally/ws/customer_service/13800138000"_s);
        Json history = Json::array();
        // Odd numbers come from the user and even ones from the service. Number 2 is a voice
        // message with a url, a duration and empty content; the others are text. The minute is
        // padded to two digits, so i = 7 gives 09:07:00.
        for (int i = 1; i <= 40; ++i) {
            Json m = Json::object();
            m["id"] = i;
            m["role"] = i % 2 ? "user" : "service";
            m["type"] = i == 2 ? "voice" : "text";
            m["content"] = i == 2 ? "" : json::str(u"第 %1 条：请问怎么导出本月的账单明细？"_s.arg(i));
            m["url"] = i == 2 ? json::str(bed_->service().baseUrl() + u"/v.wav"_s) : "";
            m["duration"] = i == 2 ? 5 : 0;
            m["created_at"] = json::str(u"2026-12-14 09:%1:00"_s.arg(i, 2, 10, QChar(u'0')));
            history.push_back(std::move(m));
        }
        bed_->service().on("GET", u"/mosstally/customer_service/messages/13800138000"_s,
                           FakeReply::envelope(1000, history));
        page_ = new CustomerServiceChatPage(kMessageSharePagePhone, 0, bed_->loginManager());
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(page_->conversation().messages().size() >= 40);
    }
    void cleanup() {
        page_.clear();
        bed_.reset();
        useClipboard_.reset();
    }

    void aSelectionAsText() {
        const QList<CsChatMessage> all = page_->conversation().messages();
        const int last = int(all.size()) - 1;
        // With forty messages the indexes picked are 39, 37 and 38, in that order; the text must
        // still come out as 37, 38, 39.
        page_->enterSelection(last);
        page_->toggleSelection(last - 2);
        page_->toggleSelection(last - 1);
        bool done = false;
        spawn(
            [](QPointer<CustomerServiceChatPage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareSelected();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        answer(u"shareFormatText"_s);
        QTRY_VERIFY(done);
        QCOMPARE(clipboard_.texts, QStringList{message_share::csSelectedShareText(
                                       {all.at(last - 2), all.at(last - 1), all.at(last)})});
        QVERIFY(clipboard_.texts.first().startsWith(u"📋 人工客服对话分享（3条）\n"_s));
        QVERIFY(page_->isSelectionMode());
        QCOMPARE(page_->selectedIndices().size(), 3);
    }

    // Shares the whole conversation without a selection, voice message included. The size of the
    // card is not compared; a single PNG on the clipboard and a single file in the share directory
    // are what counts, and that file is copied out under a fixed name.
    void aLongChatAsAPicture() {
        bool done = false;
        spawn(
            [](QPointer<CustomerServiceChatPage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareConversation();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        answer(u"shareFormatImage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QCOMPARE(bed_->toastText(), u"图片已复制到剪贴板"_s);
        QCOMPARE(clipboard_.pngs.size(), 1);
        QVERIFY(!clipboard_.pngs.first().contains("iTXt"));
        const QStringList files =
            QDir(privateTempDir() + u"/share"_s).entryList({u"moss_tally_cs_share_*.png"_s});
        QCOMPARE(files.size(), 1);
        const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
        QFile::remove(dir + u"/cs_share_card_long.png"_s);
        QVERIFY(
            QFile::copy(privateTempDir() + u"/share/"_s + files.first(), dir + u"/cs_share_card_long.png"_s));
    }
};

MOSS_GUI_TEST(TestMessageSharePage, ui)
MOSS_GUI_TEST(TestCsSharePage, ui)
#include "test_message_share_page.moc"
