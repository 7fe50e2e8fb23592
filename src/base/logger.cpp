/*
 * Turns log calls into masked JSON records for the console and, for WARN and ERROR, the daily
 * files. The level functions share one path: logAt drops what is below the threshold, then write
 * builds the record, masks it member by member, encodes it and hands the text to writeConsole and
 * LogFileSink. Trouble in the sink comes back through a notifier that init installs.
 */
#include "base/logger.h"

#include "base/app_settings.h"
#include "base/clock.h"
#include "base/log_file_sink.h"
#include "base/log_mask.h"
#include "base/test_reset.h"

#include <QRandomGenerator>
#include <chrono>
#include <cstdio>

// The enum's numeric values are the ranking, so renumbering LogLevel would move the threshold
// tests and the file cut-off in write.
int logSeverity(LogLevel level) {
    return int(level);
}

QString logLabel(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("DEBUG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warn:
            return QStringLiteral("WARN");
        case LogLevel::error:
            return QStringLiteral("ERROR");
        case LogLevel::off:
            break;
    }
    return QStringLiteral("OFF");
}

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

void Logger::resetForTesting() {
    instance().level_ = LogLevel::info;
    instance().setConsoleWriter({});
    LogFileSink::resetForTesting();
}

namespace {

void logAt(LogLevel level, const QString& message, const LogOptions& o) {
    Logger& logger = Logger::instance();
    if (logSeverity(level) < logSeverity(logger.level())) return;
    logger.write(level, o.logger, message, o.ctx, o.error, o.stackTrace);
}

const Json kUnencodable = Json(Json::value_t::discarded);

}  // namespace

void Logger::logDebug(const QString& message, const LogOptions& options) {
    logAt(LogLevel::debug, message, options);
}
void Logger::logInfo(const QString& message, const LogOptions& options) {
    logAt(LogLevel::info, message, options);
}
void Logger::logWarn(const QString& message, const LogOptions& options) {
    logAt(LogLevel::warn, message, options);
}
void Logger::logError(const QString& message, const LogOptions& options) {
    logAt(LogLevel::error, message, options);
}

// Case and outer blanks do not matter, so " warning " gives warn; an empty or unknown setting
// gives info.
LogLevel Logger::parseLevel(const QString& setting) {
    const QString s = setting.trimmed().toUpper();
    if (s == u"DEBUG") return LogLevel::debug;
    if (s == u"WARN" || s == u"WARNING") return LogLevel::warn;
    if (s == u"ERROR") return LogLevel::error;
    if (s == u"OFF" || s == u"NONE") return LogLevel::off;
    return LogLevel::info;
}

QCoro::Task<> Logger::init(std::optional<LogLevel> level, ConsoleWriter consoleWriter) {
    Logger& self = instance();
    self.level_ = level.value_or(parseLevel(AppSettings::instance().logLevel()));
    self.setConsoleWriter(std::move(consoleWriter));
    // Sink notices go to the console only: never to the file, never through masking.
    LogFileSink::instance().onFailure = [](const QString& notice) {
        // Built here because write would apply the level threshold and hand the WARN line back to
        // the sink that is reporting trouble.
        Json line = Json::object();
        line["time"] = json::str(formatTime(Clock::instance().now()));
        line["level"] = "WARN";
        line["logger"] = json::str(log_names::kSystem);
        line["msg"] = json::str(notice);
        instance().writeConsole(json::dump(line));
    };
    // Comes last, so that a problem during the sink's preparation already finds the notifier and
    // console writer in place.
    co_await LogFileSink::instance().init();
}

QString Logger::generateRequestId() {
    using namespace std::chrono;
    // Clock gives milliseconds; the wall clock adds the microseconds within them.
    const qint64 subMillis =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() % 1000;
    // Milliseconds 1700000000123 and 456 microseconds give 1700000000123456; the random part helps
    // tell apart ids made in the same microsecond.
    const qint64 micros = Clock::instance().nowMs() * 1000 + subMillis;
    const quint32 random = QRandomGenerator::global()->bounded(0xFFFFFFu);
    return QString::number(micros, 36) + u'-' + QString::number(random, 36);
}

QString Logger::formatTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so the fields need the absolute value: -12600 seconds gives
    // 3 hours and 1800 / 60 = 30 minutes, hence "-03:30".
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::number(local.date().year()) + local.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz")) +
           (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(absOffset / 3600, 2, 10, QLatin1Char('0'))
               .arg((absOffset % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString Logger::truncate(const QString& text, int max) {
    return truncate(text, text.size(), max);
}

// `length` counts the whole text, of which `head` may be only the start. With max 2000 and length
// 2500, the first 2000 characters are followed by a note naming 2500, so the result exceeds max.
QString Logger::truncate(const QString& head, qsizetype length, int max) {
    if (length <= max) return head;
    return head.left(max) + QStringLiteral("...（已截断，共") + QString::number(length) +
           QStringLiteral("字符）");
}

void Logger::write(LogLevel level, const QString& logger, const QString& message, const LogCtx& ctx,
                   const std::optional<QString>& error, const std::optional<QString>& stackTrace) {
    // Repeated for callers that skip logAt; the second test is needed because off is not below a
    // threshold of off.
    if (logSeverity(level) < logSeverity(level_) || level == LogLevel::off) return;

    Json record = Json::object();
    record["time"] = json::str(formatTime(Clock::instance().now()));
    record["level"] = json::str(logLabel(level));
    record["logger"] = json::str(logger);
    record["msg"] = json::str(truncate(message, 2000));
    for (const auto& [key, value] : ctx) {
        auto converted = json::fromVariant(value);
        // A value that cannot be converted leaves a marker, and the loop goes on.
        record[key.toStdString()] = converted ? std::move(*converted) : kUnencodable;
    }
    if (error) record["error"] = json::str(truncate(*error, 2000));
    if (stackTrace) record["stack"] = json::str(truncate(*stackTrace, 4000));

    Json masked = Json::object();
    bool encodable = true;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const Json& value = it.value();
        Json out;
        if (isSensitiveCtxKey(key)) {
            // A marker under a sensitive key also becomes "***", so it does not force the fallback
            // below.
            out = value.is_discarded() ? Json("***") : maskCtxValue(key, value);
        } else if (value.is_string()) {
            out = json::str(maskText(QString::fromStdString(value.get<std::string>())));
        } else if (value.is_object() || value.is_array()) {
            out = maskJsonValue(value);
        } else {
            out = value;
        }
        if (out.is_discarded()) encodable = false;
        masked[it.key()] = std::move(out);
    }

    QString line;
    if (encodable) {
        line = json::dump(masked);
    } else {
        // Any marker still left costs the record its other context and its stack: these five
        // members are taken from the masked copy, with null for an absent one.
        Json fallback = Json::object();
        for (const char* key : {"time", "level", "logger", "msg", "error"}) {
            auto it = masked.find(key);
            fallback[key] = (it == masked.end() || it->is_discarded()) ? Json(nullptr) : *it;
        }
        line = json::dump(fallback);
    }

    writeConsole(line);
    // The returned future is dropped, so the caller does not wait for the disk.
    if (logSeverity(level) > 1) LogFileSink::instance().append(line);
}

void Logger::writeConsole(const QString& line) {
    // Held while an installed writer runs, which keeps lines from different threads apart; such a
    // writer must not log, as it would re-enter here.
    const std::lock_guard lock(consoleLock_);
    if (consoleWriter_) {
        consoleWriter_(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

MOSS_TEST_RESET(Logger::resetForTesting)
