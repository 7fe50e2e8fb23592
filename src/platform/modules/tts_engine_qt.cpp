// Reading aloud over Qt TextToSpeech, in a library of its own (libmoss_tts) with a thread of its
// own: the engines are made, asked and torn down there, so connecting to speech-dispatcher or
// listing its voices never holds the window.
//
// The engine is chosen per language: speech-dispatcher when it offers a voice for that locale
// (with eSpeak NG it speaks Mandarin), else flite (English only), else none, and "speak" then
// answers false.

#include "platform/desktop_tts_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QTextToSpeech>
#include <QThread>
#include <QVariantList>
#include <QVoice>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QStringList kEnginesByPreference = {QStringLiteral("speechd"), QStringLiteral("flite")};

QLocale localeOf(const QString& code) {
    return QLocale(QString(code).replace(u'-', u'_'));
}

// "zh-CN"-style text of a locale; "" for a language Qt does not know.
QString localeText(const QLocale& locale) {
    if (locale.language() == QLocale::C) return QString();
    return locale.name().replace(u'_', u'-');
}

bool sameLanguage(const QLocale& a, const QLocale& b) {
    return a.language() == b.language() && a.language() != QLocale::C;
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
        if (method == u"getVoices") return voices();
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

    // The preferred engine with a voice for `locale`, set to that locale (and to that voice when
    // the voice is only found by its name); null when none has one.
    QTextToSpeech* engineFor(const QLocale& locale) {
        for (const QString& name : kEnginesByPreference) {
            QTextToSpeech* candidate = engine(name);
            if (!candidate) continue;
            const QList<QLocale> locales = candidate->availableLocales();
            auto chosen = std::find(locales.begin(), locales.end(), locale);
            if (chosen == locales.end())
                chosen = std::find_if(locales.begin(), locales.end(),
                                      [&](const QLocale& offered) { return sameLanguage(offered, locale); });
            if (chosen != locales.end()) {
                candidate->setLocale(*chosen);
                if (!candidate->availableVoices().isEmpty()) return candidate;
            }
            // speech-dispatcher names some languages in a form Qt does not know (eSpeak NG's
            // Mandarin is "cmn"); those voices sit under the C locale, named after their language.
            if (locales.contains(QLocale::c())) {
                candidate->setLocale(QLocale::c());
                const QString languageName = QLocale::languageToString(locale.language());
                for (const QVoice& voice : candidate->availableVoices()) {
                    if (!voice.name().startsWith(languageName) || voice.name().contains(u'+')) continue;
                    candidate->setVoice(voice);
                    return candidate;
                }
            }
        }
        return nullptr;
    }

    bool speak(const QVariantMap& arguments) {
        const QString text = arguments.value(QStringLiteral("text")).toString();
        if (text.trimmed().isEmpty()) return false;
        QTextToSpeech* chosen = engineFor(localeOf(arguments.value(QStringLiteral("language")).toString()));
        if (current_ && current_ != chosen) current_->stop();
        current_ = chosen;
        if (!chosen) return false;
        const double rate = std::clamp(arguments.value(QStringLiteral("rate"), 0.5).toDouble(), 0.0, 1.0);
        const double pitch = std::clamp(arguments.value(QStringLiteral("pitch"), 1.0).toDouble(), 0.5, 2.0);
        const double volume = std::clamp(arguments.value(QStringLiteral("volume"), 1.0).toDouble(), 0.0, 1.0);
        chosen->setRate(rate * 2 - 1);
        chosen->setPitch(std::clamp(std::log2(pitch), -1.0, 1.0));
        chosen->setVolume(volume);
        const QString voiceName = arguments.value(QStringLiteral("voice")).toString();
        if (!voiceName.isEmpty()) {
            for (const QVoice& voice : chosen->availableVoices()) {
                if (voice.name() != voiceName) continue;
                chosen->setVoice(voice);
                break;
            }
        }
        chosen->say(text);
        return chosen->state() != QTextToSpeech::Error;
    }

    QVariantList voices() {
        QVariantList list;
        QSet<QString> seen;
        for (const QString& name : kEnginesByPreference) {
            QTextToSpeech* source = engine(name);
            if (!source) continue;
            const QLocale before = source->locale();
            for (const QLocale& locale : source->availableLocales()) {
                source->setLocale(locale);
                for (const QVoice& voice : source->availableVoices()) {
                    // speech-dispatcher also lists every eSpeak NG voice with every variant
                    // ("English+Alex"): thousands of entries that are the same voices.
                    if (voice.name().contains(u'+')) continue;
                    const QString code = localeText(voice.locale());
                    if (seen.contains(voice.name() + u'\n' + code)) continue;
                    seen.insert(voice.name() + u'\n' + code);
                    QVariantMap entry;
                    entry.insert(QStringLiteral("name"), voice.name());
                    entry.insert(QStringLiteral("locale"), code);
                    entry.insert(QStringLiteral("gender"),
                                 voice.gender() == QVoice::Male     ? QStringLiteral("male")
                                 : voice.gender() == QVoice::Female ? QStringLiteral("female")
                                                                    : QString());
                    entry.insert(QStringLiteral("age"),
                                 voice.age() == QVoice::Child ? QStringLiteral("child") : QString());
                    list.append(entry);
                }
            }
            source->setLocale(before);
        }
        return list;
    }

    QHash<QString, QTextToSpeech*> engines_;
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
