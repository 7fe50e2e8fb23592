/*
 * Runs a hold-to-talk recording as a state machine that goes from idle through asking, starting,
 * recording and stopping back to idle. A press starts startRecording(); a release starts
 * stopRecording(), or is only noted while the start is still waiting. Both are coroutines that let
 * the event loop run during their waits, so `state_` decides what a press or release may do, and
 * LifeGuard tells whether the widget still exists before its members are used again. The seconds
 * counted by the ticker serve both the display and the minimum length.
 */
#include "ui/kit/voice_recorder.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/foundation/files/temp_files.h"
#include "platform/audio_recorder.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/kit/ui_kit.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor kTipOrange = AppColors::kTipOrange;
constexpr int kVoiceRecorderSide = 52;

}  // namespace

VoiceRecorder::VoiceRecorder(std::function<void(const QString&)> onRecorded,
                             std::function<void(bool)> onRecordingChanged, QWidget* parent)
    : QWidget(parent),
      onRecorded_(std::move(onRecorded)),
      onRecordingChanged_(std::move(onRecordingChanged)),
      button_(new QToolButton(this)),
      ticker_(TickerFactory::instance().create(this)) {
    setObjectName(u"voiceRecorder"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_->setObjectName(u"voiceRecorderButton"_s);
    button_->setFixedSize(kVoiceRecorderSide, kVoiceRecorderSide);
    button_->setIconSize(QSize(26, 26));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setToolTip(u"按住说话"_s);
    layout->addWidget(button_);
    connect(button_, &QToolButton::pressed, this, &VoiceRecorder::pressed);
    connect(button_, &QToolButton::released, this, &VoiceRecorder::released);
    connect(ticker_, &Ticker::ticked, this, [this] {
        // A tick that arrives outside a running recording must not add to the count.
        if (state_ != State::recording) return;
        ++seconds_;
        showState();
    });
    showState();
}

// Draws the button from `state_` and `seconds_` alone. Asking looks the same as idle, so entering
// it needs no redraw; while stopping, the last time stays on view until the recorder has finished.
void VoiceRecorder::showState() {
    const bool recording = state_ == State::recording || state_ == State::starting;
    button_->setProperty("recording", recording);
    button_->style()->unpolish(button_);
    button_->style()->polish(button_);
    if (state_ == State::recording) {
        button_->setIcon(QIcon());
        // 75 seconds read "01:15". Minutes are not wrapped into hours, so an hour reads "60:00".
        button_->setText(
            u"%1:%2"_s.arg(seconds_ / 60, 2, 10, QChar(u'0')).arg(seconds_ % 60, 2, 10, QChar(u'0')));
    } else {
        button_->setText(QString());
        button_->setIcon(material_icons::icon(u"mic"_s, recording ? Qt::white : AppColors::kPrimary));
    }
}

void VoiceRecorder::tip(const QString& text) {
    showAppToast(this, text, {.backgroundColor = kTipOrange, .centered = true, .duration = 2s});
}

void VoiceRecorder::pressed() {
    // A QCoro task runs at once up to its first wait, so `state_` has left idle before a second
    // press can arrive.
    if (state_ != State::idle) return;
    spawn(startRecording(), u"语音录制"_s);
}

void VoiceRecorder::released() {
    if (state_ == State::asking || state_ == State::starting) {
        releasedEarly_ = true;
    } else if (state_ == State::recording) {
        spawn(stopRecording(), u"语音录制"_s);
    }
}

QCoro::Task<> VoiceRecorder::startRecording() {
    const LifeGuard alive(this);
    state_ = State::asking;
    releasedEarly_ = false;
    // Read before the wait, because the permission may have changed by the time ensure() returns.
    const bool noticeShown = !MicPermissionNotice::granted();
    const bool granted = co_await MicPermissionNotice::ensure(
        this, u"把您说的话录成语音，作为这条记账记录的语音附件保存"_s,
        []() -> QCoro::Task<bool> { co_return AudioRecorder::instance().microphoneAvailable(); },
        u"在记账附件中按住麦克风说话，录制语音备注"_s);
    if (alive.gone()) co_return;
    if (!granted) {
        state_ = State::idle;
        showState();
        if (isVisible()) tip(u"未获得麦克风权限，语音输入不可用"_s);
        co_return;
    }
    // The press that opened the notice ended while it was open; only a later release stops.
    if (noticeShown) releasedEarly_ = false;
    state_ = State::starting;
    seconds_ = 0;
    showState();
    // Carried out of the handler as text, so that the check on the widget comes first for success
    // and failure alike.
    QString failure;
    try {
        // The private temporary folder: a voice note is the user's own data.
        path_ = QDir(privateTempDir())
                    .filePath(u"voice_"_s + QString::number(Clock::instance().now().toMSecsSinceEpoch()) +
                              u".m4a"_s);
        co_await AudioRecorder::instance().start(path_);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive.gone()) co_return;
    if (!failure.isEmpty()) {
        Logger::logError(u"❌ 开始录音失败: "_s + failure);
        state_ = State::idle;
        showState();
        co_return;
    }
    state_ = State::recording;
    // Counting starts only now, so the time spent on asking and starting is not part of the
    // length.
    ticker_->start(1s);
    showState();
    if (onRecordingChanged_) onRecordingChanged_(true);
    // The flag tells of a release signal during the waits, isDown() of the button as it is now.
    // After a notice the button is up anyway, so isDown() would end the recording at once and is
    // left out.
    if (releasedEarly_ || (!noticeShown && !button_->isDown())) co_await stopRecording();
}

QCoro::Task<> VoiceRecorder::stopRecording() {
    // A second call finds the state at stopping and returns, so one recording is stopped once.
    if (state_ != State::recording) co_return;
    const LifeGuard alive(this);
    state_ = State::stopping;
    ticker_->stop();
    // Copied before the wait, since `seconds_` is back at zero by the time the length is checked.
    const QString path = path_;
    const int seconds = seconds_;
    QString failure;
    try {
        co_await AudioRecorder::instance().stop();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive.gone()) co_return;
    state_ = State::idle;
    seconds_ = 0;
    showState();
    // Reported even when the stop failed, so a listener that was told true is not left waiting for
    // the false.
    if (onRecordingChanged_) onRecordingChanged_(false);
    if (!failure.isEmpty()) {
        Logger::logError(u"❌ 停止录音失败: "_s + failure);
        co_return;
    }
    // Only full ticks count: 0.9 seconds of speech give 0 and the file is deleted.
    if (seconds < 1) {
        QFile::remove(path);
        tip(u"录音时间太短"_s);
        co_return;
    }
    if (QFile::exists(path) && onRecorded_) onRecorded_(path);
}
