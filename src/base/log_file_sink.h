#pragma once

#include "base/serial_gate.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Keeps WARN and ERROR lines in daily files under <documents>/logs: one file per local day, at most
// kMaxBytesPerDay written per day, files kept kRetentionDays days. It never blocks or fails a caller;
// problems become notices through onFailure, at most one a minute. Lives on the event loop thread;
// append() may be called from any thread.
class LogFileSink {
public:
    static constexpr qint64 kMaxBytesPerDay = 5242880;
    static constexpr int kRetentionDays = 180;

    static LogFileSink& instance();

    // Prepares the directory, removes expired files and starts the hourly maintenance. True when file
    // logging is on; after a failure the sink stays console-only (no retry of its own).
    QCoro::Task<bool> init();

    // Queues `line` for the file of the local day of this call. The future completes once the line has
    // been written, skipped or failed; callers need not wait for it. Lines given while the sink is not
    // running are dropped without a notice.
    QFuture<void> append(const QString& line);

    // Completes when every line appended so far has been handled.
    QFuture<void> writeChain() const { return writeChain_; }

    // Removes files named for a day more than kRetentionDays before the local day of `now` (the
    // clock's time when absent) and answers how many went. Other files are never touched.
    int cleanup(std::optional<QDateTime> now = std::nullopt);

    // The hourly tick: a cleanup at the first tick of a day that has not had one.
    void maintain();

    // "moss_tally-YYYY-MM-DD.log"
    static QString fileNameFor(const QDate& day);

    bool enabled() const { return enabled_; }
    QString directory() const { return directory_; }

    // Receives the notices; Logger::init installs one that writes a console-only line.
    std::function<void(const QString& notice)> onFailure;

    // Back to the state of a fresh process: disabled, nothing pending, no timer, no notifier.
    static void resetForTesting();

private:
    QFuture<void> enqueue(const QString& line, const QDateTime& at);
    // One line through the write chain: it waits for its turn, writes, and finishes `done`.
    QCoro::Task<> writeInTurn(QString line, QDateTime at, std::shared_ptr<QPromise<void>> done);
    void writeLine(const QString& line, const QDateTime& at);
    void notifyFailure(const QString& text);
    static std::optional<QDate> parseFileDay(const QString& name);

    std::atomic<bool> enabled_ = false;
    QString directory_;
    // Owns the maintenance timer and carries the queued write steps; a child of the application.
    QPointer<QObject> host_;
    QPointer<QTimer> maintenanceTimer_;
    // Lines reach the disk one per turn of the event loop, in the order of the calls; never inside
    // the call that logs them.
    std::unique_ptr<SerialGate> writes_ = std::make_unique<SerialGate>(SerialGate::FirstTurn::nextTurn);
    QFuture<void> writeChain_ = QtFuture::makeReadyFuture();
    std::optional<QDate> lastCleanupDay_;
    std::optional<QDate> currentDay_;
    qint64 bytesToday_ = 0;
    bool capNoticeSent_ = false;
    std::optional<QDateTime> lastNoticeAt_;
};
