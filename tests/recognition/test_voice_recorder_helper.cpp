/*
 * Runs VoiceRecorderHelper with a fake microphone and a hand-moved clock, so recordings of any
 * length take no real time. A case attaches callbacks with watch, starts the helper, feeds levels
 * or advances the clock, and then compares the collected events, the file on disk and the log. The
 * free functions beneath the helper, which build the WAV header and measure a block's loudness,
 * are checked directly with exact bytes and known sample values.
 */
#include "base/seam.h"
#include "core/recognition/voice_recorder_helper.h"
#include "platform/pcm_recorder.h"
#include "support/await_task.h"
#include "support/fake_pcm_recorder.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFileInfo>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

// The speech recorder over a fake microphone and a clock that moves by hand: what is kept, what is
// thrown away, the level, and the WAV file's header.
class TestVoiceRecorderHelper : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<FakePcmRecorderFactory> recorders_;
    // The override installed in init works on this very object, so advancing it moves the time a
    // running helper sees. It is replaced by a new clock only while no override is installed.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<LogCapture> log_;

    // Callbacks are collected by kind, so a case can check the order of levels or of states but
    // not how the two interleave.
    struct Events {
        QList<double> levels;
        QList<bool> states;
        QList<std::pair<QString, int>> recorded;
    };
    Events events_;

    static bool awaitPermission(VoiceRecorderHelper& helper) { return awaitTask(helper.requestPermission()); }

    void watch(VoiceRecorderHelper& helper) {
        helper.onLevel = [this](double level) { events_.levels << level; };
        helper.onStateChanged = [this](bool on) { events_.states << on; };
        helper.onRecorded = [this](const QString& path, int seconds) {
            events_.recorded.append({path, seconds});
        };
    }

private slots:
    void init() {
        env_.emplace();
        recorders_.emplace();
        clock_ = FakeClock();
        useClock_.emplace(clock_);
        log_.emplace();
        events_ = Events();
    }
    void cleanup() {
        log_.reset();
        useClock_.reset();
        recorders_.reset();
        env_.reset();
    }

    void normalizeDbfs_data() {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("-60") << -60.0 << 0.0;
        QTest::newRow("-50") << -50.0 << 0.0;
        // The range from -50 to 0 dBFS maps evenly onto 0 to 1: (-25 + 50) / 50 gives 0.5, and -10
        // gives 0.8. Values outside it are clamped, including the minus infinity that silence
        // yields.
        QTest::newRow("-25") << -25.0 << 0.5;
        QTest::newRow("-10") << -10.0 << 0.8;
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("+3") << 3.0 << 1.0;
        QTest::newRow("silence") << -std::numeric_limits<double>::infinity() << 0.0;
    }
    void normalizeDbfs() {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QCOMPARE(VoiceRecorderHelper::_normalizeDbfs(dbfs), level);
    }

    void wavHeader_data() {
        QTest::addColumn<quint32>("samples");
        QTest::newRow("empty") << 0u;
        QTest::newRow("one sample") << 1u;
        QTest::newRow("one second") << 16000u;
    }
    void wavHeader() {
        QFETCH(quint32, samples);
        // The leading :: is needed because this method has the same name and would hide the free
        // function. The argument is in bytes, two for each 16-bit sample.
        const QByteArray header = ::wavHeader(samples * 2);
        QCOMPARE(header.size(), 44);
        auto u32 = [&](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
        auto u16 = [&](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
        QCOMPARE(header.mid(0, 4), QByteArray("RIFF"));
        // The RIFF size leaves out the first 8 bytes of the file, so a 44-byte header counts as
        // 36. One sample gives 38, and one second gives 32036.
        QCOMPARE(u32(4), 36 + samples * 2);
        QCOMPARE(header.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(16), 16u);
        QCOMPARE(u16(20), 1);  // PCM
        QCOMPARE(u16(22), 1);  // mono
        QCOMPARE(u32(24), 16000u);
        // 16000 samples of one channel at 2 bytes each make 32000 bytes a second; the next field
        // is the size of one such sample frame.
        QCOMPARE(u32(28), 32000u);  // bytes a second
        QCOMPARE(u16(32), 2);
        QCOMPARE(u16(34), 16);
        QCOMPARE(header.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(40), samples * 2);
    }

    void rmsOfBlocks() {
        const QList<qint16> fullScale(960, 32767);
        QVERIFY(std::abs(rmsDbfs(fullScale.constData(), fullScale.size())) < 0.01);
        const QList<qint16> half(960, 16384);
        // Half of full scale is 20 * log10(0.5), about -6.02 dBFS, so adding 6.02 should land next
        // to zero. Silence has no finite logarithm, which is why it is checked for infinity.
        QVERIFY(std::abs(rmsDbfs(half.constData(), half.size()) + 6.02) < 0.01);
        const QList<qint16> silence(960, 0);
        QVERIFY(std::isinf(rmsDbfs(silence.constData(), silence.size())));
    }

    void keepsARecordingOfASecondOrMore() {
        VoiceRecorderHelper helper;
        watch(helper);
        QCOMPARE(recorders_->mic->recordersMade, 0);  // made on first use
        QVERIFY(helper.start());
        QVERIFY(helper.isRecording());
        const QString path = recorders_->mic->started.value(0);
        // The name comes from the clock's time at start, so this must be compared before the clock
        // is advanced.
        QCOMPARE(QFileInfo(path).fileName(), u"voice_%1.wav"_s.arg(clock_.nowMs()));
        QVERIFY(QFileInfo(path).absolutePath().contains(u"/private_"_s));
        recorders_->mic->feed(-25.0);
        recorders_->mic->feed(-70.0);
        clock_.advance(2400);
        QCOMPARE(helper.stop(), std::optional<QString>(path));
        // The two fed blocks give 0.5 and 0.0; the last 0.0 is sent by stop, so a level display
        // falls back to empty. The 2400 ms are reported as 2 whole seconds.
        QCOMPARE(events_.levels, (QList<double>{0.5, 0.0, 0.0}));
        QCOMPARE(events_.states, (QList<bool>{true, false}));
        QCOMPARE(events_.recorded.size(), 1);
        QCOMPARE(events_.recorded[0], std::make_pair(path, 2));
        QVERIFY(QFile::exists(path));
        QVERIFY(!helper.isRecording());
        QCOMPARE(log_->linesContaining(u"🎙️ 开始录音: "_s + path).size(), 1);
    }

    void shortRecordingIsDeleted() {
        VoiceRecorderHelper helper;
        watch(helper);
        QVERIFY(helper.start());
        const QString path = recorders_->mic->started.value(0);
        // 900 ms is under the one-second minimum. Level and state listeners still hear that
        // recording ended, but onRecorded is not called and the file is removed.
        clock_.advance(900);
        QCOMPARE(helper.stop(), std::nullopt);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(events_.levels, QList<double>{0.0});
        QCOMPARE(events_.states, (QList<bool>{true, false}));
        QVERIFY(events_.recorded.isEmpty());
        QCOMPARE(log_->linesContaining(u"⏱️ 录音时间过短，已丢弃"_s).size(), 1);
    }

    void secondStartLeavesTheRunningRecording() {
        VoiceRecorderHelper helper;
        watch(helper);
        QVERIFY(helper.start());
        clock_.advance(500);
        QVERIFY(!helper.start());
        QCOMPARE(recorders_->mic->started.size(), 1);
        QVERIFY(helper.isRecording());
        // 500 and 600 ms add up to 1100 ms since the first start, so the recording is kept as 1
        // second. Had the refused start reset the time, only 600 ms would count and it would be
        // thrown away.
        clock_.advance(600);
        QVERIFY(helper.stop());
        QCOMPARE(events_.recorded.value(0).second, 1);
    }

    void refusalsAnswerFalseOrNothing() {
        VoiceRecorderHelper helper;
        watch(helper);
        QCOMPARE(helper.stop(), std::nullopt);
        recorders_->mic->available = false;
        QVERIFY(!awaitPermission(helper));
        QVERIFY(!helper.start());
        recorders_->mic->available = true;
        QVERIFY(awaitPermission(helper));
        recorders_->mic->startFailure = u"设备忙"_s;
        QVERIFY(!helper.start());
        QCOMPARE(log_->linesContaining(u"❌ 开始录音失败: 设备忙"_s).size(), 1);
        // A start that fails must not announce a recording, so no state change may have been
        // reported up to here.
        QVERIFY(events_.states.isEmpty());

        recorders_->mic->startFailure.reset();
        recorders_->mic->stopFailure = u"写入失败"_s;
        QVERIFY(helper.start());
        // Three seconds is well over the minimum, so the empty result comes from the failed stop
        // and not from the length. The helper must still leave the recording state, or no later
        // start could succeed.
        clock_.advance(3000);
        QCOMPARE(helper.stop(), std::nullopt);
        QCOMPARE(log_->linesContaining(u"❌ 停止录音失败: 写入失败"_s).size(), 1);
        QVERIFY(events_.recorded.isEmpty());
        QVERIFY(!helper.isRecording());
    }

    void disposeKeepsTheFileAndCallsNothing() {
        QString path;
        {
            VoiceRecorderHelper helper;
            watch(helper);
            QVERIFY(helper.start());
            path = recorders_->mic->started.value(0);
            // A copy of the callback is kept so that it can be called after dispose, as a
            // microphone might deliver a block that was already on its way.
            std::function<void(double)> feed = recorders_->mic->feed;
            clock_.advance(5000);
            helper.dispose();
            QCOMPARE(recorders_->mic->stops, 1);
            QVERIFY(!helper.isRecording());
            feed(-10.0);  // a late block of the ended recording
        }
        QVERIFY(QFile::exists(path));
        QVERIFY(events_.recorded.isEmpty());
        QCOMPARE(events_.levels, QList<double>());
        // Unlike stop, dispose reports neither the false state nor a closing 0.0 level, and the
        // late block, which would have been 0.8, is dropped too.
        QCOMPARE(events_.states, QList<bool>{true});
    }
};

MOSS_TEST(TestVoiceRecorderHelper, unit)
#include "test_voice_recorder_helper.moc"
