#include "platform/audio_recorder.h"

#include "base/app_error.h"
#include "platform/module_library.h"

namespace {

AudioRecorder* overrideRecorder = nullptr;

// The recorder of the library beside this one (libmoss_audio), loaded on the first call: Qt
// Multimedia and the audio stack under it stay out of the process until a recording is asked for.
// None when the library cannot be loaded.
AudioRecorder* loadedRecorder() {
    static AudioRecorder* const recorder = []() -> AudioRecorder* {
        using Create = AudioRecorder* (*)();
        const auto create = reinterpret_cast<Create>(
            resolveModuleSymbol(QStringLiteral("libmoss_audio.so"), "mossCreateAudioRecorder"));
        return create ? create() : nullptr;
    }();
    return recorder;
}

}  // namespace

bool AudioRecorder::microphoneAvailable() {
    AudioRecorder* recorder = loadedRecorder();
    return recorder && recorder->microphoneAvailable();
}

QCoro::Task<> AudioRecorder::start(QString path) {
    AudioRecorder* recorder = loadedRecorder();
    if (!recorder) throw AppError(QStringLiteral("没有可用的麦克风"));
    co_await recorder->start(std::move(path));
}

QCoro::Task<> AudioRecorder::stop() {
    AudioRecorder* recorder = loadedRecorder();
    if (!recorder) co_return;
    co_await recorder->stop();
}

AudioRecorder& AudioRecorder::instance() {
    static AudioRecorder real;
    return overrideRecorder ? *overrideRecorder : real;
}

AudioRecorder* AudioRecorder::setInstance(AudioRecorder* fake) {
    return std::exchange(overrideRecorder, fake);
}
