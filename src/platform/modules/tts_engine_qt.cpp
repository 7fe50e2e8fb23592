// Reading aloud over Qt TextToSpeech, in a library of its own (libmoss_tts) with a thread of its
// own: the engines are made, asked and torn down there, so connecting to speech-dispatcher or
// listing its voices never holds the window.
//
// The engine and voice are chosen per language over what the engines list (chooseTtsVoice):
// speech-dispatcher when it has a voice for that language (with eSpeak NG it speaks Mandarin),
// else flite (English only); with none, "speak" answers false and the log names what was found.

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
        if (method == u"isSpeaking") return current_ && current_->state() == QTextToSpeech::Speaking;
        if (method == u"stop") {
            if (current_) current_->stop();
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
        qDeleteAll(engines_);
        engines_.clear();
    }

private:
    // The engine of that name, made on first use; null when it cannot work.
    QTextToSpeech* engine(const QString& name) {
        if (auto found = engines_.find(name); found != engines_.end()) return *found;
        QTextToSpeech* made = nullptr;
        if (QTextToSpeech::availableEngines().contains(name)) {
            made = new QTextToSpeech(name, this);
            if (made->state() == QTextToSpeech::Error) {
                delete made;
                made = nullptr;
            }
        }
        engines_.insert(name, made);
        return made;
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
        chosen->say(text);
        return chosen->state() != QTextToSpeech::Error;
    }

    QHash<QString, QTextToSpeech*> engines_;
    std::optional<QList<TtsEngineOffer>> offers_;
    QTextToSpeech* current_ = nullptr;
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
