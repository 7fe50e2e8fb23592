/*
 * Checks how SystemShell opens and reveals files, without touching the real desktop. A private
 * dbus-daemon serves as the session bus, and a URL handler catches the file addresses that would
 * otherwise go to the desktop's opener. Revealing goes to the file manager while one is registered
 * on that bus and falls back to opening the containing folder when none is. The bus address has to
 * be in the environment before anything in the process first uses the session bus.
 */
#include "platform/system_shell.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Plays the desktop's file manager on the test's own session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Accumulates over calls, so a repeated request would show as an extra entry.
    QStringList shown;
    // Starts with a non-empty marker, so an empty id that was really passed can be told from no
    // call at all.
    QString startupId = QStringLiteral("<none>");

public slots:
    // Exported over D-Bus by its slot name and argument types, so renaming it or changing its
    // parameters breaks the match with the caller.
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown += uris;
        startupId = startup;
    }
};

// Stands in for the desktop's opener: QDesktopServices hands it what it would hand to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    // Called by name through setUrlHandler, which needs a slot taking a single QUrl.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

class TestSystemShell : public QObject {
    Q_OBJECT

    QProcess bus_;
    QString address_;
    QTemporaryDir dir_;
    OpenedUrls opened_;

private slots:
    void initTestCase() {
        // --nofork keeps the daemon as this QProcess's own child, so kill() later reaches it;
        // --print-address makes it write its address to standard output.
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address")});
        // A skip in initTestCase() skips the tests of the whole class, so a machine without
        // dbus-daemon reports no failures.
        if (!bus_.waitForStarted(moss::testing::kFailureWaitMs) ||
            !bus_.waitForReadyRead(moss::testing::kFailureWaitMs))
            QSKIP("no dbus-daemon to play the desktop");
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // Read by the first use of the session bus, which comes after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
    }
    void cleanupTestCase() {
        // Otherwise later file addresses opened in this process would still go to opened_.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        bus_.kill();
        bus_.waitForFinished(5000);
    }
    // opened_ is shared by the tests, and they compare the full list.
    void init() { opened_.urls.clear(); }

    void openHandsTheFileAddressOver() {
        // The space, the Chinese characters and above all the # would be damaged if the path were
        // parsed as URL text, where # starts a fragment; -rf looks like an option.
        const QString path = dir_.filePath(QStringLiteral("发票 #3 -rf.pdf"));
        const SystemShellResult result = awaitTask(SystemShell().openFile(path));
        QVERIFY(result.ok);
        QCOMPARE(opened_.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(opened_.urls.first().toLocalFile(), path);
    }

    void revealAsksTheFileManager() {
        // A separate named connection gives the fake its own place on the bus, so it acts as
        // another peer and not as the caller itself.
        QDBusConnection peer = QDBusConnection::connectToBus(address_, QStringLiteral("fileManager"));
        QVERIFY(peer.isConnected());
        FakeFileManager manager;
        // The object is registered before the service name, so whoever finds the name also finds
        // the object behind it.
        QVERIFY(peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const QString path = dir_.filePath(QStringLiteral("总账 2026.xlsx"));
        const SystemShellResult result = awaitTask(SystemShell().revealFile(path));
        QVERIFY2(result.ok, qPrintable(result.error));
        // Items travel as fully encoded URIs: the space in the name arrives as %20 and the Chinese
        // characters as percent escapes.
        QCOMPARE(manager.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        QCOMPARE(manager.startupId, QString());
        // The folder fallback must not run as well once the file manager has answered.
        QVERIFY(opened_.urls.isEmpty());
        // Gives the name up so that the next test finds no file manager.
        peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fileManager"));
    }

    void revealWithoutFileManagerOpensTheFolder() {
        const QString path = dir_.filePath(QStringLiteral("总账 2026.xlsx"));
        const SystemShellResult result = awaitTask(SystemShell().revealFile(path));
        QVERIFY(result.ok);
        // The fallback opens the folder that holds the file, not the file itself.
        QCOMPARE(opened_.urls, QList<QUrl>{QUrl::fromLocalFile(dir_.path())});
    }
};

MOSS_GUI_TEST(TestSystemShell, ui)
#include "test_system_shell.moc"
