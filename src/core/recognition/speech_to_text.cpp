/*
 * Hands the chat's speech calls on to two process-wide services: SpeechToTextService transcribes
 * and resets, ModelDownloader looks after the model files. The adapter keeps no state of its own,
 * so readiness and errors are read from those services at the moment of the call. instance() reads
 * the slot that setInstance() fills, which is how a test's fake takes the adapter's place.
 */
#include "core/recognition/speech_to_text.h"

#include "base/seam.h"
#include "core/recognition/model_downloader.h"

namespace {

class DeviceSpeechToText : public SpeechToText {
public:
    QCoro::Task<Transcript> transcribe(QString wavPath) override {
        SpeechToTextService& service = SpeechToTextService::instance();
        std::optional<QString> text = co_await service.transcribeFile(wavPath);
        // Text and failure can both be set: a blank text comes back together with emptyResult.
        co_return Transcript{std::move(text), service.lastFailure()};
    }
    bool modelReady() override { return ModelDownloader::instance().isReady(); }
    void reset() override { SpeechToTextService::instance().resetRecognizer(); }
    QCoro::Task<bool> downloadModel(std::function<void(double)> onProgress,
                                    std::function<void(QString)> onFile) override {
        co_return co_await ModelDownloader::instance().download(std::move(onProgress), std::move(onFile));
    }
    void cancelDownload() override { ModelDownloader::instance().cancel(); }
    std::optional<QString> lastDownloadError() const override {
        return ModelDownloader::instance().lastError();
    }
    bool clearModel() override { return ModelDownloader::instance().clearLocalModels(); }
};

using SpeechToTextSlot = SeamSlot<SpeechToText, DeviceSpeechToText>;

}  // namespace

SpeechToText& SpeechToText::instance() {
    return SpeechToTextSlot::get();
}

SpeechToText* SpeechToText::setInstance(SpeechToText* fake) {
    return SpeechToTextSlot::set(fake);
}
