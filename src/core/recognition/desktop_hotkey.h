#pragma once

// Recognition: the global hotkey of screenshot bookkeeping as text ("Ctrl+Alt+A"): parsed, stored
// in its normal form, and shown with blanks around the plus signs.

#include <QString>
#include <QStringList>
#include <optional>

struct DesktopHotkey {
    // The modifiers present, each once, in the fixed order "Ctrl", "Alt", "Shift", "Win".
    QStringList modifiers;
    // One upper-case letter A–Z or digit 0–9.
    QString key;

    bool operator==(const DesktopHotkey&) const = default;
};

// The modifier names in the fixed order of every output form.
const QStringList& desktopHotkeyModifierOrder();

// Splits at "+", ignoring blanks and empty parts; none unless at least one modifier and exactly one
// valid key are named.
std::optional<DesktopHotkey> parseDesktopHotkey(const QString& text);
// The stored form: the modifiers in the fixed order, then the key, joined by "+".
QString formatDesktopHotkey(const DesktopHotkey& hotkey);
// The form shown: joined by " + " when the text parses, else the text unchanged.
QString desktopHotkeyLabel(const QString& text);
// Exactly one character A–Z or 0–9 (case-sensitive).
bool isValidDesktopHotkeyKey(const QString& key);
