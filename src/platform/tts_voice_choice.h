#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariantList>
#include <optional>

// Which speech engine and voice read a text aloud, decided over what the engines list, without the
// engines themselves (the speech library asks them and applies the choice).

// A voice as an engine lists it.
struct TtsOfferedVoice {
    QString name;
    // QLocale::c() where the engine names a language Qt does not know (speech-dispatcher lists
    // eSpeak NG's Mandarin as "cmn", which Qt has no locale for).
    QLocale locale;
    // "male", "female" or "".
    QString gender;
    // "child" or "".
    QString age;
};

// What one engine offers: its name as Qt TextToSpeech knows it ("speechd", "flite") and its voices.
struct TtsEngineOffer {
    QString engine;
    QList<TtsOfferedVoice> voices;
};

struct TtsVoiceChoice {
    QString engine;
    TtsOfferedVoice voice;
    bool operator==(const TtsVoiceChoice& other) const {
        return engine == other.engine && voice.name == other.voice.name && voice.locale == other.voice.locale;
    }
};

// The engines tried, most preferred first: speech-dispatcher (with eSpeak NG it speaks Mandarin and
// most other languages), then flite (English only).
const QStringList& ttsEnginePreference();

// The language a voice speaks: its locale, or for a voice listed under the C locale whose name
// begins with a language's English name ("Chinese (Mandarin, latin as English)") that language's
// main locale (zh_CN). C when neither tells.
QLocale ttsSpokenLocale(const TtsOfferedVoice& voice);

// The engine and voice for `language` ("zh-CN"), trying the engines in ttsEnginePreference order
// (others after them, in the given order):
// - a voice named `voiceName` (not empty) wherever it is offered, since the user chose it;
// - else, engine by engine, a voice speaking exactly that locale, then one of the same language.
// speech-dispatcher's voice variants ("English+Alex") are taken only by name. None when no engine
// has a voice for the language.
std::optional<TtsVoiceChoice> chooseTtsVoice(const QList<TtsEngineOffer>& offers, const QString& language,
                                             const QString& voiceName);

// The voice list of the speech channel ("getVoices"): one map {"name", "locale" ("zh-CN" form, ""
// when unknown), "gender", "age"} per voice, engines in preference order, variants and repeats
// left out.
QVariantList ttsVoiceListEntries(const QList<TtsEngineOffer>& offers);

// The log line when no engine has a voice for `language`: the language, then each engine found
// with how many voices it offers and the first of their names.
QString ttsNoVoiceMessage(const QList<TtsEngineOffer>& offers, const QString& language);
