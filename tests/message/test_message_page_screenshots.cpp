/*
 * Builds a MessagePage against a fake HTTP service, brings it into a chosen state and saves an
 * image of the window for each state. init() creates a new signed-in bed before a test and
 * cleanup() drops it afterwards, so tests share no replies. The tests go through open(), which
 * registers the replies, shows the page and waits for its data, and then through shot(), which
 * saves the image and checks for clipped labels. Page operations that stay pending while a dialog
 * is up are started first, photographed in the middle and finished later where the test needs
 * that.
 */
#include "base/spawn.h"
#include "core/message/message_list.h"
#include "platform/media_player.h"
#include "support/calendar_clicks.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/video_fixture.h"
#include "ui/kit/dialogs.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_page.h"
#include "ui/message/message_video_dialog.h"
#include "ui/shell/main_window.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QTest>

namespace {

const QString kMessagePageScreenshotsPhone = QStringLiteral("13800138000");
const QString kMessagePageScreenshotsListPath = QStringLiteral("/mosstally/message/list/13800138000");
const QString kMessagePageScreenshotsCsCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");

// Returns a PNG as bytes, ready to be served as a reply body. The gradient runs corner to corner
// and fills the whole image, which matters because a new QImage has uninitialised pixels. The
// caption scales with the height: 300 gives 50-pixel text, 240 gives 40.
QByteArray messagePageScreenshotsPicture(int width, int height, const QColor& from, const QColor& to) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(height / 6);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("账单 12 月"));
    // Painting has to be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// The message tab as the screen shows it, under a real X server: unread messages with pictures,
// the empty view, selection mode and the layer of a deletion by read state.
class TestMessagePageScreenshots : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by open() and never deleted in this class; cleanup() clears it before the bed is
    // destroyed, so it does not outlive the bed as a dangling pointer.
    MessagePage* page_ = nullptr;

    // Four messages that differ in shape: one picture, text and link segments, two pictures with
    // one from another host, and one without a title. The first two are unread. Addresses are
    // built from the running service, so the bed must exist before this is called.
    Json sample() {
        const QString base = bed_->service().baseUrl();
        const auto message = [](qint64 id, const QString& title, const QString& content, int read) {
            Json m = Json::object();
            m["id"] = id;
            m["title"] = json::str(title);
            m["content"] = json::str(content);
            // The id sets both day and minute: id 1 becomes 2026-12-15 09:31:00 and id 4 becomes
            // 2026-12-12 09:34:00. Ids must stay between 1 and 6 for this to give a two-digit day
            // and a valid minute.
            m["created_at"] = json::str(QStringLiteral("2026-12-%1 09:3%2:00").arg(16 - id).arg(id));
            m["is_read"] = read;
            return m;
        };
        Json list = Json::array();
        Json first = message(1, QStringLiteral("12 月账单已生成"), QStringLiteral("您 12 月共记账 48 笔，支出 3,216.50 元，点击查看详情。"), 0);
        first["images"] = Json::array({json::str(base + QStringLiteral("/pic/bill.png"))});
        list.push_back(first);
        Json second = message(2, QStringLiteral("合规时限提醒"), QStringLiteral("本季度增值税申报截止日为 1 月 15 日，请及时处理。"), 0);
        second["segments"] = Json::array();
        Json text = Json::object();
        text["type"] = "text";
        text["content"] = "本季度增值税申报截止日为 1 月 15 日，请及时处理。";
        second["segments"].push_back(text);
        Json link = Json::object();
        link["type"] = "link";
        link["url"] = json::str(base + QStringLiteral("/guide"));
        link["text"] = "查看申报指引";
        second["segments"].push_back(link);
        list.push_back(second);
        Json third = message(3, QStringLiteral("版本更新"), QStringLiteral("青禾簿 2.4 已发布：新增语音记账与周报分享。"), 1);
        third["images"] = Json::array({json::str(base + QStringLiteral("/pic/wide.png")),
                                       json::str(QStringLiteral("https://elsewhere.example/x.png"))});
        list.push_back(third);
        Json fourth = message(4, QString(), QStringLiteral("您的账号在新设备登录。"), 1);
        // Removes the key altogether, so this row covers a missing title and not merely an empty
        // one.
        fourth.erase("title");
        list.push_back(fourth);
        return list;
    }

    // Replies are registered before the page is constructed, so its first requests already find an
    // answer. It returns once the list has stopped loading and the customer service count equals
    // csUnread; a shot taken earlier could show a half-filled page.
    void open(const Json& rows, int csUnread) {
        bed_->service().on("GET", QStringLiteral("/pic/bill.png"),
                           FakeReply::raw(messagePageScreenshotsPicture(600, 300, QColor(0x26, 0xA6, 0x9A),
                                                                        QColor(0x00, 0x79, 0x6B)),
                                          "image/png"));
        bed_->service().on("GET", QStringLiteral("/pic/wide.png"),
                           FakeReply::raw(messagePageScreenshotsPicture(900, 240, QColor(0xFF, 0xB7, 0x4D),
                                                                        QColor(0xF5, 0x7C, 0x00)),
                                          "image/png"));
        bed_->service().on("GET", kMessagePageScreenshotsListPath, FakeReply::envelope(1000, rows));
        Json count = Json::object();
        count["count"] = csUnread;
        bed_->service().on("GET", kMessagePageScreenshotsCsCount, FakeReply::envelope(1000, count));
        page_ = new MessagePage(kMessagePageScreenshotsPhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!page_->list().isLoading());
        QTRY_COMPARE(page_->list().csUnreadCount(), csUnread);
    }
    // Saves the window under the given name, then requires that no label text is reported as
    // clipped. A failed check returns from this helper only, yet still marks the running test as
    // failed.
    void shot(const QString& name) {
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(400, 820)});
        bed_->signIn(kMessagePageScreenshotsPhone);
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void unreadWithPictures() {
        open(sample(), 3);
        // Both trusted pictures arrive; the foreign one stays a broken box.
        QTRY_COMPARE(bed_->service().countOf("GET", QStringLiteral("/pic/bill.png")), 1);
        // One request per picture is expected, although the page may paint its rows several times
        // while loading.
        QTRY_COMPARE(bed_->service().countOf("GET", QStringLiteral("/pic/wide.png")), 1);
        // Asked for is not yet drawn: the shot waits until both are in the list's pictures.
        auto* pictures = page_->findChild<MessageImageCache*>();
        const QString host = bed_->service().baseUrl();
        QTRY_VERIFY(!pictures->image(host + QStringLiteral("/pic/bill.png")).isNull());
        QTRY_VERIFY(!pictures->image(host + QStringLiteral("/pic/wide.png")).isNull());
        shot(QStringLiteral("message_tab_unread.png"));
        page_->listView()->scrollToBottom();
        shot(QStringLiteral("message_tab_scrolled.png"));
    }

    void itemMenu() {
        open(sample(), 0);
        // The menu task stays pending while the sheet is open, so it is handed to spawn() and the
        // test carries on to take its picture.
        spawn(page_->showMessageMenu(0), u"test"_qs);
        QTRY_VERIFY(bed_->find<QWidget>(u"messageMenuSheet"_qs));
        shot(QStringLiteral("message_tab_menu.png"));
    }

    void emptyView() {
        // No messages, but a three-digit customer service count, so the empty view is captured
        // together with a wide number.
        open(Json::array(), 120);
        shot(QStringLiteral("message_tab_empty.png"));
    }

    void selectionMode() {
        open(sample(), 0);
        page_->enterSelection(0);
        // The arguments are list indices, not message ids: sample() numbers its messages from 1,
        // while 0 and 2 here mean the first and third rows.
        page_->toggleSelection(2);
        shot(QStringLiteral("message_tab_selection.png"));
    }

    void bulkDeletionLayer() {
        open(sample(), 0);
        // The reply is held under the name "bulk", which keeps the deletion in progress for as
        // long as the layer has to be photographed. Without the hold the answer could arrive
        // before the shot.
        bed_->service().on("POST", MessageList::kDeleteAllPath, FakeReply::envelope(1000).held(QStringLiteral("bulk")));
        // The task is kept in a variable because it first waits for the confirmation and then for
        // the held reply; both are supplied further down.
        auto deleting = page_->deleteMessagesByReadState(false);
        QTRY_VERIFY(bed_->find<AppDialog>());
        shot(QStringLiteral("message_tab_bulk_confirm.png"));
        bed_->find<QPushButton>(QStringLiteral("dialogConfirm"))->click();
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("bulk")), 1);
        // The confirmation dialog must be gone, or at least closed, so that the next shot shows
        // the layer and not the dialog.
        QTRY_VERIFY(!bed_->find<AppDialog>() || bed_->find<AppDialog>()->isClosed());
        shot(QStringLiteral("message_tab_bulk_layer.png"));
        // The reply has to be released before the wait below, since the deletion cannot finish
        // without it.
        bed_->service().release(QStringLiteral("bulk"));
        awaitTask(std::move(deleting));
    }

    void filters() {
        FakeClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        // The fixed clock is installed before the page opens, so the date picker starts from 16
        // December 2026 whatever the real date is. Being declared after the clock, the override is
        // undone before the clock is destroyed.
        const ScopedOverride<Clock> useClock(clock);
        open(sample(), 0);
        bed_->find<QPushButton>(QStringLiteral("messageTitleFilter"))->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        auto* sheet = bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"));
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption0"))->click();
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption2"))->click();
        shot(QStringLiteral("message_tab_title_sheet.png"));
        sheet->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
        // Waits for the title sheet to disappear before pressing the next filter, which an open
        // dialog could otherwise cover.
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        bed_->find<QPushButton>(QStringLiteral("messageDateFilter"))->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));
        auto* picker = bed_->find<AppDialog>(QStringLiteral("dateRangePicker"));
        auto* start = picker->findChild<QCalendarWidget*>(QStringLiteral("dateRangeStartMonth"));
        // Both ends of the range are clicked in the same calendar, first the start and then the
        // end. The 12th to the 15th are also the first and last days on which sample() dates its
        // messages.
        clickCalendarDay(start, QDate(2026, 12, 12));
        clickCalendarDay(start, QDate(2026, 12, 15));
        shot(QStringLiteral("message_tab_date_range.png"));
        picker->findChild<QPushButton*>(QStringLiteral("dateRangeConfirm"))->click();
        QTRY_VERIFY(page_->dateRange());
        shot(QStringLiteral("message_tab_filtered.png"));
    }

    void everySegmentKindAndThePreview() {
        const QString base = bed_->service().baseUrl();
        Json m = Json::object();
        m["id"] = 9;
        m["title"] = "新功能：语音记账";
        m["is_read"] = 0;
        m["created_at"] = "2026-12-15 10:00:00";
        // The text says it is not shown when there are segments; if it turns up in the image, the
        // page has drawn the content as well.
        m["content"] = "（有分段时不显示）";
        Json segments = Json::array();
        // Appends one segment made from the given pairs, so segments keep the order of the calls.
        const auto add = [&segments](std::initializer_list<std::pair<const char*, Json>> members) {
            Json seg = Json::object();
            for (const auto& [k, v] : members) seg[k] = v;
            segments.push_back(seg);
        };
        add({{"type", "text"}, {"content", "按住麦克风说出“午饭 32 元”，青禾簿会自动记下一笔支出。"}});
        add({{"type", "image"}, {"url", json::str(base + "/pic/bill.png")}});
        // The poster reuses /pic/wide.png, so the two request counts below cover the image segment
        // and the video's poster.
        add({{"type", "video"}, {"url", json::str(base + "/v/demo.webm")}, {"poster_url", json::str(base + "/pic/wide.png")},
             {"title", "一分钟看懂语音记账"}, {"duration", 75}});
        add({{"type", "link"}, {"url", "https://help.example.com:8443/voice"}, {"text", "查看使用帮助"}});
        m["segments"] = segments;
        open(Json::array({m}), 0);
        QTRY_COMPARE(bed_->service().countOf("GET", QStringLiteral("/pic/bill.png")), 1);
        QTRY_COMPARE(bed_->service().countOf("GET", QStringLiteral("/pic/wide.png")), 1);
        // Asked for is not yet drawn: the shot waits until both are in the list's pictures.
        auto* pictures = page_->findChild<MessageImageCache*>();
        const QString host = bed_->service().baseUrl();
        QTRY_VERIFY(!pictures->image(host + QStringLiteral("/pic/bill.png")).isNull());
        QTRY_VERIFY(!pictures->image(host + QStringLiteral("/pic/wide.png")).isNull());
        auto* images = page_->findChild<MessageImageCache*>();
        QTRY_COMPARE(images->request(base + "/pic/bill.png"), MessageImageCache::State::loaded);
        QTRY_COMPARE(images->request(base + "/pic/wide.png"), MessageImageCache::State::loaded);
        shot(QStringLiteral("message_tab_segments.png"));
        // The preview stays open until the end of the test, so its task is held here and not
        // awaited.
        auto preview = page_->showImagePreview(base + "/pic/bill.png");
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("messagePreviewPicture")));
        shot(QStringLiteral("message_tab_preview.png"));
    }

    void videoDialogPlayingAndFailed() {
        open(sample(), 0);
        bed_->service().on("GET", QStringLiteral("/v/sweep.avi"), FakeReply::raw(motionJpegAvi(QSize(320, 180), 30, 10), "video/x-msvideo"));
        auto playing = showMessageVideoDialog(page_, bed_->service().baseUrl() + QStringLiteral("/v/sweep.avi"));
        QTRY_VERIFY(bed_->find<MessageVideoDialog>());
        auto* dialog = bed_->find<MessageVideoDialog>();
        // Waits for either outcome, so a playback error ends the wait at once and fails on the
        // next line, not after the full 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isReady() || dialog->hasError(), 15000);
        QVERIFY(dialog->isReady());
        // Being ready does not yet mean a picture exists; pausing before the first frame would
        // photograph an empty player.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->player()->frame().isNull(), 10000);
        dialog->togglePlay();
        shot(QStringLiteral("message_video_paused.png"));
        // Closing the dialog is what lets its task finish, so this must come before the wait.
        dialog->reject();
        awaitTask(std::move(playing));
        // This address lies outside the fake service, and the dialog is expected to show its error
        // state.
        auto failed = showMessageVideoDialog(page_, QStringLiteral("https://elsewhere.example/v.webm"));
        QTRY_VERIFY(bed_->find<MessageVideoDialog>() && bed_->find<MessageVideoDialog>()->hasError());
        shot(QStringLiteral("message_video_failed.png"));
        bed_->find<MessageVideoDialog>()->reject();
        awaitTask(std::move(failed));
    }
};

MOSS_GUI_TEST(TestMessagePageScreenshots, x11)
#include "test_message_page_screenshots.moc"
