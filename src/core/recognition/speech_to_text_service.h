#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Why the last transcription gave no usable text.
enum class TranscribeFailure {
    audioMissing,
    modelMissing,
    modelInitFailed,
    decodeFailed,
    emptyResult,
    // The engine library is absent or not the expected version: no model is at fault.
    engineUnavailable,
};

// Turns a recorded WAV file into text on this machine (SpeechEngine); no audio leaves the device.
// The recognizer is built on the first transcription that finds the model files and reused until
// resetRecognizer. One process-wide instance; nothing throws. Log lines go under the logger "app".
class SpeechToTextService {
public:
    static SpeechToTextService& instance();

    // The model directory (documents + "/models/sense-voice").
    QCoro::Task<QString> modelDirPath();
    // The recognised text as the engine gave it (an empty or blank text is answered), or nothing;
    // always sets lastFailure.
    QCoro::Task<std::optional<QString>> transcribeFile(QString wavPath);
    // The next transcription builds a new recognizer from the files then on disk.
    void resetRecognizer();

    bool bindingsInitialized() const { return bindingsInitialized_; }
    bool initFailed() const { return initFailed_; }
    const std::optional<TranscribeFailure>& lastFailure() const { return lastFailure_; }

    static void resetForTesting();

private:
    // The recognizer is ready; otherwise lastFailure says why not.
    QCoro::Task<bool> getRecognizer();

    bool bindingsInitialized_ = false;
    bool initFailed_ = false;
    std::optional<TranscribeFailure> lastFailure_;
};
