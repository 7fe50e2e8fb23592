#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class Ticker;

// One voice the host reports; each field "" where the host left it out.
struct TtsVoice {
    QString name;
    QString locale;
    QString gender;
    QString age;
    bool operator==(const TtsVoice&) const = default;
};

// Whether a voice whose locale is `voiceLocale` ("zh-CN" form, "" when unknown) speaks the reading
// language `language`: the same language, any region ("en-GB" reads "en-US" texts); "zh-HK" is
// Cantonese. An unknown locale speaks no language.
bool ttsVoiceSpeaks(const QString& voiceLocale, const QString& language);
// The voices that speak `language`, in their order.
QList<TtsVoice> ttsVoicesOf(const QList<TtsVoice>& voices, const QString& language);

// Reads texts aloud through the host's channel "desktop_tts": cleans the Markdown marks off a text,
// sends it with the voice settings and polls the host every 300 ms until it has finished, then runs
// `onComplete` once. One process-wide instance; everything runs on the event loop and nothing
// throws. Log lines go under the logger "app".
class TtsHelper : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultLanguage = "zh-CN";
    static constexpr const char* kDefaultVoice = "default";

    static TtsHelper& instance();

    // The first call logs "🔊 桌面端朗读走系统语音通道（SAPI）"; later calls do nothing.
    QCoro::Task<> init();
    bool initialized() const { return initialized_; }

    // Cleans the text and asks the host to speak it; true when the host started. An empty cleaned
    // text answers false without asking. A new speak replaces the running poll.
    QCoro::Task<bool> speak(QString text);
    // Stops speaking; `onComplete` does not run. Host errors are logged and ignored.
    QCoro::Task<> stop();
    // A non-empty language or voice replaces the current one; rate and volume are clamped to
    // 0..1, pitch to 0.5..2.
    void setConfig(const QString& language, const QString& voice, double pitch, double rate, double volume);
    // The host's voices: every element that is a map; none on no answer or an error (logged).
    QCoro::Task<QList<TtsVoice>> getAvailableVoices();

    bool isSpeaking() const { return speaking_; }
    const QString& language() const { return language_; }
    const QString& voice() const { return voice_; }
    double rate() const { return rate_; }
    double pitch() const { return pitch_; }
    double volume() const { return volume_; }

    // Set by the screen that speaks, just before `speak`; run when the host reports the end.
    std::function<void()> onComplete;

    // The text as the host receives it (Markdown marks, list marks and extra spaces removed).
    static QString _cleanForTts(const QString& text);
    // `pitch` times the voice kind's factor ("female" 1.25, "male" 0.8, "child" 1.5), within 0.5..2.
    static double _effectivePitch(double pitch, const QString& voice);

    // Back to a fresh run's state (tests).
    static void resetForTesting();

signals:
    // The reading that was running ended because another one took the voice (a new speak or a
    // stop); its onComplete never runs.
    void interrupted();

private:
    TtsHelper() = default;
    void watchCompletion();
    void tick();
    QCoro::Task<> askStillSpeaking(quint64 generation);
    void finishSpeaking();
    void cancelPoll();

    bool initialized_ = false;
    bool speaking_ = false;
    QString language_ = QString::fromLatin1(kDefaultLanguage);
    double rate_ = 0.5;
    double pitch_ = 1.0;
    double volume_ = 1.0;
    QString voice_ = QString::fromLatin1(kDefaultVoice);
    QPointer<Ticker> poll_;
    // Which speak the poll belongs to; an answer of an older one changes nothing.
    quint64 generation_ = 0;
};
