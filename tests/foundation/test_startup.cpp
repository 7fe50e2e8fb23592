/*
 * Drives the startup step runner, the orientation policy, the bookkeeping manager and the global
 * error logger through their outcomes, judging each mainly by its log lines and return values. The
 * step tests pair a Release with a coroutine that waits on it, so a test decides whether the
 * action ends before or after the step's time limit. LogCapture holds the JSON lines that result,
 * and their number matters as much as their text. The environment is rebuilt around each test,
 * which lets tests share singletons such as the manager without seeing each other's state.
 */
#include "core/foundation/startup/global_error_logger.h"
#include "core/foundation/startup/orientation_policy.h"
#include "core/foundation/startup/startup.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The outcome of a step's action, held back until the test lets it go.
class Release {
public:
    // Starting the promise here puts its future in the running state, so a coroutine that awaits
    // it suspends until now() finishes it.
    Release() { promise_.start(); }
    QFuture<void> future() { return promise_.future(); }
    void now() { promise_.finish(); }
    // From the event loop, once the step is waiting.
    void soon() {
        // With context_ as the receiver, the timer is dropped if this Release is destroyed first,
        // so the lambda cannot touch a dead `this`.
        QTimer::singleShot(0, &context_, [this] { now(); });
    }

private:
    QPromise<void> promise_;
    QObject context_;
};

// Answers `value` once released; `answered` says that it has.
QCoro::Task<QVariant> answerOnRelease(QFuture<void> release, QVariant value,
                                      std::shared_ptr<bool> answered = std::make_shared<bool>()) {
    // The parameters are taken by value, so the coroutine frame keeps its own copies across this
    // suspension, even after the lambda that called it has returned.
    co_await release;
    *answered = true;
    co_return value;
}

// Throws only after resuming, so the error reaches whoever awaits the task and not the code that
// started it.
QCoro::Task<QVariant> failOnRelease(QFuture<void> release) {
    co_await release;
    throw AppError(QStringLiteral("磁盘不可用"));
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;

private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row, so the
    // data-driven tests get a new environment per row too.
    void init() { environment_.emplace(); }
    void cleanup() { environment_.reset(); }

    void stepInTime() {
        LogCapture capture;
        Release release;
        // This only queues the release. The zero timer cannot fire before an event loop runs, so
        // the step starts with its action still pending.
        release.soon();
        const auto result = awaitTask(runStartupStep(
            QStringLiteral("无界面启动判定"), [&release] { return answerOnRelease(release.future(), true); },
            500ms));
        QVERIFY(result.has_value());
        QCOMPARE(result->toBool(), true);
        QVERIFY(capture.lines().isEmpty());
    }

    // A failure inside the limit still gives an empty result and two lines: one from the listener
    // on the action, with the stack, and one from the runner that gave up on the step, without it.
    void stepFailingInTimeWarnsTwice() {
        LogCapture capture;
        Release release;
        release.soon();
        const auto result = awaitTask(runStartupStep(
            QStringLiteral("日志器初始化"), [&release] { return failOnRelease(release.future()); }, 1000ms));
        QVERIFY(!result.has_value());
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 2);
        const Json listener = *json::parse(lines[0]);
        QCOMPARE(listener["msg"], Json("启动步骤「日志器初始化」在超时后返回失败：磁盘不可用"));
        QCOMPARE(listener["logger"], Json("system"));
        QVERIFY(listener.contains("stack"));
        const Json runner = *json::parse(lines[1]);
        // The limit is printed in whole seconds: 1000ms reads as 1 here, and the 20ms of the next
        // test reads as 0.
        QCOMPARE(runner["msg"], Json("启动步骤「日志器初始化」未在 1 秒内完成，已跳过：磁盘不可用"));
        QVERIFY(!runner.contains("stack"));
    }

    void stepOverrunThenLateFailure() {
        LogCapture capture;
        Release release;
        const auto result = awaitTask(runStartupStep(
            QStringLiteral("自动记账管理器初始化"), [&release] { return failOnRelease(release.future()); },
            20ms));
        QVERIFY(!result.has_value());
        // Only the runner has spoken so far; the action is still suspended on the release, so its
        // failure has not happened yet.
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines()[0].contains(
            QStringLiteral("启动步骤「自动记账管理器初始化」未在 0 秒内完成，已跳过：")));
        // The action goes on and its late failure is reported once, with its trace.
        release.now();
        // The waiting coroutine is resumed through the event loop, so the second line may not
        // exist right after now(). QTRY_COMPARE keeps processing events until it does or its own
        // timeout passes.
        QTRY_COMPARE(capture.lines().size(), 2);
        const Json late = *json::parse(capture.lines()[1]);
        QCOMPARE(late["msg"], Json("启动步骤「自动记账管理器初始化」在超时后返回失败：磁盘不可用"));
        QVERIFY(late.contains("stack"));
        // One more pass over pending events gives a duplicate report the chance to show up before
        // the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(capture.lines().size(), 2);
    }

    void stepOverrunThatLaterSucceedsWarnsOnce() {
        LogCapture capture;
        Release release;
        // Shared ownership, because the action sets the flag after runStartupStep has already
        // given its result.
        const auto answered = std::make_shared<bool>(false);
        const auto result = awaitTask(runStartupStep(
            QStringLiteral("屏幕方向策略"),
            [&release, answered] { return answerOnRelease(release.future(), 1, answered); }, 10ms));
        QVERIFY(!result.has_value());
        release.now();
        // A late success logs nothing, so the flag is the only sign that the action ended. Without
        // this wait the count below could pass while the action was still suspended.
        QTRY_VERIFY(*answered);
        QCoreApplication::processEvents();
        QCOMPARE(capture.lines().size(), 1);
    }

    void shortestSide_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Both sides are divided by the ratio before the smaller is taken: 2560 / 2 = 1280 and
        // 1600 / 2 = 800, so 800.
        QTest::newRow("landscape 2x") << 2560.0 << 1600.0 << 2.0 << 800.0;
        QTest::newRow("portrait 1x") << 1080.0 << 1920.0 << 1.0 << 1080.0;
        // A side that is zero, negative, infinite or NaN gives 0, which the orientation rule below
        // treats as a small screen.
        QTest::newRow("zero width") << 0.0 << 1000.0 << 1.0 << 0.0;
        QTest::newRow("negative height") << 100.0 << -5.0 << 1.0 << 0.0;
        // An unusable ratio does not void the size; it is replaced by 1, so 900x1600 still gives
        // 900.
        QTest::newRow("ratio zero counts as 1") << 900.0 << 1600.0 << 0.0 << 900.0;
        QTest::newRow("ratio negative counts as 1") << 900.0 << 1600.0 << -2.0 << 900.0;
        QTest::newRow("ratio NaN counts as 1") << 900.0 << 1600.0 << nan << 900.0;
        QTest::newRow("infinite size") << inf << inf << 1.0 << 0.0;
        QTest::newRow("NaN width") << nan << 100.0 << 1.0 << 0.0;
    }
    void shortestSide() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, ratio);
        QFETCH(double, expected);
        // QCOMPARE on doubles allows a small relative difference, which shrinks to nothing at
        // zero, so the rows expecting 0.0 need exactly zero.
        QCOMPARE(displaySizeToShortestSideDp(width, height, ratio), expected);
    }

    void orientationRule_data() {
        QTest::addColumn<double>("side");
        QTest::addColumn<int>("count");
        // The threshold belongs to the large side: 600 gets three orientations and 599.9 only one.
        // NaN must fall on the small side as well.
        QTest::newRow("600") << 600.0 << 3;
        QTest::newRow("599.9") << 599.9 << 1;
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 1;
    }
    void orientationRule() {
        QFETCH(double, side);
        QFETCH(int, count);
        const auto list = orientationsFor(side);
        QCOMPARE(list.size(), count);
        QCOMPARE(list.first(), DeviceOrientation::portraitUp);
        // Order is part of the result: portraitUp leads in both cases and the landscape pair
        // follows it.
        if (count == 3) {
            QCOMPARE(list[1], DeviceOrientation::landscapeLeft);
            QCOMPARE(list[2], DeviceOrientation::landscapeRight);
        }
    }

    // With no display the side is 0.0, below 600, so the policy still logs one line and makes one
    // request, for portrait only.
    void startupPolicyWithoutDisplays() {
        FakeDisplayProvider displays;
        ScopedOverride<DisplayProvider> use(displays);
        LogCapture capture;
        awaitTask(applyStartupOrientationPolicy());
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines()[0].contains(
            QStringLiteral("屏幕方向策略: 显示器最短边=0.0dp （平板阈值 600dp）→ 方向=[portraitUp]")));
        // Compares the whole history of requests, so a second request would fail the test even if
        // it asked for the same orientation.
        QCOMPARE(displays.requests, (QList<QList<DeviceOrientation>>{{DeviceOrientation::portraitUp}}));
    }

    void startupPolicyTakesLargestDisplay() {
        FakeDisplayProvider displays;
        // A gives 1080 / 1 = 1080 and B gives 2880 / 2 = 1440. The larger one is listed second, so
        // simply taking the first display would fail.
        displays.all = {{QStringLiteral("A"), QSize(1920, 1080), 1.0},
                        {QStringLiteral("B"), QSize(5120, 2880), 2.0}};
        ScopedOverride<DisplayProvider> use(displays);
        LogCapture capture;
        QCOMPARE(primaryDisplayShortestSideDp(), 1440.0);
        QCOMPARE(capture.linesContaining(QStringLiteral("显示器信息: id=")).size(), 2);
        // Displays are logged in list order, so index 1 is B.
        QVERIFY(capture.lines()[1].contains(QStringLiteral("id=B size=5120x2880 dpr=2 最短边=1440.0dp")));
        awaitTask(applyStartupOrientationPolicy());
        // 1440 is over the 600 threshold, hence all three orientations.
        QCOMPARE(displays.requests.last().size(), 3);
    }

    void managerInitActsOnce() {
        // The host kept three captures: the last two are taken, the first leaves the disk.
        const QString folder = NativeHost::captureFolderPath();
        // The folder and files have to be real, because the test later checks that a.png was
        // deleted from disk.
        QVERIFY(QDir().mkpath(folder));
        QStringList paths;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            paths << folder + u'/' + QLatin1String(name);
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        int calls = 0;
        // The handler must be in place before init(), which asks the host for the files. It gives
        // the same list to whatever method is called but counts only takeCaptureFiles.
        PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
            .setHostHandler([&calls, paths](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                if (method == u"takeCaptureFiles") ++calls;
                co_return QVariant(paths);
            });
        LogCapture capture;
        AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
        awaitTask(manager.init());
        // The second call must not reach the host again, so the counter stays at 1.
        awaitTask(manager.init());
        QCOMPARE(calls, 1);
        // mid(1) drops a.png and leaves b.png and c.png in their original order.
        QCOMPARE(manager.state().screenshotFiles, paths.mid(1));
        QVERIFY(!QFileInfo::exists(paths[0]));
        QVERIFY(PlatformChannel::named(PlatformChannel::kAutoBookkeeping).hasMethodCallHandler());
        QVERIFY(capture.lines().isEmpty());
        // Any host call made here would get the list of paths instead of a bool, and the answer
        // must still be false.
        QCOMPARE(awaitTask(manager.isHeadlessLaunchRequested()), false);
    }

    void managerInitWithoutHostWarns() {
        LogCapture capture;
        // Needs a manager whose init() has not run yet, although instance() may already have
        // served another test. With state left over, the call would do nothing and no warning
        // would appear.
        awaitTask(AutoBookkeepingManager::instance().init());
        const QStringList lines = capture.linesContaining(QStringLiteral("自动记账截屏文件补捞不可用："));
        QCOMPARE(lines.size(), 1);
        QCOMPARE((*json::parse(lines[0]))["logger"], Json("auto"));
    }

    void foregroundChangesOnlyOnChange() {
        AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
        int changes = 0;
        auto c =
            connect(&manager, &AutoBookkeepingManager::foregroundChanged, this, [&changes] { ++changes; });
        // The manager starts in the foreground.
        manager.setAppForeground(true);
        // Of the three calls only this one changes the state; the true before it and the false
        // after it repeat the current value and must not emit.
        manager.setAppForeground(false);
        manager.setAppForeground(false);
        // The lambda writes to the local `changes`, while its context object outlives this
        // function, so the connection has to end here.
        disconnect(c);
        QCOMPARE(changes, 1);
    }

    void globalHooksInstalledOnce() {
        GlobalErrorLogger::init();
        GlobalErrorLogger::init();
        QCOMPARE(GlobalErrorLogger::installCount(), 1);
        LogCapture capture;
        GlobalErrorLogger::reportAsyncError(AppError(QStringLiteral("丢失")));
        // Takes the last line, so anything logged earlier in the capture does not affect the
        // checks.
        const Json line = *json::parse(capture.lines().last());
        QCOMPARE(line["level"], Json("ERROR"));
        QCOMPARE(line["msg"], Json("异步未捕获异常：丢失"));
        QCOMPARE(line["error"], Json("丢失"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included in the
// same file, after the class.
MOSS_GUI_TEST(TestStartup, unit)
#include "test_startup.moc"
