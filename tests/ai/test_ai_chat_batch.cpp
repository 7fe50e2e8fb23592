/*
 * Drives a real AiChatPage on a page test bed and checks what a press of Send does with the texts,
 * recordings and pictures queued in manual mode. The tests script the service and the recogniser
 * first, fill the queue, press Send, then compare the requests that went out, the messages on the
 * page and the confirm requests collected in tables_. A reply marked held stays at the fake
 * service until the test releases it, which gives the test time to look at the page while it is
 * busy. The fakes are made anew in init and torn down in cleanup, so no queue or table passes from
 * one test to the next.
 */
#include "base/json_util.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/fake_pcm_recorder.h"
#include "support/fake_service.h"
#include "support/fake_speech_to_text.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_voice.h"
#include "ui/shell/main_window.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
const QString kAiChatBatchPhone = u"13800000001"_s;
const QString kAiChatBatchBatch = u"/mosstally/ai/batch"_s;
const QString kAiChatBatchRecognize = u"/mosstally/ai/recognize"_s;

// One expense entry as the service would recognise it. The category is repeated in both
// category_private and category_business, so the entry names the same category whichever of the
// two is read.
Json recordEntry(const char* category, double amount, const char* description) {
    return {{"kind", "record"},
            {"category", category},
            {"amount", amount},
            {"is_expense", true},
            {"description", description},
            {"record_date", "2026-12-14"},
            {"record_time", "00:00"},
            {"attachment_name", ""},
            {"category_private", category},
            {"category_business", category}};
}
// `results` holds one inner array for each item sent, in the order of the request: two queued
// texts need [[entry], [entry]], not one array of two entries.
FakeReply batchAnswer(const Json& results) {
    return FakeReply::envelope(1000, {{"results", results}});
}
}  // namespace

// The manual mode's batch in the assistant tab against a scripted service, with the recogniser
// scripted and a fake confirm table: Send runs the queue as one request and the table opens once.
class TestAiChatBatch : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakePcmRecorderFactory> recorders_;
    std::optional<FakeSpeechToText> speech_;
    // Declared before the override that refers to it, so it is destroyed after it. Recording
    // lengths come from advancing this clock, not from waiting.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    // Becomes null when the page is deleted, which thePageLeftDuringTheRequest waits for.
    QPointer<AiChatPage> page_;
    QTemporaryDir pictures_;
    // Each request to open the confirm table, in order; its size is the number of times the table
    // would have opened.
    QList<AiConfirmRequest> tables_;

    AiChatInput& input() { return page_->chatInput(); }
    AiConversation& chat() { return page_->conversation(); }
    QToolButton* button(const QString& name) { return page_->findChild<QToolButton*>(name); }
    // Holds the microphone button for `seconds` of fake time. The clock moves only after recording
    // has begun, or the time would not count towards its length. A failed wait leaves just this
    // helper, so callers check the queue size afterwards.
    void record(int seconds) {
        QTest::mousePress(button(u"aiMic"_s), Qt::LeftButton);
        QTRY_VERIFY(page_->voice().isRecording());
        clock_.advance(seconds * 1000LL);
        QTest::mouseRelease(button(u"aiMic"_s), Qt::LeftButton);
    }
    void send() { QTest::mouseClick(button(u"aiSend"_s), Qt::LeftButton); }
    // Writes a real PNG, so the page has a file it can read. The folder lives as long as the test
    // object, so a name used twice overwrites the earlier picture.
    QString picture(const QString& name) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = pictures_.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // The conversation as one "role:content" string per message. A picture wins over a recording,
    // a recording shows its transcript, and one without a transcript ends in "-": a recording
    // heard as 打车 28 gives "user:[语音]打车 28".
    QStringList shown() const {
        QStringList out;
        for (const AiChatMessage& m : page_->conversation().messages())
            out << m.role + u':' +
                       (m.imagePath   ? u"[图]"_s
                        : m.audioPath ? u"[语音]"_s + m.transcript.value_or(u"-"_s)
                                      : m.content);
        return out;
    }

private slots:
    void init() {
        // Drops the time an earlier test advanced.
        clock_ = FakeClock();
        // In place before the bed and the page are built, so that nothing they start reads the
        // real clock.
        useClock_.emplace(clock_);
        tables_.clear();
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        recorders_.emplace();
        speech_.emplace();
        bed_->signIn(kAiChatBatchPhone);
        AppContext::instance().bind();
        bed_->service().on(
            "GET", u"/mosstally/ledger/list/"_s + kAiChatBatchPhone,
            FakeReply::envelope(
                1000, *json::parse(QByteArray(R"([{"id":1,"name":"私人","ledger_type":"personal"}])"))));
        page_ = new AiChatPage(kAiChatBatchPhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        // The send mode is loaded asynchronously; checking or sending earlier could meet the wrong
        // mode.
        QTRY_VERIFY(input().isModeLoaded());
        QTRY_COMPARE(chat().messages().size(), 1);
        // The one message is the greeting. With it gone, the first item a test sends is message 0.
        chat().replaceMessages({});
        QCOMPARE(input().sendMode(), AiSendMode::manual);
        // Stands in for the table's dialog: it records the request and returns no outcome, so a
        // send finishes without anyone confirming rows.
        input().setConfirmTable(
            [this](AiConfirmRequest request) -> QCoro::Task<std::optional<RecognizeConfirmOutcome>> {
                tables_.append(request);
                co_return std::nullopt;
            });
        QVERIFY(passMicPermissionNotice(*bed_));
    }
    // The bed goes first, while the recogniser, the recorders and the clock override that its page
    // may still use are alive.
    void cleanup() {
        bed_.reset();
        speech_.reset();
        recorders_.reset();
        useClock_.reset();
    }

    // A text and a recording take the same request. The recording is turned into text only at
    // Send, and the single answer fills one table with a row for each item.
    void sendRunsTheQueueAsOneBatch() {
        bed_->service().on("POST", kAiChatBatchBatch,
                           batchAnswer(Json::array({Json::array({recordEntry("餐饮", 12, "早餐")}),
                                                    Json::array({recordEntry("交通", 28, "打车")})}))
                               .held(u"b"_s));
        speech_->script = {FakeSpeechToText::text(u"打车 28"_s)};
        input().enqueuePendingText(u"早餐 12"_s);
        record(3);
        QTRY_COMPARE(input().pendingQueue().size(), 2);
        // Nothing has been transcribed yet: queueing a recording keeps its sound only.
        QVERIFY(speech_->transcribed.isEmpty());
        send();
        // The request has arrived and its reply is parked, so the checks below see the page in
        // mid-send.
        QTRY_COMPARE(bed_->service().heldCount(u"b"_s), 1);
        // Busy while the batch runs: the queue is emptied and the user's items are shown.
        QVERIFY(input().isBusy());
        QVERIFY(!button(u"aiSend"_s)->isEnabled());
        QVERIFY(input().pendingQueue().isEmpty());
        QCOMPARE(shown(), (QStringList{u"user:早餐 12"_s, u"user:[语音]打车 28"_s}));
        const Json body = bed_->service().requestsTo(kAiChatBatchBatch).at(0).json();
        QCOMPARE(
            json::dump(body.at("items")),
            uR"([{"id":"m1","type":"text","text":"早餐 12"},{"id":"m2","type":"voice_text","text":"打车 28"}])"_s);
        bed_->service().release(u"b"_s);
        QTRY_VERIFY(!input().isBusy());
        QCOMPARE(tables_.size(), 1);
        QCOMPARE(tables_[0].rows->size(), 2);
        // The row remembers that it came from a recording, although the request carried it as
        // words.
        QCOMPARE(tables_[0].rows->at(1).sourceKind, std::optional(AiPendingKind::voice));
        // The sent recording now lives beside the conversation; the row points at it.
        const std::optional<QString> kept = chat().messages().at(1).audioPath;
        QVERIFY(kept && kept->startsWith(ChatCacheManager::voiceDir(kAiChatBatchPhone) + u'/'));
        QVERIFY(QFile::exists(*kept));
        QCOMPARE(tables_[0].rows->at(1).sourceAttachmentPath, kept);
        // The two user messages seen above plus two added once the answer was in.
        QCOMPARE(chat().messages().size(), 4);
        QCOMPARE(bed_->service().countOf("POST", kAiChatBatchBatch), 1);
    }

    // Pictures go to the recognise route one way and texts to the batch route another. The batch
    // answers at once while the picture's reply is held, which shows that the table waits for
    // both. The text is m1 although it was queued second, as the picture takes no number in the
    // batch.
    void aPictureWithoutTextIsRecognisedOnItsOwnRoad() {
        bed_->service().on("POST", kAiChatBatchBatch,
                           batchAnswer(Json::array({Json::array({recordEntry("餐饮", 12, "早餐")})})));
        bed_->service().on("POST", kAiChatBatchRecognize,
                           FakeReply::envelope(1000, {{"items", Json::array({{{"category", "购物"},
                                                                              {"amount", 36.5},
                                                                              {"description", "全家"},
                                                                              {"is_expense", true},
                                                                              {"record_date", "2026-12-14"},
                                                                              {"record_time", "09:05"}}})},
                                                      {"is_ai", false}})
                               .held(u"p"_s));
        input().enqueuePictures({picture(u"a.png"_s)});
        input().enqueuePendingText(u"早餐 12"_s);
        send();
        QTRY_COMPARE(bed_->service().heldCount(u"p"_s), 1);
        // The text went as the batch; the picture waits for its own answer, and no table yet.
        QCOMPARE(json::dump(bed_->service().requestsTo(kAiChatBatchBatch).at(0).json().at("items")),
                 uR"([{"id":"m1","type":"text","text":"早餐 12"}])"_s);
        QVERIFY(tables_.isEmpty());
        QVERIFY(input().isBusy());
        bed_->service().release(u"p"_s);
        QTRY_VERIFY(!input().isBusy());
        QCOMPARE(tables_.size(), 1);
        // One row from the batch and one from the picture, merged into a single table.
        QCOMPARE(tables_[0].rows->size(), 2);
        // The picture was queued first and stays first, though its answer came last.
        QCOMPARE(shown().first(), u"user:[图]"_s);
    }

    // One recording that cannot be transcribed stops the whole send before any request: the good
    // text stays queued beside it, nothing enters the conversation, and the toast says what to do.
    void aRecordingWithoutTextKeepsTheQueue() {
        speech_->script = {FakeSpeechToText::failure(TranscribeFailure::decodeFailed)};
        input().enqueuePendingText(u"早餐 12"_s);
        record(2);
        QTRY_COMPARE(input().pendingQueue().size(), 2);
        send();
        QTRY_VERIFY(!input().isBusy());
        QCOMPARE(bed_->toastText(), u"有语音没有识别到内容，请删除该语音或重新录制后再发送"_s);
        QCOMPARE(input().pendingQueue().size(), 2);
        QVERIFY(chat().messages().isEmpty());
        QCOMPARE(bed_->sentCount(kAiChatBatchBatch), 0);
    }

    // A reply that arrives after its page is gone must neither raise a toast nor open a table.
    void thePageLeftDuringTheRequest() {
        bed_->service().on(
            "POST", kAiChatBatchBatch,
            batchAnswer(Json::array({Json::array({{{"kind", "error"}, {"message", "x"}}})})).held(u"b"_s));
        input().enqueuePendingText(u"早餐 12"_s);
        send();
        QTRY_COMPARE(bed_->service().heldCount(u"b"_s), 1);
        QVERIFY(bed_->open(nullptr));
        // Releasing before the page is really deleted would test a live page instead.
        QTRY_VERIFY(page_.isNull());
        bed_->service().release(u"b"_s);
        QTRY_COMPARE(bed_->service().heldCount(u"b"_s), 0);
        // Lets whatever waited on the reply run before the checks that nothing happened.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
        QVERIFY(tables_.isEmpty());
    }
};

MOSS_GUI_TEST(TestAiChatBatch, ui)
#include "test_ai_chat_batch.moc"
