/*
 * Works the settings page for the capture hotkey as a user would, with the real manager between
 * the page and a scripted native host. Answers for the host are set before the click that needs
 * them; the click goes through the manager to the host, and the outcome is read from the switch,
 * the label, the toast and the recorded calls. Results arrive through the event loop, which is why
 * most checks after a click wait with QTRY. The second class walks through the same page and
 * dialog to save pictures.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/recognition/auto_bookkeeping_setup_page.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The argument map expected by registerHotkey: lower-case modifier names in a list and the key by
// itself, so Ctrl+Shift+K becomes modifiers ["ctrl", "shift"] and key "K".
QVariantMap autoBookkeepingSetupPageRegisterArgs(const QStringList& modifiers, const QString& key) {
    return {{u"modifiers"_s, modifiers}, {u"key"_s, key}};
}
}  // namespace

// The screenshot-bookkeeping settings against a scripted native host: the switch, the hotkey
// dialog, and the immediate capture, each with the manager's answers.
class TestAutoBookkeepingSetupPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;

    // Returns null when the window does not open, so callers check the result before touching the
    // page.
    AutoBookkeepingSetupPage* open() {
        if (!bed_->open()) return nullptr;
        return bed_->push(new AutoBookkeepingSetupPage());
    }
    SettingSwitch* switcher() { return bed_->find<SettingSwitch>(u"hotkeySwitch"_s); }
    QString currentLabel() { return bed_->find<QLabel>(u"currentHotkey"_s)->text(); }
    // Waits in two steps, first for the dialog to exist and then for it to be visible, since keys
    // and focus need a shown window. Returns null if either wait times out.
    DesktopHotkeyDialog* openDialog() {
        bed_->find<QPushButton>(u"changeHotkey"_s)->click();
        if (!QTest::qWaitFor([this] { return bed_->find<DesktopHotkeyDialog>() != nullptr; })) return nullptr;
        DesktopHotkeyDialog* dialog = bed_->find<DesktopHotkeyDialog>();
        return QTest::qWaitFor([dialog] { return dialog->isVisible(); }) ? dialog : nullptr;
    }

private slots:
    void init() {
        bed_.emplace();
        host_.emplace();
        // The manager's init has to find this answer, so it is scripted first; the empty list
        // leaves no captures to handle.
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        awaitTask(AutoBookkeepingManager::instance().init());
        // Forgets the calls made during init, so the tests can expect an empty call list or take
        // the first call as their own.
        host_->clearCalls();
    }
    void cleanup() {
        host_.reset();
        bed_.reset();
    }

    void opensWithTheDefaultHotkey() {
        QVERIFY(open());
        QCOMPARE(currentLabel(), u"Ctrl + Alt + A"_s);
        QVERIFY(bed_->find<QLabel>(u"hotkeyInstructions"_s)
                    ->text()
                    .contains(u"1. 打开上面的开关，Ctrl + Alt + A 即全局生效"_s));
        // Showing a default combination does not mean it is registered: the switch starts off.
        QVERIFY(!switcher()->isOn());
    }

    void switchOnShowsTheHotkey() {
        host_->answer(u"registerHotkey"_s, true);
        QVERIFY(open());
        switcher()->click();
        QTRY_VERIFY(switcher()->isOn());
        QCOMPARE(bed_->toastText(), u"快捷键已生效：Ctrl + Alt + A"_s);
        QCOMPARE(host_->callsOf(u"registerHotkey"_s).first().arguments.toMap(),
                 autoBookkeepingSetupPageRegisterArgs({u"ctrl"_s, u"alt"_s}, u"A"_s));
        // The manager's state is checked as well as the switch, so the page cannot pass by
        // changing only its own display.
        QVERIFY(AutoBookkeepingManager::instance().state().desktopHotkeyEnabled);
    }

    void switchOffShowsNothing() {
        host_->answer(u"registerHotkey"_s, true);
        host_->answer(u"unregisterHotkey"_s, true);
        // Enabled through the manager before the page exists, so the page has to take the switch's
        // position from the manager's state when it opens.
        awaitTask(AutoBookkeepingManager::instance().enableDesktopHotkeyCapture());
        QVERIFY(open());
        QVERIFY(switcher()->isOn());
        switcher()->click();
        QTRY_VERIFY(!switcher()->isOn());
        QCOMPARE(host_->methods().last(), u"unregisterHotkey"_s);
        QCOMPARE(bed_->toastText(), QString());
    }

    void failureTextIsShownAndTheSwitchStays() {
        // The host's own message has to reach the toast unchanged, and the refused registration
        // must leave the switch off.
        host_->fail(u"registerHotkey"_s, PlatformErrorKind::platform, u"x"_s,
                    u"当前桌面不支持全局快捷键（需要 X11 会话）"_s);
        QVERIFY(open());
        switcher()->click();
        QTRY_COMPARE(bed_->toastText(), u"当前桌面不支持全局快捷键（需要 X11 会话）"_s);
        QVERIFY(!switcher()->isOn());
    }

    void changeRecordsAndRegistersTheCombination() {
        host_->answer(u"registerHotkey"_s, true);
        QVERIFY(open());
        DesktopHotkeyDialog* dialog = openDialog();
        QVERIFY(dialog);
        auto* box = dialog->findChild<HotkeyBox*>(u"hotkeyBox"_s);
        // The key box must hold the focus by itself once the dialog is open; the user should not
        // have to click it first.
        QTRY_COMPARE(box->window()->focusWidget(), box);
        QCOMPARE(box->text(), u"Ctrl + Alt + A"_s);
        QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // The same combination has two spellings: "Ctrl+Shift+K" is the stored form and "Ctrl +
        // Shift + K", with blanks, is the one shown.
        QCOMPARE(dialog->hotkey(), u"Ctrl+Shift+K"_s);
        QCOMPARE(box->text(), u"Ctrl + Shift + K"_s);
        dialog->findChild<QPushButton*>(u"hotkeySave"_s)->click();
        // Switched off before: a successful change turns it on.
        QTRY_VERIFY(switcher()->isOn());
        QCOMPARE(currentLabel(), u"Ctrl + Shift + K"_s);
        QCOMPARE(bed_->toastText(), u"快捷键已更新：Ctrl + Shift + K"_s);
        // The last call is the one that counts here, as it carries the combination left in force
        // after the change.
        QCOMPARE(host_->callsOf(u"registerHotkey"_s).last().arguments.toMap(),
                 autoBookkeepingSetupPageRegisterArgs({u"ctrl"_s, u"shift"_s}, u"K"_s));
    }

    // The dialog records a bare key without complaint; the rule of at least one modifier is
    // applied on saving. The old combination stays, and the refusal comes before the native host
    // is called at all.
    void keyAloneIsRefusedByTheManager() {
        host_->answer(u"registerHotkey"_s, true);
        QVERIFY(open());
        DesktopHotkeyDialog* dialog = openDialog();
        QVERIFY(dialog);
        auto* box = dialog->findChild<HotkeyBox*>(u"hotkeyBox"_s);
        QTest::keyClick(box, Qt::Key_K);
        QCOMPARE(dialog->hotkey(), u"K"_s);
        dialog->findChild<QPushButton*>(u"hotkeySave"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"快捷键需要「至少一个修饰键 + 一个字母或数字」，例如 Ctrl+Alt+A"_s);
        QCOMPARE(currentLabel(), u"Ctrl + Alt + A"_s);
        QVERIFY(!switcher()->isOn());
        QVERIFY(host_->calls().isEmpty());
    }

    // Keys that Qt would otherwise act on: Escape closes a dialog and Tab moves the focus. F5
    // stands for a key that is neither a letter nor a digit.
    void otherKeysAreConsumed_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F5") << int(Qt::Key_F5);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void otherKeysAreConsumed() {
        QFETCH(int, key);
        QVERIFY(open());
        DesktopHotkeyDialog* dialog = openDialog();
        QVERIFY(dialog);
        auto* box = dialog->findChild<HotkeyBox*>(u"hotkeyBox"_s);
        QTRY_COMPARE(box->window()->focusWidget(), box);
        // Sent as an event object of the test's own, because sendEvent delivers it synchronously
        // and the accepted flag can be read afterwards. Ctrl is held, so the key is not passed
        // over for lack of a modifier.
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QVERIFY(QCoreApplication::sendEvent(box, &press));
        QVERIFY(press.isAccepted());
        // Nothing was recorded, the dialog did not close and the focus did not move: the box took
        // the key and ignored it.
        QCOMPARE(dialog->hotkey(), u"Ctrl+Alt+A"_s);
        QVERIFY(dialog->isVisible());
        QCOMPARE(box->window()->focusWidget(), box);
        dialog->findChild<QPushButton*>(u"hotkeyCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<DesktopHotkeyDialog>());
        // Cancelling must not register anything with the native host.
        QVERIFY(host_->calls().isEmpty());
    }

    void captureThatCannotStartSaysSo() {
        host_->answer(u"startCapture"_s, false);
        QVERIFY(open());
        bed_->find<QPushButton>(u"captureNow"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"无法开始截屏，请重试"_s);
        host_->answer(u"startCapture"_s, true);
        // The first notice is removed before the second try; otherwise the empty text expected
        // below could not show that a successful start stays silent.
        bed_->toast()->dismiss();
        bed_->find<QPushButton>(u"captureNow"_s)->click();
        // Waits for the second call to arrive, so the toast is read after the click has had its
        // effect.
        QTRY_COMPARE(host_->callsOf(u"startCapture"_s).size(), 2);
        QCOMPARE(bed_->toastText(), QString());
    }
};

// The settings page and its dialog as a user sees them (under a real X server).
class TestAutoBookkeepingSetupScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;

    SettingSwitch* switcher() { return bed_->find<SettingSwitch>(u"hotkeySwitch"_s); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        host_.emplace();
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        awaitTask(AutoBookkeepingManager::instance().init());
    }
    void cleanup() {
        host_.reset();
        bed_.reset();
    }

    void screenshots() {
        host_->answer(u"registerHotkey"_s, true);
        QVERIFY(bed_->open());
        bed_->window()->activateWindow();
        // The window has to be active before the dialog opens, because under a real window system
        // the focus waited for below depends on it.
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        bed_->push(new AutoBookkeepingSetupPage());
        // Expects no label in the window to have its text cut off at this size.
        QCOMPARE(clippedLabelTexts(bed_->window()), QStringList());
        grabAndSave(bed_->window(), u"auto_bookkeeping_setup_off.png"_s);
        bed_->find<QPushButton>(u"changeHotkey"_s)->click();
        QTRY_VERIFY(bed_->find<DesktopHotkeyDialog>() && bed_->find<DesktopHotkeyDialog>()->isVisible());
        DesktopHotkeyDialog* dialog = bed_->find<DesktopHotkeyDialog>();
        auto* box = dialog->findChild<HotkeyBox*>(u"hotkeyBox"_s);
        // Waiting for the focus makes the picture show the box ready to record and lets the key
        // press below reach it.
        QTRY_COMPARE(box->window()->focusWidget(), box);
        grabAndSave(bed_->window(), u"desktop_hotkey_dialog_open.png"_s);
        QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        grabAndSave(bed_->window(), u"desktop_hotkey_dialog_recorded.png"_s);
        dialog->findChild<QPushButton*>(u"hotkeySave"_s)->click();
        QTRY_VERIFY(switcher()->isOn());
        // Takes the notice away so that it does not cover the page in the last picture.
        bed_->toast()->dismiss();
        grabAndSave(bed_->window(), u"auto_bookkeeping_setup_on.png"_s);
    }
};

// The behaviour tests and the picture test are registered apart, since the second needs a real X
// server.
MOSS_GUI_TEST(TestAutoBookkeepingSetupPage, ui)
MOSS_GUI_TEST(TestAutoBookkeepingSetupScreenshot, x11)
#include "test_auto_bookkeeping_setup_page.moc"
