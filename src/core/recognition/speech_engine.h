#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The on-device speech engine (sherpa-onnx 1.13.4 with a SenseVoice model) as the recognition
// service sees it. The real one runs the engine in the helper process moss_speech_worker, so a
// decode never holds the event loop and an engine that ends its process takes only the helper
// with it; tests hand in a fake. Nothing throws: failures come back as values.
class SpeechEngine {
public:
    struct Probe {
        // The engine library loaded and is the expected version.
        bool available = false;
        QString error;
    };
    struct Build {
        bool built = false;
        QString error;
    };
    struct Transcript {
        std::optional<QString> text;
        QString error;
    };

    virtual ~SpeechEngine() = default;

    // Loads the engine library (once per helper) and checks its version.
    virtual QCoro::Task<Probe> probe() = 0;
    // Builds the recognizer over "model.onnx" and "tokens.txt" of `modelDir`.
    virtual QCoro::Task<Build> build(QString modelDir) = 0;
    // Decodes a WAV file with the built recognizer.
    virtual QCoro::Task<Transcript> transcribe(QString wavPath) = 0;
    // A recognizer is built and still alive.
    virtual bool hasRecognizer() const = 0;
    // Drops the recognizer and releases the model at once.
    virtual void release() = 0;

    static SpeechEngine& instance();
    static SpeechEngine* setInstance(SpeechEngine* fake);
};
