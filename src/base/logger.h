#pragma once

#include "base/json_util.h"
#include "base/log_names.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3, off = 4 };

int logSeverity(LogLevel level);
QString logLabel(LogLevel level);

// Context entries of a record, in the caller's order. Values must have a JSON form (text,
// numbers, booleans, null, lists, maps, or a Json carried by json::carry); a value without one
// turns the record into the five-member fallback line.
using LogCtx = QList<QPair<QString, QVariant>>;

// The named arguments of the log calls: {.ctx = {...}, .error = e, .logger = "http"}.
struct LogOptions {
    LogCtx ctx;
    std::optional<QString> error;
    QString logger = log_names::kApp;
    std::optional<QString> stackTrace;
};

// The one logging facility: one JSON object per line, masked, on the console; WARN and ERROR
// lines also go to the day's log file. Logging never fails for the caller.
class Logger {
public:
    using ConsoleWriter = std::function<void(const QString& line)>;

    static Logger& instance();

    static void logDebug(const QString& message, const LogOptions& options = {});
    static void logInfo(const QString& message, const LogOptions& options = {});
    static void logWarn(const QString& message, const LogOptions& options = {});
    static void logError(const QString& message, const LogOptions& options = {});

    // Sets the level (the build setting when none is given) and the console writer, installs
    // the file sink's failure notifier, then waits for the file sink to start.
    static QCoro::Task<> init(std::optional<LogLevel> level = std::nullopt, ConsoleWriter consoleWriter = {});

    // Microseconds since the epoch in base 36, "-", a random number below 0xFFFFFF in base 36.
    static QString generateRequestId();

    // Trimmed and upper-cased: DEBUG, WARN/WARNING, ERROR, OFF/NONE; anything else is info.
    static LogLevel parseLevel(const QString& setting);

    // "2026-12-13T20:15:07.042+08:00"
    static QString formatTime(const QDateTime& time);

    // The first `max` UTF-16 units and "...（已截断，共N字符）" when longer; else unchanged.
    static QString truncate(const QString& text, int max);
    // The same for a text known by its beginning (at least its first `max` units, when it is
    // longer) and its whole length, so a long text need not be built whole to be logged.
    static QString truncate(const QString& head, qsizetype length, int max);

    // The record writer behind the four calls.
    void write(LogLevel level, const QString& logger, const QString& message, const LogCtx& ctx,
               const std::optional<QString>& error, const std::optional<QString>& stackTrace);

    LogLevel level() const { return level_; }
    void setLevel(LogLevel level) { level_ = level; }
    // Lines are logged from any thread: a writer set while other threads log takes over between
    // two lines, and it is called for one line at a time.
    void setConsoleWriter(ConsoleWriter writer) {
        const std::lock_guard lock(consoleLock_);
        consoleWriter_ = std::move(writer);
    }

    // Back to the state of a fresh process (level info, stderr console, file sink not started).
    static void resetForTesting();

private:
    void writeConsole(const QString& line);

    std::atomic<LogLevel> level_ = LogLevel::info;
    std::mutex consoleLock_;
    ConsoleWriter consoleWriter_;
};
