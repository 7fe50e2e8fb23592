/*
 * Turns key names into X modifier bits and keysyms, and holds one key combination grabbed on the X
 * root window. registerHotkey() drops the previous grab, grabs the new key once per lock-key
 * variant and installs a native event filter. The filter compares key presses with the stored
 * keycode and mask and emits pressed() on a match. A stored keycode of 0 means nothing is held,
 * both for the filter and for unregisterHotkey().
 */
#include "platform/global_hotkey.h"

#include "base/seam.h"
#include "platform/platform_channel.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <memory>

#include <xcb/xcb.h>
// Xlib last: its macros (None, Bool, …) would clash with Qt's headers.
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace x11_hotkey {

std::optional<quint16> modifierMask(const QStringList& names) {
    quint16 mask = 0;
    for (const QString& name : names) {
        if (name == u"ctrl")
            mask |= kControl;
        else if (name == u"alt")
            mask |= kMod1;
        else if (name == u"shift")
            mask |= kShift;
        else if (name == u"win")
            mask |= kMod4;
        else
            return std::nullopt;
    }
    // An empty list ends here too, so a key without a modifier never gets a mask.
    if (mask == 0) return std::nullopt;
    return mask;
}

QList<quint16> grabMasks(quint16 mask) {
    // Ctrl+Alt is 4 | 8 = 12 and gives 12, 14, 28 and 30; X matches a grab's modifiers exactly, so
    // each lock state needs its own grab.
    return {mask, quint16(mask | kLock), quint16(mask | kMod2), quint16(mask | kLock | kMod2)};
}

std::optional<quint32> keysymOf(const QString& key) {
    if (key.size() != 1) return std::nullopt;
    const QChar c = key.at(0);
    // "C" gives XK_a + 2, which is XK_c; a lower-case "c" is refused.
    if (c >= u'A' && c <= u'Z') return quint32(XK_a + (c.unicode() - u'A'));
    if (c >= u'0' && c <= u'9') return quint32(XK_0 + (c.unicode() - u'0'));
    return std::nullopt;
}

quint16 comparableState(quint16 state) {
    // 0xFF keeps the eight modifier bits and drops the pointer-button bits above them: Ctrl+Alt
    // with NumLock on is 0x1C and becomes 0x0C.
    return state & ~(kLock | kMod2) & 0xFF;
}

}  // namespace x11_hotkey

bool isX11Session() {
    if (QGuiApplication::platformName() != u"xcb") return false;
    // A program can run on xcb through XWayland inside a Wayland session, so the platform name
    // alone does not settle it.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) return false;
    return qEnvironmentVariable("XDG_SESSION_TYPE") != u"wayland";
}

namespace {

const QString kUnsupported = QStringLiteral("当前桌面不支持全局快捷键（需要 X11 会话）");

// Grabs the combination on the root window and watches the key presses that reach it.
class X11GlobalHotkey : public GlobalHotkey, public QAbstractNativeEventFilter {
public:
    ~X11GlobalHotkey() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool registerHotkey(quint16 mask, quint32 keysym) override {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!isX11Session() || !x11 || !x11->connection() || !x11->display())
            throw PlatformChannelError(PlatformErrorKind::platform, QStringLiteral("unsupported"),
                                       kUnsupported);
        // Must come before the fields are overwritten, since they describe the old grab. Any
        // failure after this point leaves no combination held, not the old one.
        unregisterHotkey();
        connection_ = x11->connection();
        const xcb_keycode_t keycode = XKeysymToKeycode(x11->display(), keysym);
        if (keycode == 0) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // All requests go out before the first check, so the server can work on them together
        // instead of one round trip each.
        QList<xcb_void_cookie_t> cookies;
        for (quint16 m : x11_hotkey::grabMasks(mask))
            cookies << xcb_grab_key_checked(connection_, 1, root, m, keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC);
        bool refused = false;
        for (const xcb_void_cookie_t& cookie : cookies) {
            // BadAccess: another program holds the combination.
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                free(error);
            }
        }
        // Stored even after a refusal: unregisterHotkey() reads these fields to take back the
        // variants that did succeed.
        root_ = root;
        keycode_ = keycode;
        mask_ = mask;
        if (refused) {
            unregisterHotkey();
            return false;
        }
        // The filter is installed once and stays through later unregistering, when the zero
        // keycode makes it ignore events.
        if (!filtering_) {
            qApp->installNativeEventFilter(this);
            filtering_ = true;
        }
        return true;
    }

    void unregisterHotkey() override {
        if (!connection_ || keycode_ == 0) return;
        for (quint16 m : x11_hotkey::grabMasks(mask_)) xcb_ungrab_key(connection_, keycode_, root_, m);
        // Requests wait in xcb's buffer; without the flush the key could stay grabbed for a while.
        xcb_flush(connection_);
        keycode_ = 0;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (keycode_ == 0 || eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client and is not part of the type.
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The state has its lock bits removed, so mask_ can match only if it holds neither kLock
        // nor kMod2.
        if (press->detail != keycode_ || x11_hotkey::comparableState(press->state) != mask_) return false;
        emit pressed();
        return true;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_keycode_t keycode_ = 0;
    quint16 mask_ = 0;
    bool filtering_ = false;
};

using GlobalHotkeySlot = SeamSlot<GlobalHotkey, X11GlobalHotkey>;

}  // namespace

GlobalHotkey& GlobalHotkey::instance() {
    return GlobalHotkeySlot::get();
}
GlobalHotkey* GlobalHotkey::setInstance(GlobalHotkey* fake) {
    return GlobalHotkeySlot::set(fake);
}
