/*
 * Records one voice clip at a time into a WAV file in the private temp directory and reports
 * levels, state and result through callbacks. start() is refused while a recording runs, and
 * stop() discards a clip shorter than one second. Each recording has its own shared flag, kept in
 * levelsWanted_, which cuts off level reports that come after stop() or dispose().
 */
#include "core/recognition/voice_recorder_helper.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "core/foundation/files/temp_files.h"
#include "platform/pcm_recorder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

VoiceRecorderHelper::VoiceRecorderHelper() = default;

VoiceRecorderHelper::~VoiceRecorderHelper() {
    dispose();
}

double VoiceRecorderHelper::_normalizeDbfs(double dbfs) {
    // A NaN would pass through std::clamp. Otherwise -50 gives 0, -25 gives 0.5, and 0 or louder
    // gives 1.
    if (std::isnan(dbfs)) return 0.0;
    return std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
}

PcmRecorder& VoiceRecorderHelper::recorder() {
    if (!recorder_) recorder_ = PcmRecorderFactory::instance().create();
    return *recorder_;
}

QCoro::Task<bool> VoiceRecorderHelper::requestPermission() {
    co_return recorder().microphoneAvailable();
}

bool VoiceRecorderHelper::start() {
    if (recording_) return false;
    if (!recorder().microphoneAvailable()) return false;
    QString path;
    auto wanted = std::make_shared<bool>(true);
    try {
        path = QDir(privateTempDir())
                   .filePath(u"voice_"_s + QString::number(Clock::instance().nowMs()) + u".wav"_s);
        recorder().start(path, [this, wanted](double dbfs) {
            // The lambda shares ownership of the flag and tests it first, so a late report does
            // not touch `this` after dispose().
            if (*wanted && onLevel) onLevel(_normalizeDbfs(dbfs));
        });
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 开始录音失败: "_s + errorText(e));
        return false;
    }
    recording_ = true;
    startedAt_ = Clock::instance().now();
    if (levelsWanted_) *levelsWanted_ = false;
    levelsWanted_ = std::move(wanted);
    if (onStateChanged) onStateChanged(true);
    Logger::logInfo(u"🎙️ 开始录音: "_s + path);
    return true;
}

std::optional<QString> VoiceRecorderHelper::stop() {
    if (!recording_) return std::nullopt;
    if (levelsWanted_) *levelsWanted_ = false;
    levelsWanted_.reset();
    // These callbacks run while recording_ is still set, so a start() made from them is refused.
    if (onLevel) onLevel(0.0);
    if (onStateChanged) onStateChanged(false);
    QString path;
    try {
        path = recorder().stop();
    } catch (const std::exception& e) {
        Logger::logError(u"❌ 停止录音失败: "_s + errorText(e));
        path.clear();
    }
    // Whole seconds, rounded down: 999 ms gives 0 and is discarded, 1999 ms gives 1.
    const qint64 seconds = startedAt_ ? startedAt_->msecsTo(Clock::instance().now()) / 1000 : 0;
    recording_ = false;
    startedAt_.reset();
    if (seconds < 1) {
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            Logger::logWarn(u"语音资源清理失败（已忽略）："_s + path);
        Logger::logWarn(u"⏱️ 录音时间过短，已丢弃"_s);
        return std::nullopt;
    }
    // A failed stop left the path empty; onRecorded does not run then.
    if (path.isEmpty() || !QFile::exists(path)) return std::nullopt;
    if (onRecorded) onRecorded(path, int(seconds));
    return path;
}

void VoiceRecorderHelper::dispose() {
    if (levelsWanted_) *levelsWanted_ = false;
    levelsWanted_.reset();
    // Uses recorder_ directly, since recorder() would create one just to drop it. No callback runs
    // here.
    if (recording_ && recorder_) {
        try {
            recorder_->stop();
        } catch (const std::exception& e) {
            Logger::logWarn(u"语音资源清理失败（已忽略）："_s + errorText(e));
        }
    }
    recording_ = false;
    startedAt_.reset();
    recorder_.reset();
}
