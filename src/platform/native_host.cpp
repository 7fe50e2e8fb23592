#include "platform/native_host.h"

#include "base/app_paths.h"
#include "platform/clipboard.h"
#include "platform/platform_channel.h"

#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

[[noreturn]] void notImplemented(const QString& method) {
    throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"), method);
}

[[noreturn]] void platformFailure(const QString& code, const QString& message) {
    throw PlatformChannelError(PlatformErrorKind::platform, code, message);
}

// "copyImage" {path}: the picture file onto the clipboard as a picture; decoded off the event loop
// (a photo takes a noticeable time). "copyFiles" {paths}: the files as a file list. Each answers
// true, or fails with a platform error.
QCoro::Task<QVariant> clipboardImageCall(QString method, QVariant arguments) {
    const QVariantMap args = arguments.toMap();
    if (method == u"copyImage") {
        const QString path = args.value(QStringLiteral("path")).toString();
        const QImage image = co_await QtConcurrent::run([path] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            return reader.read();
        });
        if (image.isNull())
            platformFailure(QStringLiteral("decode"), QStringLiteral("图片无法读取：") + path);
        if (!Clipboard::instance().setImage(image))
            platformFailure(QStringLiteral("clipboard"), QStringLiteral("剪贴板不可用"));
        co_return true;
    }
    if (method == u"copyFiles") {
        const QStringList paths = args.value(QStringLiteral("paths")).toStringList();
        if (paths.isEmpty()) platformFailure(QStringLiteral("arguments"), QStringLiteral("没有要复制的文件"));
        if (!Clipboard::instance().setFiles(paths))
            platformFailure(QStringLiteral("clipboard"), QStringLiteral("剪贴板不可用"));
        co_return true;
    }
    notImplemented(method);
}

}  // namespace

QString NativeHost::captureFolderPath() {
    return AppPaths::instance().documentsDir() + QStringLiteral("/auto_bookkeeping/captures");
}

void NativeHost::install() {
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .setHostHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            // Region capture writes no files outside a running session yet, so nothing is left over.
            if (method == u"takeCaptureFiles") co_return QVariantList();
            notImplemented(method);
        });
    PlatformChannel::named(PlatformChannel::kClipboardImage)
        .setHostHandler([](const QString& method, const QVariant& arguments) {
            return clipboardImageCall(method, arguments);
        });
}
