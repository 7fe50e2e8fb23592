#include "platform/audio_recorder.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

namespace {

bool multimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6Multimedia.so");
}

}  // namespace

// Qt Multimedia and the audio stack under it come into the process with the first question to the
// recorder, not with the libraries every screen links.
class TestAudioRecorderLoading : public QObject {
    Q_OBJECT

private slots:
    void multimediaLoadsOnFirstUse() {
        QVERIFY(!multimediaMapped());
        // Whatever the machine has in the way of microphones, the question is answered.
        const bool available = AudioRecorder::instance().microphoneAvailable();
        Q_UNUSED(available);
        QVERIFY(multimediaMapped());
    }
};

MOSS_GUI_TEST(TestAudioRecorderLoading, unit)
#include "test_audio_recorder_loading.moc"
