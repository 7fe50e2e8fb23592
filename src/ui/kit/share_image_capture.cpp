/*
 * Turns a card widget that is never shown into a PNG file. captureShareImagePng styles the card,
 * waits for it to settle, lays it out and paints it on the calling thread, since widgets may not
 * be used elsewhere. The finished QImage then goes to encodeAndWrite on a pool thread, which
 * reports back through a Written value. One deadline covers both the waiting and the worker, and
 * failures are logged and answered with an empty result.
 */
#include "ui/kit/share_image_capture.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/signal_wait.h"
#include "core/ai/content/ai_content_label.h"
#include "core/foundation/files/temp_files.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/style_sheets.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardWidth = 360;
constexpr std::chrono::milliseconds kCaptureLimit{8000};
constexpr qint64 kKeepMs = 24LL * 60 * 60 * 1000;

// Suspends the coroutine while the event loop runs on. A delay of 0 still returns to the loop
// once, which lets pending events be handled.
QCoro::Task<> wait(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Lays the card out at the card width and answers its height.
int shareImageCaptureLayOut(QWidget* card) {
    // Qt polishes a widget when it is first shown, which never happens here. Doing it by hand
    // applies fonts and style sheets before anything is measured.
    card->ensurePolished();
    for (QWidget* child : card->findChildren<QWidget*>()) child->ensurePolished();
    if (QLayout* layout = card->layout()) {
        layout->activate();
        // Wrapped text gets taller as the width shrinks, so the height is asked for at the card's
        // fixed width. Layouts without that dependency answer -1 here and use their size hint.
        const int forWidth = layout->hasHeightForWidth() ? layout->heightForWidth(kCardWidth) : -1;
        const int height = forWidth > 0 ? forWidth : layout->totalSizeHint().height();
        // At least 1, because a QImage with a height of 0 would be null.
        card->resize(kCardWidth, std::max(height, 1));
        layout->activate();
    } else {
        card->resize(kCardWidth, std::max(card->sizeHint().height(), 1));
    }
    return card->height();
}

// The worker's answer: exactly one of a path, an error text or the `empty` flag is set.
struct Written {
    QString path;
    QString error;  // empty when written
    bool empty = false;
};

// Off the event loop: encodes, labels, sweeps old pictures and writes a file of its own name.
Written encodeAndWrite(QImage image, std::optional<QString> label, QString dir, QString prefix,
                       qint64 nowMs) {
    Written out;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Frees the bitmap as soon as it is encoded; at 900 by 3000 pixels and 4 bytes each it holds
    // about 10.8 MB.
    image = QImage();
    if (png.isEmpty()) {
        out.empty = true;
        return out;
    }
    if (label && !label->isEmpty()) png = embedAigcMetadataIntoPng(png, *label);
    // Nothing else ever removes earlier share pictures.
    const QFileInfoList old = QDir(dir).entryInfoList({u"*.png"_s}, QDir::Files);
    for (const QFileInfo& info : old)
        if (nowMs - info.lastModified().toMSecsSinceEpoch() > kKeepMs) QFile::remove(info.absoluteFilePath());
    // Tries up to 1000 names, one per millisecond value. NewOnly makes the open fail when the file
    // exists, so with nowMs 5000 and that name taken, the next attempt ends in _5001.png.
    for (qint64 ms = nowMs; ms < nowMs + 1000; ++ms) {
        const QString path = dir + u'/' + prefix + u'_' + QString::number(ms) + u".png"_s;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells a taken name from a real failure, such as a folder that cannot be written to,
            // where trying further names would not help.
            if (file.exists()) continue;
            out.error = file.errorString();
            return out;
        }
        // flush() pushes buffered bytes out, so that a full disk shows up here. The partial file
        // is then removed, and the error text is read before close() can reset it.
        if (file.write(png) != png.size() || !file.flush()) {
            out.error = file.errorString();
            file.close();
            QFile::remove(path);
            return out;
        }
        file.close();
        out.path = path;
        return out;
    }
    out.error = u"文件名已被占用"_s;
    return out;
}

}  // namespace

QString shareImageDir() {
    const QString dir = privateTempDir() + u"/share"_s;
    if (!QDir().mkpath(dir)) throw AppError(u"无法创建分享图片目录"_s);
    return dir;
}

double shareImagePixelRatio(int height) {
    // The comparisons are strict: a card 1200 high gets 2.5 and becomes 3000 pixels high, while
    // one of 1201 gets 2.0 and becomes 2402.
    if (height > 4200) return 1.0;
    if (height > 2400) return 1.5;
    if (height > 1200) return 2.0;
    return 2.5;
}

QCoro::Task<std::optional<QString>> captureShareImagePng(QString boundaryKey, std::unique_ptr<QWidget> card,
                                                         QWidget* context, QString filePrefix,
                                                         std::optional<QString> aigcMetadata,
                                                         std::chrono::milliseconds settleDelay) {
    const PageGuard page(context);
    co_await wait(std::chrono::milliseconds(0));
    if (!page.shown()) {
        Logger::logWarn(u"分享图片生成失败: 页面已关闭"_s);
        co_return std::nullopt;
    }
    if (!card) {
        Logger::logWarn(u"分享图片生成失败: 当前页面上下文未找到 Overlay"_s);
        co_return std::nullopt;
    }
    // The card is rendered without ever being shown; it is not a child of the window, so it takes
    // no input and never appears on screen.
    card->setObjectName(boundaryKey);
    // `context` is used for the last time here, with no suspension since the page check, so it
    // cannot have been deleted in between.
    StyleSheets::follow(card.get(), context);
    card->setAttribute(Qt::WA_DontShowOnScreen);
    card->setFixedWidth(kCardWidth);
    Logger::logInfo(u"分享图片: Overlay 已插入，开始等待首帧"_s);
    // The settle delay counts against this limit: the default 180 ms leaves about 7.8 s for
    // painting, encoding and writing.
    const QDeadlineTimer deadline(kCaptureLimit);
    try {
        co_await wait(std::chrono::milliseconds(0));
        Logger::logInfo(u"分享图片: 首帧完成，等待 %1ms"_s.arg(settleDelay.count()));
        co_await wait(settleDelay);
        if (deadline.hasExpired()) {
            Logger::logWarn(u"分享图片离屏渲染超时，已自动取消"_s);
            co_return std::nullopt;
        }
        // Measured after the settle delay, so that content which changes the card's size during it
        // is included.
        const int height = shareImageCaptureLayOut(card.get());
        Logger::logInfo(u"分享图片: 截图边界高度 %1"_s.arg(height));
        const double ratio = shareImagePixelRatio(height);
        // Rounded up so that a fractional last row is not cut off: 2401 * 1.5 = 3601.5 becomes
        // 3602.
        QImage image(QSize(int(std::ceil(kCardWidth * ratio)), int(std::ceil(height * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            Logger::logWarn(u"分享图片生成失败: PNG 编码返回空数据"_s);
            co_return std::nullopt;
        }
        // Has to be set before painting: the painter then works in logical units, and the card
        // fills the whole bitmap instead of its top left part.
        image.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised pixels, which would show wherever the card paints
        // nothing.
        image.fill(Qt::transparent);
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        card.reset();
        // Read now, because the image is moved into the worker below and the log line still needs
        // its size.
        const QSize size = image.size();
        const QString dir = shareImageDir();
        // The worker receives its own values and no pointer into this coroutine, so it can run on
        // after a timeout has ended the wait.
        QFuture<Written> future = QtConcurrent::run(encodeAndWrite, std::move(image), aigcMetadata, dir,
                                                    filePrefix, Clock::instance().nowMs());
        QFutureWatcher<Written> watcher;
        watcher.setFuture(future);
        // A worker that ends between this check and the wait is not missed, as QFutureWatcher
        // delivers its signal through this thread's event loop.
        if (!future.isFinished())
            co_await waitForSignal(&watcher, &QFutureWatcher<Written>::finished,
                                   std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
        if (!future.isFinished()) {
            // The worker ends by itself; its file, if any, is swept with the others.
            Logger::logWarn(u"分享图片离屏渲染超时，已自动取消"_s);
            co_return std::nullopt;
        }
        const Written written = future.result();
        if (written.empty) {
            Logger::logWarn(u"分享图片生成失败: PNG 编码返回空数据"_s);
            co_return std::nullopt;
        }
        if (!written.error.isEmpty()) {
            Logger::logWarn(u"分享图片离屏渲染失败: "_s + written.error);
            co_return std::nullopt;
        }
        const bool labelled = aigcMetadata && !aigcMetadata->isEmpty();
        Logger::logInfo(u"分享图片已生成: %1 尺寸=%2x%3%4"_s.arg(written.path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(labelled ? u"（已写入 AIGC 隐式标识）"_s : QString()));
        co_return written.path;
    } catch (const std::exception& e) {
        Logger::logWarn(u"分享图片离屏渲染失败: "_s + errorText(e));
    }
    co_return std::nullopt;
}
