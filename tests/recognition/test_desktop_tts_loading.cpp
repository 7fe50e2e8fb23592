#include "core/recognition/tts_helper.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

namespace {

bool speechMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6TextToSpeech.so");
}

}  // namespace

// The speech engine comes into the process with the first call of the speech channel, not with
// the libraries every screen links.
class TestDesktopTtsLoading : public QObject {
    Q_OBJECT

private slots:
    void speechLoadsOnFirstUse() {
        NativeHost::install();
        QVERIFY(!speechMapped());
        // Nothing has been spoken: the answer needs no engine (and no speech daemon).
        const QVariant speaking = awaitTask(
            PlatformChannel::named(PlatformChannel::kDesktopTts).invokeMethod(QStringLiteral("isSpeaking")));
        QVERIFY(speechMapped());
        QCOMPARE(speaking, QVariant(false));
        PlatformChannel::resetForTesting();
    }
};

MOSS_GUI_TEST(TestDesktopTtsLoading, unit)
#include "test_desktop_tts_loading.moc"
