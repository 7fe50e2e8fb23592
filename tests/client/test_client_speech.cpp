#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/client_session.h"
#include "support/speech_daemons.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/app_toast.h"
#include "ui/profile/profile_section_page.h"
#include "ui/recognition/tts_config_page.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the sink heard: 16-bit mono samples at 16 kHz.
struct SinkRecording {
    qint64 samples = 0;
    // Samples louder than kSilence.
    qint64 loud = 0;
    int peak = 0;
    static constexpr int kSilence = 256;

    void add(const QByteArray& bytes) {
        const qsizetype count = bytes.size() / 2;
        for (qsizetype i = 0; i < count; ++i) {
            const int value = std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)));
            peak = std::max(peak, value);
            if (value > kSilence) ++loud;
        }
        samples += count;
    }
};

// Ends a process this test started, by its id; waits for it.
void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

// Reading aloud in Mandarin inside the running client: after the client's own start and a sign-in,
// the voice settings page lists a zh-CN voice, and its 试听 speaks the sample sentence into a sound
// server's null sink, where a recording of the sink hears it. speech-dispatcher (with eSpeak NG)
// is started by the client's engine on first use, as on a user's desktop, in a runtime folder of
// the test's own, so it plays into the test's sound server and a desktop's daemon is left alone.
class TestClientSpeech : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> runtime_;
    QProcess sound_;
    QProcess recorder_;
    SinkRecording heard_;
    std::optional<ClientSession> client_;

    QString runtimePath(const QString& name) const { return QDir(runtime_->path()).filePath(name); }

    TtsConfigPage* openVoiceSettings() {
        ProfileSectionPage* section = client_->openProfileSection(u"语音设置"_s);
        SettingsTile* row = section ? section->tile(u"语音播报"_s) : nullptr;
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        (void)QTest::qWaitFor([this] { return client_->top<TtsConfigPage>() != nullptr; }, 10000);
        return client_->top<TtsConfigPage>();
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"speech-dispatcher"_s).isEmpty())
            QSKIP("speech-dispatcher is not installed (scripts/setup installs it with eSpeak NG)");
        if (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty() &&
            !QStandardPaths::findExecutable(u"pipewire-pulse"_s).isEmpty())
            QSKIP(
                "the desktop's sound server is PipeWire's: scripts/setup leaves it alone and installs no "
                "PulseAudio for this test");
        for (const QString& tool : {u"pulseaudio"_s, u"parec"_s})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + u" is missing: scripts/setup installs the sound server"_s));
        runtime_.emplace();
        QVERIFY(runtime_->isValid());
        // Everything of the speech daemon and the sound server lives in the test's runtime folder;
        // the daemon the engine spawns later inherits these.
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", runtimePath(u"pulse"_s).toLocal8Bit());
        const QString socket = runtimePath(u"sound.sock"_s);
        sound_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sound_.start(u"pulseaudio"_s,
                     {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
                      u"--disable-shm=yes"_s, u"--log-target=stderr"_s, u"--log-level=error"_s,
                      u"--load=module-native-protocol-unix auth-anonymous=1 socket="_s + socket,
                      u"--load=module-null-sink sink_name=moss_sink rate=16000 channels=1"_s});
        QVERIFY2(sound_.waitForStarted(), qPrintable(sound_.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || sound_.state() == QProcess::NotRunning, 20000);
        QVERIFY2(sound_.state() == QProcess::Running, "the sound server did not start");
        qputenv("PULSE_SERVER", (u"unix:"_s + socket).toLocal8Bit());
        qputenv("PULSE_SINK", "moss_sink");

        QVERIFY(QDir().mkpath(blocker()));

        client_.emplace();
        client_->service().on("GET", u"/mosstally/tts/config/"_s + ClientSession::kPhone,
                              FakeReply::envelope(1000, {{"language", "zh-CN"},
                                                         {"speech_rate", 0.5},
                                                         {"pitch", 1.0},
                                                         {"volume", 1.0},
                                                         {"voice", "default"}}));
        QVERIFY(client_->window());
    }

    void cleanupTestCase() {
        if (!runtime_) return;
        if (client_) awaitStop();
        client_.reset();
        endProcess(recorder_);
        // The daemons the client's engine spawned.
        QVERIFY2(moss::testing::endSpeechDaemonsUnder(runtime_->path()), "speech-dispatcher did not end");
        endProcess(sound_);
    }

    // The first visit finds no speech daemon (its socket's place is taken: it cannot start); the
    // engine is asked again on the next visit, once the daemon can start, and lists its voices.
    void aSpeechDaemonNotUpYetIsAskedAgain() {
        QVERIFY(client_->signIn());
        TtsConfigPage* page = openVoiceSettings();
        QVERIFY(page);
        // flite's voices, without a daemon.
        QTRY_VERIFY_WITH_TIMEOUT(page->hasSystemVoices(), 30000);
        QVERIFY2(!hasMandarin(page), qPrintable(voiceLabels(page)));

        QVERIFY(QDir(blocker()).removeRecursively());
        QVERIFY(client_->backHome());
        page = openVoiceSettings();
        QVERIFY(page);
        QTRY_VERIFY2_WITH_TIMEOUT(hasMandarin(page), qPrintable(voiceLabels(page)), 30000);
    }

    void speaksMandarinIntoTheSink() {
        auto* page = client_->top<TtsConfigPage>();
        QVERIFY(page);
        // The voice list is the engines' own: among them a Mandarin voice.
        QVERIFY2(hasMandarin(page), qPrintable(voiceLabels(page)));

        recorder_.start(u"parec"_s, {u"--device=moss_sink.monitor"_s, u"--format=s16le"_s, u"--rate=16000"_s,
                                     u"--channels=1"_s, u"--raw"_s, u"--latency-msec=50"_s});
        QVERIFY2(recorder_.waitForStarted(), qPrintable(recorder_.errorString()));
        connect(&recorder_, &QProcess::readyReadStandardOutput, this,
                [this] { heard_.add(recorder_.readAllStandardOutput()); });

        auto* listen = page->findChild<QPushButton*>(u"ttsListen"_s);
        QVERIFY(listen);
        QTest::mouseClick(listen, Qt::LeftButton);
        // A tenth of a second of speech is heard; the page shows no failure meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(heard_.loud >= 1600 || !toastText().isEmpty(), 30000);
        QCOMPARE(toastText(), QString());
        // The whole sentence, until the engine says the reading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!TtsHelper::instance().isSpeaking(), 30000);
        heard_.add(recorder_.readAllStandardOutput());
        qInfo().noquote() << u"sink: %1 samples, %2 above %3, peak %4"_s.arg(heard_.samples)
                                 .arg(heard_.loud)
                                 .arg(SinkRecording::kSilence)
                                 .arg(heard_.peak);
        QVERIFY(heard_.peak > SinkRecording::kSilence);
    }

private:
    // Where the speech daemon puts its socket, taken by a folder until the test removes it.
    QString blocker() const { return runtimePath(u"speech-dispatcher/speechd.sock"_s); }
    static bool hasMandarin(const TtsConfigPage* page) {
        for (const TtsConfigPage::Option& option : page->voiceOptions())
            if (option.label.contains(u"普通话"_s)) return true;
        return false;
    }
    static QString voiceLabels(const TtsConfigPage* page) {
        QStringList labels;
        for (const TtsConfigPage::Option& option : page->voiceOptions()) labels << option.label;
        return labels.join(u"、"_s);
    }
    QString toastText() const {
        AppToastHost* host = AppToastHost::existing(client_->window());
        return host && host->current() ? host->current()->text() : QString();
    }
    void awaitStop() {
        if (TtsHelper::instance().isSpeaking()) awaitTask(TtsHelper::instance().stop());
    }
};

MOSS_GUI_TEST(TestClientSpeech, x11)
#include "test_client_speech.moc"
