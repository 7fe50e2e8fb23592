#include "core/foundation/files/temp_files.h"

#include "base/app_error.h"
#include "base/app_paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

// Longest file name the usual file systems take, in bytes.
constexpr int kMaxNameBytes = 255;
// An extension longer than this is treated as part of the name when shortening.
constexpr int kMaxKeptExtension = 16;

QString userSuffix() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
#endif
}

// Makes `path` a folder of this user with mode 0700, or proves that it already is one.
QString makePrivateDir(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("无法创建临时文件夹：") + path);
    struct stat st {};
    // lstat: a link planted in its place is not followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        throw AppError(QStringLiteral("临时文件夹不是当前用户私有的：") + path);
#else
    if (!QDir().mkpath(path)) throw AppError(QStringLiteral("无法创建临时文件夹：") + path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    return path;
}

bool isForbiddenNameChar(QChar c) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
}

// Cuts characters from the end of the name before its extension until it fits the file system.
QString fitted(const QString& name) {
    if (name.toUtf8().size() <= kMaxNameBytes) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    QString stem = name;
    if (dot > 0 && name.size() - dot <= kMaxKeptExtension) {
        extension = name.mid(dot);
        stem = name.left(dot);
    }
    const qsizetype room = kMaxNameBytes - extension.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        // Never leave half of a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + extension;
}

bool tempFilesIsPlainName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

}  // namespace

QString privateTempDir() {
    return makePrivateDir(
        QDir(AppPaths::instance().tempDir()).filePath(QStringLiteral("private_") + userSuffix()));
}

QString pickedFilesDir() {
    return QDir(AppPaths::instance().tempDir()).filePath(QStringLiteral("picked_files"));
}

QString ensurePickedFilesDir() {
    return makePrivateDir(pickedFilesDir());
}

QString safeTempFileName(const QString& name, const QString& id) {
    QString safe = name;
    for (QChar& c : safe)
        if (isForbiddenNameChar(c)) c = u'_';
    safe = fitted(safe.trimmed());
    if (safe.isEmpty() || safe == u"." || safe == u"..") return QStringLiteral("attachment_") + id;
    return safe;
}

QCoro::Task<QString> writePrivateTempFile(QString fileName, QByteArray bytes) {
    if (!tempFilesIsPlainName(fileName)) throw AppError(QStringLiteral("临时文件名无效：") + fileName);
    const QString path = QDir(privateTempDir()).filePath(fileName);
    const QString error = co_await QtConcurrent::run([path, bytes = std::move(bytes)]() -> QString {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return file.errorString();
        if (file.write(bytes) != bytes.size()) {
            const QString why = file.errorString();
            file.cancelWriting();
            return why;
        }
        if (!file.commit()) return file.errorString();
        return QString();
    });
    if (!error.isEmpty()) throw AppError(QStringLiteral("写入临时文件失败：") + error);
    co_return path;
}
