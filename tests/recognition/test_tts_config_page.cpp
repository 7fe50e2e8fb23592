/*
 * Drives the voice settings page with scripted service replies and a scripted speech host, and
 * checks the widgets, the shared TtsHelper and the requests sent. Each test, and each data row,
 * gets a fresh bed and host. A test first registers the replies and voices it needs and then opens
 * the page, which loads the settings and, if that worked, asks the host for its voices. Changes on
 * the page reach TtsHelper at once but reach the service only through a save or a reset. The
 * static text helpers are checked without opening a page.
 */
#include "base/error_code.h"
#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/fake_tts_host.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/recognition/tts_config_page.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kTtsConfigPagePhone = u"13800138000"_s;
const QString kTtsConfigPageConfig = u"/mosstally/tts/config/13800138000"_s;
const QString kTtsConfigPageSave = u"/mosstally/tts/config/save"_s;

// Takes any values, including ones out of range, so a test can feed the page settings it has to
// correct.
Json configData(const char* language, double rate, double pitch, double volume, const char* voice) {
    Json data = Json::object();
    data["language"] = language;
    data["speech_rate"] = rate;
    data["pitch"] = pitch;
    data["volume"] = volume;
    data["voice"] = voice;
    return data;
}

// Age is left empty by most callers; the key is still present in the map, with an empty string.
QVariantMap voice(const QString& name, const QString& locale, const QString& gender,
                  const QString& age = {}) {
    return {{u"name"_s, name}, {u"locale"_s, locale}, {u"gender"_s, gender}, {u"age"_s, age}};
}

}  // namespace

// The voice settings page against the fake service and a fake speech host: what it loads and
// shows, what it pushes into the reader, how saves end, and the sample reading.
class TestTtsConfigPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeTtsHost> host_;
    // Points at the page pushed last. Cleared in cleanup before the bed goes, so it does not
    // dangle between tests.
    TtsConfigPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Searches below the page by type and object name; a wrong name or type gives a null pointer,
    // which callers use unchecked.
    template <class W>
    W* find(const QString& name) const {
        return page_->findChild<W*>(name);
    }
    // Replies and voices must be set before this call. It returns once the host has been asked for
    // its voices, which does not mean that the answer has been shown, so callers still wait for
    // whatever depends on the list. A test whose settings load fails cannot use it, because the
    // host is then not asked and the count stays 0.
    void open() {
        page_ = bed_->push(new TtsConfigPage(kTtsConfigPagePhone));
        QTRY_VERIFY(!page_->loading());
        // The voice list follows the settings.
        QTRY_COMPARE(host_->count(u"getVoices"_s), 1);
    }
    QStringList boxLabels(const QString& name) const {
        QStringList labels;
        auto* box = find<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i) labels << box->itemText(i);
        return labels;
    }
    QStringList codes(const QList<TtsConfigPage::Option>& options) const {
        QStringList list;
        for (const auto& o : options) list << o.code;
        return list;
    }

private slots:
    // Qt Test calls this before every test function and every data row, so the request and call
    // counts in the tests start from zero.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        host_.emplace();
        bed_->signIn(kTtsConfigPagePhone);
        QVERIFY(bed_->open());
    }
    // The bed goes before the host, so the page is not left running with the host it talks to
    // already gone.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        host_.reset();
    }

    void valueTexts() {
        // 0.125 is 12.5 percent and must round up to 13; rounding halves to even would give 12.
        QCOMPARE(TtsConfigPage::volumeText(0.125), u"13%"_s);
        QCOMPARE(TtsConfigPage::volumeText(1.0), u"100%"_s);
        QCOMPARE(TtsConfigPage::volumeText(0.0), u"0%"_s);
        QCOMPARE(TtsConfigPage::rateText(0.34), u"慢"_s);
        // Both borders belong to the middle band: 0.35 and 0.65 read 中, while 0.34 is 慢 and 0.66
        // is 快.
        QCOMPARE(TtsConfigPage::rateText(0.35), u"中"_s);
        QCOMPARE(TtsConfigPage::rateText(0.65), u"中"_s);
        QCOMPARE(TtsConfigPage::rateText(0.66), u"快"_s);
        QCOMPARE(TtsConfigPage::pitchText(0.5), u"0.5x"_s);
        QCOMPARE(TtsConfigPage::pitchText(1.0), u"1.0x"_s);
        // 1.25 is exact in binary and lies midway between 1.2 and 1.3, so this row fixes that
        // halves go up.
        QCOMPARE(TtsConfigPage::pitchText(1.25), u"1.3x"_s);
    }

    // The rows show that surrounding spaces and letter case do not matter. The brackets hold the
    // parts that are known, joined by a dot, and disappear when there are none.
    void voiceAndLanguageLabels_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("label");
        QTest::newRow("language and gender")
            << u" zh-CN "_s << u"Female"_s << QString() << u"V（普通话·女声）"_s;
        // " CHILD" gives 童声 although the gender is male: a child's age replaces the gender in the
        // label.
        QTest::newRow("child wins") << u"en-GB"_s << u"male"_s << u" CHILD"_s << u"V（英语（英）·童声）"_s;
        QTest::newRow("gender only") << QString() << u" male "_s << QString() << u"V（男声）"_s;
        // A locale outside the table appears as its raw code, and "neutral" adds nothing after it.
        QTest::newRow("unknown locale") << u"sv-SE"_s << u"neutral"_s << QString() << u"V（sv-SE）"_s;
        QTest::newRow("nothing known") << u"  "_s << u"other"_s << u"adult"_s << u"V"_s;
    }
    void voiceAndLanguageLabels() {
        QFETCH(QString, locale);
        QFETCH(QString, gender);
        QFETCH(QString, age);
        QFETCH(QString, label);
        QCOMPARE(TtsConfigPage::_voiceLabel(u"V"_s, locale, gender, age), label);
    }

    void languageTable() {
        QCOMPARE(TtsConfigPage::_languageLabel(u"zh-HK"_s), u"粤语"_s);
        QCOMPARE(TtsConfigPage::_languageLabel(u"pt-BR"_s), u"葡萄牙语（巴西）"_s);
        QCOMPARE(TtsConfigPage::_languageLabel(u"nl-NL"_s), u"荷兰语"_s);
        // A code that is not in the table comes back unchanged, so the label is never empty for
        // it.
        QCOMPARE(TtsConfigPage::_languageLabel(u"xx-YY"_s), u"xx-YY"_s);
    }

    // Clamped values, a voice the host no longer reports, a language this system does not list.
    void loadShowsClampedValuesAndSystemVoices() {
        // Each value but one needs correcting: rate 1.4 becomes 1.0, pitch 0.2 becomes 0.5, the
        // voice "Gone" becomes "default" and ja-JP is shown as zh-CN. Volume 0.125 is in range and
        // stays.
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("ja-JP", 1.4, 0.2, 0.125, "Gone")));
        host_->voices = FakeTtsHost::Answer::of(QVariantList{voice(u"Mandarin"_s, u"zh-CN"_s, u"female"_s),
                                                             voice(u"  "_s, u"en-US"_s, u""_s),
                                                             voice(u" Alan "_s, u"en-US"_s, u"male"_s)});
        open();
        QTRY_COMPARE(page_->language(), u"zh-CN"_s);
        QCOMPARE(page_->rate(), 1.0);
        QCOMPARE(page_->pitch(), 0.5);
        QCOMPARE(page_->volume(), 0.125);
        QCOMPARE(find<QLabel>(u"ttsRateValue"_s)->text(), u"快"_s);
        QCOMPARE(find<QLabel>(u"ttsPitchValue"_s)->text(), u"0.5x"_s);
        QCOMPARE(find<QLabel>(u"ttsVolumeValue"_s)->text(), u"13%"_s);
        // The voices of the language shown (普通话) only.
        QCOMPARE(boxLabels(u"ttsVoice"_s), (QStringList{u"系统默认"_s, u"Mandarin（普通话·女声）"_s}));
        QCOMPARE(codes(page_->voiceOptions()), (QStringList{u"default"_s, u"Mandarin"_s}));
        QCOMPARE(page_->selectedVoice(), u"default"_s);
        QCOMPARE(find<QComboBox>(u"ttsVoice"_s)->currentText(), u"系统默认"_s);
        QVERIFY(page_->hasSystemVoices());
        QVERIFY(find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        // The reader got the loaded values, the language as loaded.
        QCOMPARE(TtsHelper::instance().language(), u"ja-JP"_s);
        QCOMPARE(TtsHelper::instance().rate(), 1.0);
        QCOMPARE(TtsHelper::instance().pitch(), 0.5);
        QCOMPARE(TtsHelper::instance().voice(), u"default"_s);
        // Here the page and the reader differ: the box shows 普通话 while TtsHelper still holds
        // ja-JP.
        QCOMPARE(find<QComboBox>(u"ttsLanguage"_s)->currentText(), u"普通话"_s);

        // The next save sends what the page shows.
        service().on("POST", kTtsConfigPageSave, FakeReply::envelope(1000));
        QTest::mouseClick(find<QPushButton>(u"ttsSave"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kTtsConfigPageSave), 1);
        // The corrected values go out, not the loaded ones, so pressing save without touching
        // anything replaces the stored ja-JP, 1.4 and 0.2.
        QCOMPARE(
            json::dump(service().requestsTo(kTtsConfigPageSave).first().json()),
            uR"({"phone":"13800138000","language":"zh-CN","speech_rate":1.0,"pitch":0.5,"volume":0.125,"voice":"default"})"_s);
    }

    void savedSystemVoiceStaysChosen() {
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("en-US", 0.5, 1.0, 1.0, "Alan")));
        host_->voices = FakeTtsHost::Answer::of(QVariantList{voice(u"Alan"_s, u"en-US"_s, u"male"_s)});
        open();
        // Waits because open() only knows that the voices were asked for, not that they have
        // arrived.
        QTRY_COMPARE(page_->selectedVoice(), u"Alan"_s);
        QCOMPARE(page_->language(), u"en-US"_s);
        QCOMPARE(TtsHelper::instance().voice(), u"Alan"_s);
        QCOMPARE(find<QComboBox>(u"ttsVoice"_s)->currentText(), u"Alan（英语（美）·男声）"_s);
    }

    // The voice list holds the voices that speak the chosen language, each named with what it
    // speaks; a voice of an unknown language is never offered. Another language offers its own, and
    // a chosen voice that does not speak it gives way to "系统默认".
    void voicesFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        // "Chinese (Mandarin, latin as English)" belongs here because its locale is zh-CN; the
        // word English in its name plays no part. It has no gender, so its label holds the
        // language alone.
        QTest::newRow("普通话") << u"zh-CN"_s
                             << QStringList{u"系统默认"_s, u"Chinese (Mandarin, latin as English)（普通话）"_s,
                                            u"Mandarin（普通话·女声）"_s};
        // en-US also offers the en-GB voice, so the region need not match. The yue-HK voice is
        // nevertheless absent from the zh-CN row above: Cantonese counts as a language of its own.
        QTest::newRow("英语（美）") << u"en-US"_s
                                 << QStringList{u"系统默认"_s, u"English (America)（英语（美）·男声）"_s,
                                                u"English (Great Britain)（英语（英））"_s};
    }
    void voicesFollowTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("zh-CN", 0.5, 1.0, 1.0, "Mandarin")));
        // Papiamento and Hakka Chinese come without a locale and must not appear in either row.
        host_->voices = FakeTtsHost::Answer::of(QVariantList{
            voice(u"Papiamento"_s, QString(), QString()), voice(u"English (America)"_s, u"en-US"_s, u"male"_s),
            voice(u"Chinese (Mandarin, latin as English)"_s, u"zh-CN"_s, QString()),
            voice(u"Chinese (Cantonese)"_s, u"yue-HK"_s, QString()), voice(u"Mandarin"_s, u"zh-CN"_s, u"female"_s),
            voice(u"English (Great Britain)"_s, u"en-GB"_s, QString()), voice(u"Hakka Chinese"_s, QString(), {})});
        open();
        QTRY_COMPARE(page_->selectedVoice(), u"Mandarin"_s);
        auto* languages = find<QComboBox>(u"ttsLanguage"_s);
        // The entry is found by its language code, kept as item data, and not by the label shown.
        // In the zh-CN row it is the language already shown, so the choice must leave the voice
        // alone.
        QVERIFY(chooseComboEntry(languages, languages->findData(language)));
        QCOMPARE(page_->language(), language);
        QCOMPARE(boxLabels(u"ttsVoice"_s), labels);
        QVERIFY(find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        // The loaded voice Mandarin speaks zh-CN only, so moving to en-US drops it to "default",
        // on the page and in the reader alike.
        const QString chosen = language == u"zh-CN" ? u"Mandarin"_s : u"default"_s;
        QCOMPARE(page_->selectedVoice(), chosen);
        QCOMPARE(TtsHelper::instance().voice(), chosen);
        QCOMPARE(TtsHelper::instance().language(), language);
    }

    // While the host's list is being read nothing says the system has no voices; once read, a
    // language none of them speaks is named.
    void noHintWhileTheVoicesAreRead() {
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("zh-CN", 0.5, 1.0, 1.0, "default")));
        // Must be set before the page is pushed; otherwise the host could answer before the
        // waiting state is checked.
        host_->holdVoices = true;
        host_->voices = FakeTtsHost::Answer::of(QVariantList{voice(u"English (America)"_s, u"en-US"_s, {})});
        page_ = bed_->push(new TtsConfigPage(kTtsConfigPagePhone));
        QTRY_COMPARE(host_->heldVoicesCount(), 1);
        // Loading covers the settings only: it is already over while the voice list is still held
        // back.
        QVERIFY(!page_->loading());
        QVERIFY(find<QComboBox>(u"ttsVoice"_s)->isVisible());
        QVERIFY(find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        QCOMPARE(host_->releaseVoices(), 1);
        QTRY_VERIFY(page_->voicesRead());
        QVERIFY(!find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        // The host did report a voice, but an English one, so the hint names 普通话 as the language
        // that lacks a voice.
        QCOMPARE(find<QLabel>(u"ttsVoiceHint"_s)->text(),
                 u"系统语音里没有「普通话」的音色，先按系统默认播报；可为 speech-dispatcher 安装该语种的语音后重进本页选择。"_s);
        QCOMPARE(boxLabels(u"ttsVoice"_s), QStringList{u"系统默认"_s});
    }

    // The host's voices are left as the fake starts with them. The saved "female" is a voice kind
    // and not a system voice, and after a successful load it gives way to "default".
    void withoutSystemVoicesTheHintShows() {
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("zh-CN", 0.5, 1.0, 1.0, "female")));
        open();
        QTRY_VERIFY(!find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        QVERIFY(!page_->hasSystemVoices());
        QCOMPARE(boxLabels(u"ttsVoice"_s), QStringList{u"系统默认"_s});
        QCOMPARE(page_->selectedVoice(), u"default"_s);
    }

    // A failed load keeps the first values and the four voice kinds, and asks the host nothing.
    void failedLoadKeepsTheVoiceKinds_data() {
        // The number is an index into the replies list in failedLoadKeepsTheVoiceKinds, so the
        // rows and that list must keep the same order.
        QTest::addColumn<int>("kind");
        QTest::newRow("refused") << 0;
        QTest::newRow("not json") << 1;
        QTest::newRow("dropped") << 2;
        // The reply carries the success code 1000, but its data is an array and not an object,
        // which must count as a failed load too.
        QTest::newRow("data of the wrong type") << 3;
    }
    void failedLoadKeepsTheVoiceKinds() {
        QFETCH(int, kind);
        const QList<FakeReply> replies = {FakeReply::envelope(2003), FakeReply::raw("<html>", "text/html"),
                                          FakeReply::dropped(), FakeReply::envelope(1000, Json::array({1}))};
        service().on("GET", kTtsConfigPageConfig, replies[kind]);
        // Pushed directly because open() would wait for a getVoices call that must not happen
        // here.
        page_ = bed_->push(new TtsConfigPage(kTtsConfigPagePhone));
        QTRY_VERIFY(!page_->loading());
        QCOMPARE(boxLabels(u"ttsVoice"_s), (QStringList{u"默认"_s, u"女生"_s, u"男生"_s, u"小孩"_s}));
        QCOMPARE(page_->language(), u"zh-CN"_s);
        QCOMPARE(page_->rate(), 0.5);
        QCOMPARE(find<QLabel>(u"ttsVolumeValue"_s)->text(), u"100%"_s);
        QVERIFY(!find<QLabel>(u"ttsVoiceHint"_s)->isHidden());
        QCOMPARE(host_->count(u"getVoices"_s), 0);

        // Choosing a kind makes the reader use the host's default voice with the kind's pitch.
        auto* box = find<QComboBox>(u"ttsVoice"_s);
        // Entry 1 is 女生, whose code is "female".
        QVERIFY(chooseComboEntry(box, 1));
        QCOMPARE(TtsHelper::instance().voice(), u"female"_s);
        QVERIFY(awaitTask(TtsHelper::instance().speak(u"你好"_s)));
        // The reader keeps "female" as its voice and translates it only when speaking: the host
        // gets an empty voice name and pitch 1.25.
        QCOMPARE(host_->lastArguments(u"speak"_s).value(u"voice"_s).toString(), QString());
        QCOMPARE(host_->lastArguments(u"speak"_s).value(u"pitch"_s).toDouble(), 1.25);
    }

    // The number picks the reply in saveTips, so both lists must stay in step. A dropped
    // connection and an unreadable body share one tip.
    void saveTips_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tip");
        QTest::newRow("saved") << 0 << u"语音配置已保存"_s;
        // The expected text is read from the table, so rewording the message does not break this
        // row. The reply comes with HTTP status 400, so the code in the body must be used even
        // then.
        QTest::newRow("table code") << 1 << ErrorCode::getMessage(2003);
        QTest::newRow("code outside the table") << 2 << u"保存失败"_s;
        QTest::newRow("transport") << 3 << u"保存失败，请检查网络"_s;
        QTest::newRow("unreadable") << 4 << u"保存失败，请检查网络"_s;
    }
    void saveTips() {
        QFETCH(int, kind);
        QFETCH(QString, tip);
        // These two checks guard the rows: 2003 must have a message and 9876 must have none, or
        // the second and third rows would no longer test different cases.
        QVERIFY(ErrorCode::contains(2003));
        QVERIFY(!ErrorCode::contains(9876));
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("zh-CN", 0.5, 1.0, 1.0, "default")));
        const QList<FakeReply> replies = {
            FakeReply::envelope(1000), FakeReply::envelope(2003).withStatus(400), FakeReply::envelope(9876),
            FakeReply::dropped(), FakeReply::raw("oops", "text/plain")};
        service().on("POST", kTtsConfigPageSave, replies[kind]);
        open();
        QTest::mouseClick(find<QPushButton>(u"ttsSave"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), tip);
        // Checked for each outcome, so a failed save must also give the button back its text.
        QTRY_VERIFY(!page_->saving());
        QCOMPARE(find<QPushButton>(u"ttsSave"_s)->text(), u"保存"_s);
    }

    void doublePressSendsOneRequest() {
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("zh-CN", 0.5, 1.0, 1.0, "default")));
        // The held reply keeps the save under way until release, which gives the test time to
        // press again.
        service().on("POST", kTtsConfigPageSave, FakeReply::envelope(1000).held(u"save"_s));
        open();
        auto* save = find<QPushButton>(u"ttsSave"_s);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"save"_s), 1);
        QVERIFY(page_->saving());
        QCOMPARE(save->text(), u"保存中..."_s);
        QVERIFY(!save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // Reset saves as well, so it must do nothing while a save is running; otherwise a second
        // request would be counted below.
        QTest::mouseClick(find<QPushButton>(u"ttsReset"_s), Qt::LeftButton);
        QCOMPARE(service().release(u"save"_s), 1);
        QTRY_VERIFY(!page_->saving());
        QCOMPARE(service().countOf("POST", kTtsConfigPageSave), 1);
        QCOMPARE(bed_->toastText(), u"语音配置已保存"_s);
    }

    void changesPushAndResetSavesAtOnce() {
        // All five loaded values differ from the defaults, so the reset has to change every one of
        // them.
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("en-US", 0.2, 1.6, 0.4, "male")));
        service().on("POST", kTtsConfigPageSave, FakeReply::envelope(1000));
        open();
        auto* rate = find<QSlider>(u"ttsRate"_s);
        // Moving the slider must update the page, the label and TtsHelper straight away, without a
        // request.
        rate->setValue(rate->maximum());
        QCOMPARE(page_->rate(), 1.0);
        QCOMPARE(TtsHelper::instance().rate(), 1.0);
        QCOMPARE(find<QLabel>(u"ttsRateValue"_s)->text(), u"快"_s);
        QCOMPARE(service().countOf("POST", kTtsConfigPageSave), 0);  // changes alone are not saved

        QTest::mouseClick(find<QPushButton>(u"ttsReset"_s), Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kTtsConfigPageSave), 1);
        // The reset needs no press on save: its own request already carries the defaults.
        QCOMPARE(
            json::dump(service().requestsTo(kTtsConfigPageSave).first().json()),
            uR"({"phone":"13800138000","language":"zh-CN","speech_rate":0.5,"pitch":1.0,"volume":1.0,"voice":"default"})"_s);
        QCOMPARE(TtsHelper::instance().language(), u"zh-CN"_s);
        QCOMPARE(TtsHelper::instance().pitch(), 1.0);
        QCOMPARE(find<QLabel>(u"ttsPitchValue"_s)->text(), u"1.0x"_s);
        QTRY_COMPARE(bed_->toastText(), u"语音配置已保存"_s);
    }

    void listeningReadsTheSampleOrSaysItFailed() {
        service().on("GET", kTtsConfigPageConfig,
                     FakeReply::envelope(1000, configData("en-US", 0.5, 1.0, 1.0, "default")));
        open();
        QTest::mouseClick(find<QPushButton>(u"ttsListen"_s), Qt::LeftButton);
        QTRY_COMPARE(host_->count(u"speak"_s), 1);
        // The sample is in the page's language, here en-US, and not in the language of the
        // interface.
        QCOMPARE(host_->lastArguments(u"speak"_s).value(u"text"_s).toString(),
                 u"Hello, this is a text to speech test."_s);

        // From here the host answers false, so the second press must end in the failure toast.
        host_->speak = FakeTtsHost::Answer::of(false);
        QTest::mouseClick(find<QPushButton>(u"ttsListen"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"语音播报失败，请检查系统语音引擎"_s);
    }

    void sampleSentences() {
        QCOMPARE(TtsConfigPage::_sampleSentence(u"zh-HK"_s), u"你好，呢一段係语音播报测试。"_s);
        QCOMPARE(TtsConfigPage::_sampleSentence(u"ja-JP"_s),
                 u"こんにちは、これは音声読み上げのテストです。"_s);
        QCOMPARE(TtsConfigPage::_sampleSentence(u"ko-KR"_s), u"안녕하세요, 이것은 음성 읽기 테스트입니다."_s);
        // French has no sentence of its own and falls back to the Mandarin one.
        QCOMPARE(TtsConfigPage::_sampleSentence(u"fr-FR"_s), u"你好，这是一段语音播报测试。"_s);
    }
};

MOSS_GUI_TEST(TestTtsConfigPage, ui)
#include "test_tts_config_page.moc"
