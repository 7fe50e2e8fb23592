// The real recorder over Qt Multimedia, in a library of its own: the process loads it (and Qt
// Multimedia with its audio stack) only when a recording is first asked for.

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "platform/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The objects of one recording; made when it starts, dropped when it stops.
struct Recording {
    // The session only points at the input and the recorder, so the three share one lifetime.
    QMediaCaptureSession session;
    QAudioInput input;
    QMediaRecorder recorder;
    QString error;

    Recording() {
        session.setAudioInput(&input);
        session.setRecorder(&recorder);
        // The signal arrives outside any call that could throw, so the text is kept for start()
        // and stop() to read; a later error replaces an earlier one.
        QObject::connect(&recorder, &QMediaRecorder::errorOccurred, &recorder,
                         [this](QMediaRecorder::Error, const QString& text) { error = text; });
    }
};

// current_ is the whole state: null when idle, set from start() until stop() or a failed start
// drops it.
class QtAudioRecorder : public AudioRecorder {
public:
    bool microphoneAvailable() override { return !QMediaDevices::defaultAudioInput().isNull(); }

    QCoro::Task<> start(QString path) override {
        if (current_) throw AppError(QStringLiteral("已有录音在进行"));
        if (!microphoneAvailable()) throw AppError(QStringLiteral("没有可用的麦克风"));
        auto recording = std::make_unique<Recording>();
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recording->recorder.setMediaFormat(format);
        recording->recorder.setAudioBitRate(128000);
        recording->recorder.setAudioSampleRate(44100);
        recording->recorder.setAudioChannelCount(2);
        recording->recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recording->recorder.setOutputLocation(QUrl::fromLocalFile(path));
        // The move below leaves the object at the same address, so this pointer stays good.
        QMediaRecorder* recorder = &recording->recorder;
        // Set before the wait, so that a second start() during it is refused and a stop() finds
        // the recording.
        current_ = std::move(recording);
        recorder->record();
        // record() may have changed the state already; waiting then would miss the signal.
        if (recorder->recorderState() != QMediaRecorder::RecordingState)
            co_await waitForSignal(recorder, &QMediaRecorder::recorderStateChanged, 3s);
        // A stop() may have dropped the recording during the wait, so current_ is tested again
        // before use.
        if (!current_ || current_->recorder.recorderState() != QMediaRecorder::RecordingState) {
            const QString error =
                current_ && !current_->error.isEmpty() ? current_->error : QStringLiteral("录音未能开始");
            current_.reset();
            throw AppError(error);
        }
    }

    QCoro::Task<> stop() override {
        if (!current_) co_return;
        QMediaRecorder* recorder = &current_->recorder;
        recorder->stop();
        if (recorder->recorderState() != QMediaRecorder::StoppedState)
            co_await waitForSignal(recorder, &QMediaRecorder::recorderStateChanged, 5s);
        // Copied before the reset that destroys it; current_ is tested because another stop() may
        // have finished during the wait.
        const QString error = current_ ? current_->error : QString();
        current_.reset();
        if (!error.isEmpty()) throw AppError(error);
    }

private:
    std::unique_ptr<Recording> current_;
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up as plain text.
extern "C" Q_DECL_EXPORT AudioRecorder* mossCreateAudioRecorder() {
    return new QtAudioRecorder();
}
