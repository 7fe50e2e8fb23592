/*
 * Passes files and web addresses to the desktop and reports whether they were accepted. Opening a
 * file goes through Qt's desktop services. Revealing one first asks the file manager over D-Bus
 * and falls back to opening the parent folder by the same route as openFile().
 */
#include "platform/system_shell.h"

#include "base/seam.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

using SystemShellSlot = SeamSlot<SystemShell, SystemShell>;

SystemShell& SystemShell::instance() {
    return SystemShellSlot::get();
}
SystemShell* SystemShell::setInstance(SystemShell* fake) {
    return SystemShellSlot::set(fake);
}

namespace {

constexpr int kFileManagerTimeoutMs = 5000;

// The desktop's opener (xdg-open or a portal), given the address as one argument.
SystemShellResult openWithDesktop(const QString& path) {
    // Qt's desktop services need a GUI application object; under a plain core application the
    // request is refused with a reason.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {false, QStringLiteral("没有图形界面，无法交给系统打开")};
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return {true, {}};
    return {false, QStringLiteral("系统没有接受打开请求：") + path};
}

}  // namespace

QCoro::Task<SystemShellResult> SystemShell::openFile(QString path) {
    co_return openWithDesktop(path);
}

QCoro::Task<SystemShellResult> SystemShell::revealFile(QString path) {
    // The freedesktop file manager interface selects the item in its folder.
    QString busError = QStringLiteral("会话总线不可用");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems expects addresses, not paths, so the path is percent-encoded: a space becomes
        // %20.
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, kFileManagerTimeoutMs));
        // A call that has already ended is not awaited, since its finished signal may not come
        // again.
        if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isError()) co_return SystemShellResult{true, {}};
        busError = watcher.error().message();
    }
    // Reached without a session bus or after an error reply, including a timeout. For
    // /home/a/b.txt it opens /home/a.
    const SystemShellResult folder = openWithDesktop(QFileInfo(path).absolutePath());
    if (folder.ok) co_return folder;
    // When both ways fail, both reasons are reported, the bus error first.
    co_return SystemShellResult{false, busError + QStringLiteral("；") + folder.error};
}

bool SystemShell::openWebAddress(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(address);
}
