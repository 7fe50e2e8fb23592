/*
 * Speaks texts through the host and finds out by polling when the host has finished. speak() sends
 * the cleaned text with the stored settings; once the host has accepted it, watchCompletion()
 * starts a ticker whose ticks ask the host whether it still speaks, and the first answer other
 * than true ends the reading through finishSpeaking(). speaking_ tells whether a reading runs and
 * generation_ which one, so answers that arrive after a new speak or a stop are dropped. Settings
 * are read when the text is sent, so setConfig() has to come before speak() to affect a reading.
 */
#include "core/recognition/tts_helper.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/test_reset.h"
#include "base/ticker.h"
#include "platform/platform_channel.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

PlatformChannel& ttsHelperChannel() {
    return PlatformChannel::named(PlatformChannel::kDesktopTts);
}

// The voice kinds that the host's default voice reads with a pitch factor instead of a voice name.
bool isVoiceKind(const QString& voice) {
    return voice == u"default" || voice == u"female" || voice == u"male" || voice == u"child";
}

// A value within [low, high]; `current` for a value that is no number.
double clampOr(double value, double low, double high, double current) {
    return std::isnan(value) ? current : std::clamp(value, low, high);
}

}  // namespace

TtsHelper& TtsHelper::instance() {
    // Stays allocated until the process ends, so no QObject destructor runs during static
    // destruction.
    static TtsHelper* const helper = new TtsHelper();
    return *helper;
}

QCoro::Task<> TtsHelper::init() {
    if (initialized_) co_return;
    initialized_ = true;
    Logger::logInfo(u"🔊 桌面端朗读走系统语音通道（SAPI）"_s);
}

QString TtsHelper::_cleanForTts(const QString& text) {
    static const QRegularExpression stars(u"\\*+"_s);
    static const QRegularExpression headings(u"^#+\\s*"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression listMarks(u"^\\s*[-•·]\\s+"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression spacedHyphen(u"\\s+-\\s+"_s);
    static const QRegularExpression underscoresAndTildes(u"[_~]"_s);
    static const QRegularExpression spaceRuns(u"[ \\t]{2,}"_s);
    QString cleaned = text;
    // Stars go first, so a heading or list mark wrapped in them stands at the line start for the
    // patterns below: "**# Plan**" becomes "# Plan", then "Plan".
    cleaned.remove(stars);
    cleaned.remove(u'`');
    cleaned.remove(headings);
    // Has to run before spacedHyphen, whose whitespace also matches a line break: a second line "-
    // b" after "a" becomes "b" here, but would be joined there as "a，b".
    cleaned.remove(listMarks);
    cleaned.replace(spacedHyphen, u"，"_s);
    cleaned.remove(underscoresAndTildes);
    // Runs after the marks are gone because they leave gaps: "a _ b" turns into "a", two spaces,
    // "b", and then into "a b".
    cleaned.replace(spaceRuns, u" "_s);
    return cleaned.trimmed();
}

double TtsHelper::_effectivePitch(double pitch, const QString& voice) {
    double factor = 1.0;
    if (voice == u"female")
        factor = 1.25;
    else if (voice == u"male")
        factor = 0.8;
    else if (voice == u"child")
        factor = 1.5;
    // A pitch of 1.8 for "female" gives 2.25 and is cut to 2.0; 0.6 for "male" gives 0.48 and is
    // raised to 0.5. Voices outside the three kinds keep the factor 1.
    return std::clamp(pitch * factor, 0.5, 2.0);
}

QCoro::Task<bool> TtsHelper::speak(QString text) {
    const QString cleaned = _cleanForTts(text);
    if (cleaned.isEmpty()) co_return false;
    QVariantMap arguments;
    arguments.insert(u"text"_s, cleaned);
    arguments.insert(u"language"_s, language_);
    arguments.insert(u"rate"_s, rate_);
    arguments.insert(u"volume"_s, volume_);
    arguments.insert(u"pitch"_s, _effectivePitch(pitch_, voice_));
    // A voice kind is no voice name: the host gets an empty name, and the kind shows in the pitch
    // sent above.
    arguments.insert(u"voice"_s, isVoiceKind(voice_) ? QString() : voice_);
    QVariant answer;
    try {
        answer = co_await ttsHelperChannel().invokeMethod(u"speak"_s, arguments);
    } catch (const PlatformChannelError& e) {
        // The branches differ in their log text alone. Each answers false and leaves a reading
        // already under way, with its poll, as it was.
        if (e.kind() == PlatformErrorKind::notImplemented) {
            Logger::logError(u"❌ 桌面端朗读通道未注册"_s);
        } else if (e.kind() == PlatformErrorKind::platform) {
            Logger::logError(u"❌ 桌面端朗读失败："_s + errorText(e));
        } else {
            Logger::logError(u"❌ 桌面端朗读失败: "_s + errorText(e));
        }
        co_return false;
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 桌面端朗读失败: "_s + errorText(e));
        co_return false;
    }
    // Anything but a real boolean true counts as not started, so a null answer or the text "true"
    // starts no poll.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return false;
    // Emitted after the host took the new text, so a speak that fails reports no interruption.
    if (speaking_) emit interrupted();
    speaking_ = true;
    watchCompletion();
    co_return true;
}

void TtsHelper::watchCompletion() {
    cancelPoll();
    // Makes answers still on their way for the earlier reading stale.
    ++generation_;
    poll_ = TickerFactory::instance().create(this);
    connect(poll_, &Ticker::ticked, this, &TtsHelper::tick);
    poll_->start(300ms);
}

void TtsHelper::tick() {
    if (!speaking_) {
        cancelPoll();
        return;
    }
    // The tick does not wait for the answer, so a slow host can have several questions open at
    // once. The first that ends the reading clears speaking_, and the others then change nothing.
    spawn(askStillSpeaking(generation_), u"朗读状态"_s);
}

QCoro::Task<> TtsHelper::askStillSpeaking(quint64 generation) {
    bool still = false;
    try {
        const QVariant answer = co_await ttsHelperChannel().invokeMethod(u"isSpeaking"_s);
        still = answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception&) {
        // A host that cannot tell has finished as far as the screens are concerned.
    }
    // An answer for an older reading, or one after the end was seen, changes nothing.
    if (generation != generation_ || !speaking_ || still) co_return;
    finishSpeaking();
}

void TtsHelper::finishSpeaking() {
    // Poll and flag are settled before the callback runs, so the callback may start a new speak.
    cancelPoll();
    speaking_ = false;
    // Calls a copy, which stays alive when the callback replaces onComplete.
    if (const std::function<void()> complete = onComplete) complete();
}

void TtsHelper::cancelPoll() {
    if (!poll_) return;
    poll_->stop();
    // tick() can get here while this ticker is still emitting its signal, so the deletion waits
    // for the event loop.
    poll_->deleteLater();
    poll_ = nullptr;
}

QCoro::Task<> TtsHelper::stop() {
    // All local state changes before the host is asked: isSpeaking() is false at once, an answer
    // on its way finds a newer generation, and a host error cannot bring the reading back.
    cancelPoll();
    ++generation_;
    const bool wasSpeaking = speaking_;
    speaking_ = false;
    if (wasSpeaking) emit interrupted();
    try {
        co_await ttsHelperChannel().invokeMethod(u"stop"_s);
    } catch (const std::exception& e) {
        Logger::logWarn(u"桌面端停止朗读失败（已忽略）："_s + errorText(e));
    }
}

void TtsHelper::setConfig(const QString& language, const QString& voice, double pitch, double rate,
                          double volume) {
    if (!language.isEmpty()) language_ = language;
    if (!voice.isEmpty()) voice_ = voice;
    // A NaN keeps the present value, while a pitch of 7 becomes 2.
    pitch_ = clampOr(pitch, 0.5, 2.0, pitch_);
    rate_ = clampOr(rate, 0.0, 1.0, rate_);
    volume_ = clampOr(volume, 0.0, 1.0, volume_);
}

namespace {

// The language of a "zh-CN"-form code; "zh-HK" reads as Cantonese. C when Qt does not know it.
QLocale::Language ttsLanguageOf(const QString& code) {
    const QLocale locale(QString(code).replace(u'-', u'_'));
    if (locale.language() == QLocale::Chinese && locale.territory() == QLocale::HongKong) return QLocale::Cantonese;
    return locale.language();
}

}  // namespace

bool ttsVoiceSpeaks(const QString& voiceLocale, const QString& language) {
    if (voiceLocale.trimmed().isEmpty()) return false;
    const QLocale::Language spoken = ttsLanguageOf(voiceLocale.trimmed());
    // Codes that Qt does not know read as C, so without this test two unknown ones would match
    // each other.
    return spoken != QLocale::C && spoken != QLocale::AnyLanguage && spoken == ttsLanguageOf(language);
}

QList<TtsVoice> ttsVoicesOf(const QList<TtsVoice>& voices, const QString& language) {
    QList<TtsVoice> out;
    for (const TtsVoice& voice : voices)
        if (ttsVoiceSpeaks(voice.locale, language)) out.append(voice);
    return out;
}

QCoro::Task<QList<TtsVoice>> TtsHelper::getAvailableVoices() {
    QVariant answer;
    try {
        answer = co_await ttsHelperChannel().invokeMethod(u"getVoices"_s);
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 读取系统语音清单失败: "_s + errorText(e));
        co_return QList<TtsVoice>();
    }
    QList<TtsVoice> voices;
    // An empty answer gives an empty list here, so the loop adds no voice.
    for (const QVariant& element : answer.toList()) {
        QVariantMap entry;
        if (element.typeId() == QMetaType::QVariantMap) {
            entry = element.toMap();
        } else if (element.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = element.toHash();
            for (auto it = hash.begin(); it != hash.end(); ++it) entry.insert(it.key(), it.value());
        } else {
            continue;
        }
        voices.append({entry.value(u"name"_s).toString(), entry.value(u"locale"_s).toString(),
                       entry.value(u"gender"_s).toString(), entry.value(u"age"_s).toString()});
    }
    co_return voices;
}

void TtsHelper::resetForTesting() {
    TtsHelper& helper = instance();
    // Deleted at once so that no tick reaches the next test; the QPointer clears itself.
    if (helper.poll_) delete helper.poll_.data();
    helper.initialized_ = false;
    helper.speaking_ = false;
    helper.language_ = QString::fromLatin1(kDefaultLanguage);
    helper.rate_ = 0.5;
    helper.pitch_ = 1.0;
    helper.volume_ = 1.0;
    helper.voice_ = QString::fromLatin1(kDefaultVoice);
    helper.onComplete = nullptr;
    // Counted up and not set to 0, or a late answer from an earlier test could match the number of
    // a new reading.
    ++helper.generation_;
}

MOSS_TEST_RESET(TtsHelper::resetForTesting)
