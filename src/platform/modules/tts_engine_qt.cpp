// Reading aloud over Qt TextToSpeech, in a library of its own (libmoss_tts) with a thread of its
// own: the engines are made, asked and torn down there, so connecting to speech-dispatcher or
// listing its voices never holds the window.
//
// The engine and voice are chosen per language over what the engines list (chooseTtsVoice):
// speech-dispatcher when it has a voice for that language (with eSpeak NG it speaks Mandarin),
// else flite (English only); with none, "speak" answers false and the log names what was found.
//
// An engine's Error state is not taken as final. Qt's speech-dispatcher engine reports an error
// when it is made in a process whose default locale it has no voice for (the client runs in zh_CN,
// and eSpeak NG lists its Mandarin as "cmn", a language Qt does not know); it is connected and
// lists every voice all the same, and speaks once a voice is set, so it is kept. An engine that
// could not reach its daemon (one it spawned may still be starting) is made again on the next call
// instead of being remembered as missing.

#include "base/logger.h"
#include "platform/desktop_tts_engine.h"
#include "platform/tts_voice_choice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QLocale>
#include <QPromise>
#include <QTextToSpeech>
#include <QThread>
#include <QVariantList>
#include <QVoice>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

TtsOfferedVoice offeredVoice(const QVoice& voice, const QLocale& listedUnder) {
    return {voice.name(), listedUnder,
            voice.gender() == QVoice::Male     ? QStringLiteral("male")
            : voice.gender() == QVoice::Female ? QStringLiteral("female")
                                               : QString(),
            voice.age() == QVoice::Child ? QStringLiteral("child") : QString()};
}

class Worker : public QObject {
public:
    QVariant handle(const QString& method, const QVariantMap& arguments) {
        if (method == u"speak") return speak(arguments);
        if (method == u"isSpeaking") return isSpeaking();
        if (method == u"stop") {
            if (current_) current_->stop();
            startDeadline_.reset();
            return QVariant();
        }
        if (method == u"getVoices") {
            // Asked again each time: voices added since (a new speech-dispatcher module) show up.
            offers_.reset();
            return ttsVoiceListEntries(offers());
        }
        return QVariant();
    }

    void release() {
        current_ = nullptr;
        startDeadline_.reset();
        qDeleteAll(engines_);
        engines_.clear();
    }

private:
    // The engine of that name, made on first use; null when it cannot work now. One that is not
    // installed is remembered as missing; one that lists no voice (its daemon not reachable yet)
    // is not: the next call makes it again.
    QTextToSpeech* engine(const QString& name) {
        if (auto found = engines_.find(name); found != engines_.end()) return *found;
        if (!QTextToSpeech::availableEngines().contains(name)) {
            engines_.insert(name, nullptr);
            return nullptr;
        }
        auto* made = new QTextToSpeech(name, this);
        if (made->state() == QTextToSpeech::Error && made->availableLocales().isEmpty()) {
            Logger::logDebug(
                QStringLiteral("朗读引擎 %1 暂不可用（下次再试）：%2").arg(name, made->errorString()));
            delete made;
            return nullptr;
        }
        // Once the engine says it speaks, its state tells when the reading ends.
        connect(made, &QTextToSpeech::stateChanged, this, [this, made](QTextToSpeech::State state) {
            if (made == current_ && state == QTextToSpeech::Speaking) startDeadline_.reset();
        });
        engines_.insert(name, made);
        return made;
    }

    // Speaking from the moment a text was taken until the engine reports the end. The engine
    // says it speaks only once its daemon has begun (speech-dispatcher loads its voice module on
    // the first text), so a text just taken counts as spoken until the engine speaks or ends,
    // for at most kStartWaitMs.
    bool isSpeaking() const {
        if (!current_) return false;
        if (current_->state() == QTextToSpeech::Speaking) return true;
        return startDeadline_ && !startDeadline_->hasExpired();
    }

    // Every voice of every engine that works, read once (an engine lists its voices per locale).
    const QList<TtsEngineOffer>& offers() {
        if (offers_) return *offers_;
        QList<TtsEngineOffer> found;
        for (const QString& name : ttsEnginePreference()) {
            QTextToSpeech* source = engine(name);
            if (!source) continue;
            TtsEngineOffer offer{name, {}};
            const QLocale before = source->locale();
            for (const QLocale& locale : source->availableLocales()) {
                source->setLocale(locale);
                for (const QVoice& voice : source->availableVoices())
                    offer.voices.append(offeredVoice(voice, locale));
            }
            source->setLocale(before);
            found.append(offer);
        }
        offers_ = std::move(found);
        return *offers_;
    }

    // The chosen engine set to the chosen voice; null (logged) when no engine has one.
    QTextToSpeech* engineFor(const QString& language, const QString& voiceName) {
        std::optional<TtsVoiceChoice> choice = chooseTtsVoice(offers(), language, voiceName);
        if (!choice) {
            // Perhaps speech-dispatcher has been installed or started since: read once more.
            offers_.reset();
            choice = chooseTtsVoice(offers(), language, voiceName);
        }
        if (!choice) {
            Logger::logWarn(ttsNoVoiceMessage(offers(), language));
            return nullptr;
        }
        QTextToSpeech* chosen = engine(choice->engine);
        if (!chosen) return nullptr;
        chosen->setLocale(choice->voice.locale);
        for (const QVoice& voice : chosen->availableVoices()) {
            if (voice.name() != choice->voice.name) continue;
            chosen->setVoice(voice);
            break;
        }
        if (chosen->voice().name() != choice->voice.name) {
            Logger::logWarn(QStringLiteral("⚠️ 朗读引擎 %1 没有接受语音 %2：%3")
                                .arg(choice->engine, choice->voice.name, chosen->errorString()));
            return nullptr;
        }
        return chosen;
    }

    bool speak(const QVariantMap& arguments) {
        const QString text = arguments.value(QStringLiteral("text")).toString();
        if (text.trimmed().isEmpty()) return false;
        QTextToSpeech* chosen = engineFor(arguments.value(QStringLiteral("language")).toString(),
                                          arguments.value(QStringLiteral("voice")).toString());
        if (current_ && current_ != chosen) current_->stop();
        current_ = chosen;
        if (!chosen) return false;
        const double rate = std::clamp(arguments.value(QStringLiteral("rate"), 0.5).toDouble(), 0.0, 1.0);
        const double pitch = std::clamp(arguments.value(QStringLiteral("pitch"), 1.0).toDouble(), 0.5, 2.0);
        const double volume = std::clamp(arguments.value(QStringLiteral("volume"), 1.0).toDouble(), 0.0, 1.0);
        chosen->setRate(rate * 2 - 1);
        chosen->setPitch(std::clamp(std::log2(pitch), -1.0, 1.0));
        chosen->setVolume(volume);
        // The state may still show an error from before (see the top of this file): only an error
        // raised by this text refuses it.
        bool refused = false;
        const QMetaObject::Connection watch =
            connect(chosen, &QTextToSpeech::errorOccurred, this, [&refused] { refused = true; });
        chosen->say(text);
        disconnect(watch);
        if (refused) {
            Logger::logWarn(QStringLiteral("⚠️ 朗读引擎 %1 未能朗读：%2")
                                .arg(chosen->engine(), chosen->errorString()));
            startDeadline_.reset();
            return false;
        }
        startDeadline_ = QDeadlineTimer(kStartWaitMs);
        return true;
    }

    // How long a text just taken counts as spoken while the engine has not said it began.
    static constexpr int kStartWaitMs = 10000;

    QHash<QString, QTextToSpeech*> engines_;
    std::optional<QList<TtsEngineOffer>> offers_;
    QTextToSpeech* current_ = nullptr;
    std::optional<QDeadlineTimer> startDeadline_;
};

class QtDesktopTts : public DesktopTtsEngine {
public:
    QtDesktopTts() {
        thread_.setObjectName(QStringLiteral("moss-tts"));
        worker_ = new Worker();
        worker_->moveToThread(&thread_);
        thread_.start();
        // The engines go before the application does; nothing of theirs runs past its exit.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { shutDown(); });
    }

    QFuture<QVariant> call(QString method, QVariantMap arguments) override {
        auto promise = std::make_shared<QPromise<QVariant>>();
        promise->start();
        QFuture<QVariant> future = promise->future();
        if (!thread_.isRunning()) {
            promise->addResult(QVariant());
            promise->finish();
            return future;
        }
        QMetaObject::invokeMethod(
            worker_,
            [worker = worker_, promise, method = std::move(method), arguments = std::move(arguments)] {
                promise->addResult(worker->handle(method, arguments));
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

private:
    // The engines are released on their thread, then the thread ends. A speech daemon that hangs
    // holds that thread inside the engine; the window still closes after a short wait.
    void shutDown() {
        if (!thread_.isRunning()) return;
        QMetaObject::invokeMethod(
            worker_,
            [worker = worker_] {
                worker->release();
                delete worker;
            },
            Qt::QueuedConnection);
        thread_.quit();
        thread_.wait(QDeadlineTimer(2000));
    }

    QThread thread_;
    Worker* worker_;
};

}  // namespace

extern "C" Q_DECL_EXPORT DesktopTtsEngine* mossCreateDesktopTts() {
    return new QtDesktopTts();
}
