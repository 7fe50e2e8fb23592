#pragma once

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QString>
#include <memory>

// The MD5 of a whole file, read as a stream.
struct FileDigest {
    std::shared_ptr<QCryptographicHash> hash;
    qint64 size = 0;
    // Why the file could not be read to its end; empty when it was.
    QString error;

    // The digest as lower-case hexadecimal.
    QString hex() const { return QString::fromLatin1(hash->result().toHex()); }
};

// Reads the file on the calling thread (blocking).
FileDigest digestFile(const QString& path);

// digestFile off the event loop (a model or a package takes seconds).
QCoro::Task<FileDigest> digestFileAsync(QString path);
