#pragma once

#include "base/seam.h"
#include "core/recognition/speech_to_text.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>
#include <QStringList>

// Speech as the test scripts it, installed for its own scope: each transcription takes the next
// scripted answer (an empty script answers "emptyResult"), each download the next scripted
// outcome. With `holdTranscriptions` or `holdDownloads` set, a call waits until the test calls
// release(), so a test decides what happens while one runs.
class FakeSpeechToText : public QObject, public SpeechToText {
    Q_OBJECT
public:
    struct Download {
        // Progress reports (file name, fraction) made before the answer.
        QList<QPair<QString, double>> progress;
        bool succeeds = true;
        QString error;
    };

    FakeSpeechToText() : override_(*this) {}

    bool ready = true;
    QList<Transcript> script;
    QList<Download> downloads;
    bool holdTranscriptions = false;
    bool holdDownloads = false;

    // What was asked.
    QStringList transcribed;
    int resets = 0;
    int downloadsStarted = 0;
    int cancels = 0;
    int clears = 0;
    int running = 0;

    static Transcript text(const QString& t) { return {t, std::nullopt}; }
    static Transcript failure(TranscribeFailure kind) { return {std::nullopt, kind}; }

    void release() { emit released(); }

    QCoro::Task<Transcript> transcribe(QString wavPath) override {
        transcribed << wavPath;
        ++running;
        if (holdTranscriptions) co_await qCoro(this, &FakeSpeechToText::released);
        --running;
        if (script.isEmpty()) co_return Transcript{QString(), TranscribeFailure::emptyResult};
        co_return script.takeFirst();
    }
    bool modelReady() override { return ready; }
    void reset() override { ++resets; }
    QCoro::Task<bool> downloadModel(std::function<void(double)> onProgress,
                                    std::function<void(QString)> onFile) override {
        ++downloadsStarted;
        lastError_.reset();
        const Download step = downloads.isEmpty() ? Download{} : downloads.takeFirst();
        for (const auto& [name, fraction] : step.progress) {
            if (onFile) onFile(name);
            if (onProgress) onProgress(fraction);
        }
        if (holdDownloads) co_await qCoro(this, &FakeSpeechToText::released);
        if (!step.succeeds) {
            if (!step.error.isEmpty()) lastError_ = step.error;
            co_return false;
        }
        ready = true;
        co_return true;
    }
    void cancelDownload() override { ++cancels; }
    std::optional<QString> lastDownloadError() const override { return lastError_; }
    bool clearModel() override {
        ++clears;
        ready = false;
        return true;
    }

signals:
    void released();

private:
    std::optional<QString> lastError_;
    ScopedOverride<SpeechToText> override_;
};
