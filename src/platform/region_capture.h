#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

class QScreen;
class QWindow;
class CaptureOverlay;

// One screen's frozen picture, in device pixels (its devicePixelRatio set).
struct ScreenPicture {
    QPointer<QScreen> screen;
    QImage image;
};

// Takes one still picture of every screen.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    // Empty when any screen cannot be grabbed.
    virtual QList<ScreenPicture> grabAll();

    static ScreenGrabber& instance();
    static ScreenGrabber* setInstance(ScreenGrabber* fake);
};

// The region capture: every screen frozen and darkened under an overlay, a rectangle drawn with the
// left button, the crop written as PNG into the capture folder. One capture at a time.
class RegionCapture : public QObject {
    Q_OBJECT
public:
    static RegionCapture& instance();

    // Grabs every screen and opens the overlays; false when a screen could not be grabbed. While a
    // capture is open a further start changes nothing and answers true.
    bool start();
    bool isOpen() const { return !overlays_.isEmpty(); }
    // The rectangle being drawn on an overlay, in its window's coordinates; empty when none is.
    QRect drawnRectangle() const;
    // Closes every overlay without a file.
    void cancel();
    // The overlays' windows, one per screen, while a capture is open.
    QList<QWindow*> overlays() const;

    // Moves what an interrupted capture left in "new/" into the folder; their paths, oldest first.
    static QStringList takeLeftovers();
    // The capture folder, made owner-only.
    static QString ensureFolder();

    // A drawn rectangle smaller than this (either side, in pixels) counts as a click.
    static constexpr int kMinimumSide = 4;

signals:
    // The crop is in the capture folder.
    void captured(const QString& path);
    // The crop could not be written.
    void failed();

private:
    friend class CaptureOverlay;
    void finish(const QImage& crop);
    QCoro::Task<> write(QImage crop);

    QList<QPointer<CaptureOverlay>> overlays_;
};
