/*
 * Plays one video inside a dialog, from an address or a local file. The constructor builds three
 * stacked views and the control bar, then starts initPlayer(), which checks and fetches the
 * address when there is no local file, creates the MediaPlayer and opens the path. From then on
 * the player's signals set ready_, hasError_ and playing_, and refresh() derives what is shown
 * from those flags and the player, so a change to a flag has to be followed by refresh().
 * VideoSurface stores no picture: it pulls the current frame from the player whenever it repaints.
 */
#include "ui/message/message_video_dialog.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/message/message_media.h"
#include "platform/media_player.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/trusted_network_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The player's picture at its own aspect ratio; a click anywhere toggles playing.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(MessageVideoDialog* dialog) : dialog_(dialog) {
        setObjectName(QStringLiteral("messageVideoSurface"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (MediaPlayer* player = dialog_->player()) {
            const QImage frame = player->frame();
            if (!frame.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(fittedImageRect(frame.size(), QRectF(rect()), ImageFit::contain, Qt::AlignCenter), frame);
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dialog_->togglePlay();
    }

private:
    MessageVideoDialog* dialog_;
};

namespace {

// The values are page indexes in states_, so they must follow the order of the addWidget() calls
// in the constructor: spinner 0, failure 1, surface 2.
enum State { kLoading, kFailed, kReady };

QLabel* whiteText(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setProperty("messageVideoText", true);
    return label;
}

}  // namespace

MessageVideoDialog::MessageVideoDialog(QWidget* parent, QString videoUrl, QString localFile)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}),
      url_(std::move(videoUrl)),
      localFile_(std::move(localFile)) {
    setObjectName(QStringLiteral("messageVideoDialog"));
    // Measured once, here: a window of 1000 by 700 gives 960 by 504, and with no parent the 800 by
    // 600 fallback gives 768 by 432. sizeHint() returns the result.
    const QSize window = parent && parent->window() ? parent->window()->size() : QSize(800, 600);
    size_ = QSize(window.width() * 96 / 100, window.height() * 72 / 100);
    setPreferredWidth(size_.width());
    QPalette dark = palette();
    dark.setColor(QPalette::Base, QColor(0x11, 0x11, 0x11));
    dark.setColor(QPalette::Window, QColor(0x11, 0x11, 0x11));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    states_ = new QStackedWidget();
    auto* loading = new QWidget();
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(loading, Spinner::Tone::white, 32), 0, Qt::AlignCenter);
    states_->addWidget(loading);
    auto* failed = new QWidget();
    failed->setObjectName(QStringLiteral("messageVideoFailed"));
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch(1);
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"error_outline", Qt::white).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    failedLayout->addWidget(icon);
    auto* failedText = whiteText(QStringLiteral("视频加载失败"), QStringLiteral("messageVideoFailedText"));
    failedText->setAlignment(Qt::AlignCenter);
    failedLayout->addWidget(failedText);
    failedLayout->addStretch(1);
    states_->addWidget(failed);
    surface_ = new VideoSurface(this);
    playButton_ = new QToolButton(surface_);
    playButton_->setObjectName(QStringLiteral("messageVideoPlay"));
    playButton_->setIcon(material_icons::icon(u"play_circle_filled", Qt::white));
    playButton_->setIconSize(QSize(72, 72));
    // The button consumes its own left clicks, so VideoSurface does not see them as well and
    // togglePlay() runs once per click.
    connect(playButton_, &QToolButton::clicked, this, &MessageVideoDialog::togglePlay);
    states_->addWidget(surface_);
    layout->addWidget(states_, 1);

    bar_ = new QWidget();
    bar_->setObjectName(QStringLiteral("messageVideoBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(12, 6, 12, 6);
    position_ = whiteText(QStringLiteral("00:00"), QStringLiteral("messageVideoPosition"));
    duration_ = whiteText(QStringLiteral("00:00"), QStringLiteral("messageVideoDuration"));
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("messageVideoSlider"));
    barLayout->addWidget(position_);
    barLayout->addWidget(slider_, 1);
    barLayout->addWidget(duration_);
    layout->addWidget(bar_);
    // The slider counts milliseconds; a drag seeks to its value in seconds.
    connect(slider_, &QSlider::sliderMoved, this, [this](int ms) { seekTo(ms / 1000.0); });

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("messageVideoClose"));
    close->setIcon(material_icons::icon(u"close", Qt::white));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(32, 32);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    close_ = close;

    refresh();
    // QCoro tasks begin running when called, so a refused address or a local file can reach
    // refresh() while still inside this constructor. All widgets must exist by now.
    spawn(initPlayer(), this, [] {});
}

// player_ is destroyed with the other members, after this body. A signal sent while it shuts down
// would otherwise run refresh() on a dialog that is already being taken apart.
MessageVideoDialog::~MessageVideoDialog() {
    // No more notices from a player that outlives nothing.
    if (player_) player_->disconnect(this);
}

QCoro::Task<> MessageVideoDialog::initPlayer() {
    // Only the service's own addresses are played; anything else fails without a request.
    if (localFile_.isEmpty() && !isTrustedRemoteAssetUrl(url_)) {
        hasError_ = true;
        refresh();
        co_return;
    }
    // Notices when the dialog is destroyed while the fetch is suspended; after the co_await it has
    // to be asked before a member is touched.
    const LifeGuard alive(this);
    QString path = localFile_;
    if (path.isEmpty()) {
        try {
            path = co_await fetchVideoToLocalFile(url_);
        } catch (const std::exception&) {
            if (alive.gone()) co_return;
            hasError_ = true;
            refresh();
            co_return;
        }
    }
    // The order matters: isClosed() is a call on this dialog, so gone() has to rule out its
    // destruction first. A dialog closed during the fetch gets no player.
    if (alive.gone() || isClosed()) co_return;
    player_ = MediaPlayer::create();
    if (!player_) {
        hasError_ = true;
        refresh();
        co_return;
    }
    // The signals are connected before open(), so that one sent during that call is not lost.
    connect(player_.get(), &MediaPlayer::ready, this, [this] {
        ready_ = true;
        player_->play();
        playing_ = true;
        refresh();
    });
    connect(player_.get(), &MediaPlayer::failed, this, [this] {
        hasError_ = true;
        player_.reset();
        refresh();
    });
    connect(player_.get(), &MediaPlayer::changed, this, &MessageVideoDialog::refresh);
    player_->open(path);
}

void MessageVideoDialog::resizeEvent(QResizeEvent* event) {
    AppDialog::resizeEvent(event);
    // close_ is the last widget pointer the constructor sets, so null here means the widgets
    // refresh() needs may not exist yet.
    if (!close_) return;
    close_->move(width() - close_->width() - 12, 12);
    close_->raise();
    refresh();
}

// Does nothing until the player has reported ready. The branch asks the player itself, while
// playing_ records the outcome for refresh(), which shows the play button only when it is false.
void MessageVideoDialog::togglePlay() {
    if (!player_ || !ready_) return;
    if (player_->isPlaying()) {
        player_->pause();
        playing_ = false;
    } else {
        player_->play();
        playing_ = true;
    }
    refresh();
}

void MessageVideoDialog::seekTo(double seconds) {
    if (!player_ || !ready_) return;
    player_->seek(videoSeekMs(seconds));
}

void MessageVideoDialog::refresh() {
    // player_ is part of the test because the block below dereferences it. An error wins over
    // ready_, and with neither set the spinner stays.
    const bool showing = ready_ && !hasError_ && player_;
    states_->setCurrentIndex(showing ? kReady : hasError_ ? kFailed : kLoading);
    bar_->setVisible(showing);
    playButton_->setVisible(showing && !playing_);
    playButton_->adjustSize();
    // The button is in no layout, so it is centred by hand: a surface 960 wide and a button 80
    // wide give x = 440.
    playButton_->move((surface_->width() - playButton_->width()) / 2, (surface_->height() - playButton_->height()) / 2);
    if (showing) {
        const qint64 p = player_->position();
        const qint64 d = player_->duration();
        const VideoSlider slider = videoSlider(p, d);
        // While the handle is held the drag owns the slider; writing the playing position would
        // pull it out of the user's hand.
        if (!slider_->isSliderDown()) {
            const QSignalBlocker block(slider_);
            slider_->setRange(0, int(slider.maximum * 1000));
            slider_->setValue(int(slider.value * 1000));
        }
        position_->setText(formatVideoTime(p / 1000.0));
        duration_->setText(formatVideoTime(d / 1000.0));
        surface_->update();
    }
}

QCoro::Task<> showMessageVideoDialog(QWidget* parent, QString url) {
    co_await openDialog(new MessageVideoDialog(parent, std::move(url)));
}

// A non-empty localFile_ makes initPlayer() skip both the address check and the fetch. The
// returned dialog is not opened yet.
MessageVideoDialog* MessageVideoDialog::forLocalFile(QWidget* parent, QString path) {
    return new MessageVideoDialog(parent, QString(), std::move(path));
}

QCoro::Task<> showLocalVideoDialog(QWidget* parent, QString path) {
    co_await openDialog(MessageVideoDialog::forLocalFile(parent, std::move(path)));
}
