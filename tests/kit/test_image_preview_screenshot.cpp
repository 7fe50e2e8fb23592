/*
 * Saves screenshots of the image preview in its main states and checks a few properties that can
 * be measured in them. One test draws a large receipt, opens it fitted and then zooms in by wheel;
 * the other opens a broken file to show the placeholder, its button and the toast after a failed
 * hand-over. Both wait for the expected content before grabbing, as decoding ends later than the
 * dialog opens. The sample file and the page are prepared first, and the dialog is rejected and
 * its task awaited at the end.
 */
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A large photo-like picture: a receipt on a gradient, with a fine grid that shows sharpness.
QString writeLargeReceipt(const QString& path) {
    QImage image(QSize(4000, 3000), QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 4000, 3000);
    ground.setColorAt(0, QColor(0x8F, 0xB9, 0x9F));
    ground.setColorAt(1, QColor(0x3C, 0x5E, 0x49));
    p.fillRect(image.rect(), ground);
    // The pen is translucent, 60 of 255, so the gradient shows through the grid. The paper is
    // filled afterwards and covers the lines under it.
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    for (int x = 0; x < 4000; x += 100) p.drawLine(x, 0, x, 3000);
    for (int y = 0; y < 3000; y += 100) p.drawLine(0, y, 4000, y);
    const QRect paper(1100, 500, 1800, 2000);
    p.fillRect(paper, QColor(0xFB, 0xFA, 0xF4));
    p.setPen(QColor(0x1F, 0x2A, 0x22));
    // Qt takes the first of these families that is installed; both have the Chinese glyphs used
    // here. The size of 1 is only a placeholder, replaced by setPixelSize below.
    QFont font({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")}, 1);
    font.setPixelSize(150);
    font.setBold(true);
    p.setFont(font);
    p.drawText(paper.adjusted(0, 80, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("青禾簿 收据"));
    font.setPixelSize(90);
    font.setBold(false);
    p.setFont(font);
    const QStringList lines{QStringLiteral("日期 2026-12-14"), QStringLiteral("午饭  ¥ 28.50"),
                            QStringLiteral("打车  ¥ 46.00"), QStringLiteral("文具  ¥ 54.00"),
                            QStringLiteral("合计  ¥ 128.50")};
    // The y value is the text's baseline: 500 + 480 + i x 260, so the five lines stand at 980,
    // 1240, 1500, 1760 and 2020. The zoom test aims near the last one, so moving the lines means
    // moving that point as well.
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(paper.left() + 160, paper.top() + 480 + i * 260, lines[i]);
    // Ends painting before the image is read for saving; otherwise the painter would stay active
    // until the function returns.
    p.end();
    if (!image.save(path, "JPG", 92)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The page has no parent when it is returned; the test hands it to the bed's open(). The stretch
// takes the spare height and keeps the bar at the top.
QWidget* samplePage() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QStringLiteral("记录附件")));
    layout->addStretch(1);
    return page;
}

}  // namespace

class TestImagePreviewScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    QString home(const QString& name) const { return QDir(bed_->home().path()).filePath(name); }

private slots:
    // Only builds the bed. Each test opens it later with its own page, once the sample file is in
    // the bed's home directory.
    void init() { bed_.emplace(); }
    void cleanup() { bed_.reset(); }

    void largePictureZoomed() {
        const QString path = writeLargeReceipt(home(QStringLiteral("收据_2026-12-14.jpg")));
        QVERIFY(bed_->open(samplePage()));
        MainWindow* window = bed_->window();
        auto task = showInAppImagePreview(bed_->navigator()->top(), path,
                                          {.title = QStringLiteral("收据_2026-12-14_午饭打车文具合计.jpg")});
        auto* dialog = bed_->find<ImagePreviewDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY(qobject_cast<PanZoomImageView*>(dialog->content()));
        auto* view = qobject_cast<PanZoomImageView*>(dialog->content());
        grabAndSave(window, QStringLiteral("image_preview_fitted.png"));

        // Two and a half times, about the receipt's total.
        const QRectF shown = view->imageRect();
        // A point given as a share of the picture, so it holds for any fitted size. On the 4000 x
        // 3000 original it is (1800, 2100), just under the baseline of the total at 2020.
        const QPointF total(shown.left() + shown.width() * 0.45, shown.top() + shown.height() * 0.7);
        for (int i = 0; i < 5; ++i) {
            // One notch per event, each anchored at the same point so that the total stays in
            // place. A step of 1.2 would give about 2.49 after five, just over the 2.4 checked
            // below.
            QWheelEvent wheel(total, view->mapToGlobal(total), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
        }
        QVERIFY(view->scale() > 2.4);
        const QImage zoomed = grabAndSave(window, QStringLiteral("image_preview_zoomed.png"));
        QVERIFY(!zoomed.isNull());
        // The dark frame is inside the window and the picture fills the frame when zoomed.
        QVERIFY(window->rect().contains(dialog->geometry()));
        const QPoint middle = dialog->geometry().center();
        // The dialog's geometry is in logical pixels and the grabbed image in device pixels, hence
        // the factor. Lightness runs from 0 to 255, and a value over 60 tells the picture from the
        // dark frame.
        QVERIFY(QColor(zoomed.pixel(middle * zoomed.devicePixelRatio())).lightness() > 60);

        dialog->reject();
        awaitTask(std::move(task));
    }

    void placeholderWithItsButton() {
        const QString path = home(QStringLiteral("扫描件.webp"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF\x10\0\0\0WEBPVP8 not really");
        // Closing flushes the bytes to disk. The file object lives until the end of the test, so
        // without this the decoder could read the file too early.
        file.close();
        QVERIFY(bed_->open(samplePage()));
        MainWindow* window = bed_->window();
        auto task =
            showInAppImagePreview(bed_->navigator()->top(), path,
                                  {.title = QStringLiteral("扫描件.webp"),
                                   .onOpenWithSystemApp = []() -> QCoro::Task<bool> { co_return false; }});
        auto* dialog = bed_->find<ImagePreviewDialog>();
        QTRY_VERIFY(qobject_cast<DecodeFailedPlaceholder*>(dialog->content()));
        auto* placeholder = qobject_cast<DecodeFailedPlaceholder*>(dialog->content());
        grabAndSave(window, QStringLiteral("image_preview_placeholder.png"));
        QVERIFY(placeholder->openButton()->isVisible());
        // The text and the button are whole, not cut.
        auto* text = placeholder->findChild<QLabel*>(QStringLiteral("decodeFailedText"));
        QVERIFY(text->width() >= text->sizeHint().width() ||
                text->height() >= text->heightForWidth(text->width()));
        // A button narrower than its size hint would cut its label.
        QVERIFY(placeholder->openButton()->width() >= placeholder->openButton()->sizeHint().width());

        QTest::mouseClick(placeholder->openButton(), Qt::LeftButton);
        // The toast appears some time after the click, so the lookup is repeated and guarded
        // against null. It must be visible as well before the last screenshot is taken.
        QTRY_VERIFY(bed_->find<QLabel>(QStringLiteral("appToastText")) &&
                    bed_->find<QLabel>(QStringLiteral("appToastText"))->isVisible());
        grabAndSave(window, QStringLiteral("image_preview_placeholder_toast.png"));
        dialog->reject();
        awaitTask(std::move(task));
    }
};

MOSS_GUI_TEST(TestImagePreviewScreenshot, x11)
#include "test_image_preview_screenshot.moc"
