#pragma once

#include <QCoro/QCoroTask>
#include <QFileDevice>
#include <QString>
#include <functional>
#include <memory>

// Whole-file writes off the event loop: the caller copies what it saves into plain values on the
// event loop, and `produce` turns them into the file's bytes (JSON, sealing) on the writer's one
// worker thread, where the bytes replace the file through QSaveFile. Operations run one after
// another in the order they were asked for; a write that has not started yet when a later write,
// removal or rename of the same path is asked for is skipped, so the latest state wins and a slow
// disk never writes a stale state after a newer one. Never blocks the caller.
class SealedFileWriter {
public:
    // Runs on the worker; throws std::exception to fail the write (the file is left as it was).
    using Produce = std::function<QByteArray()>;

    // The one writer of the process.
    static SealedFileWriter& instance();

    SealedFileWriter();
    ~SealedFileWriter();
    SealedFileWriter(const SealedFileWriter&) = delete;
    SealedFileWriter& operator=(const SealedFileWriter&) = delete;

    // Replaces `path` with what `produce` makes (the folder is made when missing). Resolves true
    // once the file holds this state or a later one asked for after it; false when the write
    // failed, with `error` (when given) told why. Never throws.
    // `permissions`, when given, are set on the new file before it replaces the old one.
    QCoro::Task<bool> write(QString path, Produce produce, std::function<void(QString error)> onError = {},
                            QFileDevice::Permissions permissions = {});
    // Deletes `path` after the operations asked for before; true when it is gone.
    QCoro::Task<bool> remove(QString path);
    // Renames `from` to `to` (replacing `to`) after the operations asked for before; true when
    // nothing was there to move or it moved.
    QCoro::Task<bool> rename(QString from, QString to);

    // Blocks until every operation asked for so far has finished (tests and exit only).
    void waitForIdle();

private:
    struct State;
    std::shared_ptr<State> state_;
};
