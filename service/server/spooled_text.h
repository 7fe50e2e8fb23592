#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>
#include <functional>
#include <memory>
#include <stdexcept>

// The temporary folder has no room for a spooled text (the disk or the user's quota is full, or
// the file may grow no larger): the text cannot be read whole, however often it is tried at once.
class TemporaryFolderFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text written once and then read back from its start: held in memory up to a bound, and past it in
// a private temporary file, so that a long reply (a record list of a million rows) can be read
// whole before any of it is sent, without being held whole in memory.
class SpooledText {
public:
    static constexpr qsizetype kMemoryBytes = 8 * 1024 * 1024;

    explicit SpooledText(qsizetype memoryBytes = kMemoryBytes) : memoryBytes_(memoryBytes) {}

    // Appends `bytes`; throws TemporaryFolderFull when the temporary folder has no room for the
    // file, std::runtime_error when it cannot be written otherwise.
    void append(QByteArrayView bytes);
    qint64 size() const { return size_; }
    // Hands the text to `write` in pieces, in order. False when `write` answered false; throws
    // std::runtime_error when the file cannot be read back.
    bool writeTo(const std::function<bool(QByteArrayView)>& write);

private:
    // Writes `bytes` to the file, or throws as append() says.
    void writeToFile(QByteArrayView bytes);

    qsizetype memoryBytes_;
    // The text while it fits the bound; past it, what goes to the file with its next write.
    QByteArray memory_;
    std::unique_ptr<QTemporaryFile> file_;
    qint64 size_ = 0;
};
