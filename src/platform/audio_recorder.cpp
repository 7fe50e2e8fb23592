#include "platform/audio_recorder.h"

#include "base/app_error.h"
#include "base/signal_wait.h"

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

AudioRecorder* overrideRecorder = nullptr;

// The objects of one recording; made when it starts, dropped when it stops.
struct Recording {
    QMediaCaptureSession session;
    QAudioInput input;
    QMediaRecorder recorder;
    QString error;

    Recording() {
        session.setAudioInput(&input);
        session.setRecorder(&recorder);
        QObject::connect(&recorder, &QMediaRecorder::errorOccurred, &recorder,
                         [this](QMediaRecorder::Error, const QString& text) { error = text; });
    }
};

std::unique_ptr<Recording>& current() {
    static std::unique_ptr<Recording> recording;
    return recording;
}

}  // namespace

bool AudioRecorder::microphoneAvailable() {
    return !QMediaDevices::defaultAudioInput().isNull();
}

QCoro::Task<> AudioRecorder::start(QString path) {
    if (current()) throw AppError(QStringLiteral("已有录音在进行"));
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
    QMediaRecorder* recorder = &recording->recorder;
    current() = std::move(recording);
    recorder->record();
    if (recorder->recorderState() != QMediaRecorder::RecordingState)
        co_await waitForSignal(recorder, &QMediaRecorder::recorderStateChanged, 3s);
    if (!current() || current()->recorder.recorderState() != QMediaRecorder::RecordingState) {
        const QString error =
            current() && !current()->error.isEmpty() ? current()->error : QStringLiteral("录音未能开始");
        current().reset();
        throw AppError(error);
    }
}

QCoro::Task<> AudioRecorder::stop() {
    if (!current()) co_return;
    QMediaRecorder* recorder = &current()->recorder;
    recorder->stop();
    if (recorder->recorderState() != QMediaRecorder::StoppedState)
        co_await waitForSignal(recorder, &QMediaRecorder::recorderStateChanged, 5s);
    const QString error = current() ? current()->error : QString();
    current().reset();
    if (!error.isEmpty()) throw AppError(error);
}

AudioRecorder& AudioRecorder::instance() {
    static AudioRecorder real;
    return overrideRecorder ? *overrideRecorder : real;
}

AudioRecorder* AudioRecorder::setInstance(AudioRecorder* fake) {
    return std::exchange(overrideRecorder, fake);
}
