#include "base/app_paths.h"
#include "base/format_msg_time.h"
#include "base/json_util.h"
#include "base/sealed_file_writer.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/ai_conversation_wire.h"
#include "core/ai/chat/ai_recognize_batch.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/content/ai_chat_rules.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/app/app_context.h"
#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fake_tts_host.h"
#include "support/key_typing.h"
#include "support/manual_animation_clock.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_rich_content_view.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kAiChatPagePhone = u"13800000001"_s;
const QString kAiChatPageChat = u"/mosstally/ai/chat"_s;

AiChatMessage text(const QString& content, const QString& role, AiChatMessage::Options options = {}) {
    if (!options.time) options.time = QDateTime(QDate(2026, 12, 13), QTime(21, 5, 3));
    return AiChatMessage(content, role, std::move(options));
}

AiContentBlocks aiChatPageBlocksOf(const char* json) {
    return parseAiContentBlocks(*json::parse(QByteArray(json)));
}

// A stored conversation of `count` questions and answers.
AiChatCacheContent aiChatPageQuestions(int count) {
    AiChatCacheContent stored;
    for (int i = 0; i < count; ++i)
        stored.messages.append(
            text(u"第 %1 条：这个月在交通上花了多少钱？"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s));
    return stored;
}

// Writes `stored` as the local copy, once what was being written has been.
void aiChatPageStore(const AiChatCacheContent& stored) {
    ChatCacheManager::waitForWrites();
    spawn(ChatCacheManager::saveMessages(kAiChatPagePhone, stored), u"test"_s);
    ChatCacheManager::waitForWrites();
}

}  // namespace

// The screen's rules that need no widget.
class TestAiChatRules : public QObject {
    Q_OBJECT
private slots:
    void messageTimes_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3))
                                 << u"2025-03-07 09:05:03 周五"_s;
        QTest::newRow("Sunday midnight")
            << QDateTime(QDate(2026, 12, 13), QTime(0, 0)) << u"2026-12-13 00:00:00 周日"_s;
        QTest::newRow("Monday") << QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59))
                                << u"2026-12-14 23:59:59 周一"_s;
    }
    void messageTimes() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(formatMsgTime(time), text);
    }

    void waveHeights() {
        for (int i = 0; i < kAiWaveBars; ++i) {
            for (const double phase : {0.0, 0.18, 1.7, 4.2}) {
                const double quiet = aiWaveBarHeight(0, phase, i);
                QVERIFY2(quiet >= 4 && quiet <= 6, qPrintable(QString::number(quiet)));
                QVERIFY(aiWaveBarHeight(1, phase, i) <= 28);
            }
        }
        double highest = 0;
        for (int i = 0; i < kAiWaveBars; ++i) highest = std::max(highest, aiWaveBarHeight(1, M_PI / 2, i));
        QCOMPARE(highest, 28.0);
    }

    void speakingAndMenus() {
        const AiChatMessage plain = text(u"你好"_s, u"assistant"_s);
        const AiChatMessage blank = text(u"  "_s, u"assistant"_s);
        const AiChatMessage blocks = text(QString(), u"assistant"_s,
                                          {.blocks = aiChatPageBlocksOf(R"([{"type":"text","text":"表"}])")});
        const AiChatMessage voice = text(QString(), u"user"_s, {.audioPath = u"/tmp/a.wav"_s});
        const AiChatMessage heard =
            text(QString(), u"user"_s, {.audioPath = u"/tmp/a.wav"_s, .transcript = u"午饭35"_s});
        QVERIFY(aiCanSpeakText(plain));
        QVERIFY(!aiCanSpeakText(blank));
        QVERIFY(aiCanSpeakText(blocks));
        QVERIFY(!aiCanSpeakText(voice));
        QVERIFY(!aiCanSpeakText(heard));
        const auto labels = [](const AiChatMessage& m) {
            QStringList out;
            for (const AiMessageMenuEntry e : aiMessageMenuEntries(m)) out.append(aiMessageMenuLabel(e));
            return out;
        };
        const QStringList common{u"复制"_s, u"选择文字"_s, u"多选"_s, u"分享"_s};
        QCOMPARE(labels(plain), common + QStringList{u"删除"_s});
        QCOMPARE(labels(voice), common + QStringList({u"重新识别"_s, u"删除"_s}));
        QCOMPARE(labels(heard), common + QStringList{u"删除"_s});
        QCOMPARE(aiVoiceLengthText(0), u"0''"_s);
        QCOMPARE(aiVoiceLengthText(-3), u"0''"_s);
        QCOMPARE(aiVoiceLengthText(7), u"7''"_s);
    }

    void selection() {
        AiChatSelection s;
        s.start(2);
        QVERIFY(s.active);
        s.toggle(4);
        QCOMPARE(s.indexes, (QSet<int>{2, 4}));
        s.toggle(2);
        QVERIFY(s.active);
        s.toggle(4);
        QVERIFY(!s.active);
        QVERIFY(s.indexes.isEmpty());
        s.start(1);
        s.toggle(3);
        s.cancel();
        QVERIFY(!s.active && s.indexes.isEmpty());
    }
};

// The assistant tab on the page test bed, against a scripted service.
class TestAiChatPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<AiChatPage> page_;

    AiConversation& chat() { return page_->conversation(); }
    template <class W>
    W* find(const QString& name) {
        return page_->findChild<W*>(name);
    }
    bool shown(const QString& name) {
        QWidget* w = page_->findChild<QWidget*>(name);
        return w && w->isVisibleTo(page_);
    }
    // A point of row `row` where the delegate answers `part`; null when there is none.
    QPoint pointOf(int row, AiRowPart part) {
        QListView* view = page_->listView();
        view->doItemsLayout();
        const QModelIndex index = page_->model().index(row);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        auto* delegate = static_cast<AiMessageDelegate*>(view->itemDelegate());
        for (int y = rect.top(); y <= rect.bottom(); y += 2)
            for (int x = rect.left(); x <= rect.right(); x += 2)
                if (delegate->partAt(index, rect, QPoint(x, y)) == part) return QPoint(x, y);
        return {};
    }
    // Questions and replies of long runs of figures; figures are narrower than a row's estimate
    // takes characters to be, so a reply's row gets lower when it is laid out.
    static QList<AiChatMessage> questionsAndFigures(int count) {
        QString figures;
        for (int i = 0; i < 40; ++i) figures += u"%1.50 "_s.arg(10 + i);
        const AiContentBlocks blocks = aiChatPageBlocksOf(
            json::dumpBytes(Json::array({Json{{"type", "text"}, {"text", json::str(figures)}}})).constData());
        QList<AiChatMessage> messages;
        for (int i = 0; i < count; ++i) {
            if (i % 2)
                messages.append(text(QString(), u"assistant"_s, {.blocks = blocks}));
            else
                messages.append(text(u"第 %1 条"_s.arg(i), u"user"_s));
        }
        return messages;
    }
    void fill() {
        chat().append(text(u"昨天午饭 35"_s, u"user"_s));
        chat().append(text(u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s, u"assistant"_s));
        chat().append(text(u"这个月花了多少"_s, u"user"_s));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed_->signIn(kAiChatPagePhone);
        AppContext::instance().bind();
        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        // Nothing stored: the greeting, which these tests set aside.
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        QCOMPARE(page_->conversation().messages().at(0).content, AiConversation::kGreeting);
        page_->conversation().replaceMessages({});
    }
    void cleanup() { bed_.reset(); }

    // A new tab shows its spinner from its first frame until the local copy is read; the empty
    // text never flashes before the greeting.
    void aNewTabLoadsBeforeItShowsAnything() {
        QVERIFY(bed_->open(nullptr));
        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        auto* area = page_->findChild<LoadStateStack*>();
        QVERIFY(area);
        QCOMPARE(area->state(), LoadStateStack::State::loading);
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        QCOMPARE(area->state(), LoadStateStack::State::content);
    }

    // A new tab asks the service once for the replies it kept, however the application's return to
    // the foreground (a click that activates the window also opens the tab) falls around the tab's
    // first read: before the read starts, or while its request is out.
    void aReturnDuringTheFirstReadAsksOnce_data() {
        QTest::addColumn<bool>("beforeTheRead");
        QTest::newRow("before the read starts") << true;
        QTest::newRow("while the request is out") << false;
    }
    void aReturnDuringTheFirstReadAsksOnce() {
        QFETCH(bool, beforeTheRead);
        const QString pending = u"/mosstally/ai/pending_messages"_s;
        FakeAppLifecycle lifecycle;
        ScopedOverride<AppLifecycle> useLifecycle(lifecycle);
        // The request of the page the test starts with has come.
        QTRY_COMPARE(bed_->service().countOf("POST", pending), 1);
        QVERIFY(bed_->open(nullptr));
        bed_->service().on("POST", pending + u"/ack"_s, FakeReply::envelope(1000));
        bed_->service().on(
            "POST", pending,
            FakeReply::envelope(1000, {{"messages", Json::array({{{"id", 8}, {"content", "回来了"}}})}})
                .held(u"pending"_s));
        LogCapture log;
        // Requests sent for the kept replies (not their acknowledgements).
        const auto asked = [&] {
            return log.linesContaining(u"发送请求"_s).filter(pending + u"\","_s).size();
        };
        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        if (beforeTheRead) lifecycle.setState(AppLifecycleState::resumed);
        QVERIFY(bed_->open(page_));
        // The local copy is read (the greeting), then the request goes out in the same turn.
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        QTRY_COMPARE(bed_->service().heldCount(u"pending"_s), 1);
        if (!beforeTheRead) lifecycle.setState(AppLifecycleState::resumed);
        QCOMPARE(asked(), 1);
        bed_->service().release(u"pending"_s);
        // The first read ends with the reply the service kept.
        QTRY_COMPARE(page_->conversation().messages().size(), 2);
        QCOMPARE(asked(), 1);
        // Once the first read has ended, the window losing and regaining the focus asks nothing (a
        // start under a window manager does that); a return from the background asks again.
        lifecycle.setState(AppLifecycleState::inactive);
        lifecycle.setState(AppLifecycleState::resumed);
        lifecycle.setState(AppLifecycleState::inactive);
        lifecycle.setState(AppLifecycleState::resumed);
        QCoreApplication::processEvents();
        QCOMPARE(asked(), 1);
        lifecycle.setState(AppLifecycleState::hidden);
        lifecycle.setState(AppLifecycleState::resumed);
        QTRY_COMPARE(asked(), 2);
    }

    // What comes while a new tab reads its local copy follows the copy once it is read, in its
    // order: a reply the service kept (fetched by a refresh, and acknowledged, while the copy is
    // read), a message the user sends meanwhile with its reply. A kept reply the copy already holds
    // is not shown twice. The disk is held by a write the test releases, so the copy's read waits
    // behind the save of the copy under way.
    void whatComesWhileTheCopyIsReadStays_data() {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("alreadyHeld");
        QTest::addColumn<QStringList>("shown");
        const QString question = u"这个月餐饮花了多少"_s;
        const QString kept = u"本月餐饮共支出 530 元"_s;
        QTest::newRow("a kept reply") << false << false << QStringList{question, kept};
        QTest::newRow("a kept reply the copy holds") << false << true << QStringList{question, kept};
        QTest::newRow("a message sent")
            << true << true << QStringList{question, kept, u"昨天午饭 35"_s, u"已记一笔支出"_s};
    }
    void whatComesWhileTheCopyIsReadStays() {
        QFETCH(bool, sent);
        QFETCH(bool, alreadyHeld);
        QFETCH(QStringList, shown);
        const QString pending = u"/mosstally/ai/pending_messages"_s;
        const QString ack = pending + u"/ack"_s;
        // The request of the page the test starts with has come.
        QTRY_COMPARE(bed_->service().countOf("POST", pending), 1);
        QVERIFY(bed_->open(nullptr));
        ChatCacheManager::waitForWrites();
        bed_->service().on("POST", ack, FakeReply::envelope(1000));
        bed_->service().on(
            "POST", pending,
            FakeReply::envelope(
                1000, {{"messages", Json::array({{{"id", 8}, {"content", "本月餐饮共支出 530 元"}}})}}));
        bed_->service().on("POST", kAiChatPageChat, FakeReply::envelope(1000, {{"reply", "已记一笔支出"}}));
        const int acksBefore = bed_->service().countOf("POST", ack);
        const int asksBefore = bed_->service().countOf("POST", pending);

        // The stored conversation: the question whose reply the service kept; the reply too when the
        // copy already took it.
        AiChatCacheContent stored;
        stored.messages.append(text(u"这个月餐饮花了多少"_s, u"user"_s, {.pending = !alreadyHeld}));
        if (alreadyHeld) {
            stored.messages.append(text(u"本月餐饮共支出 530 元"_s, u"assistant"_s));
            stored.seenPendingIds.append(aiPendingIdKey(Json(8)));
        }
        // A write of another file holds the disk; the copy's save waits behind it.
        QSemaphore disk;
        const auto releaseDisk = qScopeGuard([&] { disk.release(); });
        spawn(SealedFileWriter::instance()
                  .write(AppPaths::instance().documentsDir() + u"/held_write.bin"_s,
                         [&disk] {
                             disk.acquire();
                             return QByteArray("x");
                         })
                  .then([](bool) {}),
              u"test"_s);
        spawn(ChatCacheManager::saveMessages(kAiChatPagePhone, stored), u"test"_s);

        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(chat().isLoadingCache());
        if (sent) {
            auto* input = find<QPlainTextEdit>(u"aiInput"_s);
            input->setFocus();
            typeText(input, u"昨天午饭 35"_s);
            QTest::mouseClick(page_->sendButton(), Qt::LeftButton);
            QTRY_COMPARE(bed_->service().countOf("POST", kAiChatPageChat), 1);
            QTRY_VERIFY(!chat().isLoading());
        } else {
            // A refresh while the first read runs asks for the kept replies at once.
            page_->setRefreshTick(1);
            QTRY_COMPARE(bed_->service().countOf("POST", ack), acksBefore + 1);
        }
        QVERIFY(chat().isLoadingCache());
        disk.release();
        QTRY_VERIFY(!chat().isLoadingCache());
        // The first read ends asking for the kept replies.
        QTRY_COMPARE(bed_->service().countOf("POST", pending), asksBefore + (sent ? 1 : 2));
        QTRY_COMPARE(chat().messages().size(), shown.size());
        QStringList contents;
        for (const AiChatMessage& m : chat().messages()) contents.append(m.content);
        QCOMPARE(contents, shown);
        QCOMPARE(page_->model().rowCount(), shown.size());
        // The question has its reply: no longer marked failed.
        QVERIFY(!chat().messages().at(0).failed && !chat().messages().at(0).pending);
        QCOMPARE(bed_->service().countOf("POST", ack), acksBefore + (sent ? 0 : 1));

        // The local copy holds what is shown, and the reply's id as taken.
        QVERIFY(bed_->open(nullptr));
        ChatCacheManager::waitForWrites();
        const std::optional<AiChatCacheContent> copy =
            awaitTask(ChatCacheManager::loadMessages(kAiChatPagePhone));
        QVERIFY(copy);
        contents.clear();
        for (const AiChatMessage& m : copy->messages) contents.append(m.content);
        QCOMPARE(contents, shown);
        QVERIFY(copy->seenPendingIds.contains(aiPendingIdKey(Json(8))));
    }

    void anEmptyConversation() {
        QCOMPARE(find<QLabel>(u"aiEmpty"_s)->text(), u"开始和 AI 助手对话吧"_s);
        QVERIFY(shown(u"aiEmpty"_s));
        for (const bool busy : {false, true}) {
            chat().setLoading(busy);
            QVERIFY(!shown(u"aiShareAll"_s));
            QVERIFY(!shown(u"aiClearAll"_s));
            QVERIFY(!shown(u"aiScrollTop"_s));
            QVERIFY(!shown(u"aiScrollBottom"_s));
            QVERIFY(shown(u"aiEmpty"_s));
        }
    }

    // Painting a row never renders a chart: the chart's box, of its full height, stays empty in
    // the bubble until a later turn of the event loop has made the chart's picture.
    void aChartIsDrawnOnALaterTurn() {
        chat().append(text(u"本月支出占比"_s, u"assistant"_s,
                           {.blocks = aiChatPageBlocksOf(
                                R"([{"type":"chart","chart_type":"pie","title":"本月支出占比","unit":"元",
                               "slices":[{"name":"餐饮","value":530},{"name":"交通","value":120.5}]}])")}));
        auto* delegate = static_cast<AiMessageDelegate*>(page_->listView()->itemDelegate());
        const QModelIndex index = page_->model().index(0);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, page_->listView()->viewport()->width(), 1);
        const int height = delegate->sizeHint(option, index).height();
        option.rect.setHeight(height);
        const QColor background(0xF3, 0xF6, 0xF5);
        const auto paintRow = [&] {
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(background);
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
            return image;
        };
        // Pixels of the first slice, and the lines the white bubble spans.
        struct Painted {
            int slice = 0;
            int bubbleTop = -1;
            int bubbleBottom = -1;
        };
        const auto look = [&](const QImage& image) {
            Painted out;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    out.slice += pixel == aiChartPaletteColor(0).rgb();
                    if (pixel != qRgb(255, 255, 255)) continue;
                    if (out.bubbleTop < 0) out.bubbleTop = y;
                    out.bubbleBottom = y;
                }
            }
            return out;
        };
        QSignalSpy ready(delegate, &AiMessageDelegate::pictureReady);
        const Painted before = look(paintRow());
        QCOMPARE(before.slice, 0);
        // A second frame on the same turn renders nothing either.
        QCOMPARE(look(paintRow()).slice, 0);
        QCOMPARE(ready.count(), 0);
        // The empty box already holds the chart's 200 px band.
        QVERIFY2(before.bubbleBottom - before.bubbleTop > 200,
                 qPrintable(u"%1..%2"_s.arg(before.bubbleTop).arg(before.bubbleBottom)));

        QTRY_VERIFY(ready.count() > 0);
        const Painted after = look(paintRow());
        QVERIFY2(after.slice > 500, qPrintable(QString::number(after.slice)));
        QCOMPARE(after.bubbleTop, before.bubbleTop);
        QCOMPARE(after.bubbleBottom, before.bubbleBottom);
        QCOMPARE(delegate->sizeHint(option, index).height(), height);
    }

    // A picture is decoded off the event loop: the first frame shows its empty box, a later one
    // the picture. Decoded once per file and size, it is there at once for the next row showing it.
    void picturesAreDecodedAside() {
        const QString path = QDir(AppPaths::instance().tempDir()).filePath(u"receipt.png"_s);
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(0x33, 0x66, 0xCC));
        QVERIFY(photo.save(path));
        chat().append(text(QString(), u"user"_s, {.imagePath = path}));
        auto* delegate = static_cast<AiMessageDelegate*>(page_->listView()->itemDelegate());
        QSignalSpy ready(delegate, &AiMessageDelegate::pictureReady);
        const auto bluePixels = [&](int row) {
            const QModelIndex index = page_->model().index(row);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, page_->listView()->viewport()->width(), 1);
            option.rect.setHeight(delegate->sizeHint(option, index).height());
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
            painter.end();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(0x33, 0x66, 0xCC);
            return count;
        };
        QCOMPARE(bluePixels(0), 0);
        QTRY_COMPARE(ready.count(), 1);
        const int shown = bluePixels(0);
        QVERIFY2(shown > 10000, qPrintable(QString::number(shown)));
        chat().append(text(QString(), u"user"_s, {.imagePath = path}));
        QCOMPARE(bluePixels(1), shown);
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 1);
    }

    // Row heights are kept between layouts; what changes a row after it was made (a transcript,
    // the failure icon, selection mode) gives it its new height.
    void rowHeightsFollowWhatChanges() {
        chat().append(text(QString(), u"user"_s, {.audioPath = u"/tmp/none.wav"_s, .audioDuration = 3}));
        chat().append(
            text(u"这个月各类支出占比，按金额从高到低排列，顺便告诉我哪一类比上个月涨得最多"_s, u"user"_s));
        auto* delegate = static_cast<AiMessageDelegate*>(page_->listView()->itemDelegate());
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 1);
        const auto heightOf = [&](int row) {
            return delegate->sizeHint(option, page_->model().index(row)).height();
        };
        const int voice = heightOf(0);
        const int typed = heightOf(1);

        AiChatMessage heard = chat().messages().at(0);
        heard.transcript = u"昨天午饭三十五，晚上打车回家二十八块五，超市买菜一百二十六块八"_s;
        chat().replaceMessages({heard, chat().messages().at(1)});
        const int withTranscript = heightOf(0);
        QVERIFY2(withTranscript > voice, qPrintable(u"%1 -> %2"_s.arg(voice).arg(withTranscript)));

        // The failure icon and the selection marks take room from the bubble: the text wraps more.
        AiChatMessage failed = chat().messages().at(1);
        failed.failed = true;
        chat().replaceMessages({chat().messages().at(0), failed});
        const int withIcon = heightOf(1);
        QVERIFY2(withIcon > typed, qPrintable(u"%1 -> %2"_s.arg(typed).arg(withIcon)));
        // Selection mode trades the avatars and the icon for the marks.
        page_->enterSelection(0);
        QVERIFY(heightOf(0) < withTranscript);
        page_->leaveSelection();
        QCOMPARE(heightOf(0), withTranscript);
        QCOMPARE(heightOf(1), withIcon);
        // A narrower list lays the text out again.
        option.rect.setWidth(220);
        QVERIFY(heightOf(1) > withIcon);
    }

    // A text that ends with line breaks (the save result "✅ 记账成功！…\n") ends its bubble with
    // its last line, not with an empty one.
    void trailingLineBreaksAddNoEmptyLine() {
        const QString saved = aiSaveResultText(1, {u"1. 支出 餐饮 ¥35.00"_s}, 0, QString());
        QVERIFY(saved.endsWith(u'\n'));
        chat().append(text(saved, u"assistant"_s));
        QString trimmed = saved;
        trimmed.chop(1);
        chat().append(text(trimmed, u"assistant"_s));
        auto* delegate = static_cast<AiMessageDelegate*>(page_->listView()->itemDelegate());
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 1);
        const int last = int(chat().messages().size());
        QTRY_COMPARE(delegate->sizeHint(option, page_->model().index(last - 2)).height(),
                 delegate->sizeHint(option, page_->model().index(last - 1)).height());
    }

    // After a restart the conversation read back from the local copy opens at its end, the last
    // reply in view, not at its first message.
    void aStoredConversationOpensAtItsEnd() {
        QTRY_COMPARE(bed_->service().countOf("POST", u"/mosstally/ai/pending_messages"_s), 1);
        QVERIFY(bed_->open(nullptr));
        aiChatPageStore(aiChatPageQuestions(60));
        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(chat().messages().size(), 60);
        QScrollBar* bar = page_->listView()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        const QModelIndex last = page_->model().index(59);
        QVERIFY(page_->listView()->viewport()->rect().intersects(page_->listView()->visualRect(last)));
    }

    // A long conversation is laid out with estimated text sizes at first; once the texts are
    // measured off the event loop every row has its real height and the list still stands at its end.
    void aLongConversationSettlesToItsMeasuredHeights() {
        QList<AiChatMessage> messages;
        for (int i = 0; i < 300; ++i)
            messages.append(text(
                i % 3 == 0 ? u"好的"_s
                : i % 3 == 1 ? u"这个月在交通上花了多少钱？帮我把打车和地铁分开算一下，第 %1 条"_s.arg(i)
                             : u"https://example.com/a/very/long/address/%1\n第二段 12.50 35.00"_s.arg(i),
                i % 2 ? u"assistant"_s : u"user"_s));
        chat().replaceMessages(messages);
        page_->scrollToBottom();
        QListView* view = page_->listView();
        QScrollBar* bar = view->verticalScrollBar();
        // Every text laid out at once, by a delegate of its own: the heights the rows must end with.
        const AiChatRowState plain;
        AiMessageDelegate exact(page_->model(), plain);
        const auto settled = [&] {
            const int width = view->viewport()->width();
            exact.measureTail(width, std::numeric_limits<int>::max());
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, width, 1);
            for (int row = 0; row < page_->model().rowCount(); ++row) {
                const QModelIndex index = page_->model().index(row);
                if (view->visualRect(index).height() != exact.sizeHint(option, index).height()) return false;
            }
            return bar->value() == bar->maximum() && bar->maximum() > 0;
        };
        QTRY_VERIFY(settled());
    }

    // A reply's blocks are laid out when its row comes into view; before that the row has an
    // estimated height. Rows laid out above the visible ones never move what is on screen, and a
    // list shown to its end stays at its end.
    void richRowsAreLaidOutAsTheyComeIntoView() {
        chat().replaceMessages(questionsAndFigures(60));
        QListView* view = page_->listView();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCOMPARE(bar->value(), bar->maximum());
        const QModelIndex lastRow = page_->model().index(59);
        QCOMPARE(view->visualRect(lastRow).bottom(), view->viewport()->height() - 1);

        // A reply in the middle has been near the view neither at the start nor at the end.
        const QModelIndex middleReply = page_->model().index(29);
        const int estimated = view->visualRect(middleReply).height();
        const int middle = view->viewport()->width() / 2;
        while (bar->value() > 0) {
            const QPersistentModelIndex top = view->indexAt(QPoint(middle, 0));
            const int topY = view->visualRect(top).top();
            const int step = std::min(bar->value(), view->viewport()->height() / 2);
            bar->setValue(bar->value() - step);
            QCOMPARE(view->visualRect(top).top(), topY + step);
        }
        QVERIFY2(view->visualRect(middleReply).height() < estimated,
                 qPrintable(u"%1 -> %2"_s.arg(estimated).arg(view->visualRect(middleReply).height())));
    }

    // A scroll to the end or to a message ends at its goal, though the rows it passes are laid
    // out on its way and change their heights.
    void scrollsEndAtTheirGoalsAsRowsSettle() {
        chat().replaceMessages(questionsAndFigures(80));
        QListView* view = page_->listView();
        QScrollBar* bar = view->verticalScrollBar();
        ManualAnimationClock clock;
        const auto run = [&clock] {
            for (int ms = 0; ms < 300; ms += 20) clock.step(20);
            QVERIFY(clock.finishAll());
        };
        page_->scrollToBottom();
        run();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(view->visualRect(page_->model().index(79)).bottom(), view->viewport()->height() - 1);
        // Afresh, from the end up to a message above rows not laid out yet.
        chat().replaceMessages(questionsAndFigures(80));
        bar->setValue(bar->maximum());
        page_->scrollToMessage(41);
        run();
        QCOMPARE(view->visualRect(page_->model().index(41)).top(), 0);
    }

    // The buttons to the top and to the end sit beside the bubbles: at the list's end the last
    // message is not under them.
    void theScrollButtonsSitBesideTheLastBubble() {
        chat().replaceMessages(questionsAndFigures(30));
        QListView* view = page_->listView();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QRect lastRow =
            view->visualRect(page_->model().index(29)).translated(view->viewport()->mapTo(view, QPoint()));
        for (const QString& name : {u"aiScrollTop"_s, u"aiScrollBottom"_s}) {
            auto* button = find<QToolButton>(name);
            QVERIFY2(button->isVisible(), qPrintable(name));
            QVERIFY2(!button->geometry().intersects(lastRow), qPrintable(name));
            QVERIFY2(view->rect().contains(button->geometry()), qPrintable(name));
        }
        grabAndSave(bed_->window(), u"ai_chat_scroll_buttons.png"_s);
    }

    void theLoadingRowAndTheBusyLocks() {
        fill();
        QVERIFY(shown(u"aiShareAll"_s) && shown(u"aiClearAll"_s) && shown(u"aiScrollBottom"_s));
        QCOMPARE(page_->model().rowCount(), 3);
        chat().setLoading(true);
        QCOMPARE(page_->model().rowCount(), 4);
        QVERIFY(page_->model().isLoadingRow(3));
        auto* input = find<QPlainTextEdit>(u"aiInput"_s);
        QVERIFY(!input->isEnabled());
        QCOMPARE(input->placeholderText(), u"AI 思考中..."_s);
        QVERIFY(!find<QToolButton>(u"aiSend"_s)->isEnabled());
        QVERIFY(!find<QToolButton>(u"aiPicture"_s)->isEnabled());
        QVERIFY(find<QToolButton>(u"aiMic"_s)->isEnabled());
        chat().setLoading(false);
        QCOMPARE(page_->model().rowCount(), 3);
        QVERIFY(input->isEnabled());
        QCOMPARE(input->placeholderText(), u"输入消息..."_s);
    }

    void typingSendsAndShowsTheReply() {
        bed_->service().on(
            "POST", kAiChatPageChat,
            FakeReply::envelope(1000, {{"reply", "已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"},
                                       {"blocks", Json::array()},
                                       {"is_ai", false}})
                .held(u"r"_s));
        // Enter sends in the auto mode (in the manual one it queues).
        QTRY_VERIFY(page_->chatInput().isModeLoaded());
        page_->longPressSend();
        QCOMPARE(page_->chatInput().sendMode(), AiSendMode::automatic);
        auto* input = find<QPlainTextEdit>(u"aiInput"_s);
        input->setFocus();
        typeText(input, u"昨天午饭"_s);
        // Shift+Enter breaks the line; Enter sends the trimmed text and empties the field.
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        typeText(input, u"35 "_s);
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(input->toPlainText(), QString());
        QTRY_COMPARE(bed_->service().heldCount(u"r"_s), 1);
        QCOMPARE(chat().messages().at(0).content, u"昨天午饭\n35"_s);
        QCOMPARE(page_->model().rowCount(), 2);  // the message and the loading row
        bed_->service().release(u"r"_s);
        QTRY_COMPARE(chat().messages().size(), 2);
        QCOMPARE(page_->model().rowCount(), 2);
        QVERIFY(!chat().isLoading());
    }

    void theInputGrowsToFourLinesAndShrinksBack() {
        auto* input = find<QPlainTextEdit>(u"aiInput"_s);
        const int oneLine = input->height();
        const auto scrollBar = [&] { return input->verticalScrollBar()->isVisible(); };
        QVERIFY(!scrollBar());
        input->setPlainText(u"一\n二"_s);
        QVERIFY(input->height() > oneLine);
        QVERIFY(!scrollBar());
        input->setPlainText(u"一\n二\n三\n四\n五\n六"_s);
        const int fourLines = input->height();
        input->setPlainText(u"一\n二\n三\n四\n五\n六\n七"_s);
        QCOMPARE(input->height(), fourLines);
        QTRY_VERIFY(scrollBar());
        // Emptied after a send: one line again and no scroll bar left behind.
        input->clear();
        QCOMPARE(input->height(), oneLine);
        QTRY_VERIFY(!scrollBar());
    }

    void selectionMode() {
        fill();
        awaitTask(page_->runMenuEntry(1, AiMessageMenuEntry::multiSelect));
        QVERIFY(page_->isSelectionMode());
        QCOMPARE(find<QLabel>(u"aiTitle"_s)->text(), u"已选 1 条"_s);
        QVERIFY(shown(u"aiSelectionBar"_s) && shown(u"aiSelectionCancel"_s));
        QVERIFY(!shown(u"aiInputBar"_s) && !shown(u"aiScrollBottom"_s) && !shown(u"aiShareAll"_s));
        // A tap on a bubble toggles it; unselecting the last one leaves selection mode.
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {},
                          pointOf(2, AiRowPart::selectMark));
        QCOMPARE(page_->selectedIndexes(), (QSet<int>{1, 2}));
        QCOMPARE(find<QLabel>(u"aiTitle"_s)->text(), u"已选 2 条"_s);
        page_->toggleSelection(1);
        page_->toggleSelection(2);
        QVERIFY(!page_->isSelectionMode());
        QVERIFY(shown(u"aiInputBar"_s));
        // "取消" leaves with any number selected.
        page_->enterSelection(0);
        page_->toggleSelection(2);
        QTest::mouseClick(find<QPushButton>(u"aiSelectionCancel"_s), Qt::LeftButton);
        QVERIFY(!page_->isSelectionMode());
        QVERIFY(page_->selectedIndexes().isEmpty());
        QCOMPARE(find<QLabel>(u"aiTitle"_s)->text(), u"AI 助手"_s);
    }

    void theSelectionShareIsGreyWithNothingSelected() {
        fill();
        QSignalSpy shares(page_.data(), &AiChatPage::shareSelectedRequested);
        page_->enterSelection(0);
        QVERIFY(find<QPushButton>(u"aiShareSelected"_s)->isEnabled());
        QTest::mouseClick(find<QPushButton>(u"aiShareSelected"_s), Qt::LeftButton);
        QCOMPARE(shares.size(), 1);
        // Selection mode with nothing selected cannot stay; the rule keeps the button grey for it.
        page_->toggleSelection(0);
        QVERIFY(!find<QPushButton>(u"aiShareSelected"_s)->isEnabled());
    }

    void thePictureRetryIcon() {
        chat().append(text(QString(), u"user"_s, {.imagePath = u"/nope/x.png"_s, .imageRetry = true}));
        QVERIFY(!pointOf(0, AiRowPart::imageRetry).isNull());
        QVERIFY(!pointOf(0, AiRowPart::picture).isNull());
        page_->enterSelection(0);
        QVERIFY(pointOf(0, AiRowPart::imageRetry).isNull());
    }

    void aFailedMessageRetriesFromItsIcon() {
        bed_->service().on("POST", kAiChatPageChat, FakeReply::envelope(1000, {{"reply", "好的"}}));
        chat().append(text(u"你好"_s, u"user"_s, {.failed = true}));
        const QPoint icon = pointOf(0, AiRowPart::failedIcon);
        QVERIFY(!icon.isNull());
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, icon);
        QTRY_COMPARE(chat().messages().size(), 2);
        QVERIFY(!chat().messages().at(0).failed);
    }

    void theFailedIconSaysItRetries() {
        chat().append(text(u"你好"_s, u"user"_s, {.failed = true}));
        const QPoint icon = pointOf(0, AiRowPart::failedIcon);
        QVERIFY(!icon.isNull());
        QWidget* viewport = page_->listView()->viewport();
        QHelpEvent hover(QEvent::ToolTip, icon, viewport->mapToGlobal(icon));
        QApplication::sendEvent(viewport, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), u"发送失败，点击重试"_s);
        grabAndSave(bed_->window(), u"ai_chat_failed_tooltip.png"_s);
        QToolTip::hideText();
    }

    void copyingAPictureOnlyMessage() {
        chat().append(text(QString(), u"user"_s, {.imagePath = u"/nope/x.png"_s}));
        QGuiApplication::clipboard()->setText(u"之前的"_s);
        awaitTask(page_->runMenuEntry(0, AiMessageMenuEntry::copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(bed_->toastText(), u"已复制到剪贴板"_s);
        QCOMPARE(bed_->toast()->bar().duration, std::chrono::milliseconds(1000));
    }

    void deletingFromTheMenuAsksNothing() {
        fill();
        awaitTask(page_->runMenuEntry(1, AiMessageMenuEntry::remove));
        QCOMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().at(1).content, u"这个月花了多少"_s);
        QCOMPARE(page_->model().rowCount(), 2);
    }

    void deletingARecordingOnlyInsideTheChatFolder() {
        const QString inside = QDir(AppPaths::instance().documentsDir())
                                   .filePath(u"ai_chat_"_s + kAiChatPagePhone + u"/voice"_s);
        QVERIFY(QDir().mkpath(inside));
        const QString mine = inside + u"/a.wav"_s;
        const QString elsewhere = QDir(AppPaths::instance().documentsDir()).filePath(u"b.wav"_s);
        for (const QString& path : {mine, elsewhere}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        chat().append(text(QString(), u"user"_s, {.audioPath = mine, .audioDuration = 2}));
        chat().append(text(QString(), u"user"_s, {.audioPath = elsewhere, .audioDuration = 2}));
        awaitTask(page_->runMenuEntry(1, AiMessageMenuEntry::remove));
        awaitTask(page_->runMenuEntry(0, AiMessageMenuEntry::remove));
        QVERIFY(chat().messages().isEmpty());
        QVERIFY(!QFile::exists(mine));
        QVERIFY(QFile::exists(elsewhere));
    }

    void theSwipeAsksFirst() {
        fill();
        QWidget* viewport = page_->listView()->viewport();
        const QPoint from = pointOf(1, AiRowPart::bubble);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 100; dx += 10) QTest::mouseMove(viewport, from - QPoint(dx, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(100, 0));
        QTRY_VERIFY(bed_->find<QPushButton>(u"dialogConfirm"_s));
        QCOMPARE(chat().messages().size(), 3);
        QTest::mouseClick(bed_->find<QPushButton>(u"dialogConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(chat().messages().size(), 2);
    }

    void theRecordingStrip() {
        page_->setRecording(true);
        QVERIFY(shown(u"aiRecordingStrip"_s));
        QVERIFY(!shown(u"aiInput"_s));
        page_->setVoiceLevel(1, M_PI / 2);
        QCOMPARE(page_->voiceWave()->targets().size(), kAiWaveBars);
        QCOMPARE(page_->voiceWave()->targets().at(0), 28.0);
        page_->setVoiceLevel(0, 0.18);
        for (const double h : page_->voiceWave()->targets()) QVERIFY(h >= 4 && h <= 6);
        page_->setRecording(false);
        QVERIFY(!shown(u"aiRecordingStrip"_s));
        QVERIFY(shown(u"aiInput"_s));
    }

    void theTextSelectionDialog() {
        chat().append(text(u"已记一笔支出：餐饮 ¥35.00"_s, u"assistant"_s));
        auto dialog = page_->runMenuEntry(0, AiMessageMenuEntry::selectText);
        QTRY_VERIFY(bed_->find<QWidget>(u"aiTextSelection"_s));
        auto* box = bed_->find<QTextBrowser>(u"aiSelectableText"_s);
        QCOMPARE(box->toPlainText(), u"已记一笔支出：餐饮 ¥35.00"_s);
        QVERIFY(box->height() <= 400);
        QTest::mouseClick(bed_->find<QPushButton>(u"aiTextSelectionClose"_s), Qt::LeftButton);
        awaitTask(std::move(dialog));
        QTRY_VERIFY(!bed_->find<QWidget>(u"aiTextSelection"_s) ||
                    !bed_->find<QWidget>(u"aiTextSelection"_s)->isVisible());
    }

    void readingAloud() {
        FakeTtsHost host;
        TtsHelper::resetForTesting();
        chat().append(text(u"已记一笔"_s, u"assistant"_s));
        const quint64 id = chat().messages().at(0).id;
        QVERIFY(!pointOf(0, AiRowPart::speakIcon).isNull());
        awaitTask(page_->toggleSpeakText(id));
        QCOMPARE(page_->rowState().speaking, std::optional<quint64>(id));
        QCOMPARE(host.count(u"speak"_s), 1);
        // Again: it stops.
        awaitTask(page_->toggleSpeakText(id));
        QVERIFY(!page_->rowState().speaking);
        // The host refuses: the notice.
        host.speak = FakeTtsHost::Answer::of(false);
        awaitTask(page_->toggleSpeakText(id));
        QVERIFY(!page_->rowState().speaking);
        QCOMPARE(bed_->toastText(), u"语音播报失败"_s);
    }
};

// The tab as the user sees it.
class TestAiChatScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<AiChatPage> page_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        bed_->signIn(kAiChatPagePhone);
        AppContext::instance().bind();
        page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        // Nothing stored: the greeting, which these tests set aside.
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        QCOMPARE(page_->conversation().messages().at(0).content, AiConversation::kGreeting);
        page_->conversation().replaceMessages({});
    }
    void cleanup() { bed_.reset(); }

    void screens() {
        grabAndSave(bed_->window(), u"ai_chat_empty.png"_s);
        // The user's avatar, as the service names it.
        QImage picture(96, 96, QImage::Format_ARGB32);
        picture.fill(QColor(0xF4, 0xA2, 0x61));
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0xFF, 0xF3, 0xE0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(28, 16, 40, 40));
            p.drawEllipse(QRect(14, 60, 68, 60));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        bed_->service().on("GET", u"/mosstally/avatar/me.png"_s, FakeReply::raw(png, "image/png"));
        bed_->service().on("GET", u"/mosstally/user/info/"_s + kAiChatPagePhone,
                           FakeReply::envelope(1000, {{"avatar_url", "/mosstally/avatar/me.png"}}));
        awaitTask(page_->conversation().fetchAvatarFromServer());
        QVERIFY(!page_->rowState().userAvatar.isNull());
        AiConversation& chat = page_->conversation();
        chat.append(text(u"昨天午饭 35，晚上打车回家 28.5"_s, u"user"_s));
        chat.append(text(
            u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）\n已记一笔支出：交通 ¥28.50（晚上打车回家，2026-12-13）"_s,
            u"assistant"_s,
            {.blocks = aiChatPageBlocksOf(
                 R"([{"type":"table","title":"已记 2 笔","columns":[{"title":"类型"},{"title":"分类"},{"title":"金额","align":"right"},{"title":"说明"},{"title":"日期"}],
                             "rows":[["支出","餐饮","¥35.00","午饭","2026-12-13"],["支出","交通","¥28.50","晚上打车回家","2026-12-13"]]}])")}));
        chat.append(text(u"上个月各类支出占比"_s, u"user"_s, {.failed = true}));
        chat.append(text(u"上个月支出 ¥1234.50，共 18 笔，分 4 类。"_s, u"assistant"_s,
                         {.blocks = aiChatPageBlocksOf(
                              R"([{"type":"chart","chart_type":"pie","title":"上个月支出占比","unit":"元",
                             "slices":[{"name":"餐饮","value":530},{"name":"交通","value":120.5},{"name":"购物","value":494},{"name":"娱乐","value":90}]}])"),
                          .isAi = true}));
        chat.append(
            text(QString(), u"user"_s,
                 {.audioPath = u"/tmp/none.wav"_s, .audioDuration = 7, .transcript = u"这周每天花了多少"_s}));
        page_->listView()->scrollToBottom();
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"ai_chat_conversation.png"_s);
        page_->listView()->scrollToTop();
        grabAndSave(bed_->window(), u"ai_chat_conversation_top.png"_s);

        chat.setLoading(true);
        page_->listView()->scrollToBottom();
        grabAndSave(bed_->window(), u"ai_chat_busy.png"_s);
        chat.setLoading(false);

        {
            ManualAnimationClock clock;
            page_->setRecording(true);
            page_->setVoiceLevel(0.7, 1.3);
            clock.finishAll();
        }
        grabAndSave(bed_->window(), u"ai_chat_recording.png"_s);
        page_->setRecording(false);

        page_->enterSelection(1);
        page_->toggleSelection(3);
        grabAndSave(bed_->window(), u"ai_chat_selection.png"_s);
        page_->leaveSelection();

        auto menu = page_->showMessageMenu(1);
        QTRY_VERIFY(bed_->find<QWidget>(u"aiMessageMenu"_s));
        grabAndSave(bed_->window(), u"ai_chat_menu.png"_s);
        static_cast<QDialog*>(bed_->find<QWidget>(u"aiMessageMenu"_s))->reject();
        awaitTask(std::move(menu));
    }

    // A conversation kept from before a restart, its last reply a table of records with a long
    // category ("宠物医疗用品") beside dates and amounts: the tab opens at the end of it, and the
    // category stands on one line, at the widths a user gives the window.
    void reopenedAtItsEnd() {
        QTRY_COMPARE(bed_->service().countOf("POST", u"/mosstally/ai/pending_messages"_s), 1);
        QVERIFY(bed_->open(nullptr));
        AiChatCacheContent stored = aiChatPageQuestions(24);
        stored.messages.append(text(u"上周给猫看病和买药一共多少"_s, u"user"_s));
        stored.messages.append(
            text(u"上周宠物医疗用品共支出 ¥428.00，明细如下。"_s, u"assistant"_s,
                 {.blocks = aiChatPageBlocksOf(
                      R"([{"type":"text","text":"上周宠物医疗用品共支出 ¥428.00，明细如下："},
                     {"type":"table","title":"宠物支出","columns":[{"title":"类型"},{"title":"分类"},{"title":"金额","align":"right"},{"title":"日期"}],
                      "rows":[["支出","宠物医疗用品","¥268.00","2026-12-08"],["支出","宠物医疗用品","¥160.00","2026-12-10"]]}])")}));
        aiChatPageStore(stored);
        for (const int width : {360, 420, 760, 960}) {
            page_ = new AiChatPage(kAiChatPagePhone, 0, bed_->loginManager(), {});
            QVERIFY(bed_->open(page_));
            bed_->window()->resize(width, 780);
            QTRY_COMPARE(bed_->window()->width(), width);
            QTRY_COMPARE(page_->conversation().messages().size(), stored.messages.size());
            QScrollBar* bar = page_->listView()->verticalScrollBar();
            QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
            settleWindow(bed_->window());
            grabAndSaveResized(bed_->window(), u"ai_chat_reopened_%1.png"_s.arg(width));
        }
    }
};

// The tab against the local service: a typed booking and a pie in the bubble.
class TestAiChatPageE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    Json login_;
    std::optional<PageTestBed> bed_;
    QPointer<AiChatPage> page_;

    void type(const QString& words) {
        auto* input = page_->findChild<QPlainTextEdit*>(u"aiInput"_s);
        input->setFocus();
        typeText(input, words);
        // Send, which sends at once in the manual mode while the queue is empty (Enter would queue).
        QTest::mouseClick(page_->sendButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(u"13600000096"_s).body;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(430, 780)});
        bed_->pointAt(service_);
        AppContext::instance().bind();
        bed_->signIn(u"13600000096"_s, TestSession::ofLoginReply(login_));
        page_ = new AiChatPage(u"13600000096"_s, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    void typeAndSeeTheReplies() {
        AiConversation& chat = page_->conversation();
        QTRY_COMPARE(chat.messages().size(), 1);  // the greeting
        type(u"昨天午饭 35"_s);
        QTRY_COMPARE(chat.messages().size(), 3);
        QVERIFY(chat.messages().at(2).content.startsWith(u"已记一笔支出：餐饮 ¥35.00（午饭，"_s));
        type(u"这个月各类支出占比"_s);
        QTRY_COMPARE(chat.messages().size(), 5);
        const AiChatMessage& answer = chat.messages().at(4);
        QVERIFY(shouldRenderAiRichBlocks(answer.blocks, answer.content));
        const auto* pie = std::get_if<AiChartBlock>(&answer.blocks.last());
        QVERIFY(pie && pie->chartKind == AiChartKind::pie);
        // The bubble holds the blocks: its row is as tall as a chart needs.
        const QModelIndex row = page_->model().index(4);
        QVERIFY(page_->listView()->visualRect(row).height() > 200);

        // A question still waiting when the client stops comes back failed, with its retry icon.
        page_->conversation().append(AiChatMessage(u"明天提醒我交房租"_s, u"user"_s, {.pending = true}));
        page_->conversation().saveToCache();
        // A new tab (a restart of the client) shows the same conversation from its file.
        QVERIFY(bed_->open(nullptr));
        ChatCacheManager::waitForWrites();
        page_ = new AiChatPage(u"13600000096"_s, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(page_->conversation().messages().size(), 6);
        QCOMPARE(page_->conversation().messages().at(3).content, u"这个月各类支出占比"_s);
        QVERIFY(page_->conversation().messages().at(5).failed);
        QVERIFY(!page_->conversation().messages().at(5).pending);
        page_->scrollToBottom();
        QScrollBar* bar = page_->listView()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        grabAndSave(bed_->window(), u"ai_chat_after_restart.png"_s);
    }
};

MOSS_GUI_TEST(TestAiChatRules, unit)
MOSS_GUI_TEST(TestAiChatPage, ui)
MOSS_GUI_TEST(TestAiChatScreenshot, x11wm)
MOSS_GUI_TEST(TestAiChatPageE2e, e2e)
#include "test_ai_chat_page.moc"
