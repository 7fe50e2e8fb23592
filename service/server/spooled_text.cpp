#include "service/server/spooled_text.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Bytes handed on at once: about a chunk of a streamed reply.
constexpr qint64 kSpoolPieceBytes = 64 * 1024;
// Bytes gathered before they are written to the file, in one write.
constexpr qsizetype kFileWriteBytes = 256 * 1024;

}  // namespace

void SpooledText::append(QByteArrayView bytes) {
    size_ += bytes.size();
    if (!file_ && memory_.size() + bytes.size() <= memoryBytes_) {
        memory_.append(bytes);
        return;
    }
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>();
        if (!file_->open()) throw std::runtime_error("the spool file cannot be made");
    }
    // Past the bound, memory_ gathers what goes to the file next.
    memory_.append(bytes);
    if (memory_.size() >= kFileWriteBytes) {
        writeToFile(memory_);
        // The memory's first bound of text is let go; a buffer for the next write is kept.
        if (memory_.capacity() > 2 * kFileWriteBytes)
            memory_ = QByteArray();
        else
            memory_.clear();
    }
}

void SpooledText::writeToFile(QByteArrayView bytes) {
    // Flushed at once: a write that finds no room fails here, with its cause.
    errno = 0;
    if (file_->write(bytes.constData(), bytes.size()) == bytes.size() && file_->flush()) return;
    const int cause = errno;
    const std::string what = "the spool file cannot be written: " + std::string(std::strerror(cause));
    if (cause == ENOSPC || cause == EDQUOT || cause == EFBIG) throw TemporaryFolderFull(what);
    throw std::runtime_error(what);
}

bool SpooledText::writeTo(const std::function<bool(QByteArrayView)>& write) {
    if (!file_) {
        for (qsizetype at = 0; at < memory_.size(); at += kSpoolPieceBytes)
            if (!write(QByteArrayView(memory_).sliced(
                    at, std::min<qsizetype>(kSpoolPieceBytes, memory_.size() - at))))
                return false;
        return true;
    }
    if (!memory_.isEmpty()) {
        writeToFile(memory_);
        memory_ = QByteArray();
    }
    if (!file_->seek(0)) throw std::runtime_error("the spool file cannot be read");
    QByteArray piece;
    for (qint64 left = size_; left > 0; left -= piece.size()) {
        piece = file_->read(std::min(left, kSpoolPieceBytes));
        if (piece.isEmpty()) throw std::runtime_error("the spool file cannot be read");
        if (!write(piece)) return false;
    }
    return true;
}
