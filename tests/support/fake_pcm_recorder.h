#pragma once

#include "base/app_error.h"
#include "base/seam.h"
#include "platform/pcm_recorder.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// What the fake recorders of one FakePcmRecorderFactory share: the microphone, what they were
// asked, and the level feed the test drives by hand (no microphone on CI).
struct FakeMicrophone {
    bool available = true;
    // start() and stop() fail with this text when set.
    std::optional<QString> startFailure;
    std::optional<QString> stopFailure;
    QStringList started;
    int stops = 0;
    int recordersMade = 0;
    // The running recording's level feed; empty when none runs.
    std::function<void(double dbfs)> feed;
};

class FakePcmRecorder : public PcmRecorder {
public:
    explicit FakePcmRecorder(std::shared_ptr<FakeMicrophone> mic) : mic_(std::move(mic)) {}
    bool microphoneAvailable() override { return mic_->available; }
    void start(const QString& path, std::function<void(double)> onAmplitude) override {
        if (mic_->startFailure) throw AppError(*mic_->startFailure);
        mic_->started << path;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(wavHeader(0));
        path_ = path;
        mic_->feed = std::move(onAmplitude);
    }
    QString stop() override {
        ++mic_->stops;
        mic_->feed = nullptr;
        if (mic_->stopFailure) throw AppError(*mic_->stopFailure);
        return std::exchange(path_, QString());
    }

private:
    std::shared_ptr<FakeMicrophone> mic_;
    QString path_;
};

// Hands out fake recorders over one shared microphone for its own scope.
class FakePcmRecorderFactory : public PcmRecorderFactory {
public:
    FakePcmRecorderFactory() : previous_(PcmRecorderFactory::setInstance(this)) {}
    ~FakePcmRecorderFactory() override { PcmRecorderFactory::setInstance(previous_); }
    std::unique_ptr<PcmRecorder> create() override {
        ++mic->recordersMade;
        return std::make_unique<FakePcmRecorder>(mic);
    }
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();

private:
    PcmRecorderFactory* previous_;
};
