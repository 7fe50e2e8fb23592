/*
 * Runs the single AutoBookkeepingManager instance against a fake native host under Qt Test. Before
 * a test function or data row runs, a new environment and then a new host are built, and they are
 * torn down in the opposite order afterwards. Most tests go through start(), which lets the
 * manager initialise with no leftover captures and then wipes the call record, so later call
 * counts cover only what the test itself triggers. Host-to-application traffic enters through
 * call(), while application-to-host traffic meets scripted outcomes. Results are read back from
 * the manager's state, the collected notices, captured log lines and files on disk.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Puts a small file into the capture folder and returns its path. The folder is created first
// because opening a file for writing does not create missing directories. The content is not a
// real image; the tests look only at the path and at whether the file exists. If the open fails
// the path is still returned, and the test then sees a missing capture.
QString makeCapture(const QString& name) {
    const QString folder = NativeHost::captureFolderPath();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("png");
    return path;
}

// Builds the argument map a registerHotkey call is expected to carry, so whole maps can be
// compared: a misspelt, missing or extra entry fails as well as a wrong value.
QVariantMap autoBookkeepingChannelRegisterArgs(const QStringList& modifiers, const QString& key) {
    return {{QStringLiteral("modifiers"), modifiers}, {QStringLiteral("key"), key}};
}

// Expected text for a hotkey that lacks either a modifier or a main key; the two rows refused
// before the host is asked share it.
const QString kBareKeyText = QStringLiteral("快捷键需要「至少一个修饰键 + 一个字母或数字」，例如 Ctrl+Alt+A");

}  // namespace

// Lets Outcome lists travel through QVariant, which is how QTest stores data columns and how
// QFETCH reads them back. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(FakeNativeHost::Outcome)

// The manager's channel against a scripted native host: the host's calls with good, missing and
// wrongly typed arguments, and the application's calls with every kind of answer.
class TestAutoBookkeepingChannel : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // Optional so that it can be destroyed and rebuilt around each test, leaving no scripted
    // answers or recorded calls for the next one.
    std::optional<FakeNativeHost> host_;
    QStringList notices_;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }
    // Common starting point for tests that are not about init itself. The null answer means no
    // leftover captures. That request reaches the host during init, so the record is cleared
    // afterwards; otherwise exact counts such as the single call in enableAnswers would be one too
    // high.
    void start() {
        host_->answer(QStringLiteral("takeCaptureFiles"), QVariant());
        awaitTask(manager().init());
        host_->clearCalls();
    }
    // Plays the host's side of the channel: sends a call to the application and waits for the
    // reply. An error from the handler is thrown here, which fails a test that expects an answer.
    QVariant call(const QString& method, const QVariant& arguments = QVariant()) {
        return awaitTask(host_->callApp(method, arguments));
    }
    // The error the host receives for the call; "" when it is answered.
    QString callError(const QString& method, const QVariant& arguments) {
        return thrownText([&] { awaitTask(host_->callApp(method, arguments)); });
    }

private slots:
    // QTest runs this before each test function and each data row. The handler is set anew each
    // time because the manager is a singleton and noticeWithoutHandlerIsDropped sets it to null.
    void init() {
        environment_.emplace();
        host_.emplace();
        notices_.clear();
        manager().messageHandler = [this](const QString& text) { notices_ << text; };
    }
    // The host goes first because it was built on top of the environment.
    void cleanup() {
        host_.reset();
        environment_.reset();
    }

    void foregroundCalls_data() {
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("x"), 1}});
        QTest::newRow("not a map") << QVariant(QStringLiteral("x"));
        QTest::newRow("null") << QVariant();
    }
    // The arguments play no part in these two calls, so a map, a string and null must give the
    // same result. Backgrounding comes first so that the foreground check can pass only after a
    // real change back.
    void foregroundCalls() {
        QFETCH(QVariant, arguments);
        start();
        QCOMPARE(call(QStringLiteral("appBackgrounded"), arguments), QVariant(true));
        QVERIFY(!manager().isAppForeground());
        QCOMPARE(call(QStringLiteral("appForegrounded"), arguments), QVariant(true));
        QVERIFY(manager().isAppForeground());
    }

    void captureResultQueuesTheFile_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::newRow("captureResult file_path") << "captureResult"
                                                 << "file_path";
        QTest::newRow("captureResult path") << "captureResult"
                                            << "path";
        QTest::newRow("openUrl file_path") << "openUrl"
                                           << "file_path";
        QTest::newRow("openUrl path") << "openUrl"
                                      << "path";
    }
    void captureResultQueuesTheFile() {
        QFETCH(QString, method);
        QFETCH(QString, key);
        start();
        const QString path = makeCapture(QStringLiteral("a.png"));
        // The blanks around the path must be trimmed: the lists below are compared with the bare
        // path, so an untrimmed entry would fail.
        QCOMPARE(call(method, QVariantMap{{key, QStringLiteral("  ") + path + QStringLiteral(" ")}}),
                 QVariant(true));
        // Polls because the true reply does not promise that the file has already been queued; the
        // work may finish on a later turn of the event loop.
        QTRY_COMPARE(manager().state().screenshotFiles, QStringList{path});
        QCOMPARE(manager().state().processedCaptureFiles, QStringList{path});
    }

    // Both files exist, so the outcome depends only on which key wins, not on one of them being
    // missing.
    void captureResultPrefersFilePath() {
        start();
        const QString a = makeCapture(QStringLiteral("a.png"));
        const QString b = makeCapture(QStringLiteral("b.png"));
        call(QStringLiteral("captureResult"),
             QVariantMap{{QStringLiteral("file_path"), a}, {QStringLiteral("path"), b}});
        QTRY_COMPARE(manager().state().screenshotFiles, QStringList{a});
    }

    void captureResultWithoutAPathDoesNothing_data() {
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("blanks") << QVariant(
            QVariantMap{{QStringLiteral("file_path"), QStringLiteral("   ")}});
        QTest::newRow("empty map") << QVariant(QVariantMap());
        // A bare string is not taken as a path even when it looks like one; the path has to sit in
        // a map.
        QTest::newRow("not a map") << QVariant(QStringLiteral("/tmp/a.png"));
        QTest::newRow("null") << QVariant();
    }
    void captureResultWithoutAPathDoesNothing() {
        QFETCH(QVariant, arguments);
        start();
        QCOMPARE(call(QStringLiteral("captureResult"), arguments), QVariant(true));
        QVERIFY(manager().state().screenshotFiles.isEmpty());
        QVERIFY(notices_.isEmpty());
    }

    // The call is accepted, but a path with no file behind it yields a notice in place of a queue
    // entry. The path also stays out of the processed list. Waiting for the notice first makes
    // sure the handling has run before the two lists are checked.
    void missingCaptureFileIsNoticed() {
        start();
        call(QStringLiteral("captureResult"),
             QVariantMap{{QStringLiteral("file_path"),
                          NativeHost::captureFolderPath() + QStringLiteral("/gone.png")}});
        QTRY_COMPARE(notices_, QStringList{QStringLiteral("截图文件不存在，请重新触发")});
        QVERIFY(manager().state().screenshotFiles.isEmpty());
        QVERIFY(manager().state().processedCaptureFiles.isEmpty());
    }

    // Null and blank text fall back to the general message, while real text is shown trimmed: "
    // 屏幕被锁定 " becomes "屏幕被锁定".
    void captureFailedNotice_data() {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<QString>("notice");
        QTest::newRow("null") << QVariant() << "截屏失败，请重试";
        QTest::newRow("blank") << QVariant(QStringLiteral("  ")) << "截屏失败，请重试";
        QTest::newRow("text") << QVariant(QStringLiteral(" 屏幕被锁定 ")) << "屏幕被锁定";
    }
    void captureFailedNotice() {
        QFETCH(QVariant, arguments);
        QFETCH(QString, notice);
        start();
        QCOMPARE(call(QStringLiteral("captureFailed"), arguments), QVariant(true));
        QCOMPARE(notices_, QStringList{notice});
    }

    void noticeWithoutHandlerIsDropped() {
        start();
        // With no handler set, the notice has nowhere to go; the call must still answer true
        // instead of failing on the empty handler.
        manager().messageHandler = nullptr;
        QCOMPARE(call(QStringLiteral("captureFailed")), QVariant(true));
        QVERIFY(notices_.isEmpty());
    }

    // Each row holds one argument of the wrong type. Values are not converted: the string "true"
    // does not pass for a boolean, nor the number 1001 for a subject code.
    void wronglyTypedArgumentsFailTheCall_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("confirmDirect kind") << "confirmDirect" << QVariantMap{{QStringLiteral("kind"), 3}};
        QTest::newRow("confirmDirect ledger")
            << "confirmDirect" << QVariantMap{{QStringLiteral("ledger"), 3}};
        QTest::newRow("confirmDirect upload")
            << "confirmDirect" << QVariantMap{{QStringLiteral("upload_screenshot"), QStringLiteral("true")}};
        QTest::newRow("confirmDirect trigger_ids")
            << "confirmDirect" << QVariantMap{{QStringLiteral("trigger_ids"), QStringLiteral("a")}};
        QTest::newRow("confirmDirect rows") << "confirmDirect" << QVariantMap{{QStringLiteral("rows"), 1}};
        QTest::newRow("confirmDirect fund")
            << "confirmDirect" << QVariantMap{{QStringLiteral("fund_subject_code"), 1001}};
        QTest::newRow("cardDecision action")
            << "cardDecision" << QVariantMap{{QStringLiteral("action"), true}};
        QTest::newRow("cardDecision ledger") << "cardDecision" << QVariantMap{{QStringLiteral("ledger"), 1}};
        QTest::newRow("cardDecision trigger_ids")
            << "cardDecision" << QVariantMap{{QStringLiteral("trigger_ids"), 1}};
        QTest::newRow("ledgerSwitched ledger")
            << "ledgerSwitched" << QVariantMap{{QStringLiteral("ledger"), 5}};
    }
    void wronglyTypedArgumentsFailTheCall() {
        QFETCH(QString, method);
        QFETCH(QVariantMap, arguments);
        start();
        // Stays empty if the call is answered without an error, so the prefix check at the end
        // fails in that case too and no separate check for a missing exception is needed.
        QString error;
        try {
            awaitTask(host_->callApp(method, arguments));
        } catch (const PlatformChannelError& e) {
            QCOMPARE(e.kind(), PlatformErrorKind::other);
            error = errorText(e);
        }
        QVERIFY2(error.startsWith(QStringLiteral("参数 ")), qPrintable(error));
    }

    void ledgerSwitchedWithoutANameIsAnswered_data() {
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("blank") << QVariant(QVariantMap{{QStringLiteral("ledger"), QStringLiteral(" ")}});
        QTest::newRow("not a map") << QVariant(QStringLiteral("个体户"));
        QTest::newRow("null") << QVariant();
        // Here the name is valid, but nothing in the test signs in; the host must still get true.
        QTest::newRow("signed out") << QVariant(
            QVariantMap{{QStringLiteral("ledger"), QStringLiteral("个体户")}});
    }
    void ledgerSwitchedWithoutANameIsAnswered() {
        QFETCH(QVariant, arguments);
        start();
        QCOMPARE(call(QStringLiteral("ledgerSwitched"), arguments), QVariant(true));
    }

    void unknownMethodAnswersNull() {
        start();
        const QVariant reply = call(QStringLiteral("somethingElse"), QVariantMap{{QStringLiteral("a"), 1}});
        // An invalid QVariant is how a null reply appears here, as opposed to false or an error.
        QVERIFY(!reply.isValid());
        QVERIFY(notices_.isEmpty());
    }

    void restoreTriesTheStoredHotkeyTwiceThenTheDefaults() {
        start();
        host_->answer(QStringLiteral("registerHotkey"), true);
        // No value means success; a failure would return the message to show. The lower-case input
        // also shows that the text is normalised, since the calls below carry the key as "A".
        QCOMPARE(awaitTask(manager().enableDesktopHotkeyCapture(QStringLiteral("ctrl+alt+a"))), std::nullopt);
        host_->clearCalls();
        // False and null both count as a refusal, so the first two tries fail and the third
        // succeeds. The stored Ctrl+Alt+A is tried first, then again as the first default, and
        // Ctrl+Shift+A follows. This fits the four calls in failedRestoreLogsAndKeepsTheState: one
        // for the stored key plus three defaults.
        host_->script(
            QStringLiteral("registerHotkey"),
            {FakeNativeHost::value(false), FakeNativeHost::value(QVariant()), FakeNativeHost::value(true)});
        LogCapture capture(LogLevel::info);
        awaitTask(manager().restoreDesktopHotkeyIfEnabled());
        const QList<FakeNativeHost::Call> calls = host_->callsOf(QStringLiteral("registerHotkey"));
        QCOMPARE(calls.size(), 3);
        // The host receives modifiers in lower case and the key in upper case, whereas the state
        // keeps the display form, such as Ctrl+Shift+A.
        const QStringList ctrlAlt{QStringLiteral("ctrl"), QStringLiteral("alt")};
        QCOMPARE(calls[0].arguments.toMap(),
                 autoBookkeepingChannelRegisterArgs(ctrlAlt, QStringLiteral("A")));
        QCOMPARE(calls[1].arguments.toMap(),
                 autoBookkeepingChannelRegisterArgs(ctrlAlt, QStringLiteral("A")));
        QCOMPARE(calls[2].arguments.toMap(),
                 autoBookkeepingChannelRegisterArgs({QStringLiteral("ctrl"), QStringLiteral("shift")},
                                                    QStringLiteral("A")));
        // The combination that finally registers replaces the stored one in memory, and the file
        // check below shows that it is saved too.
        QCOMPARE(manager().state().desktopHotkey, QStringLiteral("Ctrl+Shift+A"));
        QCOMPARE(capture.linesContaining(QStringLiteral("已恢复全局快捷键：Ctrl+Shift+A")).size(), 1);
        // Reads the state file in a lambda so that it is closed before parsing. A file that cannot
        // be opened gives empty bytes; the parse result is dereferenced directly, so this step
        // relies on the file holding valid JSON.
        const Json saved = *json::parse([] {
            QFile file(AutoBookkeepingManager::stateFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        QCOMPARE(saved["desktop_hotkey"], Json("Ctrl+Shift+A"));
        QCOMPARE(saved["desktop_hotkey_enabled"], Json(true));
    }

    void restoreDoesNothingWhenSwitchedOff() {
        start();
        // The host would accept a registration, so an empty call record shows that the manager did
        // not even ask.
        host_->answer(QStringLiteral("registerHotkey"), true);
        awaitTask(manager().restoreDesktopHotkeyIfEnabled());
        QVERIFY(host_->calls().isEmpty());
    }

    void failedRestoreLogsAndKeepsTheState() {
        start();
        host_->answer(QStringLiteral("registerHotkey"), true);
        awaitTask(manager().enableDesktopHotkeyCapture(QStringLiteral("Ctrl+Alt+Q")));
        // Refuses from here on, after the first registration has succeeded; clearing the record
        // keeps that earlier call out of the count of four.
        host_->answer(QStringLiteral("registerHotkey"), false);
        host_->clearCalls();
        LogCapture capture;
        awaitTask(manager().restoreDesktopHotkeyIfEnabled());
        // The stored Ctrl+Alt+Q is tried first and again as the third default.
        QCOMPARE(host_->calls().size(), 4);
        QCOMPARE(capture.linesContaining(QStringLiteral("恢复全局快捷键失败：快捷键注册失败")).size(), 1);
        // A failed restore changes neither the key nor the enabled flag, so a later restore still
        // has the user's choice to try.
        QCOMPARE(manager().state().desktopHotkey, QStringLiteral("Ctrl+Alt+Q"));
        QVERIFY(manager().state().desktopHotkeyEnabled);
    }

    void enableAnswers_data() {
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QList<FakeNativeHost::Outcome>>("outcomes");
        QTest::addColumn<int>("hostCalls");
        QTest::addColumn<QString>("error");  // "" for success
        using H = FakeNativeHost;
        QTest::newRow("explicit refused")
            << "Ctrl+Alt+A" << QList<H::Outcome>{H::value(false)} << 1 << "快捷键注册失败";
        QTest::newRow("explicit null")
            << "Ctrl+Alt+A" << QList<H::Outcome>{H::value(QVariant())} << 1 << "快捷键注册失败";
        // The scripted answer is true, yet no host call is expected: the text is rejected before
        // the channel is used.
        QTest::newRow("bare letter") << "K" << QList<H::Outcome>{H::value(true)} << 0 << kBareKeyText;
        QTest::newRow("modifier alone") << "Ctrl" << QList<H::Outcome>{H::value(true)} << 0 << kBareKeyText;
        QTest::newRow("platform error with message")
            << "Ctrl+Alt+A"
            << QList<H::Outcome>{H::error(PlatformErrorKind::platform,
                                          QStringLiteral("当前桌面不支持全局快捷键（需要 X11 会话）"))}
            << 1 << "当前桌面不支持全局快捷键（需要 X11 会话）";
        // A platform error shows its own message alone, or the general text when it has none.
        // Another kind of error, as in the next row, gets the general text as a prefix:
        // "快捷键注册失败：断开".
        QTest::newRow("platform error without message")
            << "Ctrl+Alt+A" << QList<H::Outcome>{H::error(PlatformErrorKind::platform)} << 1
            << "快捷键注册失败";
        QTest::newRow("other error") << "Ctrl+Alt+A"
                                     << QList<H::Outcome>{H::error(PlatformErrorKind::other,
                                                                   QStringLiteral("断开"))}
                                     << 1 << "快捷键注册失败：断开";
        // Input order and case do not matter: "shift+ctrl+k" is stored as "Ctrl+Shift+K".
        QTest::newRow("registered") << "shift+ctrl+k" << QList<H::Outcome>{H::value(true)} << 1 << "";
    }
    void enableAnswers() {
        QFETCH(QString, hotkey);
        QFETCH(QList<FakeNativeHost::Outcome>, outcomes);
        QFETCH(int, hostCalls);
        QFETCH(QString, error);
        start();
        host_->script(QStringLiteral("registerHotkey"), outcomes);
        const std::optional<QString> answer = awaitTask(manager().enableDesktopHotkeyCapture(hotkey));
        // Success has no value and the data row uses "", so both are brought to an empty string
        // before comparing.
        QCOMPARE(answer.value_or(QString()), error);
        QCOMPARE(host_->calls().size(), hostCalls);
        QCOMPARE(manager().state().desktopHotkeyEnabled, error.isEmpty());
        QCOMPARE(manager().state().desktopHotkey,
                 error.isEmpty() ? QStringLiteral("Ctrl+Shift+K") : QString());
        // After a failure the state holds no hotkey, but the accessor falls back to the default
        // Ctrl+Alt+A. The two are checked separately so that the fallback does not leak into the
        // stored state.
        QCOMPARE(manager().desktopHotkey(),
                 error.isEmpty() ? QStringLiteral("Ctrl+Shift+K") : QStringLiteral("Ctrl+Alt+A"));
    }

    // No answer is set up for registerHotkey, so the call itself fails. The colon in the expected
    // prefix tells this apart from a plain refusal, whose text ends without one.
    void enableWithoutAHostFails() {
        start();
        const std::optional<QString> answer =
            awaitTask(manager().enableDesktopHotkeyCapture(QStringLiteral("Ctrl+Alt+A")));
        QVERIFY(answer && answer->startsWith(QStringLiteral("快捷键注册失败：")));
    }

    void disableSwitchesOffAlsoWhenTheHostFails() {
        start();
        host_->answer(QStringLiteral("registerHotkey"), true);
        awaitTask(manager().enableDesktopHotkeyCapture(QStringLiteral("Ctrl+Alt+Q")));
        // Here the code "x" comes before the message, while FakeNativeHost::error takes the
        // message before the code. The log line checked below carries the message.
        host_->fail(QStringLiteral("unregisterHotkey"), PlatformErrorKind::platform, QStringLiteral("x"),
                    QStringLiteral("不行"));
        LogCapture capture;
        awaitTask(manager().disableDesktopHotkeyCapture());
        QCOMPARE(capture.linesContaining(QStringLiteral("注销全局快捷键失败：不行")).size(), 1);
        // The switch goes off even though the host reported an error, and the key is kept, so only
        // the flag records that the hotkey is disabled.
        QVERIFY(!manager().state().desktopHotkeyEnabled);
        QCOMPARE(manager().state().desktopHotkey, QStringLiteral("Ctrl+Alt+Q"));
    }

    void hostBooleanAnswers_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<FakeNativeHost::Outcome>>("outcomes");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("logged");
        using H = FakeNativeHost;
        // Both methods share the same five cases and differ only in the log prefix. A false or
        // null answer is a normal negative result and logs nothing; an error also gives false but
        // leaves a log line.
        for (const char* method : {"startCapture", "showMainWindow"}) {
            const QString m = QString::fromLatin1(method);
            const QString failure = m == u"startCapture" ? QStringLiteral("开始框选截屏失败：")
                                                         : QStringLiteral("拉起主窗口失败：");
            QTest::addRow("%s true", method) << m << QList<H::Outcome>{H::value(true)} << true << "";
            QTest::addRow("%s false", method) << m << QList<H::Outcome>{H::value(false)} << false << "";
            QTest::addRow("%s null", method) << m << QList<H::Outcome>{H::value(QVariant())} << false << "";
            QTest::addRow("%s platform message", method)
                << m << QList<H::Outcome>{H::error(PlatformErrorKind::platform, QStringLiteral("没有屏幕"))}
                << false << failure + QStringLiteral("没有屏幕");
            // With an empty message the error code takes its place in the log, here "busy".
            QTest::addRow("%s platform code", method)
                << m
                << QList<H::Outcome>{H::error(PlatformErrorKind::platform, QString(), QStringLiteral("busy"))}
                << false << failure + QStringLiteral("busy");
        }
    }
    void hostBooleanAnswers() {
        QFETCH(QString, method);
        QFETCH(QList<FakeNativeHost::Outcome>, outcomes);
        QFETCH(bool, answer);
        QFETCH(QString, logged);
        start();
        host_->script(method, outcomes);
        LogCapture capture;
        const bool got = awaitTask(method == u"startCapture" ? manager().startDesktopCapture()
                                                             : manager().showMainWindow());
        QCOMPARE(got, answer);
        // Comparing the whole list also proves that the method was called once and that nothing
        // else was sent.
        QCOMPARE(host_->methods(), QStringList{method});
        if (logged.isEmpty())
            QVERIFY(capture.lines().isEmpty());
        else
            QCOMPARE(capture.linesContaining(logged).size(), 1);
    }

    // init() is called directly because collecting leftovers is part of it; start() would answer
    // with none. Of the five paths, the entries at 3 and 4 are kept. Entries 0 and 2 lie in the
    // capture folder and are deleted, while entry 1 lies elsewhere and is dropped from the list
    // with its file left alone.
    void leftoverCapturesKeepTheLastTwo() {
        QStringList paths;
        for (int i = 0; i < 5; ++i) paths << makeCapture(QStringLiteral("c%1.png").arg(i));
        // A path outside the capture folder is never deleted, only dropped.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("mine.png"));
        {
            // The inner block closes the file before the manager gets its path.
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Index 1 matters: it falls among the dropped entries, so the file's survival is not just
        // the result of being one of the last two.
        paths[1] = outside;
        host_->answer(QStringLiteral("takeCaptureFiles"), paths);
        awaitTask(manager().init());
        QCOMPARE(manager().state().screenshotFiles, paths.mid(3));
        QVERIFY(!QFileInfo::exists(paths[0]));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(!QFileInfo::exists(paths[2]));
        QVERIFY(QFileInfo::exists(paths[3]) && QFileInfo::exists(paths[4]));
    }

    void capturesNoListNamesLeaveTheDisk() {
        start();
        QStringList paths;
        // One more than the 50 entries the processed list holds. After n0 to n50 that list runs
        // from n1 to n50, and the screenshot list holds the last five, n46 to n50. A file is
        // deleted once neither list names it: n0 goes, but n1 stays because the processed list
        // still has it.
        for (int i = 0; i < 51; ++i) {
            paths << makeCapture(QStringLiteral("n%1.png").arg(i));
            awaitTask(manager().processScreenshotFile(paths.last()));
        }
        QCOMPARE(manager().state().processedCaptureFiles, paths.mid(1));
        QCOMPARE(manager().state().screenshotFiles, paths.mid(46));
        QVERIFY(!QFileInfo::exists(paths[0]));
        QVERIFY(QFileInfo::exists(paths[1]));
        // A file outside the capture folder is never deleted.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("mine.png"));
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        awaitTask(manager().processScreenshotFile(outside));
        // Two more entries push two old ones out: the outside file displaces n1 and last.png
        // displaces n2, which is why paths[2] must now be gone.
        awaitTask(manager().processScreenshotFile(makeCapture(QStringLiteral("last.png"))));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(!QFileInfo::exists(paths[2]));
    }

    // A null answer counts as an empty list, not as a failure, so nothing may be logged.
    void leftoverCapturesNullIsEmpty() {
        host_->answer(QStringLiteral("takeCaptureFiles"), QVariant());
        LogCapture capture;
        awaitTask(manager().init());
        QVERIFY(manager().state().screenshotFiles.isEmpty());
        QVERIFY(capture.lines().isEmpty());
    }

    void leftoverCapturesFailing() {
        host_->fail(QStringLiteral("takeCaptureFiles"), PlatformErrorKind::platform, QStringLiteral("x"),
                    QStringLiteral("宿主未就绪"));
        LogCapture capture;
        awaitTask(manager().init());
        QCOMPARE(capture.linesContaining(QStringLiteral("自动记账截屏文件补捞不可用：宿主未就绪")).size(), 1);
        // A failure while collecting leftovers must not stop initialisation: the handler has to be
        // installed all the same, or the host's later calls would find nobody to answer them.
        QVERIFY(PlatformChannel::named(PlatformChannel::kAutoBookkeeping).hasMethodCallHandler());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
MOSS_TEST(TestAutoBookkeepingChannel, unit)
#include "test_auto_bookkeeping_channel.moc"
