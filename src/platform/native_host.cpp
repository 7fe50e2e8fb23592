/*
 * Answers the requests the application sends over three platform channels: auto-bookkeeping,
 * speech and clipboard pictures. Each channel gets a handler that starts a coroutine, which picks
 * the action by method name and reports trouble by throwing PlatformChannelError. Traffic also
 * runs the other way: a hotkey press starts a region capture, and its result or failure is sent to
 * the application without waiting for a reply. install() has to run before the channels can
 * answer; the window raiser may be set before or after it.
 */
#include "platform/native_host.h"

#include "base/app_paths.h"
#include "platform/clipboard.h"
#include "platform/desktop_tts_engine.h"
#include "platform/global_hotkey.h"
#include "platform/module_library.h"
#include "platform/platform_channel.h"
#include "platform/region_capture.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Being noreturn, this can close a coroutine that otherwise ends in co_return: control never falls
// off the end without a value.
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
        // A PNG's own bytes go on beside the picture, so its text chunks (the AIGC label) stay.
        const auto [image, png] = co_await QtConcurrent::run([path] {
            QImageReader reader(path);
            // Applies the orientation stored in the file, so a photo taken sideways is pasted
            // upright.
            reader.setAutoTransform(true);
            QImage read = reader.read();
            QByteArray bytes;
            // The bytes stay empty unless the picture decoded and the file begins with the PNG
            // signature, so the content decides and not the file extension. peek() leaves the read
            // position at 0, which is why readAll() still returns the whole file, signature
            // included.
            QFile file(path);
            if (!read.isNull() && file.open(QIODevice::ReadOnly) &&
                file.peek(8) == QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
                bytes = file.readAll();
            return std::pair<QImage, QByteArray>(std::move(read), std::move(bytes));
        });
        if (image.isNull())
            platformFailure(QStringLiteral("decode"), QStringLiteral("图片无法读取：") + path);
        // Empty bytes mean the file was not a PNG or could not be opened a second time; the
        // decoded picture is then set alone.
        if (!(png.isEmpty() ? Clipboard::instance().setImage(image)
                            : Clipboard::instance().setPngImage(image, png)))
            platformFailure(QStringLiteral("clipboard"), QStringLiteral("剪贴板不可用"));
        co_return true;
    }
    if (method == u"copyFiles") {
        // A missing "paths" argument also becomes an empty list, so it fails below instead of
        // putting an empty file list on the clipboard.
        const QStringList paths = args.value(QStringLiteral("paths")).toStringList();
        if (paths.isEmpty()) platformFailure(QStringLiteral("arguments"), QStringLiteral("没有要复制的文件"));
        if (!Clipboard::instance().setFiles(paths))
            platformFailure(QStringLiteral("clipboard"), QStringLiteral("剪贴板不可用"));
        co_return true;
    }
    notImplemented(method);
}

// Holds an empty function until setMainWindowRaiser() fills it, so callers must test it before
// calling. Being a local static, it is ready whenever it is first asked for.
std::function<bool()>& mainWindowRaiser() {
    static std::function<bool()> raise;
    return raise;
}

PlatformChannel& autoBookkeeping() {
    return PlatformChannel::named(PlatformChannel::kAutoBookkeeping);
}

// Tells the application, without waiting for its reply.
void reportToApplication(const QString& method, const QVariant& arguments) {
    // The method and arguments are passed as parameters, not captured: parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    QCoro::connect(
        [](QString m, QVariant a) -> QCoro::Task<> {
            // The exception has to end here, since no caller awaits this task and could handle it.
            try {
                co_await autoBookkeeping().invokeFromHost(m, a);
            } catch (const std::exception&) {
                // Nobody on the application side takes captures now: nothing more to do.
            }
        }(method, arguments),
        QCoreApplication::instance(), [] {});
}

QCoro::Task<QVariant> autoBookkeepingCall(QString method, QVariant arguments) {
    if (method == u"registerHotkey") {
        const QVariantMap args = arguments.toMap();
        const std::optional<quint16> mask =
            x11_hotkey::modifierMask(args.value(QStringLiteral("modifiers")).toStringList());
        const std::optional<quint32> keysym =
            x11_hotkey::keysymOf(args.value(QStringLiteral("key")).toString());
        // Both lookups must succeed before anything is registered, so a bad modifier or key name
        // leaves the present hotkey untouched.
        if (!mask || !keysym) platformFailure(QStringLiteral("arguments"), QStringLiteral("快捷键无效"));
        co_return GlobalHotkey::instance().registerHotkey(*mask, *keysym);
    }
    if (method == u"unregisterHotkey") {
        GlobalHotkey::instance().unregisterHotkey();
        co_return true;
    }
    if (method == u"startCapture") co_return RegionCapture::instance().start();
    if (method == u"showMainWindow") {
        // Without a raiser the answer is false, the same as when the window could not be brought
        // forward.
        const std::function<bool()>& raise = mainWindowRaiser();
        co_return raise ? raise() : false;
    }
    if (method == u"takeCaptureFiles") co_return RegionCapture::takeLeftovers();
    notImplemented(method);
}

// The speech engine of libmoss_tts, loaded on the first call of the speech channel; null when the
// library cannot be loaded.
DesktopTtsEngine* ttsEngine() {
    // Initialised once per process, so a failed load is remembered as null and not tried again
    // until the next start. The engine is not deleted here and lasts as long as the process.
    static DesktopTtsEngine* const engine = []() -> DesktopTtsEngine* {
        using Create = DesktopTtsEngine* (*)();
        // The cast is unchecked: the library's function must keep exactly this signature, no
        // arguments and an engine pointer back.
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
    // Checked before the engine is loaded, so an unknown method neither loads the library nor gets
    // the plain false that stands for "speak" and "isSpeaking" below.
    if (!kMethods.contains(method)) notImplemented(method);
    DesktopTtsEngine* engine = ttsEngine();
    if (!engine) {
        if (method == u"getVoices") co_return QVariantList();
        if (method == u"stop") co_return QVariant();
        co_return false;
    }
    // Awaiting the future gives the event loop back while the engine works on its answer.
    co_return co_await engine->call(method, arguments.toMap());
}

}  // namespace

void NativeHost::installAutoBookkeeping() {
    // The handler takes references but the coroutine takes values, so the arguments are copied and
    // survive its suspensions.
    autoBookkeeping().setHostHandler([](const QString& method, const QVariant& arguments) {
        return autoBookkeepingCall(method, arguments);
    });
    // Kept between calls so that installing again replaces the connections. Without the
    // disconnects, a second call would make one press run the handler twice: the first run opens
    // the overlays. On the first call the connections are still empty and disconnecting them does
    // nothing.
    static QMetaObject::Connection pressed, captured, failed;
    QObject::disconnect(pressed);
    QObject::disconnect(captured);
    QObject::disconnect(failed);
    pressed = QObject::connect(&GlobalHotkey::instance(), &GlobalHotkey::pressed, [] {
        // A press while the overlays are open changes nothing.
        if (RegionCapture::instance().isOpen()) return;
        // A capture that does not start is reported like one that fails later, so the application
        // handles a single message for both.
        if (!RegionCapture::instance().start())
            reportToApplication(QStringLiteral("captureFailed"), QVariant());
    });
    captured =
        QObject::connect(&RegionCapture::instance(), &RegionCapture::captured, [](const QString& path) {
            reportToApplication(QStringLiteral("captureResult"),
                                QVariantMap{{QStringLiteral("file_path"), path}});
        });
    failed = QObject::connect(&RegionCapture::instance(), &RegionCapture::failed,
                              [] { reportToApplication(QStringLiteral("captureFailed"), QVariant()); });
}

QString NativeHost::captureFolderPath() {
    return AppPaths::instance().documentsDir() + QStringLiteral("/auto_bookkeeping/captures");
}

void NativeHost::removeCapturesExcept(const QStringList& keep) {
    const QDir folder(captureFolderPath());
    if (!folder.exists()) return;
    QSet<QString> kept;
    // Paths are compared as absolute text, so a relative entry counts from the working directory.
    // An empty list keeps nothing, and every file listed below is deleted.
    for (const QString& path : keep) kept.insert(QFileInfo(path).absoluteFilePath());
    // Hidden files are not listed without QDir::Hidden, so names that begin with a dot stay.
    // Subfolders are not entered.
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::NoSymLinks))
        if (!kept.contains(file.absoluteFilePath())) QFile::remove(file.absoluteFilePath());
}

void NativeHost::setMainWindowRaiser(std::function<bool()> raise) {
    // Replaces the earlier raiser; passing an empty function makes "showMainWindow" answer false
    // again.
    mainWindowRaiser() = std::move(raise);
}

void NativeHost::install() {
    installAutoBookkeeping();
    PlatformChannel::named(PlatformChannel::kDesktopTts)
        .setHostHandler([](const QString& method, const QVariant& arguments) {
            return desktopTtsCall(method, arguments);
        });
    PlatformChannel::named(PlatformChannel::kClipboardImage)
        .setHostHandler([](const QString& method, const QVariant& arguments) {
            return clipboardImageCall(method, arguments);
        });
}
