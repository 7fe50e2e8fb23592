/*
 * Converts a hotkey between text and its parts. parseDesktopHotkey sorts words into modifiers and
 * one key, and both output functions go through orderedParts, so the stored form and the label
 * differ only in their separator. The list from desktopHotkeyModifierOrder is the one source of
 * the order for parsing and output.
 */
#include "core/recognition/desktop_hotkey.h"

namespace {

// Expects lower-case input. An empty result means the word is no modifier, and the parser then
// takes it as the key.
QString modifierOf(const QString& lowerWord) {
    if (lowerWord == u"ctrl" || lowerWord == u"control") return QStringLiteral("Ctrl");
    if (lowerWord == u"alt" || lowerWord == u"option") return QStringLiteral("Alt");
    if (lowerWord == u"shift") return QStringLiteral("Shift");
    if (lowerWord == u"win" || lowerWord == u"meta" || lowerWord == u"cmd") return QStringLiteral("Win");
    return QString();
}

QStringList orderedParts(const DesktopHotkey& hotkey) {
    QStringList parts;
    // Walks the fixed list instead of hotkey.modifiers, so a hotkey filled in by hand in another
    // order still gives the same text.
    for (const QString& m : desktopHotkeyModifierOrder())
        if (hotkey.modifiers.contains(m)) parts << m;
    parts << hotkey.key;
    return parts;
}

}  // namespace

const QStringList& desktopHotkeyModifierOrder() {
    static const QStringList order{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"),
                                   QStringLiteral("Win")};
    return order;
}

bool isValidDesktopHotkeyKey(const QString& key) {
    if (key.size() != 1) return false;
    const QChar c = key.at(0);
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

std::optional<DesktopHotkey> parseDesktopHotkey(const QString& text) {
    QStringList parts;
    for (const QString& raw : text.split(u'+')) {
        const QString part = raw.trimmed();
        if (!part.isEmpty()) parts << part;
    }
    if (parts.size() < 2) return std::nullopt;
    QStringList present;
    std::optional<QString> key;
    for (const QString& part : parts) {
        const QString modifier = modifierOf(part.toLower());
        if (!modifier.isEmpty()) {
            if (!present.contains(modifier)) present << modifier;
            continue;
        }
        // A second word that is no modifier, as in "Ctrl+A+B", makes the text invalid.
        if (key) return std::nullopt;
        key = part.toUpper();
    }
    // "Ctrl+Shift" ends here for lack of a key, and "Ctrl+F5" because its key has two characters.
    if (present.isEmpty() || !key || !isValidDesktopHotkeyKey(*key)) return std::nullopt;
    DesktopHotkey hotkey;
    // Reordering and the earlier duplicate check give equal hotkeys for equal meaning: "shift +
    // control + a" and "Ctrl+Shift+A" both become Ctrl, Shift and A.
    for (const QString& m : desktopHotkeyModifierOrder())
        if (present.contains(m)) hotkey.modifiers << m;
    hotkey.key = *key;
    return hotkey;
}

QString formatDesktopHotkey(const DesktopHotkey& hotkey) {
    return orderedParts(hotkey).join(u'+');
}

QString desktopHotkeyLabel(const QString& text) {
    const std::optional<DesktopHotkey> hotkey = parseDesktopHotkey(text);
    return hotkey ? orderedParts(*hotkey).join(QStringLiteral(" + ")) : text;
}
