/*
 * Picks a speech engine and voice from the lists the engines offer, and builds the voice list and
 * the log text from the same data. Choice and list both sort the offers by engine preference first
 * and both use ttsSpokenLocale() to decide what a voice speaks, so they agree on its language. The
 * functions keep no state between calls apart from two constant tables built on first use.
 */
#include "platform/tts_voice_choice.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <algorithm>

namespace {

// Names listed per engine in the log line; speech-dispatcher alone offers over a hundred.
constexpr int kLoggedVoiceNames = 12;

// QLocale names use an underscore, so "zh-CN" is read as "zh_CN". A code Qt does not know gives
// the C locale, which callers treat as unknown.
QLocale localeOfCode(const QString& code) {
    return QLocale(QString(code).replace(u'-', u'_'));
}

// "zh-CN"-style text of a locale; "" for a language Qt does not know.
QString ttsLocaleText(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QString();
    return locale.name().replace(u'_', u'-');
}

bool isVariant(const TtsOfferedVoice& voice) {
    return voice.name.contains(u'+');
}

// Looks up a language by Qt's English name for it. The table is built once from Qt's whole
// language range; C stands for "no such name".
QLocale::Language languageNamed(const QString& englishName) {
    static const QHash<QString, QLocale::Language> byName = [] {
        QHash<QString, QLocale::Language> names;
        for (int l = QLocale::Abkhazian; l <= QLocale::LastLanguage; ++l)
            names.insert(QLocale::languageToString(QLocale::Language(l)), QLocale::Language(l));
        return names;
    }();
    return byName.value(englishName, QLocale::C);
}

// The offers with the preferred engines first, the rest in their given order.
QList<TtsEngineOffer> inPreferenceOrder(const QList<TtsEngineOffer>& offers) {
    QList<TtsEngineOffer> ordered = offers;
    const auto rank = [](const TtsEngineOffer& offer) {
        const qsizetype at = ttsEnginePreference().indexOf(offer.engine);
        // Engines outside the preference list share the rank after its last entry, and the stable
        // sort keeps their given order. Offers from "x", "flite" and "speechd" come out as
        // "speechd", "flite", "x".
        return at < 0 ? ttsEnginePreference().size() : at;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const TtsEngineOffer& a, const TtsEngineOffer& b) { return rank(a) < rank(b); });
    return ordered;
}

}  // namespace

const QStringList& ttsEnginePreference() {
    static const QStringList engines = {QStringLiteral("speechd"), QStringLiteral("flite")};
    return engines;
}

QLocale ttsSpokenLocale(const TtsOfferedVoice& voice) {
    // A locale given by the engine wins; the name is examined only when there is none.
    if (voice.locale.language() != QLocale::C) return voice.locale;
    // Only the part before the first " (" is looked up: "Chinese (Mandarin, latin as English)"
    // gives "Chinese".
    const qsizetype bracket = voice.name.indexOf(QStringLiteral(" ("));
    const QLocale::Language language = languageNamed(bracket < 0 ? voice.name : voice.name.left(bracket));
    if (language == QLocale::C) return QLocale::c();
    // A language Qt names but has no locale data for ("Papiamento") makes QLocale fall back to the
    // process's own locale: that voice's language is unknown, not the user's.
    const QLocale made(language);
    return made.language() == language ? made : QLocale::c();
}

std::optional<TtsVoiceChoice> chooseTtsVoice(const QList<TtsEngineOffer>& offers, const QString& language,
                                             const QString& voiceName) {
    const QList<TtsEngineOffer> ordered = inPreferenceOrder(offers);
    // Variants are not skipped here, so a user can pick one by its full name. A name no engine
    // offers falls through to the choice by language.
    if (!voiceName.isEmpty()) {
        for (const TtsEngineOffer& offer : ordered)
            for (const TtsOfferedVoice& voice : offer.voices)
                if (voice.name == voiceName) return TtsVoiceChoice{offer.engine, voice};
    }
    QLocale wanted = localeOfCode(language);
    // Without this, an unknown code would match the voices whose own language is unknown, as both
    // are C.
    if (wanted.language() == QLocale::C) return std::nullopt;
    // "zh-HK" is offered as Cantonese ("粤语"); Qt reads it as Chinese of Hong Kong.
    if (wanted.language() == QLocale::Chinese && wanted.territory() == QLocale::HongKong)
        wanted = QLocale(QLocale::Cantonese, QLocale::HongKong);
    for (const TtsEngineOffer& offer : ordered) {
        // The first voice with the right language but another territory, kept while the search for
        // an exact match goes on. It points into `ordered`, which lives until the function
        // returns.
        const TtsOfferedVoice* sameLanguage = nullptr;
        for (const TtsOfferedVoice& voice : offer.voices) {
            if (isVariant(voice)) continue;
            const QLocale spoken = ttsSpokenLocale(voice);
            if (spoken.language() != wanted.language()) continue;
            if (spoken.territory() == wanted.territory()) return TtsVoiceChoice{offer.engine, voice};
            if (!sameLanguage) sameLanguage = &voice;
        }
        // Engine preference outweighs the territory. If "en-GB" is wanted and speechd has only an
        // en-US voice, that one is taken even when flite offers en-GB.
        if (sameLanguage) return TtsVoiceChoice{offer.engine, *sameLanguage};
    }
    return std::nullopt;
}

QVariantList ttsVoiceListEntries(const QList<TtsEngineOffer>& offers) {
    QVariantList list;
    QSet<QString> seen;
    for (const TtsEngineOffer& offer : inPreferenceOrder(offers)) {
        for (const TtsOfferedVoice& voice : offer.voices) {
            // speech-dispatcher lists every eSpeak NG voice with every variant ("English+Alex"):
            // thousands of entries that are the same voices.
            if (isVariant(voice)) continue;
            const QString code = ttsLocaleText(ttsSpokenLocale(voice));
            // The engine is not part of the key, so a voice that two engines offer under the same
            // name and locale appears once, from the preferred engine. The same name with another
            // locale stays a separate entry.
            const QString key = voice.name + u'\n' + code;
            if (seen.contains(key)) continue;
            seen.insert(key);
            list.append(QVariantMap{{QStringLiteral("name"), voice.name},
                                    {QStringLiteral("locale"), code},
                                    {QStringLiteral("gender"), voice.gender},
                                    {QStringLiteral("age"), voice.age}});
        }
    }
    return list;
}

QString ttsNoVoiceMessage(const QList<TtsEngineOffer>& offers, const QString& language) {
    QStringList engines;
    for (const TtsEngineOffer& offer : offers) {
        QStringList names;
        for (const TtsOfferedVoice& voice : offer.voices)
            if (!isVariant(voice)) names << voice.name;
        // The count covers all voices that are not variants, while the names stop at
        // kLoggedVoiceNames: 15 voices show the number 15, twelve names and "等".
        QString text = QStringLiteral("%1（%2 个语音").arg(offer.engine).arg(names.size());
        if (!names.isEmpty()) {
            text += QStringLiteral("：") + names.mid(0, kLoggedVoiceNames).join(QStringLiteral("、"));
            if (names.size() > kLoggedVoiceNames) text += QStringLiteral(" 等");
        }
        engines << text + QStringLiteral("）");
    }
    // Both texts go in through one arg() call, so a percent sign in the language or a voice name
    // is not taken for a placeholder.
    return QStringLiteral("⚠️ 没有可朗读 %1 的语音；找到的朗读引擎：%2")
        .arg(language, engines.isEmpty() ? QStringLiteral("无") : engines.join(QStringLiteral("；")));
}
