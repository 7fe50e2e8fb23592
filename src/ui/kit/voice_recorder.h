#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QToolButton;
class Ticker;

// The hold-to-talk voice control: a round button with a microphone, which shows the time recorded
// (mm:ss on red) while it is held. Holding it records through AudioRecorder into the temporary
// folder (privateTempDir) as "voice_" + epoch milliseconds + ".m4a"; letting go stops. A recording shorter
// than one counted second is deleted with the tip "录音时间太短"; a longer one is handed to `onRecorded`.
// Before recording it passes MicPermissionNotice with its own texts; without the permission (or a
// microphone) it shows "未获得麦克风权限，语音输入不可用" and records nothing. When the notice was shown,
// the press ended while it was open: the recording then runs until the next release.
class VoiceRecorder : public QWidget {
    Q_OBJECT
public:
    VoiceRecorder(std::function<void(const QString& path)> onRecorded,
                  std::function<void(bool recording)> onRecordingChanged, QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    bool isRecording() const { return state_ == State::recording; }
    // Whole seconds counted in the running recording.
    int elapsedSeconds() const { return seconds_; }

private:
    enum class State { idle, asking, starting, recording, stopping };

    void pressed();
    void released();
    void showState();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    void tip(const QString& text);

    std::function<void(const QString&)> onRecorded_;
    std::function<void(bool)> onRecordingChanged_;
    QToolButton* button_;
    Ticker* ticker_;
    State state_ = State::idle;
    // Let go while the recording was still starting: it stops as soon as it runs.
    bool releasedEarly_ = false;
    int seconds_ = 0;
    QString path_;
};
