#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>
#include <functional>
#include <memory>

// Text written once and then read back from its start: held in memory up to a bound, and past it in
// a private temporary file, so that a long reply (a record list of a million rows) can be read
// whole before any of it is sent, without being held whole in memory.
class SpooledText {
public:
    static constexpr qsizetype kMemoryBytes = 8 * 1024 * 1024;

    explicit SpooledText(qsizetype memoryBytes = kMemoryBytes) : memoryBytes_(memoryBytes) {}

    // Appends `bytes`; throws std::runtime_error when the file cannot be written.
    void append(QByteArrayView bytes);
    qint64 size() const { return size_; }
    // Hands the text to `write` in pieces, in order. False when `write` answered false; throws
    // std::runtime_error when the file cannot be read back.
    bool writeTo(const std::function<bool(QByteArrayView)>& write);

private:
    qsizetype memoryBytes_;
    QByteArray memory_;
    std::unique_ptr<QTemporaryFile> file_;
    qint64 size_ = 0;
};
