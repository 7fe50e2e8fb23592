/*
 * Checks the text handling of desktop hotkeys: parseDesktopHotkey() turns text into modifiers and
 * a key, formatDesktopHotkey() writes the stored form, and desktopHotkeyLabel() writes the text
 * for display. Each parse row runs through all that apply, so the stored form and the label are
 * checked against the same input. The rule for a single key is tested separately.
 */
#include "core/recognition/desktop_hotkey.h"
#include "support/test_registry.h"

#include <QTest>

// The hotkey texts: what parses, the stored form, the label, and the key rule.
class TestDesktopHotkey : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");  // "" when it does not parse
        QTest::addColumn<QString>("label");
        QTest::newRow("words") << "Ctrl+Alt+A"
                               << "Ctrl+Alt+A"
                               << "Ctrl + Alt + A";
        // Blanks around the parts are ignored and each word gets its standard case.
        QTest::newRow("case and blanks") << " ctrl + alt + shift + win + a "
                                         << "Ctrl+Alt+Shift+Win+A"
                                         << "Ctrl + Alt + Shift + Win + A";
        // Modifiers come out in the fixed order Ctrl, Alt, Shift, Win, whatever order was typed,
        // so equal hotkeys share one stored text.
        QTest::newRow("order") << "Shift+Ctrl+1"
                               << "Ctrl+Shift+1"
                               << "Ctrl + Shift + 1";
        // control, option and cmd are accepted as input only; the stored form uses Ctrl, Alt and
        // Win.
        QTest::newRow("other words") << "control+option+cmd+K"
                                     << "Ctrl+Alt+Win+K"
                                     << "Ctrl + Alt + Win + K";
        QTest::newRow("meta") << "Meta+Z"
                              << "Win+Z"
                              << "Win + Z";
        // The empty part between the two plus signs is skipped and does not make the text invalid.
        QTest::newRow("doubled plus") << "Ctrl++A"
                                      << "Ctrl+A"
                                      << "Ctrl + A";
        QTest::newRow("modifier twice") << "Ctrl+ctrl+B"
                                        << "Ctrl+B"
                                        << "Ctrl + B";
        // A key needs at least one modifier. From here on the rows do not parse, and the label
        // returns the text unchanged, without blanks around the plus signs.
        QTest::newRow("letter alone") << "A"
                                      << ""
                                      << "A";
        QTest::newRow("modifier alone") << "Ctrl"
                                        << ""
                                        << "Ctrl";
        QTest::newRow("modifiers only") << "Ctrl+Alt"
                                        << ""
                                        << "Ctrl+Alt";
        QTest::newRow("two keys") << "A+B"
                                  << ""
                                  << "A+B";
        // Exactly one key is allowed, even with a modifier present.
        QTest::newRow("two keys with modifier") << "Ctrl+A+B"
                                                << ""
                                                << "Ctrl+A+B";
        QTest::newRow("two-character key") << "Ctrl+AB"
                                           << ""
                                           << "Ctrl+AB";
        QTest::newRow("punctuation") << "Ctrl+,"
                                     << ""
                                     << "Ctrl+,";
        // Function keys fail as any key name longer than one character does.
        QTest::newRow("function key") << "Ctrl+F5"
                                      << ""
                                      << "Ctrl+F5";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QFETCH(QString, label);
        const std::optional<DesktopHotkey> hotkey = parseDesktopHotkey(text);
        // An empty expected form stands for a failed parse; the label is checked in both cases.
        QCOMPARE(hotkey.has_value(), !normal.isEmpty());
        if (hotkey) QCOMPARE(formatDesktopHotkey(*hotkey), normal);
        QCOMPARE(desktopHotkeyLabel(text), label);
    }

    void parsedFields() {
        const std::optional<DesktopHotkey> hotkey = parseDesktopHotkey(QStringLiteral("alt+ctrl+q"));
        QVERIFY(hotkey);
        // The input names Alt first and in lower case, so this covers both the ordering and the
        // spelling in the parsed fields.
        QCOMPARE(hotkey->modifiers, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt")}));
        QCOMPARE(hotkey->key, QStringLiteral("Q"));
    }

    void keyRule_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("A") << "A" << true;
        QTest::newRow("Z") << "Z" << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("9") << "9" << true;
        // The rule itself takes upper case only. Parsing still accepts "alt+ctrl+q" because the
        // key is stored as "Q".
        QTest::newRow("lower") << "a" << false;
        QTest::newRow("two") << "AB" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("punctuation") << "," << false;
        // This letter looks like A but is a different character; only the ASCII letters and digits
        // count.
        QTest::newRow("full-width") << "Ａ" << false;
    }
    void keyRule() {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(isValidDesktopHotkeyKey(key), valid);
    }
};

MOSS_TEST(TestDesktopHotkey, unit)
#include "test_desktop_hotkey.moc"
