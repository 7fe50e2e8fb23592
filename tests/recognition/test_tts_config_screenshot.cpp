/*
 * Draws the voice settings page and the microphone notice in a real window, saves pictures of them
 * and checks that no label text is cut off. Each test gets a fresh bed and speech host, and sets
 * its replies before the page is pushed. The pictures are taken only after the awaited state is
 * visible, since the page fills in step by step. The pictures themselves are not compared here;
 * the checks on state and clipped labels decide the result.
 */
#include "support/fake_tts_host.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/recognition/tts_config_page.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kTtsConfigScreenshotConfig = u"/mosstally/tts/config/13800138000"_s;

// The raw string needs the js delimiter: the voice name ends in a bracket followed by a quote,
// which would close a plain raw string too early. That name must equal the first voice in
// withSystemVoices for it to be selected there.
Json savedConfig() {
    return json::
        parse(QByteArray(
                  R"js({"language":"zh-CN","speech_rate":0.72,"pitch":1.2,"volume":0.85,"voice":"Chinese (Mandarin, latin as Pinyin)"})js"))
            .value();
}

}  // namespace

// The voice settings page with and without the system's voices, and the microphone notice, as drawn
// on a real X server.
class TestTtsConfigScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeTtsHost> host_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        host_.emplace();
        bed_->signIn(u"13800138000"_s);
        QVERIFY(bed_->open());
    }
    // The bed with its page is taken down while the speech host still exists.
    void cleanup() {
        bed_.reset();
        host_.reset();
    }

    void withSystemVoices() {
        bed_->service().on("GET", kTtsConfigScreenshotConfig, FakeReply::envelope(1000, savedConfig()));
        host_->voices = FakeTtsHost::Answer::of(QVariantList{
            // As the host names speech-dispatcher's Mandarin (its "cmn" read from the voice's name).
            QVariantMap{{u"name"_s, u"Chinese (Mandarin, latin as Pinyin)"_s}, {u"locale"_s, u"zh-CN"_s}},
            QVariantMap{{u"name"_s, u"Chinese (Mandarin, latin as English)"_s}, {u"locale"_s, u"zh-CN"_s}},
            // A language Qt has no locale data for: offered under no language.
            QVariantMap{{u"name"_s, u"Papiamento"_s}, {u"locale"_s, u""_s}},
            QVariantMap{
                {u"name"_s, u"English (America)"_s}, {u"locale"_s, u"en-US"_s}, {u"gender"_s, u"female"_s}},
        });
        auto* page = bed_->push(new TtsConfigPage(u"13800138000"_s));
        QTRY_VERIFY(page->hasSystemVoices());
        // Waits for the saved voice as well, so the picture shows it selected and not the default.
        QTRY_COMPARE(page->selectedVoice(), u"Chinese (Mandarin, latin as Pinyin)"_s);
        grabAndSave(bed_->window(), u"tts_config_voices.png"_s);
        QCOMPARE(clippedLabelTexts(page), QStringList());
        // The list open: the 普通话 voices only, each named so.
        auto* voices = page->findChild<QComboBox*>(u"ttsVoice"_s);
        voices->showPopup();
        // The grab must wait until the list is really on screen. It is closed again afterwards so
        // that it is not open when the bed is torn down.
        QTRY_VERIFY(voices->view()->isVisible());
        grabAndSave(bed_->window(), u"tts_config_voices_open.png"_s);
        voices->hidePopup();
    }

    void withoutSystemVoices() {
        bed_->service().on("GET", kTtsConfigScreenshotConfig, FakeReply::envelope(1000, savedConfig()));
        auto* page = bed_->push(new TtsConfigPage(u"13800138000"_s));
        QTRY_COMPARE(host_->count(u"getVoices"_s), 1);
        // The request for voices alone is not enough: the hint appears only after the answer, so
        // it is awaited separately.
        QTRY_VERIFY(page->findChild<QLabel*>(u"ttsVoiceHint"_s)->isVisible());
        grabAndSave(bed_->window(), u"tts_config_no_voices.png"_s);
        QCOMPARE(clippedLabelTexts(page), QStringList());
    }

    void microphoneNotice() {
        // The context is a parameter and not a capture, so the coroutine keeps its own copy of the
        // pointer.
        auto run = [](QWidget* context) -> QCoro::Task<> {
            co_await MicPermissionNotice::ensure(
                context, u"把您说的话转成文字并识别为记账内容，识别结果需您确认后才会记账"_s,
                []() -> QCoro::Task<bool> { co_return false; },
                u"在 AI 页按住麦克风说话，用语音告诉我账单内容"_s);
        };
        // A QCoro task starts running when it is called, so the notice opens without being
        // awaited. Awaiting it here would block, because it needs the click made further down.
        QCoro::Task<> notice = run(bed_->window());
        QTRY_VERIFY(bed_->find<QPushButton>(u"micNoticeAllow"_s));
        grabAndSave(bed_->window(), u"mic_permission_notice.png"_s);
        QCOMPARE(clippedLabelTexts(bed_->find<QWidget>(u"micPermissionNotice"_s)), QStringList());
        QTest::mouseClick(bed_->find<QPushButton>(u"micNoticeLater"_s), Qt::LeftButton);
        // Waits until the button is gone, so the notice has closed before cleanup removes the
        // window.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"micNoticeLater"_s));
    }
};

MOSS_GUI_TEST(TestTtsConfigScreenshot, x11)
#include "test_tts_config_screenshot.moc"
