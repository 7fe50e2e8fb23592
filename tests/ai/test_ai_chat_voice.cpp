/*
 * Drives the assistant page through real mouse presses and direct calls on its voice part, with
 * the microphone, recogniser, players, clock and service replaced by fakes. A test scripts the
 * recogniser and the service first, acts on the page, then reads the result from the conversation,
 * the toast, the recorded requests and the counters of the fakes. Time moves when a test advances
 * the fake clock, so recording lengths are exact. Each test starts with the permission notice
 * unanswered, automatic send mode and an empty conversation. A test that holds the microphone
 * button therefore passes the notice first, unless the notice is its subject.
 */
#include "base/app_paths.h"
#include "base/json_util.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/fake_pcm_recorder.h"
#include "support/fake_speech_to_text.h"
#include "support/manual_animation_clock.h"
#include "support/media_fakes.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_list.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_voice.h"
#include "ui/kit/mic_permission_notice.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Test data columns are stored as QVariant, so the transcript type must be known to the meta-type
// system for the list column of queuedRecordingTexts.
Q_DECLARE_METATYPE(SpeechToText::Transcript)

namespace {
// The account signed in by init. The voice folder that recordings end up in is derived from the
// same number, so the path check depends on it.
const QString kAiChatVoicePhone = u"13800000001"_s;
const QString kAiChatVoiceChat = u"/mosstally/ai/chat"_s;
}  // namespace

// Voice input of the assistant tab over a fake microphone, a scripted recogniser and fake players.
class TestAiChatVoice : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The fakes are optionals so that init can build fresh ones for each test and cleanup can
    // decide the order in which they go.
    std::optional<FakePcmRecorderFactory> recorders_;
    std::optional<FakeSpeechToText> speech_;
    std::optional<FakeMediaPlayers> players_;
    // Declared before the override that refers to it, and kept by value: init overwrites it
    // instead of making a new one.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    // A guarded pointer, because the page is created with a bare new and handed to the test bed;
    // it turns null once the page is deleted.
    QPointer<AiChatPage> page_;

    AiConversation& chat() { return page_->conversation(); }
    QToolButton* mic() { return page_->findChild<QToolButton*>(u"aiMic"_s); }
    // Holds the microphone button for `seconds` and lets go.
    void speak(int seconds) {
        // The clock may move only after recording has begun, since time that passes before the
        // start would not count towards the length. With the fake clock, speak(5) gives a
        // recording of exactly 5000 ms without waiting five seconds.
        QTest::mousePress(mic(), Qt::LeftButton);
        QTRY_VERIFY(page_->voice().isRecording());
        clock_.advance(seconds * 1000LL);
        QTest::mouseRelease(mic(), Qt::LeftButton);
    }
    // Waits for a button of a dialog that opens asynchronously. The result is null when no visible
    // button of that name turns up before the wait runs out, so callers check it before clicking.
    QPushButton* button(const QString& name) {
        QPushButton* b = nullptr;
        (void)QTest::qWaitFor([&] { return (b = bed_->find<QPushButton>(name)) && b->isVisible(); });
        // The wait can end by timeout with a button found but still hidden, so visibility is asked
        // once more.
        return b && b->isVisible() ? b : nullptr;
    }
    // Finds a clickable point by asking the delegate which part lies under each point of a grid
    // two pixels apart, so tests need no knowledge of the bubble's layout. If the part is not in
    // the row the result is a null point (0, 0), which is not a hit.
    QPoint pointOf(int row, AiRowPart part) {
        QListView* view = page_->listView();
        // The order matters: rows need a layout before they have a rectangle, and the rectangle is
        // in viewport coordinates, so it has to be read after scrolling.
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
    // Appends a user voice message as if it had been recorded earlier: no text, no transcript, and
    // a file that exists on disk. Four bytes are enough content, as the recogniser and the players
    // are fakes.
    void addVoice(const QString& name, int seconds) {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        chat().append(AiChatMessage(QString(), u"user"_s, {.audioPath = path, .audioDuration = seconds}));
    }

private slots:
    void init() {
        // A fresh clock drops the time that earlier tests have advanced. It is installed before
        // the bed and the page are built, so they start under it.
        clock_ = FakeClock();
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        recorders_.emplace();
        speech_.emplace();
        players_.emplace();
        bed_->signIn(kAiChatVoicePhone);
        AppContext::instance().bind();
        // Voice messages are the automatic mode's; the manual mode's queue has its own test.
        QDir().mkpath(QFileInfo(aiSendModeFilePath()).absolutePath());
        // The mode file has to be complete before the page is constructed, because the page loads
        // its send mode from it. Closing the file explicitly flushes it; waiting for the
        // destructor would be too late, as that runs at the end of init.
        QFile mode(aiSendModeFilePath());
        QVERIFY(mode.open(QIODevice::WriteOnly));
        mode.write(R"({"mode": "auto"})");
        mode.close();
        page_ = new AiChatPage(kAiChatVoicePhone, 0, bed_->loginManager(), {});
        QVERIFY(bed_->open(page_));
        // The mode is loaded asynchronously, so its value means something only after this wait.
        QTRY_VERIFY(page_->chatInput().isModeLoaded());
        QCOMPARE(page_->chatInput().sendMode(), AiSendMode::automatic);
        // The page puts one message of its own into a new conversation. Waiting for it before
        // emptying the list keeps it from arriving later and shifting the indexes, so that in the
        // tests the first message they add is number 0.
        QTRY_COMPARE(chat().messages().size(), 1);
        chat().replaceMessages({});
    }
    // The bed goes first and takes the page's surroundings down while the fakes are still there.
    // The clock override is lifted last, so everything before it still ends under the fake clock.
    void cleanup() {
        bed_.reset();
        players_.reset();
        speech_.reset();
        recorders_.reset();
        useClock_.reset();
    }

    // Follows one recording from the press to the reply: strip and wave while held, then the voice
    // message, its transcript and the request made from it.
    void autoModeTranscribesAndSendsAsVoice() {
        QVERIFY(passMicPermissionNotice(*bed_));
        bed_->service().on("POST", kAiChatVoiceChat, FakeReply::envelope(1000, {{"reply", "已记一笔"}}));
        // The blanks around the text are deliberate: the transcript stored and the content sent
        // are both expected trimmed, as "打车 28".
        speech_->script = {FakeSpeechToText::text(u" 打车 28 "_s)};
        QTest::mousePress(mic(), Qt::LeftButton);
        QTRY_VERIFY(page_->voice().isRecording());
        QVERIFY(page_->findChild<QWidget*>(u"aiRecordingStrip"_s)->isVisible());
        {
            // The wave follows the recorder's level reports.
            ManualAnimationClock clock;
            for (const double dbfs : {-30.0, -12.0, -25.0, -6.0}) recorders_->mic->feed(dbfs);
            // Runs the wave's animations to their end by hand, so the targets and the screenshot
            // do not depend on real time.
            clock.finishAll();
        }
        QVERIFY(*std::max_element(page_->voiceWave()->targets().begin(),
                                  page_->voiceWave()->targets().end()) > 10);
        grabAndSave(bed_->window(), u"ai_voice_recording_strip.png"_s);
        // 3000 ms on the fake clock become the audioDuration of 3 seconds checked below.
        clock_.advance(3000);
        QTest::mouseRelease(mic(), Qt::LeftButton);
        QTRY_COMPARE(bed_->service().countOf("POST", kAiChatVoiceChat), 1);
        // Message 0 is the recording and message 1 the reply. The recording keeps an empty
        // content; the recognised words go into its transcript.
        QTRY_COMPARE(chat().messages().size(), 2);
        const AiChatMessage& voice = chat().messages().at(0);
        QCOMPARE(voice.content, QString());
        QCOMPARE(voice.audioDuration, 3);
        QCOMPARE(voice.transcript, std::optional<QString>(u"打车 28"_s));
        // The recording lives beside the conversation, not in the temporary folder.
        QVERIFY(voice.audioPath->startsWith(ChatCacheManager::voiceDir(kAiChatVoicePhone) + u'/'));
        QVERIFY(QFile::exists(*voice.audioPath));
        // In the request the roles change: the transcript travels as the content of the last
        // message, and the source tells the service that it was spoken.
        const Json body = bed_->service().requestsTo(kAiChatVoiceChat).at(0).json();
        QCOMPARE(json::text(body, "source"), u"voice"_s);
        QCOMPARE(json::text(body.at("messages").back(), "content"), u"打车 28"_s);
        grabAndSave(bed_->window(), u"ai_voice_message_transcript.png"_s);
    }

    // The start is a coroutine that waits while the notice is open. A release during that wait
    // must cancel the recording but not the answer to the notice, so the permission ends up
    // granted with nothing recorded.
    void releasingWhileTheNoticeIsOpenStartsNothing() {
        QCoro::Task<> press = page_->voice().startVoiceRecording();
        // The task is not awaited yet, because it cannot finish before the notice is answered by
        // the click below.
        QPushButton* allow = button(u"micNoticeAllow"_s);
        QVERIFY(allow);
        page_->voice().stopVoiceRecording();
        QTest::mouseClick(allow, Qt::LeftButton);
        // Awaiting the task proves that the start has run to its end, so the checks for nothing
        // started cannot pass merely because it was still under way.
        awaitTask(std::move(press));
        QVERIFY(MicPermissionNotice::granted());
        QVERIFY(recorders_->mic->started.isEmpty());
        QVERIFY(!page_->voice().isRecording());
        // Held through the notice, the recording starts once it is passed.
        QCoro::Task<> held = page_->voice().startVoiceRecording();
        awaitTask(std::move(held));
        QCOMPARE(recorders_->mic->started.size(), 1);
    }

    // The same cancelled press at the second place where the start can wait, the dialog that
    // offers the speech model. The download agreed to still runs, once, but no recording follows
    // it.
    void releasingWhileTheModelDialogIsOpenStartsNothing() {
        QVERIFY(passMicPermissionNotice(*bed_));
        speech_->ready = false;
        QCoro::Task<> press = page_->voice().startVoiceRecording();
        QPushButton* start = button(u"speechModelStart"_s);
        QVERIFY(start);
        page_->voice().stopVoiceRecording();
        QTest::mouseClick(start, Qt::LeftButton);
        QPushButton* ok = button(u"speechModelOk"_s);
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        awaitTask(std::move(press));
        QCOMPARE(speech_->downloadsStarted, 1);
        QVERIFY(recorders_->mic->started.isEmpty());
        QVERIFY(!page_->voice().isMicHeld());
    }

    void aReleaseRightAfterTheStartStopsTheRecorder() {
        QVERIFY(passMicPermissionNotice(*bed_));
        // The recorder starts at once; a release right after stops it, and under a second it is dropped.
        QCoro::Task<> press = page_->voice().startVoiceRecording();
        awaitTask(std::move(press));
        QVERIFY(page_->voice().isRecording());
        page_->voice().stopVoiceRecording();
        // The fake clock has not moved since the start, so the recording is 0 ms long: the
        // recorder is stopped once and no message is made.
        QCOMPARE(recorders_->mic->stops, 1);
        QVERIFY(chat().messages().isEmpty());
    }

    // Declining the model ends the hold by itself, before the mouse button comes up. The later
    // release then finds nothing held and must neither start a recording nor show a toast.
    void theModelDeclinedAtThePressRecordsNothing() {
        QVERIFY(passMicPermissionNotice(*bed_));
        speech_->ready = false;
        QTest::mousePress(mic(), Qt::LeftButton);
        QPushButton* later = button(u"dialogCancel"_s);
        QVERIFY(later);
        QTest::mouseClick(later, Qt::LeftButton);
        QTRY_VERIFY(!page_->voice().isMicHeld());
        QTest::mouseRelease(mic(), Qt::LeftButton);
        // Lets events queued by the release run, so that a late reaction would show in the checks
        // below.
        QCoreApplication::processEvents();
        QCOMPARE(speech_->downloadsStarted, 0);
        QVERIFY(recorders_->mic->started.isEmpty());
        QCOMPARE(bed_->toastText(), QString());
    }

    void aPressWhileBusyOrSelectingDoesNothing() {
        QVERIFY(passMicPermissionNotice(*bed_));
        chat().setLoading(true);
        QTest::mousePress(mic(), Qt::LeftButton);
        QTest::mouseRelease(mic(), Qt::LeftButton);
        // Counting the recorders made is stricter than looking for a started one: a refused press
        // must not even create a recorder.
        QCOMPARE(recorders_->mic->recordersMade, 0);
        chat().setLoading(false);
        // A picture recognition or a batch running counts as busy too.
        page_->chatInput().beginBusy();
        QTest::mousePress(mic(), Qt::LeftButton);
        QTest::mouseRelease(mic(), Qt::LeftButton);
        QCOMPARE(recorders_->mic->recordersMade, 0);
        page_->chatInput().endBusy();
        chat().append(AiChatMessage(u"你好"_s, u"user"_s));
        page_->enterSelection(0);
        // Calls the start directly instead of pressing the button, so the refusal has to come from
        // the voice code itself. That the task ends at once without a dialog is part of the check.
        awaitTask(page_->voice().startVoiceRecording());
        QCOMPARE(recorders_->mic->recordersMade, 0);
        QVERIFY(!page_->voice().isMicHeld());
    }

    void aShortPressIsDropped() {
        QVERIFY(passMicPermissionNotice(*bed_));
        QTest::mousePress(mic(), Qt::LeftButton);
        QTRY_VERIFY(page_->voice().isRecording());
        // 900 ms is just below the one second a recording needs. It leaves neither a message nor a
        // call to the recogniser.
        clock_.advance(900);
        QTest::mouseRelease(mic(), Qt::LeftButton);
        QVERIFY(!page_->voice().isRecording());
        QVERIFY(chat().messages().isEmpty());
        QVERIFY(speech_->transcribed.isEmpty());
    }

    // In manual mode a recording goes into the pending queue instead of the conversation, and it
    // is neither transcribed nor sent at this point.
    void manualModeQueuesTheRecording() {
        QVERIFY(passMicPermissionNotice(*bed_));
        // init has checked that the mode is automatic, so one toggle leads to manual.
        awaitTask(page_->chatInput().toggleSendMode());
        QCOMPARE(page_->chatInput().sendMode(), AiSendMode::manual);
        speak(5);
        // A reference to the live queue, not a copy, so the wait on the next line can see the item
        // arrive.
        const QList<AiPendingItem>& queued = page_->chatInput().pendingQueue();
        QTRY_COMPARE(queued.size(), 1);
        QCOMPARE(queued[0].kind, AiPendingKind::voice);
        QCOMPARE(queued[0].durationSeconds, 5);
        QCOMPARE(queued[0].label(), u"语音 5s"_s);
        // It stays where it was made until the batch sends it.
        QCOMPARE(queued[0].path, recorders_->mic->started.last());
        QVERIFY(QFile::exists(queued[0].path));
        QVERIFY(chat().messages().isEmpty());
        QVERIFY(speech_->transcribed.isEmpty());
    }

    void aSecondRecordingDuringATranscriptionIsKeptButNotTranscribed() {
        QVERIFY(passMicPermissionNotice(*bed_));
        bed_->service().on("POST", kAiChatVoiceChat, FakeReply::envelope(1000, {{"reply", "好的"}}));
        // The held transcription keeps the first recording in progress for as long as the test
        // needs, which makes the overlap with the second one certain.
        speech_->holdTranscriptions = true;
        speech_->script = {FakeSpeechToText::text(u"早餐 12"_s)};
        speak(2);
        QTRY_COMPARE(speech_->running, 1);
        QVERIFY(page_->voice().transcribing().has_value());
        speak(4);
        // The second recording becomes a message at once, while the number of transcriptions stays
        // at 1: it is skipped, not put in line.
        QTRY_COMPARE(chat().messages().size(), 2);
        QCOMPARE(speech_->transcribed.size(), 1);
        speech_->release();
        QTRY_COMPARE(bed_->service().countOf("POST", kAiChatVoiceChat), 1);
        // Waiting until the reply is through gives a delayed transcription of the second recording
        // its chance to start before the test states that there was none.
        QTRY_VERIFY(!chat().isLoading());
        QCOMPARE(chat().messages().at(1).transcript, std::nullopt);
        QCOMPARE(speech_->transcribed.size(), 1);
        // A new attempt from its bubble's menu transcribes it.
        speech_->holdTranscriptions = false;
        speech_->script = {FakeSpeechToText::text(u"午饭 30"_s)};
        // Row 1 is the second recording, as the reply to the first stands after both. This attempt
        // brings the transcriptions to 2 and the chat requests to 2.
        awaitTask(page_->runMenuEntry(1, AiMessageMenuEntry::retranscribe));
        QCOMPARE(speech_->transcribed.size(), 2);
        QTRY_COMPARE(bed_->service().countOf("POST", kAiChatVoiceChat), 2);
    }

    // Recognition may run beside a reply, but its result has to wait: neither the transcript nor a
    // request may appear while the conversation is loading or the input is busy.
    void aTranscriptionWaitsForTheRunningReply() {
        bed_->service().on("POST", kAiChatVoiceChat, FakeReply::envelope(1000, {{"reply", "好的"}}));
        addVoice(u"a.wav"_s, 2);
        speech_->script = {FakeSpeechToText::text(u"打车 28"_s)};
        chat().setLoading(true);
        // Started without awaiting, since the task cannot end while loading is set and the test
        // itself has to clear that.
        spawn(page_->voice().transcribeVoiceMessage(chat().messages().at(0).id), page_.data(), [] {});
        QTRY_COMPARE(speech_->transcribed.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kAiChatVoiceChat), 0);
        QCOMPARE(chat().messages().at(0).transcript, std::nullopt);
        // The reply ends while a batch runs: still one request at a time.
        page_->chatInput().beginBusy();
        chat().setLoading(false);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kAiChatVoiceChat), 0);
        page_->chatInput().endBusy();
        QTRY_COMPARE(bed_->service().countOf("POST", kAiChatVoiceChat), 1);
        QCOMPARE(chat().messages().at(0).transcript, std::optional<QString>(u"打车 28"_s));
    }

    void failureNotices_data() {
        // The failure is carried as an int, which the test data table can hold without a meta-type
        // for the enum.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << int(TranscribeFailure::emptyResult)
                               << u"未识别到语音内容，请重新录制或长按语音气泡重试"_s;
        QTest::newRow("decode") << int(TranscribeFailure::decodeFailed)
                                << u"语音识别失败，请长按语音气泡重试"_s;
        // An engine that cannot run is no broken model: no repair is offered.
        QTest::newRow("no engine") << int(TranscribeFailure::engineUnavailable)
                                   << u"语音识别失败，请长按语音气泡重试"_s;
    }
    void failureNotices() {
        QFETCH(int, failure);
        QFETCH(QString, notice);
        addVoice(u"a.wav"_s, 2);
        speech_->script = {FakeSpeechToText::failure(TranscribeFailure(failure))};
        awaitTask(page_->voice().transcribeVoiceMessage(chat().messages().at(0).id));
        QCOMPARE(bed_->toastText(), notice);
        // None of these failures points at a broken model, so the model files are kept and no
        // repair is offered. The task has already ended here, so no dialog can still be on its
        // way.
        QCOMPARE(speech_->clears, 0);
        QVERIFY(!bed_->find<QPushButton>(u"speechModelRepair"_s));
        QCOMPARE(chat().messages().at(0).transcript, std::nullopt);
        // The failed mark is not set by a recognition that failed. The message stays as it was,
        // without a transcript, so the long press named in the notice can try again.
        QVERIFY(!chat().messages().at(0).failed);
        QCOMPARE(bed_->sentCount(kAiChatVoiceChat), 0);
    }

    // Two failures are scripted to show that the repair is not offered in a loop: the first one
    // leads to the dialog, the second, after the new download, ends in the plain notice.
    void aModelThatFailsToLoadIsRepairedOnce() {
        addVoice(u"a.wav"_s, 2);
        speech_->script = {FakeSpeechToText::failure(TranscribeFailure::modelInitFailed),
                           FakeSpeechToText::failure(TranscribeFailure::modelInitFailed)};
        spawn(page_->voice().transcribeVoiceMessage(chat().messages().at(0).id), page_.data(), [] {});
        QPushButton* repair = button(u"speechModelRepair"_s);
        QVERIFY(repair);
        QTest::mouseClick(repair, Qt::LeftButton);
        QPushButton* ok = button(u"speechModelOk"_s);
        QVERIFY(ok);
        // By the time the dialog can be confirmed the engine has been reset and the old model
        // cleared, once each; the retry starts after the confirmation.
        QCOMPARE(speech_->resets, 1);
        QCOMPARE(speech_->clears, 1);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"语音识别失败，请长按语音气泡重试"_s);
        QCOMPARE(speech_->transcribed.size(), 2);
        QCOMPARE(speech_->downloadsStarted, 1);
    }

    // Without a model the download is offered before the recogniser is called. Declining gives a
    // notice, and the scripted recogniser is not reached.
    void aDeclinedModelLeavesTheMessage() {
        speech_->ready = false;
        addVoice(u"a.wav"_s, 2);
        spawn(page_->voice().transcribeVoiceMessage(chat().messages().at(0).id), page_.data(), [] {});
        QPushButton* later = button(u"dialogCancel"_s);
        QVERIFY(later);
        QTest::mouseClick(later, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"语音识别模型未就绪，无法转文字"_s);
        QVERIFY(speech_->transcribed.isEmpty());
    }

    void queuedRecordingTexts_data() {
        QTest::addColumn<QList<SpeechToText::Transcript>>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::newRow("text") << QList{FakeSpeechToText::text(u" 早餐 12 "_s)} << u"早餐 12"_s << QString();
        // A blank text comes with the emptyResult failure here, and the caller must get no text at
        // all.
        QTest::newRow("blank") << QList{SpeechToText::Transcript{u"  "_s, TranscribeFailure::emptyResult}}
                               << QString() << u"未识别到语音内容，请重新录制该语音"_s;
        QTest::newRow("decode") << QList{FakeSpeechToText::failure(TranscribeFailure::decodeFailed)}
                                << QString() << u"语音识别失败，请重新录制该语音"_s;
    }
    // Transcribes a queued recording to plain text, without a message in the conversation. The
    // notices therefore ask for a new recording, where those of failureNotices point to a long
    // press on the bubble.
    void queuedRecordingTexts() {
        QFETCH(QList<SpeechToText::Transcript>, script);
        QFETCH(QString, text);
        QFETCH(QString, notice);
        speech_->script = script;
        // The path need not exist, as the scripted recogniser answers in place of a real one.
        const std::optional<QString> got = awaitTask(page_->voice().transcribeToText(u"/v/a.wav"_s));
        QCOMPARE(got.value_or(QString()), text);
        // value_or alone would not tell an empty string from no value; this line requires nullopt
        // when there is no text.
        QCOMPARE(got.has_value(), !text.isEmpty());
        QCOMPARE(bed_->toastText(), notice);
    }

    void playbackTogglesAndStops() {
        addVoice(u"a.wav"_s, 2);
        addVoice(u"b.wav"_s, 3);
        // Playback is addressed by message id and not by row, so the ids are taken once and used
        // throughout.
        const quint64 first = chat().messages().at(0).id;
        const quint64 second = chat().messages().at(1).id;
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, pointOf(0, AiRowPart::voiceBar));
        FakeMediaPlayer* a = players_->last();
        QVERIFY(a);
        QVERIFY(a->opened.endsWith(u"a.wav"_s));
        // The player starts when it reports ready, not when it is opened. The voice part and the
        // row state must then name the same message, as the bubble is painted from the latter.
        a->becomeReady();
        QVERIFY(a->playing);
        QCOMPARE(page_->voice().playing(), std::optional(first));
        QCOMPARE(page_->rowState().playing, std::optional(first));
        // Tapping the playing one pauses it; tapping it again plays it from the start.
        page_->voice().togglePlayVoice(first);
        QVERIFY(!a->playing);
        QCOMPARE(page_->voice().playing(), std::nullopt);
        page_->voice().togglePlayVoice(first);
        // Playing again makes a second player instead of resuming the paused one, which is why
        // playback begins at the start.
        QCOMPARE(players_->made.size(), 2);
        // Another one stops the first.
        page_->voice().togglePlayVoice(second);
        QCOMPARE(players_->made.size(), 3);
        // made[1], the player of the replay, has been destroyed by the switch and its guarded
        // pointer is null. Two recordings therefore do not sound together.
        QVERIFY(players_->made[1].isNull());
        FakeMediaPlayer* b = players_->last();
        QVERIFY(b->opened.endsWith(u"b.wav"_s));
        b->becomeReady();
        // Played to its end, the mark goes.
        b->durationMs = 3000;
        b->positionMs = 3000;
        b->pause();
        QCOMPARE(page_->voice().playing(), std::nullopt);
        // A failure is told.
        page_->voice().togglePlayVoice(first);
        players_->last()->fail();
        QCOMPARE(page_->voice().playing(), std::nullopt);
        QCOMPARE(bed_->toastText(), u"语音播放失败"_s);
        QVERIFY(!bed_->log().linesContaining(u"❌ 语音播放失败: no decoder"_s).isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
MOSS_GUI_TEST(TestAiChatVoice, ui)
#include "test_ai_chat_voice.moc"
