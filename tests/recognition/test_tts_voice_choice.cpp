/*
 * Checks how a text's language and an optional voice name are matched to one engine and one voice,
 * using two made-up engine listings instead of real engines. The same listings feed the three
 * things built from them: the choice itself, the voice list shown to the user and the log message
 * for when nothing fits. The functions under test take the offers as arguments, so no setup is
 * shared between cases; only the case on missing locale data touches process-wide state, the
 * default locale, and puts it back.
 */
#include "platform/tts_voice_choice.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What speech-dispatcher with eSpeak NG lists: Mandarin under the C locale (its "cmn" is no Qt
// locale), Cantonese as yue_HK, English, and a variant of the Mandarin voice.
TtsEngineOffer ttsChoiceSpeechd() {
    // The order is part of the test: Cantonese, the "+Annie" variant and Hakka all stand before
    // the plain Mandarin voice, so a search that took the first Chinese-looking name would pick
    // the wrong one.
    return {u"speechd"_s,
            {{u"Chinese (Cantonese)"_s, QLocale(u"yue_HK"_s), {}, {}},
             {u"English (America)"_s, QLocale(u"en_US"_s), u"male"_s, {}},
             {u"Chinese (Mandarin, latin as English)+Annie"_s, QLocale::c(), {}, {}},
             {u"Hakka Chinese"_s, QLocale::c(), {}, {}},
             {u"Chinese (Mandarin, latin as English)"_s, QLocale::c(), {}, {}}}};
}

// flite: English voices only.
TtsEngineOffer ttsChoiceFlite() {
    // Two American voices come first and the British one last. That makes kal16 the expected pick
    // for en-US, and lets a row below take voices.last() as an engine with only another country's
    // English.
    return {u"flite"_s,
            {{u"kal16"_s, QLocale(u"en_US"_s), u"male"_s, {}},
             {u"slt"_s, QLocale(u"en_US"_s), u"female"_s, {}},
             {u"awb"_s, QLocale(u"en_GB"_s), u"male"_s, {}}}};
}

}  // namespace

Q_DECLARE_METATYPE(QList<TtsEngineOffer>)
Q_DECLARE_METATYPE(std::optional<TtsVoiceChoice>)

// The engine and voice that read a text, over what the engines list.
class TestTtsVoiceChoice : public QObject {
    Q_OBJECT

private slots:
    // An empty engine and voice in a row mean that no choice is expected. Rows that offer both
    // engines vary their order, so the result cannot rest on which engine is listed first.
    void choosesTheEngineAndVoice_data() {
        QTest::addColumn<QList<TtsEngineOffer>>("offers");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voiceName");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("voice");

        const TtsEngineOffer speechd = ttsChoiceSpeechd();
        const TtsEngineOffer flite = ttsChoiceFlite();
        const QString mandarin = u"Chinese (Mandarin, latin as English)"_s;
        QTest::newRow("speechd with a cmn voice speaks Mandarin")
            << QList{flite, speechd} << u"zh-CN"_s << QString() << u"speechd"_s << mandarin;
        QTest::newRow("English goes to speechd too, before flite")
            << QList{flite, speechd} << u"en-US"_s << QString() << u"speechd"_s << u"English (America)"_s;
        QTest::newRow("Cantonese is not Mandarin's stand-in")
            << QList{speechd} << u"zh-HK"_s << QString() << u"speechd"_s << u"Chinese (Cantonese)"_s;
        // The name outranks both the language and the preferred engine: slt is an English flite
        // voice, yet it is chosen for a zh-CN text.
        QTest::newRow("a voice asked by name wins")
            << QList{speechd, flite} << u"zh-CN"_s << u"slt"_s << u"flite"_s << u"slt"_s;
        QTest::newRow("a variant only by name")
            << QList{speechd} << u"zh-CN"_s << u"Chinese (Mandarin, latin as English)+Annie"_s << u"speechd"_s
            << u"Chinese (Mandarin, latin as English)+Annie"_s;
        QTest::newRow("a name no engine has falls back to the language")
            << QList{speechd} << u"zh-CN"_s << u"Microsoft Huihui"_s << u"speechd"_s << mandarin;
        QTest::newRow("flite only: English")
            << QList{flite} << u"en-US"_s << QString() << u"flite"_s << u"kal16"_s;
        QTest::newRow("flite only: same language, other country")
            << QList{TtsEngineOffer{u"flite"_s, {ttsChoiceFlite().voices.last()}}} << u"en-US"_s << QString()
            << u"flite"_s << u"awb"_s;
        QTest::newRow("flite only: no Mandarin")
            << QList{flite} << u"zh-CN"_s << QString() << QString() << QString();
        QTest::newRow("no engine") << QList<TtsEngineOffer>() << u"zh-CN"_s << QString() << QString()
                                   << QString();
        // An engine without voices must not be chosen just because it is preferred, and flite's
        // English is no substitute for Mandarin, so the answer is no choice at all.
        QTest::newRow("speechd without voices, flite English")
            << QList{TtsEngineOffer{u"speechd"_s, {}}, flite} << u"zh-CN"_s << QString() << QString()
            << QString();
    }
    void choosesTheEngineAndVoice() {
        QFETCH(QList<TtsEngineOffer>, offers);
        QFETCH(QString, language);
        QFETCH(QString, voiceName);
        QFETCH(QString, engine);
        QFETCH(QString, voice);
        const std::optional<TtsVoiceChoice> choice = chooseTtsVoice(offers, language, voiceName);
        // A missing choice is turned into empty strings, which lets one comparison serve the rows
        // with and without a result.
        QCOMPARE(choice ? choice->engine : QString(), engine);
        QCOMPARE(choice ? choice->voice.name : QString(), voice);
    }

    // A voice named for a language Qt knows but has no locale data for ("Papiamento") speaks an
    // unknown language, not the process's own: in a zh_CN client it is no Mandarin voice.
    void aVoiceOfALanguageWithoutLocaleDataIsNoMandarin() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        const TtsEngineOffer offer{u"speechd"_s, {{u"Papiamento"_s, QLocale::c(), {}, {}}}};
        const QLocale spoken = ttsSpokenLocale(offer.voices.first());
        const QVariantList list = ttsVoiceListEntries({offer});
        const std::optional<TtsVoiceChoice> choice = chooseTtsVoice({offer}, u"zh-CN"_s, QString());
        // The default locale belongs to the whole process, and a failing QCOMPARE returns from the
        // function at once. All results are therefore gathered first and the locale is restored
        // before any check, or a failure would leak zh_CN into later cases.
        QLocale::setDefault(before);
        QCOMPARE(spoken.language(), QLocale::C);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().toMap().value(u"locale"_s).toString(), QString());
        QVERIFY(!choice);
    }

    // The voice list shows speech-dispatcher's Mandarin voice as a zh-CN voice, first, without
    // its variants.
    void voiceListNamesTheChineseVoices() {
        // flite is passed first, but the expected list starts with speechd's voices; within each
        // engine the listed order is kept. The variant is left out here even though it can still
        // be chosen by its full name.
        const QVariantList list = ttsVoiceListEntries({ttsChoiceFlite(), ttsChoiceSpeechd()});
        QStringList names;
        QHash<QString, QString> locales;
        for (const QVariant& entry : list) {
            const QVariantMap map = entry.toMap();
            names << map.value(u"name"_s).toString();
            locales.insert(map.value(u"name"_s).toString(), map.value(u"locale"_s).toString());
        }
        QCOMPARE(names,
                 (QStringList{u"Chinese (Cantonese)"_s, u"English (America)"_s, u"Hakka Chinese"_s,
                              u"Chinese (Mandarin, latin as English)"_s, u"kal16"_s, u"slt"_s, u"awb"_s}));
        QCOMPARE(locales.value(u"Chinese (Mandarin, latin as English)"_s), u"zh-CN"_s);
        QCOMPARE(locales.value(u"Chinese (Cantonese)"_s), u"yue-HK"_s);
        // "Chinese" in a name is not enough to make a voice Mandarin: Hakka stays in the list but
        // with an empty locale.
        QCOMPARE(locales.value(u"Hakka Chinese"_s), QString());
        QCOMPARE(list.at(1).toMap().value(u"gender"_s).toString(), u"male"_s);
    }

    // With no voice for the language the log names each engine found and its voices.
    void noVoiceMessageNamesEnginesAndVoices() {
        QCOMPARE(
            ttsNoVoiceMessage({ttsChoiceFlite(), TtsEngineOffer{u"speechd"_s, {}}}, u"zh-CN"_s),
            u"⚠️ 没有可朗读 zh-CN 的语音；找到的朗读引擎：flite（3 个语音：kal16、slt、awb）；speechd（0 个语音）"_s);
        QCOMPARE(ttsNoVoiceMessage({}, u"zh-CN"_s),
                 u"⚠️ 没有可朗读 zh-CN 的语音；找到的朗读引擎：无"_s);
        TtsEngineOffer many{u"speechd"_s, {}};
        // The names run from v0 to v19 and the message must end with v11, so it stops after twelve
        // names and marks the rest as left out.
        for (int i = 0; i < 20; ++i) many.voices.append({u"v%1"_s.arg(i), QLocale::c(), {}, {}});
        QVERIFY(ttsNoVoiceMessage({many}, u"zh-CN"_s).endsWith(u"v11 等）"_s));
    }
};

MOSS_TEST(TestTtsVoiceChoice, unit)
#include "test_tts_voice_choice.moc"
