#pragma once

#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

// An action that hands a file to another application; resolves true when it was handed over.
using OpenWithSystemAppAction = std::function<QCoro::Task<bool>()>;

// Whether a file goes to the in-app picture preview: a MIME type beginning "image/" (any case,
// blanks ignored), or a name whose extension after its last "." is png, jpg, jpeg, gif, webp or
// bmp (any case). A name without a ".", with it first or last, is not a picture.
bool isInAppPreviewableImage(const QString& name, const QString& mime = QString());

struct ImagePreviewOptions {
    // Shown in the top left corner when not blank.
    QString title;
    // When given, the placeholder of a picture that cannot be decoded offers it as a button.
    OpenWithSystemAppAction onOpenWithSystemApp;
};

// The in-app picture viewer for a local picture file: a dark dialog of 96 % by 72 % of the
// screen (at most the window), in which the picture fits whole and can be zoomed from 1 to 5 times
// and dragged as far as 60 pixels beyond its edges. The file is decoded off the event loop; one
// that cannot be decoded shows the placeholder instead. A click outside, Esc or the round close
// button closes it. Resolves when it is closed.
QCoro::Task<> showInAppImagePreview(QWidget* context, QString path, ImagePreviewOptions options = {});

// A picture prepared for PanZoomImageView: the image and its successive halvings, so that any
// zoom draws from a level close to the screen's resolution. Make it off the event loop for a
// large picture.
struct ZoomablePicture {
    QList<QImage> levels;

    static ZoomablePicture from(const QImage& image);
    // The picture file at `path`, decoded with its orientation applied and at most 8192 pixels on
    // its longest side; nothing when it cannot be decoded.
    static std::optional<ZoomablePicture> load(const QString& path);
    QSize size() const { return levels.isEmpty() ? QSize() : levels.first().size(); }
};

// A picture that fits whole inside the view, zoomed with the wheel or a pinch (1 to 5 times,
// around the pointer) and dragged with the mouse, never further than the margin beyond its box.
class PanZoomImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 5.0;
    static constexpr qreal kBoundaryMargin = 60.0;

    explicit PanZoomImageView(ZoomablePicture picture, QWidget* parent = nullptr);

    qreal scale() const { return scale_; }
    // The largest zoom (kMaxScale unless set).
    void setMaxScale(qreal scale) { maxScale_ = scale; }
    QPointF offset() const { return offset_; }
    // Zooms by `factor` about `anchor` (a point of the view), within 1 to 5 times.
    void zoomBy(qreal factor, QPointF anchor);
    // Moves the picture by `delta`, as far as the margin allows.
    void panBy(QPointF delta);
    // Where the picture is drawn now, in the view's coordinates.
    QRectF imageRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF fittedRect() const;
    void clampOffset();

    ZoomablePicture picture_;
    qreal scale_ = 1.0;
    qreal maxScale_ = kMaxScale;
    QPointF offset_;
    std::optional<QPointF> dragFrom_;
};

// Shown in the preview in place of a picture that cannot be decoded: a broken-picture icon, the
// text "该图片格式暂不支持在应用内预览" and, when an action is given, the button
// "用系统默认应用打开". When the action does not answer true and the placeholder is still shown, a
// toast says why; the preview stays open either way.
class DecodeFailedPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit DecodeFailedPlaceholder(OpenWithSystemAppAction onOpenWithSystemApp = {},
                                     QWidget* parent = nullptr);
    // Null without an action.
    QPushButton* openButton() const { return openButton_; }

private:
    QCoro::Task<> openWithSystemApp();

    OpenWithSystemAppAction onOpenWithSystemApp_;
    QPushButton* openButton_ = nullptr;
};

// The frame of the picture preview: dark, rounded, `screenSize` scaled to 96 % by 72 %, with the
// content filling it, the title (one line, cut with an ellipsis) in the top left corner and the
// round close button in the top right one. A click outside closes it.
class ImagePreviewDialog : public AppDialog {
    Q_OBJECT
public:
    ImagePreviewDialog(QWidget* parent, const QString& title, QSize screenSize);

    // Replaces the content (the previous one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Null when the title is blank.
    QLabel* titleLabel() const { return title_; }
    QToolButton* closeButton() const { return close_; }

    QSize sizeHint() const override { return size_; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();

    QSize size_;
    QString titleText_;
    QWidget* shade_;
    QLabel* title_ = nullptr;
    QToolButton* close_;
    QPointer<QWidget> content_;
};
