/*
 * Tests the in-app image preview from several sides: which names and MIME types qualify, how
 * pictures are decoded and scaled, how zoom and pan are limited, and how the dialog opens, fails
 * and closes. The dialog tests write a file into the bed's home directory, start the preview as a
 * coroutine task, and wait until the spinner gives way to the picture view or to the failure
 * placeholder. They then close the dialog and await the task. The zoom and drag tests use a bare
 * view of fixed size, so their numbers do not depend on the screen.
 */
#include "base/seam.h"
#include "core/foundation/files/file_opener.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Writes PNG data whatever the suffix of the path. A failure ends the whole run through qFatal,
// because QVERIFY returns without a value and cannot be used in a function that returns one.
QString writePicture(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x7D, 0x4F));
    if (!image.save(path, "PNG")) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The file object is destroyed on return, which closes and flushes it, so the caller can hand the
// path straight to a decoder.
QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Delivers the event directly, so its effect can be checked on the next line. `buttons` is the
// state held during the event: a move with the left button is a drag, a move with none is only a
// hover.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The angle is in eighths of a degree, as Qt defines it, so 120 is one notch of an ordinary wheel.
// The pixel delta stays empty, which leaves the angle as the only source of the zoom.
void sendWheel(QWidget* target, QPointF at, int angle) {
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

class TestImagePreviewDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Both pointers are taken from the bed and set again by init(), since each test has a new bed.
    // They are not to be used after cleanup() has reset it.
    QWidget* window_ = nullptr;
    QWidget* page_ = nullptr;

    QString home(const QString& name) const { return QDir(bed_->home().path()).filePath(name); }
    // Searches anew on each call, so it gives null once the dialog has been deleted. Tests rely on
    // that to see that it is gone.
    ImagePreviewDialog* dialog() const { return bed_->find<ImagePreviewDialog>(); }
    template <class T>
    T* contentAs() const {
        // Gives null while the content is of another type, such as the spinner. A QTRY_VERIFY on
        // it therefore waits for the change of content.
        return dialog() ? qobject_cast<T*>(dialog()->content()) : nullptr;
    }

private slots:
    void init() {
        // Larger than the offscreen screen's share, so the dialog takes exactly its share.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(1000, 800)});
        QVERIFY(bed_->open());
        window_ = bed_->window();
        page_ = bed_->navigator()->top();
    }
    void cleanup() { bed_.reset(); }

    // An empty MIME type leaves the decision to the suffix. The rows fix that case and surrounding
    // blanks do not matter in either column.
    void previewable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("previewable");
        QTest::newRow("Photo.JPG") << "Photo.JPG"
                                   << "" << true;
        QTest::newRow("webp with blanks") << "  a.webp  "
                                          << "" << true;
        QTest::newRow("a path") << "/home/user/收据.jpeg"
                                << "" << true;
        QTest::newRow("gif") << "a.gif"
                             << "" << true;
        QTest::newRow("bmp") << "scan.bmp"
                             << "" << true;
        QTest::newRow("png") << "a.png"
                             << "" << true;
        // The name has no suffix, so the MIME type alone has to qualify it.
        QTest::newRow("any name with IMAGE/HEIC") << "IMG_0001"
                                                  << "IMAGE/HEIC" << true;
        QTest::newRow("mime with blanks") << "x.bin"
                                          << " image/png " << true;
        // A leading point with nothing before it does not count as a suffix, and neither does the
        // bare word in the next row.
        QTest::newRow(".png") << ".png"
                              << "" << false;
        QTest::newRow("png") << "png"
                             << "" << false;
        QTest::newRow("ends in the point") << "picture."
                                           << "" << false;
        QTest::newRow("tiff") << "scan.tiff"
                              << "" << false;
        // Only the last suffix counts, so a "png" in the middle does not help.
        QTest::newRow("archive.png.zip") << "archive.png.zip"
                                         << "" << false;
        QTest::newRow("pdf by mime") << "a.pdf"
                                     << "application/pdf" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void previewable() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, previewable);
        QCOMPARE(isInAppPreviewableImage(name, mime), previewable);
    }

    void showsThePictureFittedWithItsTitle() {
        const QString path = writePicture(home(QStringLiteral("收据.png")), QSize(400, 200));
        auto task = showInAppImagePreview(page_, path, {.title = QStringLiteral("  收据.png ")});
        // The dialog is there as soon as the call returns, without the event loop having run: the
        // coroutine opens it before it first suspends.
        QVERIFY(dialog());
        // Decoded off the event loop: a spinner until then.
        QVERIFY(dialog()->findChild<Spinner*>());
        QTRY_VERIFY(contentAs<PanZoomImageView>());

        const QSize screen = window_->screen()->size();
        // The size is a share of the screen and not of the window. A screen of 800 x 800 would
        // give 768 x 576, which fits inside the 1000 x 800 window.
        QCOMPARE(dialog()->size(), QSize(qRound(screen.width() * 0.96), qRound(screen.height() * 0.72)));
        QCOMPARE(dialog()->geometry().center(), window_->rect().center());
        QVERIFY(dialog()->titleLabel());
        QCOMPARE(dialog()->titleLabel()->text(), QStringLiteral("收据.png"));
        QVERIFY(dialog()->titleLabel()->isVisible());
        const QRect close = dialog()->closeButton()->geometry();
        // QRect's right edge is the last pixel inside, hence the extra 1. In a dialog 768 wide, a
        // 12 px margin puts that edge at 755.
        QCOMPARE(close.topRight(), QPoint(dialog()->width() - 12 - 1, 12));

        // Fitted whole and centred.
        PanZoomImageView* view = contentAs<PanZoomImageView>();
        QCOMPARE(view->size(), dialog()->size());
        const QRectF shown = view->imageRect();
        // The picture is 400 x 200, so the ratio must stay 2 after fitting.
        QVERIFY(qFuzzyCompare(shown.width() / shown.height(), 2.0));
        QVERIFY(shown.width() <= view->width() + 0.5 && shown.height() <= view->height() + 0.5);
        // Staying inside the view would also be true of a tiny picture, so at least one side must
        // reach the full extent. This small picture is thus enlarged to fit.
        QVERIFY(qFuzzyCompare(shown.width(), qreal(view->width())) ||
                qFuzzyCompare(shown.height(), qreal(view->height())));

        QTest::mouseClick(dialog()->closeButton(), Qt::LeftButton);
        awaitTask(std::move(task));
        // Awaiting the task does not ensure that the closed dialog has been deleted. Sending the
        // deferred deletes makes the null check below reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog());
    }

    void blankTitleShowsNone() {
        const QString path = writePicture(home(QStringLiteral("a.png")), QSize(10, 10));
        auto task = showInAppImagePreview(page_, path, {.title = QStringLiteral("   ")});
        QVERIFY(!dialog()->titleLabel());
        QVERIFY(!dialog()->findChild<QLabel*>(QStringLiteral("previewTitle")));
        dialog()->reject();
        awaitTask(std::move(task));
    }

    void longTitleIsCutBeforeTheCloseButton() {
        const QString path = writePicture(home(QStringLiteral("a.png")), QSize(10, 10));
        const QString title =
            QStringLiteral("二〇二六年十二月份个体工商户经营收入与成本费用明细及相关原始凭证扫描件")
                .repeated(3);
        auto task = showInAppImagePreview(page_, path, {.title = title});
        QLabel* label = dialog()->titleLabel();
        // 0x2026 is the ellipsis character, which shows that the title was shortened and not
        // merely clipped by its label.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < title.size());
        QVERIFY(label->geometry().right() < dialog()->closeButton()->geometry().left());
        dialog()->reject();
        awaitTask(std::move(task));
    }

    void clickOutsideOrEscCloses() {
        const QString path = writePicture(home(QStringLiteral("a.png")), QSize(10, 10));
        auto task = showInAppImagePreview(page_, path);
        QWidget* scrim = window_->findChild<QWidget*>(QStringLiteral("dialogScrim"));
        QVERIFY(scrim);
        // The point lies near the corner of the scrim, away from the dialog in the centre.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
        awaitTask(std::move(task));

        auto again = showInAppImagePreview(page_, path);
        QTest::keyClick(dialog(), Qt::Key_Escape);
        awaitTask(std::move(again));
    }

    void zoomStaysWithinOneToFive() {
        // The 800 x 400 picture fits the 400 x 300 view at 400 x 200. Scale 1 means this fitted
        // size, not the picture's own pixels.
        PanZoomImageView view(ZoomablePicture::from(QImage(QSize(800, 400), QImage::Format_RGB32)));
        view.resize(400, 300);
        const QPointF centre(200, 150);
        // 1 x 10 is held at 5, and 5 x 0.01 = 0.05 is then raised to 1. Zooming about the centre
        // moves the offset to 200 - 200 x 5 = -800 across and back to 0.
        view.zoomBy(10, centre);
        QCOMPARE(view.scale(), 5.0);
        view.zoomBy(0.01, centre);
        QCOMPARE(view.scale(), 1.0);
        QCOMPARE(view.offset(), QPointF(0, 0));

        // The point under the pointer stays under it.
        const QPointF anchor(100, 120);
        // Turns a view point into unscaled coordinates by undoing offset + scale x point. Equal
        // results before and after the wheel mean that the same spot is under the pointer.
        const QPointF before = (anchor - view.offset()) / view.scale();
        // Two notches in. A step of 1.2 per notch would give 1.44, inside the range checked next.
        sendWheel(&view, anchor, 240);
        QVERIFY(view.scale() > 1.4 && view.scale() < 1.5);
        QVERIFY(QLineF(before, (anchor - view.offset()) / view.scale()).length() < 1e-6);
        sendWheel(&view, anchor, -2400);
        QCOMPARE(view.scale(), 1.0);
    }

    void dragStopsAtTheMargin() {
        PanZoomImageView view(ZoomablePicture::from(QImage(QSize(800, 400), QImage::Format_RGB32)));
        view.resize(400, 300);
        // At 1x the picture moves at most 60 px any way.
        sendMouse(&view, QEvent::MouseButtonPress, QPointF(200, 150), Qt::LeftButton);
        // The pointer moves 300 px each way from the press, but the offset stops at 60.
        sendMouse(&view, QEvent::MouseMove, QPointF(500, 450), Qt::LeftButton);
        QCOMPARE(view.offset(), QPointF(60, 60));
        sendMouse(&view, QEvent::MouseMove, QPointF(-900, -900), Qt::LeftButton);
        QCOMPARE(view.offset(), QPointF(-60, -60));
        sendMouse(&view, QEvent::MouseButtonRelease, QPointF(-900, -900), Qt::NoButton);
        // The button is up, so this move must leave the offset where the drag ended.
        sendMouse(&view, QEvent::MouseMove, QPointF(200, 150), Qt::NoButton);
        QCOMPARE(view.offset(), QPointF(-60, -60));

        // At 2x the box with its margin, zoomed, still covers the view.
        view.zoomBy(2, QPointF(200, 150));
        view.panBy(QPointF(5000, 5000));
        // The margin grows with the scale: 60 x 2 = 120.
        QCOMPARE(view.offset(), QPointF(120, 120));
        view.panBy(QPointF(-9000, -9000));
        // The far limit is the view size minus the scaled box, where the box is the view plus 60:
        // 400 - 920 = -520 and 300 - 720 = -420. At scale 1 the same rule gives the -60 seen
        // above.
        QCOMPARE(view.offset(), QPointF(400 - 460 * 2, 300 - 360 * 2));
    }

    void largePictureIsDecodedSmaller() {
        const QString path = writePicture(home(QStringLiteral("big.png")), QSize(9000, 300));
        const std::optional<ZoomablePicture> picture = ZoomablePicture::load(path);
        QVERIFY(picture);
        // The longer side is brought down to 8192 and the other follows: 300 x 8192 / 9000 is
        // about 273.
        QCOMPARE(picture->size(), QSize(8192, 273));
        // Every level halves the one before it, down to a few hundred pixels.
        QCOMPARE(picture->levels.at(1).size(), QSize(4096, 137));
        // Widths go 8192, 4096, 2048, 1024, 512, 256. Because 512 itself does not pass, the
        // halving has to go on to 256.
        QVERIFY(picture->levels.last().width() < 512);
        QVERIFY(!ZoomablePicture::load(home(QStringLiteral("missing.png"))));
    }

    void everyPreviewableFormatDecodes_data() {
        QTest::addColumn<QString>("format");
        // Qt reads gif but does not write it, so a test that makes its own samples cannot cover
        // that format here.
        for (const char* format : {"png", "jpg", "bmp", "webp"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void everyPreviewableFormatDecodes() {
        QFETCH(QString, format);
        // The sample is written by Qt itself, so write support is what is asked for. QSKIP leaves
        // only this row; the other formats still run.
        if (!QImageWriter::supportedImageFormats().contains(format.toLatin1()))
            QSKIP("no image format plugin for this format (scripts/setup installs it)");
        QImage image(QSize(64, 48), QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = home(QStringLiteral("a.") + format);
        QVERIFY(image.save(path));
        QVERIFY(isInAppPreviewableImage(path));
        const std::optional<ZoomablePicture> picture = ZoomablePicture::load(path);
        QVERIFY(picture);
        // Compares the size and not the pixels, since jpg is lossy. The picture is small enough to
        // be decoded unreduced.
        QCOMPARE(picture->size(), QSize(64, 48));
    }

    void damagedPictureWithoutActionHasNoButton() {
        const QString path =
            writeBytes(home(QStringLiteral("坏图.jpg")), QByteArray::fromHex("FFD8FFE0") + "broken");
        auto task = showInAppImagePreview(page_, path);
        QTRY_VERIFY(contentAs<DecodeFailedPlaceholder>());
        DecodeFailedPlaceholder* placeholder = contentAs<DecodeFailedPlaceholder>();
        QCOMPARE(placeholder->findChild<QLabel*>(QStringLiteral("decodeFailedText"))->text(),
                 QStringLiteral("该图片格式暂不支持在应用内预览"));
        // No handler was passed to the preview, so the placeholder must have no button at all,
        // neither through its accessor nor among its children.
        QVERIFY(!placeholder->openButton());
        QVERIFY(!placeholder->findChild<QPushButton*>());
        dialog()->reject();
        awaitTask(std::move(task));
    }

    void failedHandOverShowsTheToastAndStaysOpen() {
        const QString path = writeBytes(home(QStringLiteral("scan.webp")), "RIFF....WEBPVP8 broken");
        int calls = 0;
        auto task =
            showInAppImagePreview(page_, path, {.onOpenWithSystemApp = [&calls]() -> QCoro::Task<bool> {
                                      // A coroutine lambda reaches its captures through the lambda
                                      // object, which must therefore outlive the body. This body
                                      // never suspends after it starts, and `calls` outlives the
                                      // awaited task.
                                      ++calls;
                                      co_return false;
                                  }});
        QTRY_VERIFY(contentAs<DecodeFailedPlaceholder>());
        QPushButton* button = contentAs<DecodeFailedPlaceholder>()->openButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("用系统默认应用打开"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The toast depends on the handler's task finishing, so it is polled for. The call count
        // is checked afterwards, when the click has been fully handled.
        QTRY_COMPARE(bed_->toastText(),
                     QStringLiteral("无法打开这张图片，请确认本机已安装可打开该格式的应用"));
        QCOMPARE(calls, 1);
        QVERIFY(dialog() && !dialog()->isClosed());
        // The button must be usable again after a failure, so that the user can retry.
        QVERIFY(button->isEnabled());
        dialog()->reject();
        awaitTask(std::move(task));
    }

    // The usual action: the same file through the system's opener, which takes it.
    void handOverThroughTheFileOpener() {
        // Declared before the override that refers to it: locals are destroyed in reverse order,
        // so the override ends while the fake still exists.
        FakeSystemShell shell;
        ScopedOverride<SystemShell> useShell(shell);
        const QString path = writeBytes(home(QStringLiteral("scan.heic")), "....ftypheic broken");
        auto task = showInAppImagePreview(
            page_, path, {.onOpenWithSystemApp = [path] { return openFileWithSystemApp(path); }});
        QTRY_VERIFY(contentAs<DecodeFailedPlaceholder>());
        QTest::mouseClick(contentAs<DecodeFailedPlaceholder>()->openButton(), Qt::LeftButton);
        QTRY_COMPARE(shell.opened, QStringList{path});
        // The opener has the path by now, but the preview may still have to act on its answer.
        // Running pending events gives a wrong toast the chance to appear before its absence is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
        QVERIFY(dialog() && !dialog()->isClosed());
        dialog()->reject();
        awaitTask(std::move(task));
    }

    // Closed before the picture was decoded: nothing is put into the gone dialog.
    void closedWhileDecoding() {
        const QString path = writePicture(home(QStringLiteral("a.png")), QSize(2000, 2000));
        auto task = showInAppImagePreview(page_, path);
        // No event loop runs between opening and rejecting, so the decoded picture cannot have
        // been put into the dialog yet.
        dialog()->reject();
        awaitTask(std::move(task));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog());
        // Waits until the worker has finished, then lets its result be delivered. Without both
        // steps the last check could pass simply because the result had not arrived.
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
        QCoreApplication::processEvents();
        // Searches the whole window, as the dialog that would have held the view is gone.
        QVERIFY(!window_->findChild<PanZoomImageView*>());
    }
};

MOSS_GUI_TEST(TestImagePreviewDialog, ui)
#include "test_image_preview_dialog.moc"
