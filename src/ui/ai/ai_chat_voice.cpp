/*
 * Carries a spoken message from the held microphone button to an AI reply, and plays recordings
 * back. A press checks permission and the speech model before recording; a finished recording is
 * either queued for a batch or appended to the conversation, transcribed and answered. The long
 * steps are coroutines, so the press, the message or the page may be gone when one resumes, and
 * state is checked again after waiting. isMicHeld_, transcribing_ and playing_ hold that state
 * between steps. Batches reuse the transcription through hooks but leave the conversation to the
 * batch code.
 */
#include "ui/ai/ai_chat_voice.h"

#include "base/fire_once.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/ai/chat/ai_batch_run.h"
#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/recognition/speech_to_text.h"
#include "core/recognition/voice_recorder_helper.h"
#include "platform/media_player.h"
#include "ui/ai/ai_voice_dialogs.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/kit/page_guard.h"

#include <QPointer>

namespace {

const QString kAiChatVoiceMicPurpose =
    QStringLiteral("把您说的话转成文字并识别为记账内容，识别结果需您确认后才会记账");
const QString kAiChatVoiceMicScene = QStringLiteral("在 AI 页按住麦克风说话，用语音告诉我账单内容");

// The next emission of `signal`, or the sender's end; once, however often it is emitted.
template <class Sender, class Signal>
QCoro::Task<> nextSignal(Sender* sender, Signal signal) {
    // Lives in the coroutine frame and is the context of both connections, so they end with this
    // call. Without the one to destroyed, a waiter would hang when the sender goes away first.
    FireOnce once;
    QObject::connect(sender, signal, &once, [&once] { once.fire(); });
    QObject::connect(sender, &QObject::destroyed, &once, [&once] { once.fire(); });
    co_await once.wait();
}

}  // namespace

// Becomes a child of the page, which therefore owns it. The recorder's callbacks capture this
// directly, and the destructor has to clear them.
AiChatVoice::AiChatVoice(QWidget& page, View view, AiConversation& conversation, LoginManager& login,
                         QString phone)
    : QObject(&page),
      page_(page),
      view_(std::move(view)),
      conversation_(conversation),
      login_(login),
      phone_(std::move(phone)),
      recorder_(std::make_unique<VoiceRecorderHelper>()) {
    recorder_->onStateChanged = [this](bool recording) {
        if (!guardPage(&page_).shown()) return;
        isRecording_ = recording;
        // Level and phase go back to zero so the next recording's wave doesn't start from the old
        // one.
        if (!recording) {
            voiceLevel_ = 0;
            wavePhase_ = 0;
        }
        view_.setRecording(recording);
    };
    recorder_->onLevel = [this](double level) {
        if (!guardPage(&page_).shown()) return;
        voiceLevel_ = level;
        // The wave moves a fixed step per level report, so its speed follows how often the
        // recorder reports.
        wavePhase_ += 0.18;
        view_.setVoiceLevel(voiceLevel_, wavePhase_);
    };
    recorder_->onRecorded = [this](const QString& path, int seconds) { onVoiceRecorded(path, seconds); };
    // Passes conversation changes on as workChanged, the signal untilIdle() sleeps on.
    connect(&conversation_, &AiConversation::changed, this, &AiChatVoice::workChanged);
}

// The isBusy hook, when set, replaces the conversation's loading state entirely rather than adding
// to it.
bool AiChatVoice::busy() const {
    return isBusy ? isBusy() : conversation_.isLoading();
}

// Clears the callbacks before dispose(), so nothing that happens during shutdown can call into an
// object being destroyed.
AiChatVoice::~AiChatVoice() {
    recorder_->onStateChanged = nullptr;
    recorder_->onLevel = nullptr;
    recorder_->onRecorded = nullptr;
    recorder_->dispose();
    if (player_) player_->pause();
}

// Does nothing while the page isn't shown, so late failures of background work are dropped
// silently.
void AiChatVoice::showError(const QString& text) {
    if (!guardPage(&page_).shown()) return;
    AppToastBar bar;
    bar.text = text;
    bar.duration = std::chrono::milliseconds(2000);
    AppToastHost::of(&page_)->show(appToastBar(bar));
}

void AiChatVoice::changed() {
    emit stateChanged();
}

// The press is only a flag, set before the first wait and cleared by stopVoiceRecording(). It
// blocks a second start while the first is still waiting, and is read again after each wait to see
// whether the user let go.
QCoro::Task<> AiChatVoice::startVoiceRecording() {
    if (busy() || view_.isSelectionMode() || isRecording_ || isMicHeld_) co_return;
    if (QWidget* focus = page_.focusWidget()) focus->clearFocus();
    isMicHeld_ = true;
    auto page = guardPage(&page_);
    // The notice may outlive the page: its request asks nothing then.
    QPointer<AiChatVoice> self(this);
    auto request = [self]() -> QCoro::Task<bool> {
        // The lambda isn't a coroutine itself, so the refusal has to be a task too; the small
        // inner coroutine supplies one that yields false.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->recorder_->requestPermission();
    };
    const bool granted = co_await page(
        MicPermissionNotice::ensure(&page_, kAiChatVoiceMicPurpose, request, kAiChatVoiceMicScene));
    if (!granted) {
        isMicHeld_ = false;
        showAppToast(&page_, QStringLiteral("未获得麦克风权限，暂时不能语音记账"));
        co_return;
    }
    // Let go while the notice was open: nothing is recorded.
    if (!isMicHeld_) co_return;
    if (!SpeechToText::instance().modelReady()) {
        const bool ready = co_await page(ensureModelReady());
        // The dialogs took the press: a recording starts only with a new one.
        if (!ready || !isMicHeld_) {
            isMicHeld_ = false;
            co_return;
        }
    }
    recorder_->start();
    // Let go while the recorder started: stopped at once (under a second it is dropped).
    if (!isMicHeld_ && recorder_->isRecording()) recorder_->stop();
}

// Clears the flag even when nothing records yet: a start still waiting for permission or the model
// then sees the release and gives up.
void AiChatVoice::stopVoiceRecording() {
    isMicHeld_ = false;
    if (recorder_->isRecording()) recorder_->stop();
}

// Queues the recording only if both hooks are set and the mode is manual; in every other case it
// is sent at once, as a coroutine tied to the page.
void AiChatVoice::onVoiceRecorded(QString path, int seconds) {
    if (!guardPage(&page_).shown()) return;
    // A queued recording stays where it was made until the batch sends it.
    if (sendMode && enqueue && sendMode() == AiSendMode::manual) {
        enqueue(AiPendingItem{AiPendingKind::voice, path, seconds, QString()});
        return;
    }
    spawn(addVoiceMessage(path, seconds), &page_, [] {});
}

QCoro::Task<> AiChatVoice::addVoiceMessage(QString path, int seconds) {
    auto page = guardPage(&page_);
    // Beside the conversation: temporary folders are emptied at reboot.
    path = co_await page(ChatCacheManager::keepRecording(phone_, path));
    AiChatMessage message(QString(), QStringLiteral("user"), {.audioPath = path, .audioDuration = seconds});
    // Read before the move below, as the id is what later steps use to find the message again.
    const quint64 id = message.id;
    conversation_.append(std::move(message));
    // Saved before transcription, so the recording stays in the conversation even if recognition
    // fails, and can be retried from its bubble.
    conversation_.saveToCache();
    view_.scrollToBottom();
    co_await transcribeVoiceMessage(id);
}

// workChanged says that something changed, not that work ended, so busy() is asked again after
// every wake.
QCoro::Task<> AiChatVoice::untilIdle() {
    auto page = guardPage(&page_);
    while (busy()) {
        co_await nextSignal(this, &AiChatVoice::workChanged);
        // nextSignal() also returns when this object is destroyed, so the page is checked before
        // busy() touches any member.
        page.check();
    }
}

// Runs one transcription at a time and returns silently if another is active or the message has no
// audio. On success it stores the text and requests a reply; otherwise it reports the failure or
// offers to repair the model.
QCoro::Task<> AiChatVoice::transcribeVoiceMessage(quint64 id, bool allowModelRepair) {
    const AiChatMessage* message = conversation_.message(id);
    if (!message || !message->audioPath || message->audioPath->isEmpty() || transcribing_) co_return;
    // Copied because the message pointer may not survive the waits below; from here on the message
    // is looked up by id.
    const QString path = *message->audioPath;
    auto page = guardPage(&page_);
    SpeechToText& speech = SpeechToText::instance();
    if (!speech.modelReady()) {
        if (!co_await page(ensureModelReady())) {
            showError(QStringLiteral("语音识别模型未就绪，无法转文字"));
            co_return;
        }
        // Another transcription began while the dialogs were open.
        if (transcribing_) co_return;
    }
    transcribing_ = id;
    changed();
    const SpeechToText::Transcript transcript = co_await page(speech.transcribe(path));
    // Reset before the outcome is handled, so waiting for a running reply doesn't block other
    // transcriptions, and the retry after a repair isn't turned away by its own mark.
    transcribing_.reset();
    changed();
    const QString text = transcript.text.value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        // One reply request at a time: a reply that runs is waited for.
        co_await page(untilIdle());
        // The message may have been removed during the wait; then there is nothing to attach the
        // text to and no reply is requested.
        if (!conversation_.message(id)) co_return;
        conversation_.setTranscript(id, text);
        conversation_.setLoading(true);
        conversation_.saveToCache();
        view_.scrollToBottom();
        co_await page(conversation_.requestAiReply(id));
        co_return;
    }
    if (transcript.failure == TranscribeFailure::emptyResult) {
        showError(QStringLiteral("未识别到语音内容，请重新录制或长按语音气泡重试"));
    } else if (transcript.failure == TranscribeFailure::modelInitFailed && allowModelRepair) {
        // Declined: nothing to tell.
        if (co_await page(repairVoiceModel())) co_await page(transcribeVoiceMessage(id, false));
    } else {
        showError(QStringLiteral("语音识别失败，请长按语音气泡重试"));
    }
}

// The batch's variant: it returns the text instead of writing it to a message, and an empty
// optional if there is none. It neither checks nor sets transcribing_.
QCoro::Task<std::optional<QString>> AiChatVoice::transcribeToText(QString path) {
    auto page = guardPage(&page_);
    SpeechToText& speech = SpeechToText::instance();
    // Declined or failed: the batch names the recording.
    if (!speech.modelReady() && !co_await page(ensureModelReady())) co_return std::nullopt;
    SpeechToText::Transcript transcript = co_await page(speech.transcribe(path));
    // The repair dialog is the last condition, so it opens only for an empty text caused by a
    // model failure. The second transcript replaces the first, and the error below describes the
    // latest attempt.
    if (transcript.text.value_or(QString()).trimmed().isEmpty() &&
        transcript.failure == TranscribeFailure::modelInitFailed && co_await page(repairVoiceModel()))
        transcript = co_await page(speech.transcribe(path));
    const QString text = transcript.text.value_or(QString()).trimmed();
    if (!text.isEmpty()) co_return text;
    showError(transcript.failure == TranscribeFailure::emptyResult
                  ? QStringLiteral("未识别到语音内容，请重新录制该语音")
                  : QStringLiteral("语音识别失败，请重新录制该语音"));
    co_return std::nullopt;
}

// Returns true without a dialog when the model is there. Otherwise the page must be shown, the
// user must agree and the download must succeed; any miss gives false.
QCoro::Task<bool> AiChatVoice::ensureModelReady() {
    if (SpeechToText::instance().modelReady()) co_return true;
    auto page = guardPage(&page_);
    if (!page.shown()) co_return false;
    if (!co_await page(showSpeechModelAskDialog(&page_))) co_return false;
    co_return co_await page(runSpeechModelDownload(&page_));
}

// The existing model is reset and cleared only after the user agrees, so declining leaves it as it
// was. The result is that of the new download.
QCoro::Task<bool> AiChatVoice::repairVoiceModel() {
    auto page = guardPage(&page_);
    if (!co_await page(showSpeechModelRepairDialog(&page_))) co_return false;
    SpeechToText& speech = SpeechToText::instance();
    speech.reset();
    speech.clearModel();
    co_return co_await page(runSpeechModelDownload(&page_));
}

// Can be called when nothing plays; changed() is sent only if a message was marked as playing.
void AiChatVoice::stopPlayback() {
    if (player_) player_->pause();
    player_.reset();
    if (!playing_) return;
    playing_.reset();
    changed();
}

// A tap on the playing message stops it, and a later tap starts again with a new player. A tap on
// another message stops the current one first, so one recording plays at a time.
void AiChatVoice::togglePlayVoice(quint64 id) {
    const AiChatMessage* message = conversation_.message(id);
    if (!message || !message->audioPath || message->audioPath->isEmpty()) return;
    if (playing_ == id) {
        if (player_) player_->pause();
        playing_.reset();
        changed();
        return;
    }
    stopPlayback();
    player_ = MediaPlayer::create();
    if (!player_) {
        Logger::logError(QStringLiteral("❌ 语音播放失败: ") + QStringLiteral("媒体播放组件不可用"));
        showError(QStringLiteral("语音播放失败"));
        return;
    }
    MediaPlayer* player = player_.get();
    connect(player, &MediaPlayer::ready, this, [player] { player->play(); });
    connect(player, &MediaPlayer::failed, this, [this, player, id](const QString& error) {
        // Ignores a late signal from a player that has since been replaced, which would otherwise
        // report an error for the wrong recording.
        if (player_.get() != player) return;
        Logger::logError(QStringLiteral("❌ 语音播放失败: ") + error);
        if (playing_ == id) stopPlayback();
        showError(QStringLiteral("语音播放失败"));
    });
    connect(player, &MediaPlayer::changed, this, [this, player, id] {
        // Played to its end: the mark goes.
        if (player_.get() != player || player->isPlaying() || player->duration() <= 0) return;
        if (player->position() >= player->duration() && playing_ == id) {
            playing_.reset();
            changed();
        }
    });
    // Marked before open(), so a failure reported during opening already finds the message marked
    // and clears it.
    playing_ = id;
    changed();
    player->open(*message->audioPath);
}

// Connects the batch runner to this class and the input: transcription, errors and page visibility
// come from here, while pictures, rows and the queue go to the input.
QCoro::Task<> AiChatVoice::runBatch(AiChatInput* input) {
    AiBatchHooks hooks;
    hooks.transcribe = [this](QString path) { return transcribeToText(path); };
    hooks.recognizePicture = [input](QString path, quint64 id) {
        return input->recognizeAndUpload(path, id);
    };
    hooks.clearQueue = [input] { input->takePendingQueue(); };
    hooks.addRows = [input](QList<RecognizedInfo> rows) { input->addRecognizedItems(rows); };
    // Holds the input weakly because the table can stay open for long. If the input is destroyed
    // meanwhile, nextSignal() wakes, the pointer is null and the loop ends.
    hooks.confirm = [input = QPointer<AiChatInput>(input)]() -> QCoro::Task<> {
        // The table may already be open (a picture's recognition opened it): wait until it closed
        // and its rows are saved.
        if (input) co_await input->maybeShowRecognizeConfirm();
        while (input && input->isConfirmShowing()) co_await nextSignal(input.data(), &AiChatInput::changed);
    };
    hooks.showError = [this](QString text) { showError(text); };
    hooks.shown = [this] { return guardPage(&page_).shown(); };
    co_await runAiBatch(conversation_, login_, input->pendingQueue(), std::move(hooks));
}
