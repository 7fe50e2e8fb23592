#pragma once

#include "core/ai/chat/ai_send_mode.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AiChatInput;
class AiConversation;
class LoginManager;
class MediaPlayer;
class QWidget;
class VoiceRecorderHelper;

// The voice input of the assistant tab: hold-to-talk recording behind the microphone notice, the
// speech model's dialogs, transcribing a voice message and asking for its reply, transcribing a
// queued recording for the batch, and playing recordings back. Lives with its page; every wait
// ends quietly once the page is gone. The page is reached only through the view's callbacks, so
// the voice never depends on the page's own class.
class AiChatVoice : public QObject {
    Q_OBJECT
public:
    // What the voice asks of the page it lives on.
    struct View {
        // The hold-to-talk state and the live level of the recording.
        std::function<void(bool recording)> setRecording;
        std::function<void(double level, double phase)> setVoiceLevel;
        // Rows are being picked: no recording starts.
        std::function<bool()> isSelectionMode;
        std::function<void()> scrollToBottom;
    };

    AiChatVoice(QWidget& page, View view, AiConversation& conversation, LoginManager& login, QString phone);
    ~AiChatVoice() override;

    // The send mode decides where a finished recording goes: the queue (manual) or a voice message
    // that is transcribed and sent at once (automatic). Without a mode the recording is a message.
    std::function<std::optional<AiSendMode>()> sendMode;
    std::function<void(AiPendingItem item)> enqueue;
    // The tab is busy (a reply awaited, a recognition or a batch running); the conversation's
    // loading state when not set. workChanged() is to be emitted whenever it may have changed.
    std::function<bool()> isBusy;

    bool isRecording() const { return isRecording_; }
    bool isMicHeld() const { return isMicHeld_; }
    std::optional<quint64> transcribing() const { return transcribing_; }
    std::optional<quint64> playing() const { return playing_; }

    // Press and release of the hold-to-talk button.
    QCoro::Task<> startVoiceRecording();
    void stopVoiceRecording();
    // A finished recording, as the recorder reports it.
    void onVoiceRecorded(QString path, int seconds);
    // Recognises voice message `id` and asks for its reply; nothing while another transcription
    // runs. A model that fails to load offers the repair once.
    QCoro::Task<> transcribeVoiceMessage(quint64 id, bool allowModelRepair = true);
    // The trimmed text of a queued recording; nothing (after its notice) when there is none.
    QCoro::Task<std::optional<QString>> transcribeToText(QString path);
    // The model is on disk, downloaded now when the user agrees.
    QCoro::Task<bool> ensureModelReady();
    QCoro::Task<bool> repairVoiceModel();
    // Tap on a voice bubble: plays it from the start, or pauses it when it plays.
    void togglePlayVoice(quint64 id);
    // Stops the playback (a deleted message, the page leaving).
    void stopPlayback();

    // The queued items as one batch (runAiBatch) with the tab's roads: transcription here, the
    // pictures, queue and confirm table of `input`.
    QCoro::Task<> runBatch(AiChatInput* input);

signals:
    // What the rows show changed: the message being played or transcribed.
    void stateChanged();
    // The tab's work may have started or ended.
    void workChanged();

private:
    // A finished recording of the automatic mode as a voice message, transcribed and sent.
    QCoro::Task<> addVoiceMessage(QString path, int seconds);
    void showError(const QString& text);
    void changed();
    bool busy() const;
    // Waits until no reply request runs, so one runs at a time.
    QCoro::Task<> untilIdle();

    QWidget& page_;
    View view_;
    AiConversation& conversation_;
    LoginManager& login_;
    QString phone_;
    std::unique_ptr<VoiceRecorderHelper> recorder_;
    std::unique_ptr<MediaPlayer> player_;
    bool isRecording_ = false;
    bool isMicHeld_ = false;
    double voiceLevel_ = 0;
    double wavePhase_ = 0;
    std::optional<quint64> playing_;
    std::optional<quint64> transcribing_;
};
