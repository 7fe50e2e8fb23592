#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The microphone: records sound into a file. Reached through instance(): a test's override, else
// the real recorder over Qt Multimedia (AAC-LC at 128 kbit/s, 44.1 kHz, two channels, in an MPEG-4
// file), which lives in libmoss_audio beside this library and is loaded on the first call. One
// recording at a time.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Whether a microphone can be used at all (there is an audio input the system lets us open).
    virtual bool microphoneAvailable();
    // Starts recording into `path`; resolves once the recording runs. Throws AppError when it
    // cannot start.
    virtual QCoro::Task<> start(QString path);
    // Stops the recording; resolves once the file is complete. Throws AppError when the recording
    // failed; nothing happens when none runs.
    virtual QCoro::Task<> stop();

    static AudioRecorder& instance();
    static AudioRecorder* setInstance(AudioRecorder* fake);
};
