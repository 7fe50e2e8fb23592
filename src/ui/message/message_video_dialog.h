#pragma once

#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class MediaPlayer;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolButton;
class VideoSurface;

// The in-app player of a video segment: a dark dialog of 96 % by 72 % of the window that a click
// beside it closes. Only a trusted address is played, fetched to a local file first (the spinner
// stays meanwhile); anything else, and a video no decoder reads, shows "视频加载失败" with no file
// opened. Once ready it plays; a tap on the picture pauses and plays it again; the bar below shows
// the position, a slider that seeks and the length.
class MessageVideoDialog : public AppDialog {
    Q_OBJECT
public:
    MessageVideoDialog(QWidget* parent, QString videoUrl) : MessageVideoDialog(parent, std::move(videoUrl), QString()) {}
    // The same for a local file the caller vouches for (the user's own video): played as it is.
    static MessageVideoDialog* forLocalFile(QWidget* parent, QString path);
    ~MessageVideoDialog() override;

    bool isReady() const { return ready_; }
    bool hasError() const { return hasError_; }
    bool isPlayingShown() const { return playing_; }
    MediaPlayer* player() const { return player_.get(); }

    QSize sizeHint() const override { return size_; }
    bool hasHeightForWidth() const override { return false; }

    void togglePlay();
    void seekTo(double seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageVideoDialog(QWidget* parent, QString videoUrl, QString localFile);
    QCoro::Task<> initPlayer();
    void refresh();

    QString url_;
    QString localFile_;
    QSize size_;
    std::unique_ptr<MediaPlayer> player_;
    bool ready_ = false;
    bool hasError_ = false;
    bool playing_ = false;
    QStackedWidget* states_ = nullptr;
    VideoSurface* surface_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* position_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* duration_ = nullptr;
    QToolButton* close_ = nullptr;
};

// Opens the player for `url` over `parent` and resolves when it closes.
QCoro::Task<> showMessageVideoDialog(QWidget* parent, QString url);
// The player for a local file the caller vouches for (never an address a message brought).
QCoro::Task<> showLocalVideoDialog(QWidget* parent, QString path);
