#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class PcmRecorder;

// Records speech for recognition as a 16 kHz mono WAV file in the private temporary folder
// ("voice_" + epoch milliseconds + ".wav"). One instance per owning screen, which disposes of it
// with the screen; one recording at a time. The recorder is made on the first use. Nothing throws:
// failures are logged (logger "app") and answer false or nothing.
class VoiceRecorderHelper {
public:
    VoiceRecorderHelper();
    ~VoiceRecorderHelper();
    VoiceRecorderHelper(const VoiceRecorderHelper&) = delete;
    VoiceRecorderHelper& operator=(const VoiceRecorderHelper&) = delete;

    // The file and its whole seconds, for a kept recording.
    std::function<void(const QString& path, int seconds)> onRecorded;
    std::function<void(bool recording)> onStateChanged;
    // The input level, 0..1, for each 60 ms block while recording; 0 once it stops.
    std::function<void(double level)> onLevel;

    // Starts a recording; false when one runs, the microphone may not be used or it cannot start.
    bool start();
    // Stops the recording and answers the kept file; nothing when none ran, it lasted less than a
    // whole second (the file is deleted) or no file was made.
    std::optional<QString> stop();
    // Whether the microphone may be used; the request an owner hands to MicPermissionNotice.
    QCoro::Task<bool> requestPermission();
    // Stops a running recording without handing it on (the file stays) and releases the recorder.
    void dispose();

    bool isRecording() const { return recording_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }

    // A level in dBFS as 0..1: -50 dBFS and below give 0, 0 dBFS gives 1.
    static double _normalizeDbfs(double dbfs);

private:
    PcmRecorder& recorder();

    std::unique_ptr<PcmRecorder> recorder_;
    bool recording_ = false;
    std::optional<QDateTime> startedAt_;
    // Level callbacks of an older recording arrive into nothing.
    std::shared_ptr<bool> levelsWanted_;
};
