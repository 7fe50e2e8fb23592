/*
 * Opens a picture file in a dark dialog where it can be zoomed and dragged. showInAppImagePreview
 * builds the dialog with a spinner as its content, spawns fillPreview beside it and waits until
 * the dialog closes. fillPreview has the file decoded on a worker thread, then swaps the spinner
 * for the zoomable view or, on failure, for the placeholder. The view stores a zoom factor and an
 * offset and derives the picture's place from them and its own size, so a change to either, or a
 * resize, must be followed by clampOffset. The dialog keeps its content stacked below the shade,
 * title and close button.
 */
#include "ui/kit/image_preview_dialog.h"

#include "base/spawn.h"
#include "core/foundation/startup/ui_config.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/trusted_network_image.h"

#include <QCoro/QCoroFuture>
#include <QGestureEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Lower case and without the dot, because isInAppPreviewableImage looks up the lowered text after
// the dot.
const QSet<QString> kPreviewableExtensions = {
    QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
};
// Shares of the screen, rounded to whole pixels: a 1280 x 800 screen gives 1229 x 576.
constexpr qreal kWidthShare = 0.96;
constexpr qreal kHeightShare = 0.72;
constexpr int kCornerRadius = 12;
constexpr int kCloseSize = 36;
constexpr int kImagePreviewDialogEdge = 12;
constexpr int kShadeHeight = 72;
// Larger pictures are scaled down to this side while they are read, so the full-size level takes
// at most 8192 x 8192 x 4 bytes = 256 MB.
constexpr int kMaxSide = 8192;
// Megabytes a decoded picture may take (an 8192 x 8192 picture with alpha).
constexpr int kDecodeAllocationLimit = 300;
// Halvings stop below this side.
constexpr int kSmallestLevel = 256;
// Zoom per notch of a mouse wheel.
constexpr qreal kWheelStep = 1.2;
const QColor kDialogBackground = AppColors::kImagePreviewBackground;
const QColor kIconColor = AppColors::frost(0xB0);

// A dark band fading down from the top edge, so that the title and the close button stay
// readable over a light picture.
class TopShade : public QWidget {
public:
    explicit TopShade(QWidget* parent) : QWidget(parent) {
        // The shade lies over the top of the content; without this, drags and wheel turns there
        // would not reach the picture below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("previewTopShade"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, AppColors::shadow(170));
        shade.setColorAt(1, AppColors::shadow(0));
        // The rectangle is taller than the widget by the corner radius, so its lower rounded
        // corners fall outside and the band ends straight.
        QPainterPath top;
        // Rounded like the dialog's top corners.
        top.addRoundedRect(QRectF(0, 0, width(), height() + kCornerRadius), kCornerRadius, kCornerRadius);
        painter.fillPath(top, shade);
    }
};

// The equal stretches above and below keep the child in the middle. The layout makes the holder
// the child's parent; the holder itself has none until setContent adopts it.
QWidget* centered(QWidget* child) {
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return holder;
}

QSize screenSizeOf(const QWidget* context) {
    const QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1280, 800);
}

// The dialog may be closed or deleted while the file is being decoded: the QPointer shows the
// deletion, isClosed() a dialog that is closed but still exists. Both are checked after the wait
// and before any widget is made. The path and the action are taken by value because the coroutine
// outlives its caller's statement.
QCoro::Task<> fillPreview(QPointer<ImagePreviewDialog> dialog, QString path, OpenWithSystemAppAction action) {
    std::optional<ZoomablePicture> picture = co_await QtConcurrent::run(&ZoomablePicture::load, path);
    if (!dialog || dialog->isClosed()) co_return;
    if (picture)
        dialog->setContent(new PanZoomImageView(std::move(*picture)));
    else
        dialog->setContent(new DecodeFailedPlaceholder(std::move(action)));
}

}  // namespace

// A MIME type of another kind does not settle the matter, the name still counts:
// "application/octet-stream" with "photo.PNG" passes by its extension. "photo.jpg.zip" fails,
// since the text after the last dot is "zip".
bool isInAppPreviewableImage(const QString& name, const QString& mime) {
    if (mime.trimmed().toLower().startsWith(QLatin1String("image/"))) return true;
    const QString text = name.trimmed().toLower();
    const qsizetype dot = text.lastIndexOf(u'.');
    // lastIndexOf gives -1 without a dot and 0 for a name like ".png"; both are turned down here,
    // as is a dot at the end.
    if (dot <= 0 || dot == text.size() - 1) return false;
    return kPreviewableExtensions.contains(text.mid(dot + 1));
}

// ---- ZoomablePicture ----

ZoomablePicture ZoomablePicture::from(const QImage& image) {
    ZoomablePicture picture;
    // Without levels, size() is an empty QSize and the view paints nothing.
    if (image.isNull()) return picture;
    // The formats the raster painter draws fastest.
    picture.levels << image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    // A 4000 x 3000 picture gets levels 4000, 2000, 1000 and 500 wide; the next would be 250,
    // below the limit. Each level has a quarter of the pixels of the one before, so all the
    // halvings together add about a third to the memory of the first.
    while (std::max(picture.levels.last().width(), picture.levels.last().height()) / 2 >= kSmallestLevel) {
        // The scaled copy is finished before the append runs, so this reference is no longer
        // needed when the list moves its storage.
        const QImage& last = picture.levels.last();
        picture.levels << last.scaled(last.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

std::optional<ZoomablePicture> ZoomablePicture::load(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A static setting in Qt: it holds for every QImageReader of the process, not for this reader
    // alone.
    reader.setAllocationLimit(kDecodeAllocationLimit);
    // Taken from the header, without decoding the pixels. Where the format does not tell its size,
    // the picture is read unscaled and only the allocation limit holds. A 12000 x 6000 picture is
    // read as 8192 x 4096; a quarter turn for the orientation leaves the longest side the same.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return from(image);
}

// ---- PanZoomImageView ----

PanZoomImageView::PanZoomImageView(ZoomablePicture picture, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)) {
    setObjectName(QStringLiteral("panZoomImageView"));
    setCursor(Qt::OpenHandCursor);
    // Without the grab, no QEvent::Gesture for a pinch would arrive in event().
    grabGesture(Qt::PinchGesture);
}

// Worked out from the current size at each call, so the picture fits itself anew after a resize.
QRectF PanZoomImageView::fittedRect() const {
    return fittedImageRect(picture_.size(), rect(), ImageFit::contain, Qt::AlignCenter);
}

// A point p of the unzoomed view is shown at p * scale_ + offset_. In a 1000 x 600 view a 2000 x
// 1000 picture fits at (0, 50), 1000 x 500; with scale 2 and offset (-500, -300) it lies at (-500,
// -200), 2000 x 1000.
QRectF PanZoomImageView::imageRect() const {
    const QRectF fitted = fittedRect();
    return QRectF(fitted.topLeft() * scale_ + offset_, fitted.size() * scale_);
}

// At a zoom limit the factor changes nothing and the offset is left alone. Otherwise the offset is
// solved anew for the anchor: from scale 1 and offset 0, doubling about (200, 100) gives offset
// (-200, -100), and 200 * 2 - 200 is 200 again. Near an edge clampOffset may still shift the
// picture away from the anchor.
void PanZoomImageView::zoomBy(qreal factor, QPointF anchor) {
    const qreal next = std::clamp(scale_ * factor, kMinScale, maxScale_);
    if (qFuzzyCompare(next, scale_)) return;
    // The point under the anchor stays under it.
    const QPointF content = (anchor - offset_) / scale_;
    scale_ = next;
    offset_ = anchor - content * scale_;
    clampOffset();
    update();
}

void PanZoomImageView::panBy(QPointF delta) {
    offset_ += delta;
    clampOffset();
    update();
}

// The margin is zoomed along with the box. In a view 1000 wide, x stays within -60 to 60 at scale
// 1 and within 1000 - 1060 * 2 = -1120 to 120 at scale 2. The lower bound does not pass the upper
// one as long as the scale is at least 1, which std::clamp relies on.
void PanZoomImageView::clampOffset() {
    // The box grown by the margin, zoomed and moved, must still cover the whole view.
    const qreal m = kBoundaryMargin;
    const qreal w = width();
    const qreal h = height();
    offset_.setX(std::clamp(offset_.x(), w - (w + m) * scale_, m * scale_));
    offset_.setY(std::clamp(offset_.y(), h - (h + m) * scale_, m * scale_));
}

bool PanZoomImageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // An update may report only a moved centre or a rotation; that must not zoom.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void PanZoomImageView::paintEvent(QPaintEvent*) {
    if (picture_.levels.isEmpty()) return;
    const QRectF shown = imageRect();
    const QRectF target = shown.intersected(rect());
    // Also ends the painting when the picture's rectangle has no width or height, by which the
    // lines below divide.
    if (target.isEmpty()) return;
    // The smallest level that still has a pixel for every screen pixel.
    const qreal needed = shown.width() * devicePixelRatioF();
    // With levels 4000, 2000, 1000 and 500 wide, a picture shown 800 wide is drawn from 1000, and
    // from 2000 on a screen with pixel ratio 2. Beyond the width of the first level, that level is
    // enlarged.
    qsizetype level = 0;
    while (level + 1 < picture_.levels.size() && picture_.levels[level + 1].width() >= needed) ++level;
    const QImage& image = picture_.levels[level];
    // One factor for each axis, because halving rounds width and height separately.
    const qreal kx = image.width() / shown.width();
    const qreal ky = image.height() / shown.height();
    // The visible part, in pixels of the chosen level: with the picture starting at x = -500 in
    // the view and kx = 2, the source starts at 1000.
    const QRectF source((target.left() - shown.left()) * kx, (target.top() - shown.top()) * ky,
                        target.width() * kx, target.height() * ky);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The view fills the dialog up to its corners, so it has to round its own drawing.
    frame.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(frame);
    painter.drawImage(target, image, source);
}

void PanZoomImageView::wheelEvent(QWheelEvent* event) {
    // 120 units are one notch. Finer wheels send fractions, and the power makes them add up: four
    // steps of 30 zoom by 1.2 in all, like one notch.
    const qreal notches = event->angleDelta().y() / 120.0;
    if (notches != 0) zoomBy(std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void PanZoomImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A set dragFrom_ is what marks a drag as running for the move and release handlers.
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PanZoomImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return QWidget::mouseMoveEvent(event);
    panBy(event->position() - *dragFrom_);
    // Moved along even when the margin held the picture back, so it follows at once when the
    // pointer turns round.
    dragFrom_ = event->position();
    event->accept();
}

void PanZoomImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragFrom_) return QWidget::mouseReleaseEvent(event);
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void PanZoomImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Scale and offset are kept, but the bounds depend on the view's size.
    clampOffset();
}

// ---- DecodeFailedPlaceholder ----

DecodeFailedPlaceholder::DecodeFailedPlaceholder(OpenWithSystemAppAction onOpenWithSystemApp, QWidget* parent)
    : QWidget(parent), onOpenWithSystemApp_(std::move(onOpenWithSystemApp)) {
    setObjectName(QStringLiteral("decodeFailedPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addStretch(1);
    auto* icon = new QLabel();
    icon->setObjectName(QStringLiteral("decodeFailedIcon"));
    icon->setPixmap(
        material_icons::icon("broken_image", kIconColor).pixmap(QSize(56, 56), devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("该图片格式暂不支持在应用内预览"));
    text->setObjectName(QStringLiteral("decodeFailedText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Without an action openButton_ stays null; openWithSystemApp uses it unchecked and is started
    // by its click alone.
    if (onOpenWithSystemApp_) {
        openButton_ = new QPushButton(QStringLiteral("用系统默认应用打开"));
        openButton_->setObjectName(QStringLiteral("openWithSystemApp"));
        openButton_->setIcon(material_icons::icon("open_in_new", Qt::white));
        openButton_->setIconSize(QSize(18, 18));
        openButton_->setCursor(Qt::PointingHandCursor);
        layout->addSpacing(4);
        layout->addWidget(openButton_, 0, Qt::AlignHCenter);
        connect(openButton_, &QPushButton::clicked, this,
                [this] { spawn(openWithSystemApp(), QStringLiteral("图片预览")); });
    }
    layout->addStretch(1);
}

QCoro::Task<> DecodeFailedPlaceholder::openWithSystemApp() {
    // The preview can be closed while the action runs, so no member may be touched after the wait
    // until the guard has been asked.
    const LifeGuard alive(this);
    // One hand-over at a time.
    openButton_->setEnabled(false);
    // A copy in the frame: a coroutine lambda's captures live in the function object.
    const OpenWithSystemAppAction action = onOpenWithSystemApp_;
    bool opened = false;
    // An action that throws a std::exception counts as one that answered false.
    try {
        opened = co_await action();
    } catch (const std::exception&) {
        opened = false;
    }
    if (alive.gone()) co_return;
    openButton_->setEnabled(true);
    if (!opened && isVisible())
        showAppToast(this,
                     QStringLiteral("无法打开这张图片，") + acctMissingViewerHint(QStringLiteral("该格式")));
}

// ---- ImagePreviewDialog ----

ImagePreviewDialog::ImagePreviewDialog(QWidget* parent, const QString& title, QSize screenSize)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}),
      size_(qRound(screenSize.width() * kWidthShare), qRound(screenSize.height() * kHeightShare)),
      titleText_(title.trimmed()) {
    setObjectName(QStringLiteral("imagePreviewDialog"));
    setPreferredWidth(size_.width());
    QPalette dark = palette();
    dark.setColor(QPalette::Base, kDialogBackground);
    dark.setColor(QPalette::Window, kDialogBackground);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    // Siblings stack in the order they are made, so the title and the close button come to lie
    // above the shade.
    shade_ = new TopShade(this);
    if (!titleText_.isEmpty()) {
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("previewTitle"));
        // A file name that looks like markup is shown as it is written.
        title_->setTextFormat(Qt::PlainText);
        // The whole title, since elideTitle may cut the visible one.
        title_->setToolTip(titleText_);
        // Readable over a light picture too.
        auto* shadow = new QGraphicsDropShadowEffect(title_);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(AppColors::shadow(200));
        title_->setGraphicsEffect(shadow);
    }
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("previewClose"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setIcon(material_icons::icon("close", Qt::white));
    close_->setIconSize(QSize(20, 20));
    close_->setFixedSize(kCloseSize, kCloseSize);
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);

    auto* spinner = new Spinner(nullptr, Spinner::Tone::white, 28);
    spinner->setObjectName(QStringLiteral("previewSpinner"));
    // The first content, shown until fillPreview replaces it.
    setContent(centered(spinner));
}

// The dialog becomes the parent of the new content and so owns it. Null just removes the old one.
void ImagePreviewDialog::setContent(QWidget* content) {
    if (content_) {
        // Gone from the screen at once, not only once the deferred deletion runs.
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(rect());
    // Below the shade, the title and the close button, which would otherwise be covered.
    content->lower();
    // setParent hides a widget, so it has to be shown again.
    content->show();
}

void ImagePreviewDialog::resizeEvent(QResizeEvent* event) {
    AppDialog::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
    shade_->setGeometry(0, 0, width(), kShadeHeight);
    close_->move(width() - kImagePreviewDialogEdge - kCloseSize, kImagePreviewDialogEdge);
    elideTitle();
}

void ImagePreviewDialog::elideTitle() {
    if (!title_) return;
    // The style sheet may change the font; the metrics below must already be those of the final
    // one.
    title_->ensurePolished();
    // One line from the left edge up to the close button, with room to spare beside it.
    const int left = kImagePreviewDialogEdge + 4;
    // In a dialog 1229 wide the room is 1229 - 16 - 36 - 24 = 1153, so the title ends at 1169, 12
    // pixels before the button at 1181. The cut starts from titleText_ each time, so a wider
    // dialog shows more of it again.
    const int room = std::max(0, width() - left - kCloseSize - 2 * kImagePreviewDialogEdge);
    title_->setText(title_->fontMetrics().elidedText(titleText_, Qt::ElideRight, room));
    title_->setGeometry(left, kImagePreviewDialogEdge, room, kCloseSize);
}

QCoro::Task<> showInAppImagePreview(QWidget* context, QString path, ImagePreviewOptions options) {
    auto* dialog = new ImagePreviewDialog(context, options.title, screenSizeOf(context));
    // Spawned, not awaited, so that the dialog opens with its spinner while the file is still
    // being decoded.
    spawn(fillPreview(dialog, path, std::move(options.onOpenWithSystemApp)), QStringLiteral("图片预览"));
    co_await openDialog(dialog);
}
