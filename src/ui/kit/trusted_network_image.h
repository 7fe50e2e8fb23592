#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

// How a picture fills its box.
enum class ImageFit {
    contain,    // as large as fits, whole
    cover,      // fills the box, cut at the sides that overflow
    fill,       // stretched to the box
    none,       // at its own size
    scaleDown,  // as `contain`, but never enlarged
};

// The rectangle that a picture of `image` size takes in `box` under `fit` and `alignment`; it may
// overflow the box (cover, none).
QRectF fittedImageRect(const QSizeF& image, const QRectF& box, ImageFit fit, Qt::Alignment alignment);

// Builds what is shown instead of a picture that was not shown: given the error ("untrusted-host"
// for an address off the service host, else the failure's text) and a stack trace (empty here).
using ImageErrorBuilder = std::function<QWidget*(const QString& error, const QString& stackTrace)>;

struct TrustedNetworkImageOptions {
    std::optional<int> width;
    std::optional<int> height;
    // scaleDown when absent.
    std::optional<ImageFit> fit;
    Qt::Alignment alignment = Qt::AlignCenter;
    // Shown while the bytes arrive; nothing when empty.
    std::function<QWidget*()> loadingBuilder;
    Qt::TransformationMode filterQuality = Qt::SmoothTransformation;
};

// A picture at a remote address, loaded only when isTrustedRemoteAssetUrl holds (see
// loadTrustedRemoteImage). Otherwise nothing is fetched: the warning is logged under "system" with
// the address's host and the error builder's widget is shown with "untrusted-host". A failed load
// shows the error builder's widget too.
class TrustedNetworkImage : public QWidget {
    Q_OBJECT
public:
    TrustedNetworkImage(QString url, ImageErrorBuilder errorBuilder, TrustedNetworkImageOptions options = {},
                        QWidget* parent = nullptr);

    QString url() const { return url_; }
    // The picture once loaded; null before that and after a failure.
    QImage image() const { return image_; }
    // What the error builder was given; empty unless it was shown.
    QString error() const { return error_; }
    QSize sizeHint() const override;

signals:
    void loaded();
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void setOverlay(QWidget* widget);
    void showImage(const QImage& image);
    void showError(const QString& error);

    QString url_;
    ImageErrorBuilder errorBuilder_;
    TrustedNetworkImageOptions options_;
    QImage image_;
    QString error_;
    QPointer<QWidget> overlay_;
    // The picture scaled for the last painted rectangle.
    QPixmap scaled_;
    QSize scaledFor_;
};
