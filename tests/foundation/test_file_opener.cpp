#include "base/json_util.h"
#include "base/seam.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/temp_files.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QByteArray kFileOpenerPng =
    QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + QByteArray(48, '\x01');
const QByteArray kWindowsProgram = "MZ" + QByteArray(62, '\x90');
const QByteArray kElfProgram = QByteArray::fromHex("7F454C46020101") + QByteArray(57, '\0');

QString write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    if (permissions) file.setPermissions(permissions);
    return path;
}

constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kRunnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

Json record(const QString& line) {
    return json::parse(line).value_or(Json());
}

}  // namespace

class TestFileOpener : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> env_;
    std::optional<LogCapture> log_;
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;

    QString home(const QString& relative) const { return QDir(env_->home().path()).filePath(relative); }

private slots:
    void init() {
        env_.emplace();
        log_.emplace();
        shell_ = FakeSystemShell();
        useShell_.emplace(shell_);
    }
    void cleanup() {
        useShell_.reset();
        log_.reset();
        env_.reset();
    }

    void missingFileStartsNothing() {
        const QString path = home(QStringLiteral("downloads/gone.pdf"));
        QCOMPARE(awaitTask(openFileWithSystemApp(path)), false);
        QVERIFY(shell_.opened.isEmpty());
        const QStringList lines = log_->linesContaining(QStringLiteral("❌ 打开文件失败: 文件不存在 ") + path);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(record(lines.first())["level"], Json("ERROR"));
        QCOMPARE(record(lines.first())["logger"], Json("app"));
    }

    void normalFileGoesToTheShell() {
        const QString path =
            write(home(QStringLiteral("tmp/票据.pdf")), "%PDF-1.7\n" + QByteArray(40, 'x'), kReadWrite);
        QCOMPARE(awaitTask(openFileWithSystemApp(path, false)), true);
        QCOMPARE(shell_.opened, QStringList{path});
        QCOMPARE(log_->linesContaining(QStringLiteral("📂 已交系统默认应用打开（桌面端）: ") + path).size(),
                 1);
    }

    void shellRefusalIsFalseWithItsReason() {
        shell_.result = {false, QStringLiteral("没有关联的应用")};
        const QString path = write(home(QStringLiteral("tmp/a.png")), kFileOpenerPng, kReadWrite);
        QCOMPARE(awaitTask(openFileWithSystemApp(path)), false);
        QCOMPARE(log_->linesContaining(QStringLiteral("❌ 桌面端打开文件失败: 没有关联的应用")).size(), 1);
    }

    // Whatever the name says, a program never reaches the desktop's opener.
    void programsAreNeverStarted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("runBit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("downloaded setup.exe") << "setup.exe" << kWindowsProgram << false << "extension";
        QTest::newRow("launcher extension, upper case")
            << "报销.DESKTOP" << QByteArray("[Desktop Entry]\n") << false << "extension";
        QTest::newRow("appimage") << "tool.AppImage" << kElfProgram << false << "extension";
        // An installation package installs when opened where it belongs: it is a program too.
        QTest::newRow("android package")
            << "青禾簿_v1.14.0.apk" << QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0') << false
            << "extension";
        QTest::newRow("script with the run bit")
            << "notes.txt" << QByteArray("echo hi\n") << true << "exec_bit";
        QTest::newRow("program named as a picture") << "photo.png" << kElfProgram << false << "content";
        QTest::newRow("script named as text")
            << "readme.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << "content";
        QTest::newRow("windows program named as pdf")
            << "invoice.pdf" << kWindowsProgram << false << "content";
    }
    void programsAreNeverStarted() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, runBit);
        QFETCH(QString, reason);
        const QString path =
            write(home(QStringLiteral("downloads/") + name), bytes, runBit ? kRunnable : kReadWrite);
        QCOMPARE(launchableFileReason(path), std::optional<QString>(reason));
        QCOMPARE(awaitTask(openFileWithSystemApp(path)), false);
        QVERIFY(shell_.opened.isEmpty());
        const QStringList lines = log_->linesContaining(QStringLiteral("❌ 桌面端打开文件失败: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(json::text(record(lines.first())["msg"]).endsWith(path));
        QCOMPARE(record(lines.first())["reason"], Json(reason.toStdString()));
    }

    // A link with a harmless name that points at a program is judged by its target.
    void linkToProgramIsRefused() {
        const QString program =
            write(home(QStringLiteral("downloads/setup.exe")), kWindowsProgram, kReadWrite);
        const QString link = home(QStringLiteral("downloads/photo.jpg"));
        QVERIFY(QFile::link(program, link));
        QCOMPARE(awaitTask(openFileWithSystemApp(link)), false);
        QVERIFY(shell_.opened.isEmpty());
    }

    void revealGoesToTheShell() {
        const QString path = home(QStringLiteral("downloads/总账.xlsx"));
        QCOMPARE(awaitTask(acctDesktopRevealInFolder(path)), true);
        QCOMPARE(shell_.revealed, QStringList{path});
        QCOMPARE(log_->linesContaining(QStringLiteral("📂 已在文件资源管理器中定位: ") + path).size(), 1);

        shell_.result = {false, QStringLiteral("会话总线不可用")};
        QCOMPARE(awaitTask(revealFileInFolderSystemDefault(path)), false);
        QCOMPARE(log_->linesContaining(QStringLiteral("❌ 桌面端定位文件失败: 会话总线不可用")).size(), 1);
    }

    void pickAnswersWhatTheUserChose() {
        FakeFilePicker picker;
        ScopedOverride<FilePicker> usePicker(picker);
        QCOMPARE(awaitTask(pickFilePath()), std::optional<QString>());
        picker.picked = home(QStringLiteral("documents/合同.pdf"));
        QCOMPARE(awaitTask(pickFilePath()), picker.picked);
        QCOMPARE(picker.calls, 2);
        QVERIFY(log_->linesContaining(QStringLiteral("❌")).isEmpty());
    }

    void pickFailureIsLoggedAsNothing() {
        FakeFilePicker picker;
        picker.failure = QStringLiteral("没有可显示对话框的窗口环境");
        ScopedOverride<FilePicker> usePicker(picker);
        QCOMPARE(awaitTask(pickFilePath()), std::optional<QString>());
        QCOMPARE(log_->linesContaining(QStringLiteral("❌ 打开系统文件对话框失败: 没有可显示对话框的窗口环境"))
                     .size(),
                 1);
    }

    // Without a window the platform's own picker picks nothing.
    void platformDefaultPicksNothing() {
        QCOMPARE(awaitTask(FilePicker().pickFile()), std::optional<QString>());
    }

    void deletesOnlyItsOwnPickedCopies() {
        const QString copy =
            write(QDir(ensurePickedFilesDir()).filePath(QStringLiteral("IMG_0001.jpg")), kFileOpenerPng);
        awaitTask(deletePickedFile(copy));
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(log_->linesContaining(QStringLiteral("🗑️ 已删除临时缓存文件: ") + copy).size(),
                 1);
    }

    void userFilesAreKept_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("a document of the user") << "documents/报销单.pdf";
        QTest::newRow("a folder whose name holds the marker") << "picked_files_backup/a.png";
        QTest::newRow("the marker in a user folder under tmp") << "tmp/old/picked_files/a.png";
        QTest::newRow("stepping out of the folder") << "tmp/picked_files/../keep/a.png";
    }
    void userFilesAreKept() {
        QFETCH(QString, relative);
        ensurePickedFilesDir();
        const QString path = home(relative);
        write(QDir::cleanPath(path), kFileOpenerPng);
        awaitTask(deletePickedFile(path));
        QVERIFY(QFile::exists(QDir::cleanPath(path)));
        QVERIFY(log_->linesContaining(QStringLiteral("临时缓存文件")).isEmpty());
    }

    void linkOutOfTheFolderIsKept() {
        const QString own = write(home(QStringLiteral("documents/照片.png")), kFileOpenerPng);
        const QString link = QDir(ensurePickedFilesDir()).filePath(QStringLiteral("照片.png"));
        QVERIFY(QFile::link(own, link));
        awaitTask(deletePickedFile(link));
        QVERIFY(QFile::exists(own));
        QVERIFY(log_->linesContaining(QStringLiteral("临时缓存文件")).isEmpty());
    }

    void goneCopyLogsNothing() {
        awaitTask(deletePickedFile(QDir(ensurePickedFilesDir()).filePath(QStringLiteral("gone.jpg"))));
        QVERIFY(log_->lines().isEmpty());
    }
};

MOSS_TEST(TestFileOpener, unit)
#include "test_file_opener.moc"
