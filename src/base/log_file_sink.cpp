/*
 * Writes log lines to one file per local day and deletes files past their retention. init prepares
 * the directory and must succeed before append does anything; until then lines are dropped
 * quietly. append stamps a line with the time, moves it to the host object's thread if needed, and
 * enqueue starts a coroutine that waits for the gate before writing. An hourly timer on the host
 * triggers the daily cleanup. Failures never reach the logging caller: they become rate-limited
 * notices through onFailure.
 */
#include "base/log_file_sink.h"

#include "base/test_reset.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/spawn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <system_error>

namespace {

// The tick is hourly but maintain cleans once per day, so a new day's cleanup comes within about
// an hour of midnight.
constexpr int kMaintenanceIntervalMs = 3600 * 1000;
// fileNameFor and parseFileDay both build on these two. After a change, files under the former
// name are no longer recognised and cleanup leaves them in place.
const QString kFilePrefix = QStringLiteral("moss_tally-");
const QString kFileSuffix = QStringLiteral(".log");

QDate localDate(const QDateTime& time) {
    return time.toLocalTime().date();
}

QString systemErrorText(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message());
}

}  // namespace

LogFileSink& LogFileSink::instance() {
    static LogFileSink sink;
    return sink;
}

void LogFileSink::resetForTesting() {
    LogFileSink& self = instance();
    // Deleting the host drops its timer and any step still queued on it.
    delete self.host_.data();
    // Lines still waiting are abandoned with their gate.
    self.writes_ = std::make_unique<SerialGate>(SerialGate::FirstTurn::nextTurn);
    self.writeChain_ = QtFuture::makeReadyFuture();
    self.enabled_ = false;
    self.directory_.clear();
    self.lastCleanupDay_.reset();
    self.currentDay_.reset();
    self.bytesToday_ = 0;
    self.capNoticeSent_ = false;
    self.lastNoticeAt_.reset();
    self.onFailure = {};
}

// The zero padding is required, not cosmetic: parseFileDay accepts exactly four, two and two
// digits, so month 3 must appear as 03 for cleanup to find the file.
QString LogFileSink::fileNameFor(const QDate& day) {
    return kFilePrefix +
           QStringLiteral("%1-%2-%3")
               .arg(day.year(), 4, 10, QLatin1Char('0'))
               .arg(day.month(), 2, 10, QLatin1Char('0'))
               .arg(day.day(), 2, 10, QLatin1Char('0')) +
           kFileSuffix;
}

QCoro::Task<bool> LogFileSink::init() {
    if (enabled_) co_return true;

    QString error;
    const QString documents = AppPaths::instance().documentsDir();
    const QString directory = documents + QStringLiteral("/logs");
    // The chain stops at the first obstacle. With no documents directory the path would be just
    // "/logs", so mkpath must not be reached then.
    if (documents.isEmpty()) {
        error = QStringLiteral("应用文档目录不可用");
    } else if (!QDir().mkpath(directory)) {
        error = QStringLiteral("无法创建目录 ") + directory;
    } else if (!QCoreApplication::instance()) {
        error = QStringLiteral("没有运行中的应用程序，无法启动定时维护");
    }
    if (!error.isEmpty()) {
        notifyFailure(QStringLiteral("日志文件目录不可用，已降级为仅控制台输出：") + error);
        co_return false;
    }

    // Both fields must be set before cleanup, which returns at once without them. That first
    // cleanup also records the day, so timer ticks on the same day do nothing.
    directory_ = directory;
    enabled_ = true;
    cleanup();

    delete host_.data();
    // The host is the context of both connections and the parent of the timer, so deleting it ends
    // them together. Its thread is also the one on which append queues lines.
    host_ = new QObject(QCoreApplication::instance());
    // Lines still queued when the application quits are written rather than lost.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, host_,
                     [this] { writes_->drain(); });
    maintenanceTimer_ = new QTimer(host_);
    maintenanceTimer_->setInterval(kMaintenanceIntervalMs);
    QObject::connect(maintenanceTimer_, &QTimer::timeout, host_, [this] { maintain(); });
    maintenanceTimer_->start();
    co_return true;
}

QFuture<void> LogFileSink::append(const QString& line) {
    if (!enabled_ || directory_.isEmpty() || !host_) return QtFuture::makeReadyFuture();
    // The day of a line is the day it was logged, not the day it reaches the disk.
    const QDateTime at = Clock::instance().now();
    if (QThread::currentThread() != host_->thread()) {
        // A line logged by a worker joins the chain on the event loop thread, which owns it.
        QMetaObject::invokeMethod(host_.data(), [this, line, at] { enqueue(line, at); }, Qt::QueuedConnection);
        // Already finished although the line is only posted, so a worker cannot use this future to
        // wait for the write.
        return QtFuture::makeReadyFuture();
    }
    return enqueue(line, at);
}

QFuture<void> LogFileSink::enqueue(const QString& line, const QDateTime& at) {
    if (!enabled_ || !host_) return QtFuture::makeReadyFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Taken before the promise is moved into the coroutine, because done is empty afterwards.
    QFuture<void> future = done->future();
    writeChain_ = future;
    spawn(writeInTurn(line, at, std::move(done)), QStringLiteral("日志文件"));
    return future;
}

// The parameters are taken by value because the coroutine can be suspended at the gate long after
// the caller's references have ended.
QCoro::Task<> LogFileSink::writeInTurn(QString line, QDateTime at, std::shared_ptr<QPromise<void>> done) {
    // Nothing here throws: a failed write becomes a notice.
    auto turn = writes_->acquire();
    const SerialGate::Hold hold = co_await turn;
    writeLine(line, at);
    // Runs after a failed write too, so a finished future means the line was dealt with, not that
    // it is on disk. The hold is still in place here and is released when the body ends.
    done->finish();
}

void LogFileSink::writeLine(const QString& line, const QDateTime& at) {
    const QString failed = QStringLiteral("日志写入文件失败，已降级为仅控制台输出：");
    // Checked for every line, so a directory deleted while the program runs is created again.
    if (!QDir(directory_).exists() && !QDir().mkpath(directory_)) {
        notifyFailure(failed + QStringLiteral("无法创建目录 ") + directory_);
        return;
    }

    const QDate day = localDate(at);
    // An empty currentDay_ differs from any day, so the first line also takes this path and starts
    // the count.
    if (currentDay_ != day) {
        currentDay_ = day;
        bytesToday_ = 0;
        capNoticeSent_ = false;
    }
    // Tested before the write, so the line that crosses the limit is still written whole and the
    // count can end above it by part of that line.
    if (bytesToday_ >= kMaxBytesPerDay) {
        if (!capNoticeSent_) {
            capNoticeSent_ = true;
            notifyFailure(QStringLiteral("当日日志已达大小上限（") + QString::number(kMaxBytesPerDay) +
                          QStringLiteral(" 字节），当日不再写入文件"));
        }
        return;
    }

    QFile file(directory_ + u'/' + fileNameFor(day));
    const QByteArray bytes = line.toUtf8() + '\n';
    // A short write counts as a failure, and flush brings out errors that buffering would
    // otherwise hide until close. The byte count grows only after all three steps succeed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        notifyFailure(failed + file.errorString());
        return;
    }
    file.close();
    bytesToday_ += bytes.size();
}

void LogFileSink::maintain() {
    const QDateTime now = Clock::instance().now();
    if (lastCleanupDay_ == localDate(now)) return;
    cleanup(now);
}

int LogFileSink::cleanup(std::optional<QDateTime> now) {
    namespace fs = std::filesystem;
    if (!enabled_ || directory_.isEmpty() || !QDir(directory_).exists()) return 0;

    const QDate today = localDate(now.value_or(Clock::instance().now()));
    // Recorded before the scan, so a directory that cannot be read is tried again by the timer on
    // the next day, not every hour.
    lastCleanupDay_ = today;
    const QDate cutoff = today.addDays(-kRetentionDays);
    const QString failed = QStringLiteral("清理过期日志失败：");

    std::error_code ec;
    fs::directory_iterator it(fs::path(QFile::encodeName(directory_).toStdString()), ec);
    if (ec) {
        notifyFailure(failed + systemErrorText(ec));
        return 0;
    }
    int removed = 0;
    // When increment fails the iterator becomes the end iterator and the loop stops by itself; the
    // check after the loop is what reports that error.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const bool plainFile = it->is_regular_file(ec);
        if (ec) break;
        if (!plainFile) continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        const std::optional<QDate> fileDay = parseFileDay(name);
        // A file dated exactly kRetentionDays before today is kept; only older ones go. Files
        // whose names do not parse are left alone.
        if (!fileDay || *fileDay >= cutoff) continue;
        // A separate error code keeps one file that cannot be removed from ending the scan for the
        // rest.
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    if (ec) notifyFailure(failed + systemErrorText(ec));
    return removed;
}

std::optional<QDate> LogFileSink::parseFileDay(const QString& name) {
    if (!name.startsWith(kFilePrefix) || !name.endsWith(kFileSuffix)) return std::nullopt;
    if (name.size() < kFilePrefix.size() + kFileSuffix.size()) return std::nullopt;
    static const QRegularExpression dayPattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = dayPattern.match(
        QStringView(name).mid(kFilePrefix.size(), name.size() - kFilePrefix.size() - kFileSuffix.size()));
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // Out-of-range months and days carry over as calendar arithmetic does (month 13 is next January).
    // The calendar has no year 0; the year before 1 is -1.
    const QDate first(year == 0 ? -1 : year, 1, 1);
    // Counting from the first of January makes every digit combination usable: month 02 with day
    // 30 is the first of February plus 29 days, the second of March in a common year.
    return first.addMonths(month - 1).addDays(day - 1);
}

void LogFileSink::notifyFailure(const QString& text) {
    const QDateTime now = Clock::instance().now();
    // One limit covers all kinds of failure: a notice within 59 whole seconds of the previous one
    // is dropped, and at 60 it passes. Otherwise a full disk would raise one for every line.
    if (lastNoticeAt_ && lastNoticeAt_->secsTo(now) <= 59) return;
    lastNoticeAt_ = now;
    if (!onFailure) return;
    try {
        onFailure(text);
    } catch (...) {
        // A notice that cannot be given is dropped; logging never fails for its caller.
    }
}

MOSS_TEST_RESET(LogFileSink::resetForTesting)
