/*
 * Shows a remote picture, or a child widget in its place while loading or after a failure. The
 * constructor picks the path: a refused address goes straight to showError, a cached picture
 * straight to showImage, and otherwise load() runs as a coroutine that ends in one of the two. The
 * picture is not a child: paintEvent draws it from image_, so showImage removes the overlay first.
 */
#include "ui/kit/trusted_network_image.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/trusted_remote_asset.h"

#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kUntrustedHost = QStringLiteral("untrusted-host");
}  // namespace

QRectF fittedImageRect(const QSizeF& image, const QRectF& box, ImageFit fit, Qt::Alignment alignment) {
    // Guards the divisions below; paintEvent draws nothing for an empty result.
    if (image.isEmpty() || box.isEmpty()) return {};
    QSizeF size = image;
    const qreal containScale = std::min(box.width() / image.width(), box.height() / image.height());
    switch (fit) {
        case ImageFit::contain:
            size = image * containScale;
            break;
        case ImageFit::cover:
            // A 200 by 100 picture in a 100 by 100 box scales by 1 here and, centred, starts at x
            // = -50; contain scales it by 0.5 to 100 by 50, starting at y = 25.
            size = image * std::max(box.width() / image.width(), box.height() / image.height());
            break;
        case ImageFit::fill:
            size = box.size();
            break;
        case ImageFit::none:
            break;
        case ImageFit::scaleDown:
            size = image * std::min<qreal>(1.0, containScale);
            break;
    }
    qreal x = box.left() + (box.width() - size.width()) / 2;
    qreal y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignLeft) x = box.left();
    if (alignment & Qt::AlignRight) x = box.right() - size.width();
    if (alignment & Qt::AlignTop) y = box.top();
    if (alignment & Qt::AlignBottom) y = box.bottom() - size.height();
    return QRectF(QPointF(x, y), size);
}

TrustedNetworkImage::TrustedNetworkImage(QString url, ImageErrorBuilder errorBuilder,
                                         TrustedNetworkImageOptions options, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      errorBuilder_(std::move(errorBuilder)),
      options_(std::move(options)) {
    // Must exist before the paths below, because setOverlay adds its widget through layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (options_.width) setFixedWidth(*options_.width);
    if (options_.height) setFixedHeight(*options_.height);

    if (!isTrustedRemoteAssetUrl(url_)) {
        Logger::logWarn(
            QStringLiteral("远程图片地址不在可信主机白名单内，已跳过加载"),
            {.ctx = {{QStringLiteral("host"), remoteAssetHost(url_)}}, .logger = log_names::kSystem});
        // This path and the cached one emit their signal inside the constructor, so a creator
        // reads error() or image() afterwards instead of waiting for it.
        showError(kUntrustedHost);
        return;
    }
    if (const std::optional<QImage> kept = cachedTrustedRemoteImage(url_)) {
        showImage(*kept);
        return;
    }
    if (options_.loadingBuilder) setOverlay(options_.loadingBuilder());
    spawn(load(), QStringLiteral("远程图片"));
}

QCoro::Task<> TrustedNetworkImage::load() {
    const LifeGuard alive(this);
    QImage image;
    QString failure;
    try {
        image = co_await loadTrustedRemoteImage(url_);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The widget can be destroyed during the await, so members are touched only after this check.
    if (alive.gone()) co_return;
    if (failure.isEmpty())
        showImage(image);
    else
        showError(failure);
}

void TrustedNetworkImage::setOverlay(QWidget* widget) {
    // overlay_ is a QPointer, so it reads null if the widget was already destroyed elsewhere.
    if (overlay_) overlay_->deleteLater();
    overlay_ = widget;
    if (widget) layout()->addWidget(widget);
}

void TrustedNetworkImage::showImage(const QImage& image) {
    setOverlay(nullptr);
    image_ = image;
    // Dropping the scaled copy makes paintEvent rebuild it even when the target size equals
    // scaledFor_.
    scaled_ = QPixmap();
    updateGeometry();
    update();
    emit loaded();
}

void TrustedNetworkImage::showError(const QString& error) {
    error_ = error;
    // Without an error builder the overlay is just removed and the widget stays blank.
    setOverlay(errorBuilder_ ? errorBuilder_(error, QString()) : nullptr);
    emit failed(error);
}

QSize TrustedNetworkImage::sizeHint() const {
    QSize hint = image_.isNull() ? (overlay_ ? overlay_->sizeHint() : QSize(0, 0))
                                 : image_.deviceIndependentSize().toSize();
    // A width or height from the options overrides the hint of the picture or overlay.
    if (options_.width) hint.setWidth(*options_.width);
    if (options_.height) hint.setHeight(*options_.height);
    return hint;
}

void TrustedNetworkImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    const QRectF target = fittedImageRect(image_.deviceIndependentSize(), rect(),
                                          options_.fit.value_or(ImageFit::scaleDown), options_.alignment);
    if (target.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: a 100 by 50 target at ratio 2 gives a 200 by 100
    // pixmap, which the ratio set below draws at 100 by 50.
    const QSize pixels = (target.size() * ratio).toSize();
    // Scaling a large picture is done once per size, not on every paint.
    if (scaledFor_ != pixels || scaled_.isNull()) {
        // The aspect ratio is ignored because fittedImageRect has already settled the shape.
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, options_.filterQuality));
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = pixels;
    }
    QPainter painter(this);
    // With cover and none the target can be larger than the widget.
    painter.setClipRect(rect());
    painter.drawPixmap(target.topLeft(), scaled_);
}
