/*
 * Pins the pure functions of x11_hotkey with tables of plain values, then follows one request
 * through AutoBookkeepingManager to the error text given without X11. Qt Test runs a slot once for
 * each row its `_data` slot adds, and QFETCH finds a column by name, so names and types must agree
 * between the two. Refusals come back as empty optionals and are compared as -1.
 */
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/global_hotkey.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

// The host layer's hotkey as plain values: modifier names to X masks, the masks grabbed beside
// Caps Lock and NumLock, the key to its keysym; and the answer on a desktop without X11.
class TestX11HotkeyMapping : public QObject {
    Q_OBJECT

private slots:
    void modifierMasks_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("mask");  // -1: refused
        QTest::newRow("ctrl") << QStringList{"ctrl"} << int(x11_hotkey::kControl);
        QTest::newRow("alt") << QStringList{"alt"} << int(x11_hotkey::kMod1);
        QTest::newRow("shift") << QStringList{"shift"} << int(x11_hotkey::kShift);
        QTest::newRow("win") << QStringList{"win"} << int(x11_hotkey::kMod4);
        QTest::newRow("ctrl alt") << QStringList{"ctrl", "alt"}
                                  << int(x11_hotkey::kControl | x11_hotkey::kMod1);
        QTest::newRow("all") << QStringList{"ctrl", "alt", "shift", "win"}
                             << int(x11_hotkey::kControl | x11_hotkey::kMod1 | x11_hotkey::kShift |
                                    x11_hotkey::kMod4);
        // No modifier at all is a refusal, not a mask of 0.
        QTest::newRow("none") << QStringList{} << -1;
        // One unknown name refuses the whole list; a mask of Control alone would stand for another
        // hotkey than the one named.
        QTest::newRow("unknown") << QStringList{"ctrl", "hyper"} << -1;
        QTest::newRow("upper case") << QStringList{"Ctrl"} << -1;
    }
    void modifierMasks() {
        QFETCH(QStringList, names);
        QFETCH(int, mask);
        const std::optional<quint16> got = x11_hotkey::modifierMask(names);
        // A quint16 is 0 to 65535 as an int, so -1 cannot be mistaken for a mask.
        QCOMPARE(got ? int(*got) : -1, mask);
    }

    void grabMasksCoverLockAndNumLock() {
        // Four masks for one hotkey: Lock on or off, times Mod2 on or off. Comparing lists pins
        // their order too.
        QCOMPARE(x11_hotkey::grabMasks(x11_hotkey::kControl | x11_hotkey::kMod1),
                 (QList<quint16>{quint16(x11_hotkey::kControl | x11_hotkey::kMod1),
                                 quint16(x11_hotkey::kControl | x11_hotkey::kMod1 | x11_hotkey::kLock),
                                 quint16(x11_hotkey::kControl | x11_hotkey::kMod1 | x11_hotkey::kMod2),
                                 quint16(x11_hotkey::kControl | x11_hotkey::kMod1 | x11_hotkey::kLock |
                                         x11_hotkey::kMod2)}));
        // Every grabbed mask compares equal to the registered one once Lock and NumLock are off.
        for (quint16 m : x11_hotkey::grabMasks(x11_hotkey::kShift | x11_hotkey::kMod4))
            QCOMPARE(x11_hotkey::comparableState(m), quint16(x11_hotkey::kShift | x11_hotkey::kMod4));
        // Mouse button bits above the modifier byte do not count either.
        QCOMPARE(x11_hotkey::comparableState(quint16(x11_hotkey::kControl | 0x100)), x11_hotkey::kControl);
    }

    void keysyms_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("keysym");  // -1: none
        // A letter is named in upper case but gives its lower-case keysym: "A" is 0x41 and yields
        // 0x61. Digits keep their own code.
        QTest::newRow("A") << "A" << 0x61;
        QTest::newRow("Z") << "Z" << 0x7a;
        QTest::newRow("0") << "0" << 0x30;
        QTest::newRow("9") << "9" << 0x39;
        QTest::newRow("lower") << "a" << -1;
        QTest::newRow("two") << "AB" << -1;
        QTest::newRow("punctuation") << "," << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void keysyms() {
        QFETCH(QString, key);
        QFETCH(int, keysym);
        const std::optional<quint32> got = x11_hotkey::keysymOf(key);
        QCOMPARE(got ? int(*got) : -1, keysym);
    }

    void withoutX11TheManagerShowsWhy() {
        TestEnvironment environment;
        NativeHost::installAutoBookkeeping();
        // Checked before the capture is asked for: under an X11 session the test ends here, as the
        // refusal below would not apply.
        QVERIFY(!isX11Session());
        const std::optional<QString> error = awaitTask(
            AutoBookkeepingManager::instance().enableDesktopHotkeyCapture(QStringLiteral("Ctrl+Alt+A")));
        // No error becomes an empty string, so a capture that succeeded fails here as well.
        QCOMPARE(error.value_or(QString()), QStringLiteral("当前桌面不支持全局快捷键（需要 X11 会话）"));
    }
};

MOSS_GUI_TEST(TestX11HotkeyMapping, unit)
#include "test_x11_hotkey_mapping.moc"
