/*
 * Drives sharing from a chat page in a real window: each share runs as a spawned coroutine while
 * the test clicks a row of the format sheet or dismisses it, then waits for the outcome. Results
 * are read from a fake clipboard, the toasts, the log and the folder of share pictures. The
 * window, page and clipboard override are rebuilt around each test, so the order in init and
 * cleanup matters. Two tests go below the page's share entry points, calling the capture, the
 * sheet or the progress step directly, and save pictures to look at.
 */
#include "base/json_util.h"
#include "base/seam.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/content/ai_chat_share.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/app/app_context.h"
#include "core/foundation/files/temp_files.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_share_card.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/share_flow.h"
#include "ui/kit/share_image_capture.h"
#include "ui/shell/main_window.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Records every toast the window shows, with its duration.
class ToastRecorder : public QObject {
public:
    // Parallel to durations: both lists grow together, so the same index in each is the same
    // toast.
    QStringList texts;
    QList<int> durations;

protected:
    // Waits for ChildPolished rather than ChildAdded, because a child may be announced as added
    // while its constructor is still running, when the cast to AppToast would fail. Only direct
    // children of the watched widget are seen, and the event is passed on so that the window
    // behaves as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            if (auto* toast = qobject_cast<AppToast*>(static_cast<QChildEvent*>(event)->child())) {
                texts << toast->text();
                durations << int(toast->bar().duration.count());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

const QString kAiChatSharePagePhone = u"13800000001"_s;

AiChatMessage aiChatSharePageMessage(const QString& content, const QString& role,
                                     AiChatMessage::Options options = {}) {
    // A fixed time stands in only when the caller set none, so the messages do not depend on the
    // clock.
    if (!options.time) options.time = QDateTime(QDate(2026, 12, 13), QTime(21, 5, 3));
    return AiChatMessage(content, role, std::move(options));
}

// The parse result is dereferenced without a check, so the literal passed in must be well-formed
// JSON.
AiContentBlocks aiChatSharePageBlocksOf(const char* json) {
    return parseAiContentBlocks(*json::parse(QByteArray(json)));
}

}  // namespace

// Sharing from the assistant tab: the format sheet, the text share, the picture share with its
// label and its fallbacks, on the page test bed with the real native host over a fake clipboard.
class TestAiChatSharePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Becomes null by itself when the page is destroyed; the spawned coroutines take copies of it,
    // so they do not keep a bare pointer to a page that may close.
    QPointer<AiChatPage> page_;
    FakeClipboard clipboard_;
    // Declared after clipboard_, so it is destroyed before the fake it was made over. The optional
    // lets each test start and end the override.
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    AiConversation& chat() { return page_->conversation(); }
    // Appends three messages, user, assistant, user, to the conversation that init emptied.
    void fill() {
        chat().append(aiChatSharePageMessage(u"昨天午饭 35"_s, u"user"_s));
        chat().append(aiChatSharePageMessage(u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s,
                                             u"assistant"_s, {.isAi = true}));
        chat().append(aiChatSharePageMessage(u"这个月花了多少"_s, u"user"_s));
    }
    QWidget* sheet() { return bed_->window()->findChild<QWidget*>(u"shareFormatSheet"_s); }
    // Starts the whole-conversation share and answers the sheet with the row `row` ("" dismisses).
    void shareAll(const QString& row) {
        bool done = false;
        // The share does not finish until the sheet is answered, so it has to run beside the test.
        // Page and flag are passed as parameters because a coroutine copies its parameters into
        // its own frame, while captures would be gone with the temporary lambda after the first
        // suspension.
        spawn(
            [](QPointer<AiChatPage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareConversation();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        QTRY_VERIFY(sheet());
        // An empty name takes the path of a user closing the dialog; any other must be the object
        // name of a row, and the click lands at (30, 20) inside that row.
        if (row.isEmpty())
            static_cast<QDialog*>(sheet())->reject();
        else
            QTest::mouseClick(sheet()->findChild<QWidget*>(row), Qt::LeftButton, {}, QPoint(30, 20));
        // Allows 15 seconds instead of Qt Test's default 5, since this helper also waits for
        // picture shares, which render and write a PNG.
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    }
    QStringList sharePictures() const { return QDir(shareImageDir()).entryList({u"*.png"_s}, QDir::Files); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed_->signIn(kAiChatSharePagePhone);
        AppContext::instance().bind();
        // A fresh fake drops what the last test copied and undoes a changed setting, such as
        // acceptsImage = false.
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        NativeHost::install();
        page_ = new AiChatPage(kAiChatSharePagePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        // The new page gets one message of its own. Waiting for it before clearing keeps it from
        // turning up later among the messages a test adds.
        QTRY_COMPARE(page_->conversation().messages().size(), 1);
        page_->conversation().replaceMessages({});
    }
    // The window goes first and the clipboard override last, so whatever the page does while being
    // destroyed still meets the fake clipboard.
    void cleanup() {
        page_.clear();
        bed_.reset();
        useClipboard_.reset();
    }

    void aDismissedSheetSharesNothing() {
        fill();
        shareAll(QString());
        QVERIFY(clipboard_.texts.isEmpty() && clipboard_.images.isEmpty());
        QCOMPARE(bed_->toastText(), QString());
    }

    void aTextShare() {
        fill();
        shareAll(u"shareFormatText"_s);
        // Comparing with a one-element list also proves that the text was copied exactly once.
        QCOMPARE(clipboard_.texts, QStringList{aiConversationShareText(chat().messages())});
        QCOMPARE(bed_->toastText(), u"文字已复制到剪贴板"_s);
    }

    void aPictureShareCarriesTheLabel() {
        fill();
        shareAll(u"shareFormatImage"_s);
        QCOMPARE(bed_->toastText(), u"图片已复制到剪贴板"_s);
        QVERIFY(clipboard_.texts.isEmpty());
        QCOMPARE(clipboard_.pngs.size(), 1);
        const QByteArray png = clipboard_.pngs.first();
        // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk (4 length, 4 type, 13
        // data, 4 checksum), 33 in all. The next chunk's length fills bytes 33 to 36, so its type
        // is at 37: the label must come directly after the header.
        QCOMPARE(png.mid(37, 4), QByteArray("iTXt"));
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer, "png");
        const QImage picture = reader.read();
        QCOMPARE(picture.width(), 900);  // 360 at 2.5
        // Read back through Qt's decoder, which shows that the picture with the added chunk still
        // decodes and that the label is found under its key.
        QVERIFY(picture.text(u"AIGC"_s).contains(u"\"ProduceID\":\"moss_tally_ai_share_"_s));
        const QStringList files = sharePictures();
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(u"moss_tally_ai_share_"_s));
        QCOMPARE(bed_->log().linesContaining(u"（已写入 AIGC 隐式标识）"_s).size(), 1);
        // The progress dialog is gone.
        QVERIFY(!bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s) ||
                !bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s)->isVisible());
    }

    void aRefusedPictureCopiesTheText() {
        fill();
        // Makes the fake turn the picture down, so the share has to fall back to text after the
        // capture itself has worked.
        clipboard_.acceptsImage = false;
        shareAll(u"shareFormatImage"_s);
        QCOMPARE(clipboard_.texts, QStringList{aiConversationShareText(chat().messages())});
        QCOMPARE(bed_->toastText(), u"图片复制失败，已改为复制文字内容"_s);
    }

    void aFailedCaptureSharesTheText() {
        fill();
        // A file where the share folder belongs: the picture cannot be written.
        QFile blocker(privateTempDir() + u"/share"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ToastRecorder toasts;
        // Two toasts follow each other here and toastText() is used below only for the last one,
        // so the recorder is needed to see the first and their order.
        bed_->window()->installEventFilter(&toasts);
        shareAll(u"shareFormatImage"_s);
        bed_->window()->removeEventFilter(&toasts);
        QCOMPARE(toasts.texts, (QStringList{u"图片生成失败，已改为文字分享"_s, u"文字已复制到剪贴板"_s}));
        QCOMPARE(toasts.durations.first(), 1000);
        QCOMPARE(clipboard_.texts, QStringList{aiConversationShareText(chat().messages())});
        QVERIFY(clipboard_.images.isEmpty());
        QCOMPARE(bed_->log().linesContaining(u"分享图片离屏渲染失败: "_s).size(), 1);
        QCOMPARE(bed_->toastText(), u"文字已复制到剪贴板"_s);
    }

    // Messages are picked in the order 5, 2, 9, yet the shared text must hold them as 2, 5, 9, the
    // order of the conversation.
    void selectedMessagesGoInOrder() {
        for (int i = 0; i < 10; ++i)
            chat().append(aiChatSharePageMessage(u"第 %1 条"_s.arg(i), i % 2 ? u"assistant"_s : u"user"_s));
        page_->enterSelection(5);
        page_->toggleSelection(2);
        page_->toggleSelection(9);
        bool done = false;
        spawn(
            [](QPointer<AiChatPage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareSelected();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        QTRY_VERIFY(sheet());
        QTest::mouseClick(sheet()->findChild<QWidget*>(u"shareFormatText"_s), Qt::LeftButton, {},
                          QPoint(30, 20));
        QTRY_VERIFY(done);
        const QList<AiChatMessage>& all = chat().messages();
        QCOMPARE(clipboard_.texts, QStringList{aiSelectedShareText({all.at(2), all.at(5), all.at(9)})});
        QVERIFY(clipboard_.texts.first().startsWith(u"📋 AI 对话分享（3条）\n"_s));
        // Sharing as text leaves the selection mode on.
        QVERIFY(page_->isSelectionMode());
    }

    void theScreenClosedDuringTheCaptureSharesNothing() {
        fill();
        bool done = false;
        spawn(
            [](QPointer<AiChatPage> page, bool* flag) -> QCoro::Task<> {
                co_await page->shareConversation();
                *flag = true;
            }(page_, &done),
            u"test"_s);
        QTRY_VERIFY(sheet());
        QTest::mouseClick(sheet()->findChild<QWidget*>(u"shareFormatImage"_s), Qt::LeftButton, {},
                          QPoint(30, 20));
        // The progress dialog shows that the picture step has begun; replacing the page sooner
        // would test a page closed at the sheet instead.
        QTRY_VERIFY(bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s));
        bed_->navigator()->replaceAll(new QWidget());
        // The share must still run to its end after its page has been replaced; only its results
        // are dropped.
        QTRY_VERIFY(done);
        QVERIFY(clipboard_.texts.isEmpty() && clipboard_.images.isEmpty());
        QCOMPARE(bed_->toastText(), QString());
    }

    void cardPictures() {
        // A short card and a long one with its omitted note, written by the real capture.
        QList<AiChatMessage> messages;
        messages << aiChatSharePageMessage(u"昨天午饭 35"_s, u"user"_s);
        messages << aiChatSharePageMessage(u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-13）"_s, u"assistant"_s,
                                           {.isAi = true});
        // The content is empty, so the words of this voice message are found only in its
        // transcript.
        messages << aiChatSharePageMessage(
            QString(), u"user"_s,
            {.audioPath = u"/tmp/none.wav"_s, .audioDuration = 7, .transcript = u"这周每天花了多少"_s});
        // Puts text, a table and a pie chart in one reply. The figures agree: 35 + 120 + 131.50
        // and 155 + 131.5 both make 286.50.
        messages << aiChatSharePageMessage(
            u"本周支出如下"_s, u"assistant"_s,
            {.blocks = aiChatSharePageBlocksOf(R"([{"type":"text","text":"本周共支出 ¥286.50"},
                               {"type":"table","title":"本周支出","columns":[{"title":"日期"},{"title":"金额","align":"right"}],
                                "rows":[["12-14","¥35.00"],["12-15","¥120.00"],["12-16","¥131.50"]]},
                               {"type":"chart","chart_type":"pie","title":"分类占比","unit":"元",
                                "slices":[{"name":"餐饮","value":155},{"name":"交通","value":131.5}]}])"),
             .isAi = true});
        const std::optional<QString> shortCard = awaitTask(page_->captureChatShareImage(messages, false));
        QVERIFY(shortCard);
        QList<AiChatMessage> many;
        for (int i = 0; i < 40; ++i)
            many << aiChatSharePageMessage(
                u"第 %1 条：这是一条比较长的消息，用来撑满分享图片的高度预算。"_s.arg(i + 1),
                i % 2 ? u"assistant"_s : u"user"_s);
        const std::optional<QString> longCard = awaitTask(page_->captureChatShareImage(many, true));
        QVERIFY(longCard);
        const QImage longPicture(*longCard);
        QVERIFY(longPicture.height() > longPicture.width());
        const QString dir = qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath());
        // QFile::copy does not overwrite, so a picture left by an earlier run would make the
        // copies below fail.
        QFile::remove(dir + u"/ai_share_card_short.png"_s);
        QFile::remove(dir + u"/ai_share_card_long.png"_s);
        QVERIFY(QFile::copy(*shortCard, dir + u"/ai_share_card_short.png"_s));
        QVERIFY(QFile::copy(*longCard, dir + u"/ai_share_card_long.png"_s));
    }

    void sheetAndProgressScreenshots() {
        if (QGuiApplication::platformName() != u"xcb"_s) QSKIP("screenshots need an X server");
        fill();
        // The empty continuation discards the chosen format, as this test only needs the sheet on
        // screen.
        spawn(showShareFormatSheet(page_, u"分享全部对话"_s).then([](auto) {}), u"test"_s);
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"ai_share_format_sheet.png"_s);
        static_cast<QDialog*>(sheet())->reject();
        // The sheet must be gone before the next step, or it would be in the progress screenshot
        // too.
        QTRY_VERIFY(!sheet());
        // The picture is held until the test releases it.
        QPromise<void> gate;
        // The capture below awaits this future, so the progress dialog stays up until
        // gate.finish(), however long the screenshot takes.
        gate.start();
        QFuture<void> held = gate.future();
        spawn(renderShareImageThenShare(page_, u"文字"_s,
                                        [held]() -> QCoro::Task<std::optional<QString>> {
                                            co_await held;
                                            // No path means no picture, which sends the flow to
                                            // its text fallback; the last check expects that text
                                            // on the clipboard.
                                            co_return std::nullopt;
                                        })
                  .then([](auto) {}),
              u"test"_s);
        QTRY_VERIFY(bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s));
        grabAndSave(bed_->window(), u"ai_share_progress.png"_s);
        // Neither Esc nor a click outside closes it.
        QTest::keyClick(bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s), Qt::Key_Escape);
        QVERIFY(bed_->window()->findChild<QWidget*>(u"shareProgressDialog"_s)->isVisible());
        gate.finish();
        QTRY_COMPARE(clipboard_.texts, QStringList{u"文字"_s});
    }
};

MOSS_GUI_TEST(TestAiChatSharePage, ui)
#include "test_ai_chat_share_page.moc"
