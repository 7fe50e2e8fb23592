#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/speech_daemons.h"
#include "support/test_registry.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

// The real speech engine of this machine: speech-dispatcher with eSpeak NG, as scripts/setup
// installs them, offers a Mandarin voice, and a Chinese text is taken for reading. The daemon is
// started on demand by the engine (with a runtime folder of the test's own, so a desktop
// session's daemon is left alone); no audio server is needed to list voices, and the text is
// read at volume 0. The daemon it started is stopped at the end, so the suite leaves nothing
// running: left alone it outlives its folder.
class TestTtsSystemVoices : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> runtime_;
    QByteArray runtimeBefore_;

    static QVariant call(const QString& method, const QVariantMap& arguments = {}) {
        return awaitTask(
            PlatformChannel::named(PlatformChannel::kDesktopTts).invokeMethod(method, arguments));
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"speech-dispatcher"_s).isEmpty())
            QSKIP("speech-dispatcher is not installed (scripts/setup installs it with eSpeak NG)");
        runtime_.emplace();
        runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
        NativeHost::install();
    }
    void cleanupTestCase() {
        if (!runtime_) return;
        call(u"stop"_s);
        PlatformChannel::resetForTesting();
        QVERIFY2(moss::testing::endSpeechDaemonsUnder(runtime_->path()), "speech-dispatcher did not end");
        if (runtimeBefore_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
    }

    void listsAMandarinVoice() {
        const QVariantList voices = call(u"getVoices"_s).toList();
        QStringList chinese;
        for (const QVariant& voice : voices)
            if (voice.toMap().value(u"locale"_s).toString() == u"zh-CN")
                chinese << voice.toMap().value(u"name"_s).toString();
        QVERIFY2(!chinese.isEmpty(), qPrintable(u"%1 voices, none zh-CN"_s.arg(voices.size())));
    }

    void takesAChineseTextForReading() {
        const QVariant started = call(u"speak"_s, {{u"text"_s, u"你好"_s},
                                                   {u"language"_s, u"zh-CN"_s},
                                                   {u"rate"_s, 0.5},
                                                   {u"volume"_s, 0.0},
                                                   {u"pitch"_s, 1.0},
                                                   {u"voice"_s, QString()}});
        QCOMPARE(started, QVariant(true));
    }
};

MOSS_GUI_TEST(TestTtsSystemVoices, e2e)
#include "test_tts_system_voices.moc"
