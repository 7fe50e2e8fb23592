/*
 * Follows a transcription through SpeechToTextService, from the audio file to a text or a kind of
 * failure. The service checks the audio, probes the engine, looks for the model files, builds a
 * recognizer and then transcribes, and each early exit must leave the later steps untouched.
 * FakeSpeechEngine is put in the engine's place for each test; its settable answers bring about an
 * outcome and its counters show how far the service went. The last test removes the fake and
 * counts real helper processes through /proc.
 */
#include "base/seam.h"
#include "core/recognition/model_downloader.h"
#include "core/recognition/speech_engine.h"
#include "core/recognition/speech_to_text.h"
#include "core/recognition/speech_to_text_service.h"
#include "platform/pcm_recorder.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folders first, and reports success only when every byte was accepted.
bool speechToTextWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An engine that answers as told and counts what it was asked.
class FakeSpeechEngine : public SpeechEngine {
public:
    // What each step answers. The defaults let a transcription succeed, so a test changes only the
    // step it wants to fail.
    Probe probeAnswer{true, {}};
    Build buildAnswer{true, {}};
    Transcript transcriptAnswer{u"午饭三十五"_s, {}};
    int probes = 0;
    int builds = 0;
    int transcribes = 0;
    int releases = 0;
    bool built = false;

    QCoro::Task<Probe> probe() override {
        ++probes;
        co_return Probe(probeAnswer);
    }
    QCoro::Task<Build> build(QString) override {
        ++builds;
        // A failed build leaves hasRecognizer() false, which is what makes the service build again
        // on the next call.
        built = buildAnswer.built;
        co_return Build(buildAnswer);
    }
    QCoro::Task<Transcript> transcribe(QString) override {
        ++transcribes;
        co_return Transcript(transcriptAnswer);
    }
    bool hasRecognizer() const override { return built; }
    void release() override {
        ++releases;
        built = false;
    }
};

// The helpers of this process that run the speech engine.
int speechWorkers() {
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        // Folders in /proc that are no processes, and processes that ended since the listing, have
        // no stat file to open and are skipped.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        // The fields are pid, name in parentheses, state and parent pid. The kernel cuts the name
        // to 15 characters, hence the shortened text. Processes in state Z have ended and only
        // wait to be reaped, so they do not count.
        if (fields.size() > 3 && fields[1] == "(moss_speech_wor)" && fields[2] != "Z" &&
            fields[3] == self.toLatin1())
            ++count;
    }
    return count;
}

}  // namespace

// Speech to text over a fake engine for every way a transcription ends, and over the real helper
// process where the engine's libraries are installed.
class TestSpeechToText : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<LogCapture> log_;
    // Declared before the override that refers to it, so that it is destroyed after it.
    FakeSpeechEngine engine_;
    std::optional<ScopedOverride<SpeechEngine>> useEngine_;
    QString wav_;

    SpeechToTextService& stt() { return SpeechToTextService::instance(); }
    std::optional<QString> transcribe(const QString& path) { return awaitTask(stt().transcribeFile(path)); }
    // Writes both files that make the model count as ready. The content is filler: enough for the
    // fake engine, while the real one fails to build from it, which theRealWorker() uses.
    void installModel() {
        QVERIFY(speechToTextWriteFile(QDir(speechModelDirPath()).filePath(u"model.onnx"_s),
                                      QByteArray(1024 * 1024, 'm')));
        QVERIFY(
            speechToTextWriteFile(QDir(speechModelDirPath()).filePath(u"tokens.txt"_s), "<blk> 0\n你 1\n"));
    }
    int logged(const QString& text) const { return int(log_->linesContaining(text).size()); }

private slots:
    void init() {
        env_.emplace();
        log_.emplace();
        // A fresh fake sets the counters back to zero and the answers back to success before it is
        // put in place.
        engine_ = FakeSpeechEngine();
        useEngine_.emplace(engine_);
        wav_ = QDir(env_->home().path()).filePath(u"voice.wav"_s);
        QVERIFY(speechToTextWriteFile(wav_, wavHeader(0)));
    }
    // The service is a singleton, so its recognizer is released while the fake is still in place;
    // otherwise the state of one test would reach the next.
    void cleanup() {
        stt().resetRecognizer();
        useEngine_.reset();
        log_.reset();
        env_.reset();
    }

    // The audio is checked before the engine is touched, so neither an empty nor an unknown path
    // may lead to a probe.
    void missingAudioLoadsNothing() {
        for (const QString& path : {QString(), u"/nonexistent/voice.wav"_s}) {
            QCOMPARE(transcribe(path), std::nullopt);
            QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::audioMissing));
        }
        QCOMPARE(engine_.probes, 0);
        QCOMPARE(logged(u"⚠️ 音频文件不存在: /nonexistent/voice.wav"_s), 1);
    }

    // The model is installed here, but a failed probe says nothing about it. initFailed()
    // therefore stays false and the failure is reported as the engine's.
    void anEngineThatCannotRunIsNoBrokenModel() {
        installModel();
        engine_.probeAnswer = {false, u"语音引擎版本不符：1.12.0"_s};
        QCOMPARE(transcribe(wav_), std::nullopt);
        QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::engineUnavailable));
        QVERIFY(!stt().initFailed());
        QVERIFY(!stt().bindingsInitialized());
        QCOMPARE(engine_.builds, 0);
    }

    void missingTokensWarnOnEveryCall() {
        // Only the model file is written, without tokens.txt, so the model is not ready. The log
        // adds up over the loop: one warning after the first call, two after the second.
        QVERIFY(speechToTextWriteFile(QDir(speechModelDirPath()).filePath(u"model.onnx"_s), "m"));
        for (int call = 1; call <= 2; ++call) {
            QCOMPARE(transcribe(wav_), std::nullopt);
            QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::modelMissing));
            QCOMPARE(logged(u"⚠️ sherpa 模型未就绪，跳过初始化"_s), call);
        }
        QVERIFY(stt().bindingsInitialized());  // the library is loaded before the files are looked at
        QCOMPARE(engine_.builds, 0);
    }

    // A failed build is not remembered as final. The next call builds again, and its success
    // clears both initFailed() and the last failure, with two builds in all.
    void aFailedBuildIsTriedAgain() {
        installModel();
        engine_.buildAnswer = {false, u"模型损坏"_s};
        QCOMPARE(transcribe(wav_), std::nullopt);
        QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::modelInitFailed));
        QVERIFY(stt().initFailed());
        QCOMPARE(logged(u"❌ sherpa 识别器初始化失败: 模型损坏"_s), 1);
        engine_.buildAnswer = {true, {}};
        QCOMPARE(transcribe(wav_), std::optional<QString>(u"午饭三十五"_s));
        QVERIFY(!stt().initFailed());
        QCOMPARE(stt().lastFailure(), std::nullopt);
        QCOMPARE(engine_.builds, 2);
    }

    // Two transcriptions share one build. resetRecognizer() releases the engine once, and the call
    // after it has to build a second time.
    void theRecognizerIsReusedUntilReset() {
        installModel();
        QCOMPARE(transcribe(wav_), std::optional<QString>(u"午饭三十五"_s));
        QCOMPARE(transcribe(wav_), std::optional<QString>(u"午饭三十五"_s));
        QCOMPARE(engine_.builds, 1);
        QCOMPARE(logged(u"🎙️ sherpa 识别器初始化成功"_s), 1);
        stt().resetRecognizer();
        QCOMPARE(engine_.releases, 1);
        QCOMPARE(stt().lastFailure(), std::nullopt);
        QVERIFY(transcribe(wav_));
        QCOMPARE(engine_.builds, 2);
    }

    void decodeFailuresAndEmptyTexts() {
        installModel();
        engine_.transcriptAnswer = {std::nullopt, u"语音识别进程意外退出"_s};
        QCOMPARE(transcribe(wav_), std::nullopt);
        QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::decodeFailed));
        QCOMPARE(logged(u"❌ 语音识别失败: 语音识别进程意外退出"_s), 1);
        // A text of only spaces is returned unchanged, yet the last failure is set to emptyResult.
        // A caller therefore cannot take a returned text alone as success.
        engine_.transcriptAnswer = {u"  "_s, {}};
        QCOMPARE(transcribe(wav_), std::optional<QString>(u"  "_s));
        QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::emptyResult));
    }

    // The chat's seam carries each answer and its failure kind, and the model's readiness.
    void theChatSeamOverTheService() {
        SpeechToText& speech = SpeechToText::instance();
        QVERIFY(!speech.modelReady());
        installModel();
        QVERIFY(speech.modelReady());
        const SpeechToText::Transcript read = awaitTask(speech.transcribe(wav_));
        QCOMPARE(read.text, std::optional<QString>(u"午饭三十五"_s));
        QCOMPARE(read.failure, std::nullopt);
        engine_.probeAnswer = {false, u"语音引擎不可用"_s};
        // After the reset the next transcription probes the engine again, so the changed probe
        // answer takes effect.
        speech.reset();
        const SpeechToText::Transcript none = awaitTask(speech.transcribe(wav_));
        QCOMPARE(none.text, std::nullopt);
        QCOMPARE(none.failure, std::optional(TranscribeFailure::engineUnavailable));
        QVERIFY(speech.clearModel());
        QVERIFY(!speech.modelReady());
    }

    // The real helper with the real engine, where scripts/setup installed it.
    void theRealWorker() {
        const QString engineDir = QDir(QCoreApplication::applicationDirPath()).filePath(u"speech-engine"_s);
        if (!QFile::exists(QDir(engineDir).filePath(u"libsherpa-onnx-c-api.so"_s)))
            QSKIP("speech-engine/ is not beside the binaries (scripts/setup unpacks sherpa-onnx 1.13.4)");
        // Removes the fake, so that the service reaches the real engine.
        useEngine_.reset();
        // Missing tokens: the library loads (version 1.13.4), then the files are missing.
        QVERIFY(speechToTextWriteFile(QDir(speechModelDirPath()).filePath(u"model.onnx"_s),
                                      QByteArray(1024 * 1024, 'm')));
        for (int call = 1; call <= 2; ++call) {
            QCOMPARE(transcribe(wav_), std::nullopt);
            QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::modelMissing));
        }
        QVERIFY(stt().bindingsInitialized());
        QCOMPARE(logged(u"⚠️ sherpa 模型未就绪，跳过初始化"_s), 2);
        // The two calls above share one helper process; a second one would mean that the helper is
        // started anew for each call.
        QCOMPARE(speechWorkers(), 1);
        // A filler model: the build fails (or ends the helper), this process lives on.
        installModel();
        QCOMPARE(transcribe(wav_), std::nullopt);
        QCOMPARE(stt().lastFailure(), std::optional(TranscribeFailure::modelInitFailed));
        QVERIFY(stt().initFailed());
        // The reset must also end the helper, so none may be left running.
        stt().resetRecognizer();
        QCOMPARE(speechWorkers(), 0);
    }
};

MOSS_TEST(TestSpeechToText, unit)
#include "test_speech_to_text.moc"
