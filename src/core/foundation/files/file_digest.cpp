/*
 * Hashes a file with MD5 in reads of one megabyte, so memory use does not grow with the file, and
 * offers the same work as a coroutine that runs it on Qt's global thread pool.
 */
#include "core/foundation/files/file_digest.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 kDigestChunkBytes = 1024 * 1024;

}  // namespace

FileDigest digestFile(const QString& path) {
    FileDigest digest;
    digest.hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Md5);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        digest.error = file.errorString();
        return digest;
    }
    QByteArray buffer(kDigestChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            // The bytes read before the failure remain in hash and size, so callers must look at
            // error first.
            digest.error = file.errorString();
            return digest;
        }
        if (got == 0) return digest;
        digest.hash->addData(QByteArrayView(buffer.constData(), got));
        digest.size += got;
    }
}

QCoro::Task<FileDigest> digestFileAsync(QString path) {
    co_return co_await QtConcurrent::run(digestFile, path);
}
