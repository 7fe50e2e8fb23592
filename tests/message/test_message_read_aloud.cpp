/*
 * Checks speech and the item menu of a MessagePage, with a fake service for the messages and a
 * fake speech host that records its calls. The speech tests load rows, click the speaker where the
 * item delegate reports it, and compare the page's speakingId() with the calls the host received.
 * The menu test opens the sheet by a long press and by a direct call, then reads its rows and
 * clicks them. Both classes share the reply paths and the message builder, and create a new bed
 * for each test.
 */
#include "base/spawn.h"
#include "core/message/message_list.h"
#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/fake_tts_host.h"
#include "support/manual_ticker.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kMessageReadAloudPhone = QStringLiteral("13800138000");
const QString kMessageReadAloudListPath = QStringLiteral("/mosstally/message/list/13800138000");
const QString kMessageReadAloudCsCount =
    QStringLiteral("/mosstally/customer_service/unread/count/13800138000");

// Builds a message that is already read and has no segments; tests that need an unread or
// segmented one change the result.
Json messageReadAloudMessage(qint64 id, const QString& title, const QString& content) {
    Json m = Json::object();
    m["id"] = id;
    m["title"] = json::str(title);
    m["content"] = json::str(content);
    m["created_at"] = "2026-12-01 09:00:00";
    m["is_read"] = 1;
    return m;
}

}  // namespace

// Reading system messages aloud from the message tab, with the speech host standing in.
class TestMessageReadAloud : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::unique_ptr<FakeTtsHost> host_;
    MessagePage* page_ = nullptr;

    // Registers both replies before the page is created and returns once the list has loaded, so
    // row positions can be used straight away.
    void openWith(const Json& rows) {
        bed_->service().on("GET", kMessageReadAloudListPath, FakeReply::envelope(1000, rows));
        bed_->service().on("GET", kMessageReadAloudCsCount, FakeReply::envelope(1000, {{"count", 0}}));
        page_ = new MessagePage(kMessageReadAloudPhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!page_->list().isLoading());
    }

    // Taps the speaker of row `row`.
    void tapSpeaker(int row) {
        QListView* view = page_->listView();
        const QModelIndex index = view->model()->index(row, 0);
        // The rectangle is in viewport coordinates, the same ones the click below uses.
        const QRect rect = view->visualRect(index);
        auto* delegate = qobject_cast<MessageItemDelegate*>(view->itemDelegate());
        // Searches for the speaker by asking the delegate about points two pixels apart, from the
        // right edge towards the middle. The test therefore does not depend on the icon's exact
        // place, only on its being in the right half and at least two pixels in size.
        for (int y = rect.top(); y < rect.bottom(); y += 2)
            for (int x = rect.right(); x > rect.center().x(); x -= 2) {
                const auto hit = delegate->hitAt(index, rect, {x, y});
                if (hit && hit->kind == MessageItemDelegate::Hit::Kind::speaker) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, {x, y});
                    return;
                }
            }
        // Reached only if no probed point was a speaker.
        QFAIL("no speaker");
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kMessageReadAloudPhone);
        host_ = std::make_unique<FakeTtsHost>();
    }
    void cleanup() {
        page_ = nullptr;
        // The bed is closed while the speech host still exists, and the host is destroyed before
        // the bed itself. Page code that runs during closing can therefore still reach a host.
        bed_->close();
        host_.reset();
        bed_.reset();
    }

    void oneMessageSpeaksAtATime() {
        Json rows = Json::array();
        // The spaces around title and content are deliberate input: the spoken text below must
        // come out trimmed and joined by a Chinese full stop.
        rows.push_back(messageReadAloudMessage(1, u" 账单 "_qs, u" 本月支出 300 元 "_qs));
        rows.push_back(messageReadAloudMessage(2, u"提醒"_qs, u"请及时申报"_qs));
        openWith(rows);
        tapSpeaker(0);
        QTRY_COMPARE(host_->count(u"speak"_qs), 1);
        QCOMPARE(page_->speakingId(), std::optional<qint64>(1));
        QCOMPARE(host_->lastArguments(u"speak"_qs).value(u"text"_qs).toString(), u"账单。本月支出 300 元"_qs);
        // Another one: the first is stopped, only the second speaks.
        tapSpeaker(1);
        QTRY_COMPARE(host_->count(u"speak"_qs), 2);
        QCOMPARE(page_->speakingId(), std::optional<qint64>(2));
        // Only a lower limit, so additional stop calls do not fail the test.
        QVERIFY(host_->count(u"stop"_qs) >= 2);
        // The same again stops it.
        tapSpeaker(1);
        QTRY_VERIFY(!page_->speakingId());
        // Still two: the third tap stopped the speech and did not start it again.
        QCOMPARE(host_->count(u"speak"_qs), 2);
    }

    void speakingEndsByItself() {
        Json rows = Json::array();
        rows.push_back(messageReadAloudMessage(5, u"通知"_qs, u"内容"_qs));
        openWith(rows);
        // Set before the tap, so the first poll already hears that nothing is being spoken.
        host_->isSpeaking = FakeTtsHost::Answer::of(false);
        tapSpeaker(0);
        QTRY_COMPARE(page_->speakingId(), std::optional<qint64>(5));
        // The helper's poll finds the host silent.
        QTRY_VERIFY([&] {
            // QTRY_VERIFY evaluates this lambda again on each attempt, so the manual tickers fire
            // repeatedly until the page notices the end of speech.
            bed_->tickers().fireAll();
            return !page_->speakingId();
        }());
    }

    void aFailedStartIsToldAndEmptyTextIgnored() {
        Json rows = Json::array();
        rows.push_back(messageReadAloudMessage(6, u"通知"_qs, u"内容"_qs));
        Json empty = messageReadAloudMessage(7, u" "_qs, QString());
        // With a blank title, no content and only a picture segment, this message has nothing to
        // read out.
        empty["segments"] = Json::array({Json::object({{"type", "image"}, {"url", "x"}})});
        rows.push_back(empty);
        openWith(rows);
        // The host now refuses to start, which must lead to the toast and leave no message marked
        // as speaking.
        host_->speak = FakeTtsHost::Answer::of(false);
        tapSpeaker(0);
        QTRY_COMPARE(bed_->toastText(), u"语音播报失败"_qs);
        QVERIFY(!page_->speakingId());
        // Counts calls of every kind, so the tap on the empty message must not cause even a stop.
        const int calls = int(host_->calls.size());
        tapSpeaker(1);
        // Lets queued work run first; otherwise a late call to the host could be missed.
        QCoreApplication::processEvents();
        QCOMPARE(int(host_->calls.size()), calls);
        QVERIFY(!page_->speakingId());
    }
};

// The item menu of the message tab.
class TestMessageMenu : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    MessagePage* page_ = nullptr;

    // The sheet must already be open, as the result of find() is used without a check.
    QStringList rowTitles() const {
        QStringList titles;
        for (QPushButton* row :
             bed_->find<QWidget>(u"messageMenuSheet"_qs)->findChildren<QPushButton*>(u"messageMenuRow"_qs))
            titles << row->text();
        return titles;
    }
    // Waits for the sheet and clicks the first row whose text equals the title exactly; a missing
    // row fails the test.
    void choose(const QString& title) {
        [&] {
            QTRY_VERIFY(bed_->find<QWidget>(u"messageMenuSheet"_qs));
            for (QPushButton* row : bed_->find<QWidget>(u"messageMenuSheet"_qs)
                                        ->findChildren<QPushButton*>(u"messageMenuRow"_qs))
                if (row->text() == title) {
                    // Returns right after the click, so the loop does not touch rows that the
                    // click may have removed.
                    row->click();
                    return;
                }
            QFAIL("no such row");
        }();
    }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kMessageReadAloudPhone);
    }
    void cleanup() {
        page_ = nullptr;
        bed_->close();
        bed_.reset();
    }

    void menuCountsEveryMessageAndCopies() {
        Json rows = Json::array();
        Json unread = messageReadAloudMessage(1, u"账单"_qs, u"正文"_qs);
        // The only unread message of the three, which gives the menu two read and one unread to
        // count.
        unread["is_read"] = 0;
        unread["segments"] = Json::array({Json::object({{"type", "text"}, {"content", "段落"}})});
        rows.push_back(unread);
        rows.push_back(messageReadAloudMessage(2, u"提醒"_qs, u"甲"_qs));
        rows.push_back(messageReadAloudMessage(3, u"提醒"_qs, u"乙"_qs));
        bed_->service().on("GET", kMessageReadAloudListPath, FakeReply::envelope(1000, rows));
        bed_->service().on("GET", kMessageReadAloudCsCount, FakeReply::envelope(1000, {{"count", 0}}));
        page_ = new MessagePage(kMessageReadAloudPhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!page_->list().isLoading());
        // A long press opens the menu and no message.
        QListView* view = page_->listView();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        // Press and release are sent separately: the button stays down until the menu appears, and
        // the release afterwards must not count as a tap on the message.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(bed_->find<QWidget>(u"messageMenuSheet"_qs));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(rowTitles(), (QStringList{"复制", "选择文字", "多选", "分享", "删除全部已读消息",
                                           "删除全部未读消息", "删除全部"}));
        QStringList subtitles;
        for (QLabel* label :
             bed_->find<QWidget>(u"messageMenuSheet"_qs)->findChildren<QLabel*>(u"messageMenuSubtitle"_qs))
            subtitles << label->text();
        // In row order: two messages for deleting the read ones, one for deleting the unread one.
        // The other rows have no subtitle.
        QCOMPARE(subtitles, (QStringList{"共 2 条", "共 1 条"}));
        choose(u"复制"_qs);
        // The title is put in brackets above the content. The text of the segment is not copied,
        // although this message has one.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"[账单]\n正文"_qs);
        QTRY_COMPARE(bed_->toastText(), u"已复制到剪贴板"_qs);
        // No read mark was sent, which shows that the long press did not open the unread message.
        QCOMPARE(bed_->sentCount(u"/mosstally/message/markRead"_qs), 0);

        // Counts over every message, also those the filters hide.
        page_->clearFilters();
        spawn(page_->showMessageMenu(1), u"test"_qs);
        QTRY_VERIFY(bed_->find<QWidget>(u"messageMenuSheet"_qs));
        choose(u"多选"_qs);
        QTRY_VERIFY(page_->isSelectionMode());
        // Selection mode starts with the row whose menu was used already selected; the value is an
        // index, not an id.
        QCOMPARE(page_->selectedIndices(), QSet<int>{1});
    }
};

MOSS_GUI_TEST(TestMessageReadAloud, ui)
MOSS_GUI_TEST(TestMessageMenu, ui)

#include "test_message_read_aloud.moc"
