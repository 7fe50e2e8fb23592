/*
 * Freezes the screens, lets the user draw a rectangle on one of them and stores that part as a
 * PNG. start() grabs the pictures and opens an overlay for each; mouse and key events on an
 * overlay end in cancel() or, for a large enough rectangle, in finish(). The list overlays_ is the
 * shared state: a capture is open exactly while it is not empty. finish() closes the overlays
 * first and then starts write(), which encodes into the subfolder "new" and renames the file into
 * the capture folder. takeLeftovers() moves over files that stayed behind in that subfolder.
 */
#include "platform/region_capture.h"

#include "base/seam.h"
#include "platform/native_host.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
using ScreenGrabberSlot = SeamSlot<ScreenGrabber, ScreenGrabber>;

// The execute bit is needed because this is applied to folders: without it even the owner could
// not reach the files inside.
QFile::Permissions ownerOnly() {
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
}
}  // namespace

ScreenGrabber& ScreenGrabber::instance() {
    return ScreenGrabberSlot::get();
}
ScreenGrabber* ScreenGrabber::setInstance(ScreenGrabber* fake) {
    return ScreenGrabberSlot::set(fake);
}

// All or nothing: one screen that gives a null pixmap throws away the pictures already taken, and
// start() reads the empty list as failure.
QList<ScreenPicture> ScreenGrabber::grabAll() {
    QList<ScreenPicture> pictures;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull()) return {};
        QImage image = pixmap.toImage();
        // The overlay reads the ratio back from the image to turn window coordinates into pixels,
        // so it has to travel with the picture.
        image.setDevicePixelRatio(screen->devicePixelRatio());
        pictures << ScreenPicture{screen, image};
    }
    return pictures;
}

// One screen's overlay: its frozen picture darkened, the rectangle being drawn bright with its size
// in pixels beside it.
class CaptureOverlay : public QRasterWindow {
public:
    CaptureOverlay(RegionCapture* capture, ScreenPicture picture)
        : capture_(capture), picture_(std::move(picture)) {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
        // The screen is held by a QPointer and is null once the screen is gone; the window then
        // keeps its default place.
        if (picture_.screen) {
            setScreen(picture_.screen);
            setGeometry(picture_.screen->geometry());
        }
        setCursor(Qt::CrossCursor);
    }

    bool isDragging() const { return dragging_; }

    // From the press to the pointer: a drag of 200 pixels selects 200 pixels.
    QRect selection() const {
        // Built from a corner and a size, since a QRect made from two corner points counts both
        // and would be one pixel larger. The smaller coordinates give the corner, so the drag may
        // go in any direction: from (300, 200) to (100, 260) gives corner (100, 200) and size 200
        // × 60.
        return QRect(QPoint(qMin(origin_.x(), current_.x()), qMin(origin_.y(), current_.y())),
                     QSize(qAbs(current_.x() - origin_.x()), qAbs(current_.y() - origin_.y())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect all(QPoint(0, 0), size());
        p.drawImage(all, picture_.image);
        // The order matters: the whole picture is darkened first, then the selected part is drawn
        // again from the untouched image, which makes it look bright.
        p.fillRect(all, QColor(0, 0, 0, 110));
        if (!dragging_) return;
        const QRect r = selection();
        const qreal ratio = picture_.image.devicePixelRatio();
        // The target is in window coordinates, the source in image pixels. At ratio 2 a selection
        // at (10, 20) of 100 × 50 is read from (20, 40) with 200 × 100, so it lands exactly over
        // its darkened copy.
        p.drawImage(r, picture_.image, QRectF(r.topLeft() * ratio, r.size() * ratio));
        p.setPen(QPen(QColor(0x4c, 0xaf, 0x50), 2));
        // QPainter puts the right and bottom edges at x + width and y + height; taking one off
        // pulls them back to the selection's last pixels.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QString label =
            QStringLiteral("%1 × %2").arg(qRound(r.width() * ratio)).arg(qRound(r.height() * ratio));
        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
        font.setPixelSize(13);
        p.setFont(font);
        const QRect text = p.fontMetrics().boundingRect(label).adjusted(-6, -3, 6, 3);
        QPoint at = r.topLeft() + QPoint(0, -text.height() - 4);
        // The label sits above the rectangle unless it would leave the window. With a text height
        // of 20 and a rectangle starting at y = 10 it would start at -14, so it moves inside, to y
        // = 14.
        if (at.y() < 0) at = r.topLeft() + QPoint(4, 4);
        const QRect box(at, text.size());
        p.fillRect(box, QColor(0, 0, 0, 180));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, label);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The right button gives up the whole capture, even in the middle of a drag.
        if (event->button() == Qt::RightButton) {
            capture_->cancel();
            return;
        }
        if (event->button() != Qt::LeftButton) return;
        dragging_ = true;
        // Both points start at the press, so the new selection is empty and nothing of an earlier
        // rectangle shows.
        origin_ = current_ = event->position().toPoint();
        update();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return;
        current_ = event->position().toPoint();
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !dragging_) return;
        // Cleared before the size check, so after a mere click the overlay stays open and waits
        // for the next press.
        dragging_ = false;
        current_ = event->position().toPoint();
        const qreal ratio = picture_.image.devicePixelRatio();
        // Position and size are rounded separately: at ratio 1.5, x = 11 becomes 17 and a width of
        // 101 becomes 152. The result can therefore reach past the image's edge.
        const QRect device(qRound(selection().x() * ratio), qRound(selection().y() * ratio),
                           qRound(selection().width() * ratio), qRound(selection().height() * ratio));
        update();
        // A rectangle this small was a click: the user may still draw one.
        if (device.width() < RegionCapture::kMinimumSide || device.height() < RegionCapture::kMinimumSide)
            return;
        // Clipped to the image because QImage::copy fills whatever lies outside with transparent
        // pixels, and a drag can end outside the window.
        QImage crop = picture_.image.copy(device.intersected(picture_.image.rect()));
        // The copy inherits the screen's ratio; with 1.0 its size is simply its pixel count.
        crop.setDevicePixelRatio(1.0);
        capture_->finish(crop);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) capture_->cancel();
    }

private:
    RegionCapture* capture_;
    ScreenPicture picture_;
    bool dragging_ = false;
    // Press point and latest pointer position, in window coordinates; the ratio is applied only
    // where pixels are needed.
    QPoint origin_;
    QPoint current_;
};

RegionCapture& RegionCapture::instance() {
    // Allocated once and not destroyed at exit, so the raw pointer each overlay keeps to it stays
    // valid.
    static RegionCapture* capture = new RegionCapture();
    return *capture;
}

QList<QWindow*> RegionCapture::overlays() const {
    QList<QWindow*> out;
    for (const QPointer<CaptureOverlay>& o : overlays_)
        if (o) out << o.data();
    return out;
}

QRect RegionCapture::drawnRectangle() const {
    for (const QPointer<CaptureOverlay>& o : overlays_)
        if (o && o->isDragging()) return o->selection();
    return QRect();
}

bool RegionCapture::start() {
    if (isOpen()) return true;
    // All pictures are taken before the first overlay is shown; otherwise an overlay could appear
    // in the picture of a later screen.
    const QList<ScreenPicture> pictures = ScreenGrabber::instance().grabAll();
    if (pictures.isEmpty()) return false;
    for (const ScreenPicture& picture : pictures) {
        auto* overlay = new CaptureOverlay(this, picture);
        overlays_ << overlay;
        overlay->show();
        overlay->raise();
        overlay->requestActivate();
        // Without a window manager's focus the overlay takes the keyboard itself, for Esc.
        overlay->setKeyboardGrabEnabled(true);
    }
    return true;
}

void RegionCapture::cancel() {
    // The list is emptied before the windows are touched, so isOpen() is already false, and a
    // nested call finds nothing to close.
    const QList<QPointer<CaptureOverlay>> open = std::exchange(overlays_, {});
    for (const QPointer<CaptureOverlay>& overlay : open) {
        if (!overlay) continue;
        overlay->setKeyboardGrabEnabled(false);
        overlay->hide();
        // Deletion waits for the event loop because cancel() is also called from an overlay's own
        // event handlers, which must still be able to return.
        overlay->deleteLater();
    }
}

void RegionCapture::finish(const QImage& crop) {
    cancel();
    // Starts the writing without waiting for it. The coroutine holds its own copy of the crop, so
    // the reference passed in here may end. As the overlays are already closed, a new capture can
    // start meanwhile.
    QCoro::connect(write(crop), this, [] {});
}

QString RegionCapture::ensureFolder() {
    const QString folder = NativeHost::captureFolderPath();
    // Creates the capture folder and its subfolder in one go and accepts folders that already
    // exist.
    QDir().mkpath(folder + QStringLiteral("/new"));
    QFile::setPermissions(folder, ownerOnly());
    QFile::setPermissions(folder + QStringLiteral("/new"), ownerOnly());
    return folder;
}

QCoro::Task<> RegionCapture::write(QImage crop) {
    const QString folder = ensureFolder();
    // Milliseconds in the name keep captures taken within the same second apart.
    const QString name =
        QStringLiteral("capture_%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    const QString fresh = folder + QStringLiteral("/new/") + name;
    const QString done = folder + u'/' + name;
    // Encoding a large crop takes a noticeable time: off the event loop.
    const bool written = co_await QtConcurrent::run([crop, fresh] { return crop.save(fresh, "PNG"); });
    // QFile::rename does not overwrite, so a name already taken also counts as failure. The file
    // in "new" is removed then, or takeLeftovers() would later bring it back.
    if (!written || !QFile::rename(fresh, done)) {
        QFile::remove(fresh);
        emit failed();
        co_return;
    }
    emit captured(done);
}

QStringList RegionCapture::takeLeftovers() {
    const QString folder = ensureFolder();
    QDir fresh(folder + QStringLiteral("/new"));
    QFileInfoList files = fresh.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    // The sort is stable, so files with the same modification time keep the order of the directory
    // listing.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList moved;
    for (const QFileInfo& file : files) {
        const QString target = folder + u'/' + file.fileName();
        // A file whose name is taken, or that cannot be moved, stays in "new" for a later call and
        // is missing from the returned list.
        if (QFile::exists(target) || !QFile::rename(file.absoluteFilePath(), target)) continue;
        moved << target;
    }
    return moved;
}
