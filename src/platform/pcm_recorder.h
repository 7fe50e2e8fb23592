#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The microphone as speech for recognition: 16,000 Hz, one channel, 16-bit PCM in a WAV file. The
// real recorder lives over Qt Multimedia in libmoss_audio (loaded on the first recorder made);
// tests hand out fakes through PcmRecorderFactory. One recording at a time per recorder; every
// call and callback runs on the event loop.
class PcmRecorder {
public:
    static constexpr int kSampleRate = 16000;
    // The level is measured over blocks of this many milliseconds.
    static constexpr int kLevelBlockMs = 60;

    virtual ~PcmRecorder() = default;

    // Whether the microphone may be used: a default audio input exists and opens.
    virtual bool microphoneAvailable() = 0;
    // Starts recording into `path` (created or replaced). `onAmplitude` gets the RMS of each
    // level block in dBFS while recording. Throws AppError when the recording cannot start.
    virtual void start(const QString& path, std::function<void(double dbfs)> onAmplitude) = 0;
    // Stops the recording and completes the file; answers its path. Throws AppError when the file
    // could not be completed; nothing when no recording runs (answers "").
    virtual QString stop() = 0;
};

class PcmRecorderFactory {
public:
    virtual ~PcmRecorderFactory() = default;
    // A new recorder; one that refuses every recording when the audio library cannot be loaded.
    virtual std::unique_ptr<PcmRecorder> create();

    static PcmRecorderFactory& instance();
    static PcmRecorderFactory* setInstance(PcmRecorderFactory* fake);
};

// The 44-byte RIFF header of a WAV file of 16-bit PCM mono at kSampleRate holding `dataBytes`
// bytes of samples.
QByteArray wavHeader(quint32 dataBytes);

// The RMS of 16-bit samples in dBFS (full scale 32768); -inf for silence or no samples.
double rmsDbfs(const qint16* samples, qsizetype count);
