#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The X11 side of a global hotkey as plain values, so the mapping is testable without a server.
namespace x11_hotkey {

// X modifier bits (X.h): ShiftMask, LockMask, ControlMask, Mod1Mask (Alt), Mod2Mask (NumLock),
// Mod4Mask (Windows key).
inline constexpr quint16 kShift = 1 << 0;
inline constexpr quint16 kLock = 1 << 1;
inline constexpr quint16 kControl = 1 << 2;
inline constexpr quint16 kMod1 = 1 << 3;
inline constexpr quint16 kMod2 = 1 << 4;
inline constexpr quint16 kMod4 = 1 << 6;

// The mask of the lower-case names "ctrl", "alt", "shift", "win"; none for another name or none.
std::optional<quint16> modifierMask(const QStringList& names);
// The masks to grab so that Caps Lock and NumLock do not hide the combination: the mask alone,
// with Lock, with Mod2, and with both.
QList<quint16> grabMasks(quint16 mask);
// The keysym of "A"–"Z" (the lower-case letter's keysym, which names the key) or "0"–"9"; none
// for anything else.
std::optional<quint32> keysymOf(const QString& key);
// A key event's state with Lock and NumLock taken off, for comparing with a grabbed mask.
quint16 comparableState(quint16 state);

}  // namespace x11_hotkey

// One system-wide key combination. On X11 the key is grabbed on the root window; elsewhere
// registering fails with a platform error.
class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    // `mask` of x11_hotkey bits, `keysym` from x11_hotkey::keysymOf. True when the combination is
    // now grabbed; false when another program holds it. Replaces the combination held before.
    // Throws PlatformChannelError (platform) where the desktop has no global hotkeys.
    virtual bool registerHotkey(quint16 mask, quint32 keysym) = 0;
    virtual void unregisterHotkey() = 0;

    static GlobalHotkey& instance();
    static GlobalHotkey* setInstance(GlobalHotkey* fake);

signals:
    void pressed();
};

// Whether the session is X11 (the xcb platform, not a Wayland session).
bool isX11Session();
