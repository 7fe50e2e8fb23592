#pragma once

#include "core/recognition/speech_to_text_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// The chat's road to on-device speech: the recogniser (transcribe a recording, reset it) and the
// model it needs (ready on disk, downloaded, cleared). The real one is SpeechToTextService over the
// speech engine's helper process and ModelDownloader, so a decode never holds the event loop; tests
// install a scripted fake with ScopedOverride. Nothing throws.
class SpeechToText {
public:
    struct Transcript {
        // As the engine gave it (blank included); none when there is no text.
        std::optional<QString> text;
        // Why there is no usable text; none when there is.
        std::optional<TranscribeFailure> failure;
    };

    virtual ~SpeechToText() = default;

    virtual QCoro::Task<Transcript> transcribe(QString wavPath) = 0;
    // The model files on disk are usable.
    virtual bool modelReady() = 0;
    // The next transcription builds the recogniser from the files then on disk.
    virtual void reset() = 0;

    // Downloads the model; true when every file is in place and no cancel was asked for.
    virtual QCoro::Task<bool> downloadModel(std::function<void(double fraction)> onProgress,
                                            std::function<void(QString name)> onFile) = 0;
    // Asks the running download to stop; it answers false soon after.
    virtual void cancelDownload() = 0;
    // The user text of the last failed download.
    virtual std::optional<QString> lastDownloadError() const = 0;
    // Deletes the local model files.
    virtual bool clearModel() = 0;

    static SpeechToText& instance();
    static SpeechToText* setInstance(SpeechToText* fake);
};
