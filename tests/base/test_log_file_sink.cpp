/*
 * Exercises LogFileSink in a temporary home directory, with a clock that the tests move by hand.
 * Lines enter through Logger, with the console captured, or directly through append, which returns
 * a future for its line. Since the writing happens on later turns of the event loop, a test has to
 * wait for that future, or drain the chain, before it reads a file. The sink is a single shared
 * instance, so init gives each test a new environment, a fixed time and an empty list of notices.
 */
#include "base/log_file_sink.h"
#include "base/logger.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtConcurrent>
#include <ctime>
#include <optional>

namespace {

// Only the beginning of the notice; the reason for the failure follows and is not compared.
const QString kWriteFailed = QStringLiteral("日志写入文件失败，已降级为仅控制台输出：");
// 5242880 bytes are 5 * 1024 * 1024.
const QString kCapNotice = QStringLiteral("当日日志已达大小上限（5242880 字节），当日不再写入文件");

// The result is in local time, so it relies on the time zone set in initTestCase.
QDateTime at(int y, int m, int d, int h = 10, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// A missing file reads as empty, so tests that care about the difference ask QFile::exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Waits through awaitTask, because QFuture::waitForFinished would block the very thread whose
// event loop has to do the writing.
void waitDone(const QFuture<void>& future) {
    awaitTask(qCoro(future).waitForFinished());
}

// Replaces the content of an existing file. A failed QVERIFY in here marks the test as failed but
// returns only from this helper.
void touch(const QString& path, const QByteArray& content = "x\n") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

class TestLogFileSink : public QObject {
    Q_OBJECT

private:
    LogFileSink& sink = LogFileSink::instance();
    std::optional<TestEnvironment> environment;
    FakeClock clock;
    // Built from clock, which is declared first and therefore outlives it.
    std::optional<ScopedOverride<Clock>> useClock;
    // Notices received by the handler that start installs.
    QStringList notices;

    QString logsDir() const { return environment->home().documents() + QStringLiteral("/logs"); }
    QString fileFor(const QDate& day) const { return logsDir() + u'/' + LogFileSink::fileNameFor(day); }

    // The handler is set before init, so a notice given during the start is recorded too. Returns
    // what init reports, and most callers require it to be true.
    bool start() {
        sink.onFailure = [this](const QString& notice) { notices << notice; };
        return awaitTask(sink.init());
    }
    void drain() { waitDone(sink.writeChain()); }

private slots:
    void initTestCase() {
        // China Standard Time without depending on the zone database.
        qputenv("TZ", "CST-8");
        // In a POSIX TZ value the sign is reversed, so CST-8 means UTC+8. tzset makes the C
        // library take up the changed variable.
        tzset();
    }

    void init() {
        environment.emplace();
        clock.set(at(2026, 12, 14, 9, 30));
        useClock.emplace(clock);
        notices.clear();
    }

    // Undoes init in reverse order: the clock first, then the environment.
    void cleanup() {
        useClock.reset();
        environment.reset();
    }

    void fileNameFor_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("name");
        QTest::newRow("padded") << QDate(2026, 3, 7) << "moss_tally-2026-03-07.log";
        QTest::newRow("two digits") << QDate(2026, 12, 14) << "moss_tally-2026-12-14.log";
        // The year is padded to four digits, so 987 becomes 0987.
        QTest::newRow("short year") << QDate(987, 1, 1) << "moss_tally-0987-01-01.log";
    }
    void fileNameFor() {
        QFETCH(QDate, day);
        QFETCH(QString, name);
        QCOMPARE(LogFileSink::fileNameFor(day), name);
    }

    void warnLineLandsInDayFileInfoDoesNot() {
        QStringList console;
        // Logger::init starts the sink as well, which is why this test does not call start.
        awaitTask(Logger::init(LogLevel::debug, [&console](const QString& line) { console << line; }));
        QVERIFY(sink.enabled());
        const QString file = fileFor(QDate(2026, 12, 14));

        Logger::logInfo(QStringLiteral("早些的信息"));
        Logger::logWarn(
            QStringLiteral("⚠️ 同步失败 13800138000"),
            {.ctx = {{QStringLiteral("ledger"), QStringLiteral("私人")}}, .logger = QStringLiteral("http")});
        drain();
        // Both lines reach the console, but only the warning reaches the file. There it is byte
        // for byte the console line, phone number already masked, plus a line feed.
        QCOMPARE(console.size(), 2);
        QVERIFY(console.last().contains(QStringLiteral("138****8000")));
        QCOMPARE(readAll(file), console.last().toUtf8() + '\n');

        Logger::logError(QStringLiteral("❌ 保存失败"), {.error = QStringLiteral("boom")});
        Logger::logInfo(QStringLiteral("之后的信息"));
        Logger::logDebug(QStringLiteral("调试"));
        drain();
        QCOMPARE(console.size(), 5);
        const QList<QByteArray> lines = readAll(file).split('\n');
        QCOMPARE(lines.size(), 3);  // two lines and the empty rest after the last line feed
        // The console now holds info, warning, error, info and debug, so the second line of the
        // file is the console's line at index 2.
        QCOMPARE(lines.at(1), console.at(2).toUtf8());
        QCOMPARE(lines.at(2), QByteArray());
    }

    void linesBeforeStartAreDroppedSilently() {
        // A dropped line returns a finished future, so a caller that waits for it does not hang.
        const QFuture<void> before = sink.append(QStringLiteral("too early"));
        QVERIFY(before.isFinished());
        QVERIFY(start());
        drain();
        // The start creates the directory, but the day's file appears only with the first line
        // written.
        QVERIFY(QDir(logsDir()).exists());
        QVERIFY(!QFile::exists(fileFor(QDate(2026, 12, 14))));
        QVERIFY(notices.isEmpty());
    }

    void linesAreWrittenLaterInCallOrder() {
        QVERIFY(start());
        const QString file = fileFor(QDate(2026, 12, 14));
        QFuture<void> last;
        for (const char* line : {"one", "two", "三"}) last = sink.append(QString::fromUtf8(line));
        // The caller only queues; the disk is touched on later turns of the event loop.
        QVERIFY(!QFile::exists(file));
        // Lines are written in call order, so once the last one is done the earlier ones are on
        // disk.
        waitDone(last);
        QCOMPARE(readAll(file), QByteArray("one\ntwo\n三\n"));
    }

    void linesFromAWorkerThreadReachTheFile() {
        QVERIFY(start());
        // Only the calls to append run on the worker thread. The end of this future says that the
        // lines were handed over, not that they were written, so the file itself is polled below.
        QFuture<void> worker = QtConcurrent::run([this] {
            for (int i = 0; i < 20; ++i) sink.append(QStringLiteral("worker %1").arg(i));
        });
        awaitTask(qCoro(worker).waitForFinished());
        QTRY_VERIFY(readAll(fileFor(QDate(2026, 12, 14))).count('\n') == 20);
        // The order of the calls on the worker thread is kept.
        QVERIFY(readAll(fileFor(QDate(2026, 12, 14))).startsWith("worker 0\nworker 1\n"));
    }

    // Both lines are queued before either is written. By then the clock shows the 15th, so the
    // first line can reach the file of the 14th only if its day was taken in append.
    void dayIsTakenWhenAppended() {
        QVERIFY(start());
        clock.set(at(2026, 12, 14, 23, 59, 59, 900));
        sink.append(QStringLiteral("late"));
        clock.set(at(2026, 12, 15, 0, 0, 0, 100));
        sink.append(QStringLiteral("early"));
        drain();
        QCOMPARE(readAll(fileFor(QDate(2026, 12, 14))), QByteArray("late\n"));
        QCOMPARE(readAll(fileFor(QDate(2026, 12, 15))), QByteArray("early\n"));
    }

    // The cap is held against what has been written before a line, not against the line's own
    // length. 5242875 + 3 + 1 = 5242879 is still below 5242880, so the second line is written
    // whole and ends past the cap. One byte more gives exactly 5242880, and the second line is
    // dropped.
    void dailyCap_data() {
        QTest::addColumn<int>("asciiLength");
        QTest::addColumn<bool>("secondWritten");
        // A first line of n ASCII bytes plus one Chinese character (3 bytes) and its line feed.
        QTest::newRow("one byte below the cap") << 5242875 << true;
        QTest::newRow("at the cap") << 5242876 << false;
    }
    void dailyCap() {
        QFETCH(int, asciiLength);
        QFETCH(bool, secondWritten);
        QVERIFY(start());
        const QString first = QString(asciiLength, u'a') + QStringLiteral("账");
        sink.append(first);
        sink.append(QStringLiteral("second"));
        sink.append(QStringLiteral("third"));
        // More than a minute passes, so a notice limited only by time would come a second time.
        // The single notice expected below shows that the cap is reported once for the day.
        clock.advance(61 * 1000);
        sink.append(QStringLiteral("fourth"));
        drain();

        const QByteArray written = readAll(fileFor(QDate(2026, 12, 14)));
        QByteArray expected = first.toUtf8() + '\n';
        if (secondWritten) expected += "second\n";
        // The sizes come first, so a mismatch is reported as two numbers; the content of about
        // five megabytes is then compared with a plain equality.
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
        QCOMPARE(notices, QStringList{kCapNotice});

        // The next day counts from zero again.
        clock.set(at(2026, 12, 15, 0, 0, 1));
        sink.append(QStringLiteral("new day"));
        drain();
        QCOMPARE(readAll(fileFor(QDate(2026, 12, 15))), QByteArray("new day\n"));
        QCOMPARE(notices.size(), 1);
    }

    void restartAppendsToTheDayFileAndCountsFromZero() {
        const QString file = fileFor(QDate(2026, 12, 14));
        QVERIFY(QDir().mkpath(logsDir()));
        {
            // Already past the cap on disk: the count is the process's own, not the file's size.
            QFile existing(file);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            // resize brings the file past the cap without writing five megabytes line by line.
            QVERIFY(existing.resize(LogFileSink::kMaxBytesPerDay + 10));
        }
        QVERIFY(start());
        waitDone(sink.append(QStringLiteral("after restart")));
        const QByteArray content = readAll(file);
        // The 14 added bytes are the 13 characters of the line and its line feed.
        QCOMPARE(qint64(content.size()), LogFileSink::kMaxBytesPerDay + 10 + 14);
        QVERIFY(content.endsWith("after restart\n"));
        QVERIFY(notices.isEmpty());
    }

    void startRemovesExpiredFiles() {
        clock.set(at(2026, 7, 1));
        QVERIFY(QDir().mkpath(logsDir()));
        // On 2026-07-01 this file is 181 days old and the next one 180. Files are removed only
        // when older than 180 days.
        touch(logsDir() + QStringLiteral("/moss_tally-2026-01-01.log"));
        touch(logsDir() + QStringLiteral("/moss_tally-2026-01-02.log"));
        QVERIFY(start());
        QVERIFY(!QFile::exists(logsDir() + QStringLiteral("/moss_tally-2026-01-01.log")));
        QVERIFY(QFile::exists(logsDir() + QStringLiteral("/moss_tally-2026-01-02.log")));
    }

    // The files are created after the start, so the cleanup done there cannot take them before the
    // call under test.
    void cleanupRemovesOnlyDatedFilesPastRetention() {
        QVERIFY(start());
        const QStringList removed = {
            QStringLiteral("moss_tally-2026-01-01.log"),  // 181 days before 2026-07-01
            QStringLiteral("moss_tally-2025-13-01.log"),  // month 13 is January 2026
            QStringLiteral("moss_tally-2025-12-32.log"),  // day 32 is 2026-01-01
        };
        // Besides the recent dates, these names break the pattern in one way each: no date, a
        // month with one digit, full-width digits, or extra text after or before. They stay even
        // where the date in them is long past.
        const QStringList kept = {
            QStringLiteral("moss_tally-2026-01-02.log"),  // exactly 180 days
            QStringLiteral("moss_tally-2025-13-02.log"),  // 2026-01-02
            QStringLiteral("moss_tally-2026-07-01.log"),     QStringLiteral("notes.txt"),
            QStringLiteral("moss_tally-latest.log"),         QStringLiteral("moss_tally-2019-1-01.log"),
            QStringLiteral("moss_tally-２０１９-01-01.log"), QStringLiteral("moss_tally-2019-01-01.log.bak"),
            QStringLiteral("old-moss_tally-2019-01-01.log"),
        };
        for (const QString& name : removed + kept) touch(logsDir() + u'/' + name);
        // Only plain files are considered.
        QVERIFY(QDir().mkpath(logsDir() + QStringLiteral("/moss_tally-2019-01-03.log")));

        // The age is counted from the time passed in, not from the clock. The clock stands at
        // 2026-12-14, where the file of 2026-01-02 would be 346 days old and would not be kept.
        // The return value is the number of files removed.
        QCOMPARE(sink.cleanup(at(2026, 7, 1, 8)), removed.size());
        for (const QString& name : removed)
            QVERIFY2(!QFile::exists(logsDir() + u'/' + name), qPrintable(name));
        for (const QString& name : kept) QVERIFY2(QFile::exists(logsDir() + u'/' + name), qPrintable(name));
        QVERIFY(QDir(logsDir() + QStringLiteral("/moss_tally-2019-01-03.log")).exists());
        QCOMPARE(sink.cleanup(at(2026, 7, 1, 9)), 0);
        QVERIFY(notices.isEmpty());
    }

    // maintain is called by hand here in place of a timer, with the clock set to the hour in
    // question.
    void hourlyTickCleansOncePerDay() {
        clock.set(at(2026, 7, 1, 8));
        QVERIFY(start());
        const QString old = logsDir() + QStringLiteral("/moss_tally-2026-01-01.log");
        // Created after the start, whose cleanup therefore did not see it.
        touch(old);
        clock.set(at(2026, 7, 1, 23));
        sink.maintain();
        QVERIFY(QFile::exists(old));  // this day already had its cleanup at start

        clock.set(at(2026, 7, 2, 0, 30));
        sink.maintain();
        QVERIFY(!QFile::exists(old));

        // The file is put back so that its survival shows that the second call on the same day
        // cleaned nothing.
        touch(old);
        clock.set(at(2026, 7, 2, 1, 30));
        sink.maintain();
        QVERIFY(QFile::exists(old));
    }

    void failureNoticesAtMostOnceAMinute() {
        QVERIFY(start());
        // A directory where the day's file should be makes every write fail.
        const QString blocker = fileFor(QDate(2026, 12, 14));
        QVERIFY(QDir().mkpath(blocker));

        waitDone(sink.append(QStringLiteral("a")));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().startsWith(kWriteFailed), qPrintable(notices.first()));
        QVERIFY(notices.first().size() > kWriteFailed.size());

        // One millisecond short of a minute after the first notice, so the failure of this line
        // stays silent.
        clock.advance(59999);
        waitDone(sink.append(QStringLiteral("b")));
        QCOMPARE(notices.size(), 1);

        // Now 60000 ms have passed since the last notice. The interval runs from that notice and
        // not from the last failure, which was only 1 ms ago.
        clock.advance(1);
        waitDone(sink.append(QStringLiteral("c")));
        QCOMPARE(notices.size(), 2);

        // The sink stays on: once the path is free again the next line is written.
        QVERIFY(QDir(blocker).removeRecursively());
        waitDone(sink.append(QStringLiteral("d")));
        QCOMPARE(readAll(blocker), QByteArray("d\n"));
    }

    // The directory disappears while the sink is running. The next line creates it again, and this
    // does not count as a failure.
    void removedDirectoryIsCreatedAgain() {
        QVERIFY(start());
        QVERIFY(QDir(logsDir()).removeRecursively());
        waitDone(sink.append(QStringLiteral("back")));
        QCOMPARE(readAll(fileFor(QDate(2026, 12, 14))), QByteArray("back\n"));
        QVERIFY(notices.isEmpty());
    }

    // With a file in its place the log directory cannot be created, so the sink stays off and the
    // logger writes one warning to the console.
    void unusableDirectoryMeansConsoleOnly() {
        // A plain file where the log directory belongs.
        touch(environment->home().documents() + QStringLiteral("/logs"), "");
        QStringList console;
        awaitTask(Logger::init(LogLevel::debug, [&console](const QString& line) { console << line; }));
        QVERIFY(!sink.enabled());
        QCOMPARE(console.size(), 1);
        // The time comes from the fixed clock and the +08:00 from the zone set in initTestCase.
        // The reason after the colon is left out of the comparison.
        const QString expectedStart = QStringLiteral(
            "{\"time\":\"2026-12-14T09:30:00.000+08:00\",\"level\":\"WARN\",\"logger\":\"system\","
            "\"msg\":\"日志文件目录不可用，已降级为仅控制台输出：");
        QVERIFY2(console.first().startsWith(expectedStart), qPrintable(console.first()));

        Logger::logError(QStringLiteral("only on the console"));
        // With the sink off the error is not queued, so there is nothing to wait for.
        QVERIFY(sink.writeChain().isFinished());
        QCOMPARE(console.size(), 2);
        // The file in the way must neither be deleted nor replaced by a directory.
        QVERIFY(QFileInfo(environment->home().documents() + QStringLiteral("/logs")).isFile());
    }

    void queuedLinesAreWrittenWhenTheApplicationQuits() {
        QVERIFY(start());
        const QFuture<void> pending = sink.append(QStringLiteral("last words"));
        // Not finished yet: the event loop has not run since append.
        QVERIFY(!pending.isFinished());
        // Emits the signal by name without ending the test process. The direct call returns after
        // the connected handlers have run, and no turn of the event loop follows before the
        // checks, so the handler itself has to write out the queue.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(pending.isFinished());
        QCOMPARE(readAll(fileFor(QDate(2026, 12, 14))), QByteArray("last words\n"));
    }
};

MOSS_TEST(TestLogFileSink, unit)
#include "test_log_file_sink.moc"
