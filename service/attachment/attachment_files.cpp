/*
 * Prepares the folder for stored files, makes their names and judges content by its leading bytes.
 * A file that cannot be opened reads as empty, so it counts as no program.
 */
#include "service/attachment/attachment_files.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace attachment_files {

namespace {

QByteArray head(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(bytes);
}

}  // namespace

QString prepareFolder(const QString& dataDir, QString* error) {
    if (dataDir.isEmpty()) {
        *error = QStringLiteral("没有数据目录");
        return {};
    }
    const QString folder = QDir(dataDir).filePath(QStringLiteral("attachments"));
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            *error = folder;
            return {};
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Must run before uploads start, since it would also delete the .part file of one in progress.
    const QStringList leftovers = QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files);
    for (const QString& name : leftovers) QFile::remove(QDir(folder).filePath(name));
    return folder;
}

QString newStorageKey() {
    QString key;
    // Each draw is padded to 16 digits, so 0xab gives 00000000000000ab and the key stays 32 long.
    for (int i = 0; i < 2; ++i)
        key += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return key;
}

QByteArray contentTypeOf(const QString& path, const QString& name) {
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFileNameAndData(name, head(path, 512));
    if (!type.isValid()) return QByteArrayLiteral("application/octet-stream");
    return type.name().toLatin1();
}

bool isProgram(const QString& path) {
    // ELF stands in its own literal because \x7F would otherwise take the E as another hex digit.
    const QByteArray bytes = head(path, 8);
    return bytes.startsWith("MZ") ||
           bytes.startsWith(
               "\x7F"
               "ELF") ||
           bytes.startsWith("#!") || bytes.startsWith("<?php");
}

}  // namespace attachment_files
