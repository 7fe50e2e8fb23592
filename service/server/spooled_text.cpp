#include "service/server/spooled_text.h"

#include <stdexcept>

namespace {

// Bytes handed on at once: about a chunk of a streamed reply.
constexpr qint64 kSpoolPieceBytes = 64 * 1024;

}  // namespace

void SpooledText::append(QByteArrayView bytes) {
    size_ += bytes.size();
    if (!file_ && memory_.size() + bytes.size() <= memoryBytes_) {
        memory_.append(bytes);
        return;
    }
    if (!file_) {
        file_ = std::make_unique<QTemporaryFile>();
        if (!file_->open() || file_->write(memory_) != memory_.size())
            throw std::runtime_error("the spool file cannot be written");
        memory_ = QByteArray();
    }
    if (file_->write(bytes.constData(), bytes.size()) != bytes.size())
        throw std::runtime_error("the spool file cannot be written");
}

bool SpooledText::writeTo(const std::function<bool(QByteArrayView)>& write) {
    if (!file_) {
        for (qsizetype at = 0; at < memory_.size(); at += kSpoolPieceBytes)
            if (!write(QByteArrayView(memory_).sliced(
                    at, std::min<qsizetype>(kSpoolPieceBytes, memory_.size() - at))))
                return false;
        return true;
    }
    if (!file_->flush() || !file_->seek(0)) throw std::runtime_error("the spool file cannot be read");
    QByteArray piece;
    for (qint64 left = size_; left > 0; left -= piece.size()) {
        piece = file_->read(std::min(left, kSpoolPieceBytes));
        if (piece.isEmpty()) throw std::runtime_error("the spool file cannot be read");
        if (!write(piece)) return false;
    }
    return true;
}
