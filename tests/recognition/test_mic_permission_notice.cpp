/*
 * Drives the microphone notice and the voice recording control inside a test page, with a fake
 * recorder in place of the real one. A test starts ensure(), waits for the notice, clicks one of
 * its buttons and then waits for the answer, because the call stays suspended while the notice is
 * open. The permission request is a counter with a preset reply, which shows whether the system
 * would have been asked at all. The last two tests go through VoiceRecorder, so they also cover
 * press and release around the notice.
 */
#include "base/seam.h"
#include "platform/audio_recorder.h"
#include "support/mic_notice.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/kit/voice_recorder.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A microphone that records as told; the file appears on start.
class FakeAudioRecorder : public AudioRecorder {
public:
    bool available = true;
    // Paths in the order of the start() calls: index 0 is the first recording, index 1 the second.
    QStringList started;
    bool microphoneAvailable() override { return available; }
    // Finishes without suspending. It leaves a real file behind so that a test can tell whether a
    // recording that was too short gets deleted.
    QCoro::Task<> start(QString path) override {
        started << path;
        QFile file(path);
        // The length is passed explicitly because the data begins with zero bytes; without it the
        // text would count as empty.
        if (file.open(QIODevice::WriteOnly))
            file.write(
                "\0\0\0\x18"
                "ftypM4A ",
                12);
        co_return;
    }
    QCoro::Task<> stop() override { co_return; }
};

}  // namespace

// The notice before the microphone and the hold-to-talk control that passes it.
class TestMicPermissionNotice : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeAudioRecorder recorder_;
    // Refers to recorder_, so the tests can read there what the control started.
    std::optional<ScopedOverride<AudioRecorder>> useRecorder_;
    // Number of times the permission itself was requested; showing the notice does not count.
    int requests_ = 0;
    // The reply to the next permission request. A test may change it between two calls.
    bool grant_ = true;

    // Starts ensure() with the test's request; its answer lands in `out`.
    QCoro::Task<> ensure(std::shared_ptr<std::optional<bool>> out) {
        *out = co_await MicPermissionNotice::ensure(
            bed_->window(), u"把您说的话转成文字"_s,
            [this]() -> QCoro::Task<bool> {
                // Counted before the reply, so a refused request counts too.
                ++requests_;
                co_return grant_;
            },
            u"在 AI 页按住麦克风说话"_s);
    }
    // Null while no such button exists, which the tests use to see whether the notice is open.
    QPushButton* noticeButton(const QString& name) const { return bed_->find<QPushButton>(name); }
    // Joins the text of all labels in the notice, one after another; empty when no notice is open.
    QString noticeText() const {
        QStringList lines;
        if (QWidget* notice = bed_->find<QWidget>(u"micPermissionNotice"_s))
            for (QLabel* label : notice->findChildren<QLabel*>()) lines << label->text();
        return lines.join(u'\n');
    }

private slots:
    // One test object runs every function, so the recorder, the counter and the reply are set anew
    // each time.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        recorder_ = FakeAudioRecorder();
        useRecorder_.emplace(recorder_);
        requests_ = 0;
        grant_ = true;
        QVERIFY(bed_->open());
    }
    void cleanup() {
        // The page goes first, while the fake recorder is still in place for any control that is
        // being destroyed.
        bed_.reset();
        useRecorder_.reset();
    }

    void laterAsksNothingAndTheNoticeComesAgain() {
        // Shared between the test and the coroutine, so the slot for the answer still exists if a
        // call is waiting when the test function returns.
        auto answer = std::make_shared<std::optional<bool>>();
        QCoro::Task<> first = ensure(answer);
        QTRY_VERIFY(noticeButton(u"micNoticeLater"_s));
        QCOMPARE(
            noticeText(),
            u"使用麦克风的目的说明\n青禾簿需要使用「麦克风（录音）」权限：\n· 使用场景：在 AI "
            u"页按住麦克风说话\n"
            "· 具体用途：把您说的话转成文字\n· 权限名称：麦克风（录音）\n"
            "· 录音只在您按住麦克风说话时进行，不会在您未使用该功能时录音。\n"
            "接下来系统会弹出权限申请框，请选择「允许」。如您暂不使用语音功能，可点「暂不使用」，不影响其他功能。"_s);
        // Neither a click outside nor Esc closes it.
        QTest::keyClick(noticeButton(u"micNoticeLater"_s)->window(), Qt::Key_Escape);
        // Lets a close caused by Esc take effect before the check; otherwise the button could
        // still be there simply because nothing had run yet.
        QCoreApplication::processEvents();
        QVERIFY(noticeButton(u"micNoticeLater"_s));
        QTest::mouseClick(noticeButton(u"micNoticeLater"_s), Qt::LeftButton);
        QTRY_COMPARE(*answer, std::optional<bool>(false));
        // Declining in the notice answers false without a permission request, and it is not
        // remembered: the next call shows the notice again.
        QCOMPARE(requests_, 0);

        auto again = std::make_shared<std::optional<bool>>();
        QCoro::Task<> second = ensure(again);
        QTRY_VERIFY(noticeButton(u"micNoticeAllow"_s));
    }

    // Once the permission was granted after the notice, ensure() skips the notice for good and
    // only asks for the permission.
    void aGrantIsNeverExplainedAgain() {
        auto answer = std::make_shared<std::optional<bool>>();
        QCoro::Task<> first = ensure(answer);
        QTRY_VERIFY(noticeButton(u"micNoticeAllow"_s));
        QTest::mouseClick(noticeButton(u"micNoticeAllow"_s), Qt::LeftButton);
        QTRY_COMPARE(*answer, std::optional<bool>(true));
        QCOMPARE(requests_, 1);
        QTRY_VERIFY(!noticeButton(u"micNoticeAllow"_s));

        // Later requests go straight to the permission, also when it is refused now.
        grant_ = false;
        auto direct = std::make_shared<std::optional<bool>>();
        QCoro::Task<> second = ensure(direct);
        QTRY_COMPARE(*direct, std::optional<bool>(false));
        QCOMPARE(requests_, 2);
        QVERIFY(!noticeButton(u"micNoticeAllow"_s));
        // The refusal just now changes the answer of that call but not the remembered grant.
        QVERIFY(MicPermissionNotice::granted());
    }

    // Choosing to allow in the notice is not enough to skip it later: the request must also
    // succeed. Here it was made once and refused, so the explanation returns.
    void aRefusedRequestShowsTheNoticeAgain() {
        grant_ = false;
        auto answer = std::make_shared<std::optional<bool>>();
        QCoro::Task<> first = ensure(answer);
        QTRY_VERIFY(noticeButton(u"micNoticeAllow"_s));
        QTest::mouseClick(noticeButton(u"micNoticeAllow"_s), Qt::LeftButton);
        QTRY_COMPARE(*answer, std::optional<bool>(false));
        QCOMPARE(requests_, 1);
        auto again = std::make_shared<std::optional<bool>>();
        QCoro::Task<> second = ensure(again);
        QTRY_VERIFY(noticeButton(u"micNoticeAllow"_s));
    }

    // The press that brought the notice ends while it is open; the recording then runs until the
    // next release, and its label counts minutes and seconds.
    void theControlPassesTheNoticeThenRecords() {
        QStringList recorded;
        auto* host = new QWidget();
        auto* layout = new QVBoxLayout(host);
        auto* control = new VoiceRecorder([&](const QString& path) { recorded << path; }, [](bool) {});
        layout->addWidget(control);
        bed_->push(host);
        QTest::mousePress(control->button(), Qt::LeftButton);
        QTRY_VERIFY(noticeButton(u"micNoticeAllow"_s));
        QVERIFY(noticeText().contains(u"· 使用场景：在记账附件中按住麦克风说话，录制语音备注"_s));
        QVERIFY(noticeText().contains(u"· 具体用途：把您说的话录成语音，作为这条记账记录的语音附件保存"_s));
        // This release belongs to the press that opened the notice. It must not end the recording
        // that starts after the click on allow.
        QTest::mouseRelease(control->button(), Qt::LeftButton);
        QTest::mouseClick(noticeButton(u"micNoticeAllow"_s), Qt::LeftButton);
        QTRY_VERIFY(control->isRecording());
        // 75 ticks are one minute and 15 seconds, hence 01:15.
        bed_->tickers().fireAll(75);
        QCOMPARE(control->button()->text(), u"01:15"_s);
        // A new press leaves the running recording alone; only its release finishes it and hands
        // over the path.
        QTest::mousePress(control->button(), Qt::LeftButton);
        QVERIFY(control->isRecording());
        QTest::mouseRelease(control->button(), Qt::LeftButton);
        QTRY_COMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first(), recorder_.started.value(0));

        // Released before the first tick: deleted, and said so. No notice any more.
        QTest::mousePress(control->button(), Qt::LeftButton);
        QTRY_VERIFY(control->isRecording());
        QTest::mouseRelease(control->button(), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"录音时间太短"_s);
        // The second recording did start, yet the callback list stays at one entry: a short
        // recording is never handed over.
        QCOMPARE(recorder_.started.size(), 2);
        QVERIFY(!QFile::exists(recorder_.started.value(1)));
        QCOMPARE(recorded.size(), 1);
    }

    void theControlWithoutPermissionSaysSo() {
        auto* host = new QWidget();
        auto* layout = new QVBoxLayout(host);
        auto* control = new VoiceRecorder([](const QString&) {}, [](bool) {});
        layout->addWidget(control);
        bed_->push(host);
        QTest::mousePress(control->button(), Qt::LeftButton);
        QTRY_VERIFY(noticeButton(u"micNoticeLater"_s));
        QTest::mouseClick(noticeButton(u"micNoticeLater"_s), Qt::LeftButton);
        // Waits for the message before releasing the button, so the refusal is handled while the
        // press is still held.
        QTRY_COMPARE(bed_->toastText(), u"未获得麦克风权限，语音输入不可用"_s);
        QTest::mouseRelease(control->button(), Qt::LeftButton);
        QVERIFY(recorder_.started.isEmpty());
        QVERIFY(!control->isRecording());
    }
};

MOSS_GUI_TEST(TestMicPermissionNotice, ui)
#include "test_mic_permission_notice.moc"
