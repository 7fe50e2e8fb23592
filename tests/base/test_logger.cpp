/*
 * Checks the JSON lines that Logger writes: which members they have and in what order, how long
 * texts are cut, which levels pass, and how time and request ids are formatted. Most tests set up
 * a LogCapture, log through the static functions, and compare the captured line as text or parsed
 * again. The logger and the TZ variable are shared by the whole process, so a test that changes
 * the time zone has to put it back for those after it.
 */
#include "base/logger.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <ctime>

class TestLogger : public QObject {
    Q_OBJECT

private:
    // Needs at least one captured line, because constLast must not be called on an empty list. A
    // line that is not valid JSON becomes a null value.
    static Json lastJson(const LogCapture& capture) {
        return json::parse(capture.lines().constLast()).value_or(Json());
    }

private slots:
    void initTestCase() {
        // China Standard Time without depending on the zone database.
        qputenv("TZ", "CST-8");
        // The C library may keep the zone it read before, so it has to be told to read TZ again.
        // In this POSIX form the sign is reversed: CST-8 lies eight hours east of UTC.
        tzset();
    }

    void lineHasMembersInOrder() {
        // The date is in local time, so the +08:00 expected below relies on the zone set in
        // initTestCase. The fixed clock is what makes it possible to compare the whole line.
        FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(20, 15, 7, 42)));
        ScopedOverride<Clock> useClock(clock);
        LogCapture capture;
        Logger::logWarn(QStringLiteral("账本加载失败"),
                        {.ctx = {{QStringLiteral("ledger"), QStringLiteral("私人")},
                                 {QStringLiteral("count"), 3},
                                 {QStringLiteral("ok"), true},
                                 {QStringLiteral("none"), QVariant()}},
                         .error = QStringLiteral("boom"),
                         .logger = QStringLiteral("http"),
                         .stackTrace = QStringLiteral("at x")});
        QCOMPARE(capture.lines().size(), 1);
        // Context members stand between msg and error in the order given, and stack comes last. An
        // invalid QVariant is written as null and not left out.
        QCOMPARE(capture.lines().first(),
                 QStringLiteral(
                     "{\"time\":\"2026-12-13T20:15:07.042+08:00\",\"level\":\"WARN\",\"logger\":\"http\","
                     "\"msg\":\"账本加载失败\",\"ledger\":\"私人\",\"count\":3,\"ok\":true,\"none\":null,"
                     "\"error\":\"boom\",\"stack\":\"at x\"}"));
    }

    // Without an error the member is absent, not null, so a reader can test for its presence.
    void defaultLoggerIsAppAndNoErrorMemberWithoutError() {
        LogCapture capture;
        Logger::logError(QStringLiteral("x"));
        const Json line = lastJson(capture);
        QCOMPARE(line["logger"], Json("app"));
        QCOMPARE(line["level"], Json("ERROR"));
        QVERIFY(!line.contains("error"));
        Logger::logError(QStringLiteral("x"), {.error = QStringLiteral("failed")});
        QCOMPARE(lastJson(capture)["error"], Json("failed"));
    }

    // A context key equal to a fixed member replaces its value without moving it or adding a
    // second one. For error the order of writing matters: the real error is set after the context
    // and wins over "ctx error".
    void contextKeyReplacesMemberInPlace() {
        LogCapture capture;
        Logger::logInfo(QStringLiteral("original"),
                        {.ctx = {{QStringLiteral("msg"), QStringLiteral("from ctx")},
                                 {QStringLiteral("error"), QStringLiteral("ctx error")}},
                         .error = QStringLiteral("real error")});
        const Json line = lastJson(capture);
        std::vector<std::string> keys;
        for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"time", "level", "logger", "msg", "error"}));
        QCOMPARE(line["msg"], Json("from ctx"));
        QCOMPARE(line["error"], Json("real error"));
    }

    void truncation_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("cut");
        QTest::newRow("2000 whole") << 2000 << false;
        QTest::newRow("2001 cut") << 2001 << true;
        QTest::newRow("2500 cut") << 2500 << true;
    }
    void truncation() {
        QFETCH(int, length);
        QFETCH(bool, cut);
        LogCapture capture;
        // Chinese characters are one UTF-16 unit each.
        const QString message(length, QChar(0x8D26));
        // The limit counts UTF-16 units, not bytes: 2000 of these characters take 6000 bytes in
        // UTF-8 and still pass whole. At 2001 the first 2000 are kept and the note names 2001.
        Logger::logInfo(message);
        const QString msg = QString::fromStdString(lastJson(capture)["msg"].get<std::string>());
        if (!cut) {
            QCOMPARE(msg, message);
        } else {
            QCOMPARE(msg, message.left(2000) + QStringLiteral("...（已截断，共%1字符）").arg(length));
        }
    }

    // The stack has its own limit, twice that of the message, but the same note with the full
    // length.
    void stackCutAt4000() {
        LogCapture capture;
        Logger::logError(QStringLiteral("x"), {.stackTrace = QString(5000, u's')});
        QCOMPARE(QString::fromStdString(lastJson(capture)["stack"].get<std::string>()),
                 QString(4000, u's') + QStringLiteral("...（已截断，共5000字符）"));
    }

    // A QDate has no JSON form here, so the whole context is dropped and the line is written with
    // its five basic members. In this fallback error is present as null, unlike in a normal line
    // without an error.
    void nonJsonContextFallsBackToFiveMembers() {
        LogCapture capture;
        Logger::logWarn(QStringLiteral("日期"), {.ctx = {{QStringLiteral("when"), QDate(2026, 1, 2)}},
                                                 .logger = QStringLiteral("system")});
        const Json line = lastJson(capture);
        std::vector<std::string> keys;
        for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"time", "level", "logger", "msg", "error"}));
        QCOMPARE(line["msg"], Json("日期"));
        QVERIFY(line["error"].is_null());
    }

    void nonAsciiIsNotEscaped() {
        LogCapture capture;
        Logger::logInfo(QStringLiteral("青禾簿"));
        QVERIFY(capture.lines().first().contains(QStringLiteral("\"msg\":\"青禾簿\"")));
    }

    void levelThreshold() {
        LogCapture capture(LogLevel::warn);
        Logger::logInfo(QStringLiteral("info"));
        Logger::logDebug(QStringLiteral("debug"));
        QVERIFY(capture.lines().isEmpty());
        Logger::logWarn(QStringLiteral("warn"));
        QCOMPARE(capture.lines().size(), 1);
        // The level is changed while the capture is running and takes effect at the next call.
        // With off, even errors are dropped, so the count stays at one.
        Logger::instance().setLevel(LogLevel::off);
        Logger::logError(QStringLiteral("error"));
        QCOMPARE(capture.lines().size(), 1);
    }

    // Case and surrounding blanks are ignored, and "warning" means the same as "warn". Unknown or
    // empty settings fall back to info, so a typing error does not silence the log.
    void parseLevel_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("level");
        QTest::newRow("DEBUG") << "DEBUG" << int(LogLevel::debug);
        QTest::newRow("debug lower") << "debug" << int(LogLevel::debug);
        QTest::newRow("warning padded") << "  warning " << int(LogLevel::warn);
        QTest::newRow("WARN") << "WARN" << int(LogLevel::warn);
        QTest::newRow("ERROR") << "Error" << int(LogLevel::error);
        QTest::newRow("NONE") << "NONE" << int(LogLevel::off);
        QTest::newRow("OFF") << "off" << int(LogLevel::off);
        QTest::newRow("INFO") << "INFO" << int(LogLevel::info);
        QTest::newRow("unknown") << "TRACE" << int(LogLevel::info);
        QTest::newRow("empty") << "" << int(LogLevel::info);
    }
    void parseLevel() {
        QFETCH(QString, setting);
        QFETCH(int, level);
        QCOMPARE(int(Logger::parseLevel(setting)), level);
    }

    void initTakesLevelFromSettingOverride() {
        TestEnvironment environment;  // init starts the file sink under the documents directory
        // Has to be set before init, which reads it. The blanks show that the setting is cleaned
        // the way parseLevel does it.
        qputenv("MOSS_TALLY_LOG_LEVEL", " warning ");
        QStringList lines;
        // The sink keeps a reference to the local list, so it must not be called once this test
        // has returned. The logger is reset below before the list is checked.
        awaitTask(Logger::init(std::nullopt, [&lines](const QString& l) { lines << l; }));
        qunsetenv("MOSS_TALLY_LOG_LEVEL");
        QCOMPARE(Logger::instance().level(), LogLevel::warn);
        Logger::logInfo(QStringLiteral("dropped"));
        Logger::logWarn(QStringLiteral("kept"));
        Logger::resetForTesting();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("kept")));
    }

    void negativeOffsetFormatting() {
        qputenv("TZ", "XST+3:30");
        tzset();
        // XST+3:30 lies west of UTC, so midnight of 1 January 1970 becomes 20:30 on the day
        // before. The minutes of the offset must carry over too, giving -03:30.
        const QString text = Logger::formatTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // The zone is restored before the comparison, because a failing QCOMPARE leaves the
        // function at once and later tests would run with the wrong offset.
        qputenv("TZ", "CST-8");
        tzset();
        QCOMPARE(text, QStringLiteral("1969-12-31T20:30:00.000-03:30"));
    }

    // An id is two parts of lower-case letters and digits joined by one dash. Two calls in a row
    // must differ, even within the same millisecond.
    void requestIds() {
        const QString a = Logger::generateRequestId();
        const QString b = Logger::generateRequestId();
        QVERIFY(a != b);
        for (const QString& id : {a, b}) {
            QCOMPARE(id.count(u'-'), 1);
            static const QRegularExpression base36(QStringLiteral("^[0-9a-z]+-[0-9a-z]+$"));
            QVERIFY2(base36.match(id).hasMatch(), qPrintable(id));
        }
    }
};

MOSS_TEST(TestLogger, unit)
#include "test_logger.moc"
