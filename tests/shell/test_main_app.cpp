/*
 * Exercises the frame that the application puts round its pages: the nesting of the host widgets,
 * the message handler held by the AutoBookkeepingManager singleton, the language of Qt's own
 * texts, and an orientation decision that is taken once. Each test runs in a TestEnvironment
 * created before it and destroyed after it. The tests of a single host first put a fake lifecycle
 * or display provider in place through ScopedOverride, then build the host, drive the fake or the
 * window size, and read the outcome from the manager, the captured log or the recorded requests.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/shell/auto_bookkeeping_host.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/shell/orientation_policy_host.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

class TestMainApp : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;

private slots:
    void init() { environment_.emplace(); }
    void cleanup() { environment_.reset(); }

    void hostsWrapThePageStack() {
        auto* first = new QLabel(QStringLiteral("first"));
        MainApp app(first);
        MainWindow* window = app.window();
        Navigator* nav = window->navigator();
        QCOMPARE(nav->top(), first);
        // Outside in: screenshot-bookkeeping host > orientation host > navigator.
        auto* orientation = qobject_cast<OrientationPolicyHost*>(nav->parentWidget());
        QVERIFY(orientation);
        QVERIFY(qobject_cast<AutoBookkeepingHost*>(orientation->parentWidget()));

        // Replacing the first page keeps the hosts.
        auto* second = new QLabel(QStringLiteral("second"));
        nav->replaceAll(second);
        QCOMPARE(nav->top(), second);
        QCOMPARE(nav->parentWidget(), orientation);
        QCOMPARE(window->windowTitle(), QStringLiteral("青禾簿"));
    }

    void hostInstallsItsNoticeHandlerWhileItLives() {
        {
            MainApp app(new QLabel());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(app.window()));
            QVERIFY(AutoBookkeepingManager::instance().messageHandler);
        }
        // The manager is a singleton that outlives the app, so the inner scope has to end first:
        // only then do these checks see what the app's destruction leaves behind.
        QVERIFY(!AutoBookkeepingManager::instance().messageHandler);
        QVERIFY(!AutoBookkeepingManager::instance().hasBatchShowHandler());
    }

    // Qt's own texts come from its Chinese catalogues once the application's settings are applied:
    // the standard buttons and the context menu of a text field.
    void theToolkitSpeaksChinese() {
        MainApp::applyApplicationSettings(*qApp);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                                 QDialogButtonBox::No | QDialogButtonBox::Save | QDialogButtonBox::Close);
        QStringList texts;
        // text() returns a copy, so removing the mnemonic mark leaves the button itself alone:
        // "是(&Y)" is compared as "是(Y)".
        for (const QAbstractButton* button : buttons.buttons()) texts << button->text().remove(u'&');
        // The order of the buttons in the box depends on the platform's layout, so both lists are
        // sorted before they are compared.
        texts.sort();
        QStringList chinese{QStringLiteral("确定"),  QStringLiteral("取消"), QStringLiteral("是(Y)"),
                            QStringLiteral("否(N)"), QStringLiteral("保存"), QStringLiteral("关闭")};
        chinese.sort();
        QCOMPARE(texts, chinese);
        QLineEdit field(QStringLiteral("账单"));
        // The caller owns the menu that createStandardContextMenu() returns. Declared after the
        // field, it is also destroyed before it.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList actions;
        // An action's text may carry its shortcut after a tab, as in "复制(&C)\tCtrl+C"; section 0
        // keeps the part before it. The mnemonic mark stays here, unlike with the buttons above.
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) actions << action->text().section(u'\t', 0, 0);
        QVERIFY2(actions.contains(QStringLiteral("复制(&C)")) &&
                     actions.contains(QStringLiteral("粘贴(&P)")) && actions.contains(QStringLiteral("全选")),
                 qPrintable(actions.join(u"; ")));
    }

    void hostReportsLifecycle() {
        FakeAppLifecycle lifecycle;
        ScopedOverride<AppLifecycle> use(lifecycle);
        AutoBookkeepingHost host(new QLabel());
        // Resumed comes first, so that the paused check below proves a change and not merely an
        // initial value.
        lifecycle.setState(AppLifecycleState::resumed);
        QVERIFY(AutoBookkeepingManager::instance().isAppForeground());
        lifecycle.setState(AppLifecycleState::paused);
        QVERIFY(!AutoBookkeepingManager::instance().isAppForeground());
    }

    void orientationHostAppliesOnceFromFirstPositiveMeasurement() {
        FakeDisplayProvider displays;
        ScopedOverride<DisplayProvider> use(displays);
        LogCapture capture;
        QWidget window;
        auto* host = new OrientationPolicyHost(new QLabel(), &window);
        // An empty window gives no usable size: measure() must leave the decision open and log
        // nothing, so that a later call can still take it.
        window.resize(0, 0);
        host->measure();
        QVERIFY(!host->applied());
        QVERIFY(capture.lines().isEmpty());

        // The window's own size counts when the display is unknown.
        window.resize(700, 900);
        host->measure();
        QVERIFY(host->applied());
        QCOMPARE(capture.linesContaining(QStringLiteral("判定最短边=700.0dp")).size(), 1);
        // The request may arrive only after measure() has returned, hence the waiting comparison.
        QTRY_COMPARE(displays.requests.size(), 1);
        QCOMPARE(displays.requests[0].size(), 3);

        // Later changes change nothing.
        displays.windowDisplay = DisplayInfo{QStringLiteral("X"), QSize(800, 600), 2.0};
        // A second decision would now see a display of 600 / 2.0 = 300 dp or a window 300 wide;
        // the counts staying at 1 show that neither is used.
        window.resize(300, 400);
        host->measure();
        QCOMPARE(capture.lines().size(), 1);
        QCOMPARE(displays.requests.size(), 1);
    }

    void orientationHostPrefersTheDisplay() {
        FakeDisplayProvider displays;
        displays.windowDisplay = DisplayInfo{QStringLiteral("X"), QSize(2400, 1080), 2.0};
        ScopedOverride<DisplayProvider> use(displays);
        LogCapture capture;
        QWidget window;
        auto* host = new OrientationPolicyHost(new QLabel(), &window);
        // The two sources disagree on purpose: the display gives min(2400, 1080) / 2.0 = 540 dp,
        // the window would give 1000. The single entry requested below, against three at 700 dp,
        // shows that the measured side selects the list.
        window.resize(1000, 1000);
        host->measure();
        QCOMPARE(capture.linesContaining(QStringLiteral("判定最短边=540.0dp")).size(), 1);
        QTRY_COMPARE(displays.requests.size(), 1);
        QCOMPARE(displays.requests[0].size(), 1);
    }
};

MOSS_GUI_TEST(TestMainApp, ui)
#include "test_main_app.moc"
