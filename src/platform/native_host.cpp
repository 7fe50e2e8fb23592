#include "platform/native_host.h"

#include "platform/clipboard.h"
#include "platform/desktop_tts_engine.h"
#include "platform/module_library.h"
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

// The speech engine of libmoss_tts, loaded on the first call of the speech channel; null when the
// library cannot be loaded.
DesktopTtsEngine* ttsEngine() {
    static DesktopTtsEngine* const engine = []() -> DesktopTtsEngine* {
        using Create = DesktopTtsEngine* (*)();
        const auto create = reinterpret_cast<Create>(
            resolveModuleSymbol(QStringLiteral("libmoss_tts.so"), "mossCreateDesktopTts"));
        return create ? create() : nullptr;
    }();
    return engine;
}

// "speak" {text, language, rate, volume, pitch, voice} → bool, "isSpeaking" → bool, "stop",
// "getVoices" → [{name, locale, gender, age}]. Without an engine nothing is spoken: "speak" and
// "isSpeaking" answer false and the voice list is empty.
QCoro::Task<QVariant> desktopTtsCall(QString method, QVariant arguments) {
    static const QStringList kMethods = {QStringLiteral("speak"), QStringLiteral("isSpeaking"),
                                         QStringLiteral("stop"), QStringLiteral("getVoices")};
    if (!kMethods.contains(method)) notImplemented(method);
    DesktopTtsEngine* engine = ttsEngine();
    if (!engine) {
        if (method == u"getVoices") co_return QVariantList();
        if (method == u"stop") co_return QVariant();
        co_return false;
    }
    co_return co_await engine->call(method, arguments.toMap());
}

}  // namespace

void NativeHost::install() {
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .setHostHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            // Region capture writes no files outside a running session yet, so nothing is left over.
            if (method == u"takeCaptureFiles") co_return QVariantList();
            notImplemented(method);
        });
    PlatformChannel::named(PlatformChannel::kDesktopTts)
        .setHostHandler([](const QString& method, const QVariant& arguments) {
            return desktopTtsCall(method, arguments);
        });
    PlatformChannel::named(PlatformChannel::kClipboardImage)
        .setHostHandler([](const QString& method, const QVariant& arguments) {
            return clipboardImageCall(method, arguments);
        });
}
