/*
 * Turns hotkey descriptions into X key grabs and runs their actions when a matching key press
 * arrives. Registration translates the usage to a key code and the modifiers to a mask, grabs the
 * chord once for each lock state, and stores it in m_grabs only if all the grabs succeed. The
 * event filter looks presses up in that same table with the lock bits removed. Both sides depend
 * on the Num Lock mask being found in the constructor, before the first registration.
 */
#include "platform/linux/x11_global_hotkeys.h"

#include "platform/hotkeys/key_usage.h"
#include "platform/linux/x11_session.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace tesra::platform::linux_host {
namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;
// The modifiers that tell one hotkey from another; lock bits and mouse button bits in an event's
// state fall outside it.
constexpr quint16 kChordMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr quint8 kBadAccess = 10;

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Num Lock sits on whichever modifier the keymap puts it (Mod2 almost everywhere, but not by law).
quint16 numLockMask(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // X key codes lie between 8 and 255, so the count is at most 248 and fits in a byte.
    const auto count = quint8(setup->max_keycode - setup->min_keycode + 1);
    const XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    const XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    // Without either table the search cannot run, so the usual place of Num Lock is assumed.
    if (!keyboard || !modifiers) return XCB_MOD_MASK_2;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int perCode = keyboard->keysyms_per_keycode;
    const auto isNumLock = [&](xcb_keycode_t code) {
        if (code < setup->min_keycode || code > setup->max_keycode) return false;
        for (int i = 0; i < perCode; ++i) {
            // The keysyms form one flat table with perCode entries for each key code, starting at
            // min_keycode, hence the subtraction before multiplying.
            if (syms[(code - setup->min_keycode) * perCode + i] == kNumLockKeysym) return true;
        }
        return false;
    };
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // Rows follow the order Shift, Lock, Control, Mod1 to Mod5, so the row number is also
            // the bit number: a match in row 4 gives 1 << 4 = 16, which is Mod2.
            if (isNumLock(codes[modifier * perModifier + i])) return quint16(1u << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

} // namespace

quint16 x11ModifierMask(const QList<HotkeyModifier>& modifiers) {
    quint16 mask = 0;
    for (HotkeyModifier modifier : modifiers) {
        switch (modifier) {
        case HotkeyModifier::control:
            mask |= XCB_MOD_MASK_CONTROL;
            break;
        case HotkeyModifier::shift:
            mask |= XCB_MOD_MASK_SHIFT;
            break;
        case HotkeyModifier::alt:
            mask |= XCB_MOD_MASK_1;
            break;
        case HotkeyModifier::meta:
            mask |= XCB_MOD_MASK_4;
            break;
        }
    }
    return mask;
}

std::optional<quint8> x11KeycodeForUsage(qint64 usage) {
    const auto evdev = evdevCodeForHidUsage(usage);
    // The sum must fit an X key code: evdev code 30 becomes 38, 247 becomes 255, and anything
    // higher has no key code and yields nothing.
    if (!evdev || *evdev + 8 > 255) return std::nullopt;
    return quint8(*evdev + 8);
}

X11GlobalHotkeys::X11GlobalHotkeys() {
    // Without an X connection no filter is installed, and registerHotKey answers false for the
    // same reason.
    if (xcb_connection_t* c = qtXcbConnection()) {
        m_numLockMask = numLockMask(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    unregisterAll();
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

QList<quint16> X11GlobalHotkeys::lockVariants() const {
    // With Num Lock on Mod2 these are 0, 2, 16 and 18. Grabbing and ungrabbing both walk this
    // list, so the two must stay in step or a grab would be left behind on the server.
    return {0, XCB_MOD_MASK_LOCK, m_numLockMask, quint16(XCB_MOD_MASK_LOCK | m_numLockMask)};
}

bool X11GlobalHotkeys::registerHotKey(const SystemHotKey& hotKey, std::function<void()> onPressed) {
    xcb_connection_t* c = qtXcbConnection();
    const auto keycode = x11KeycodeForUsage(hotKey.usage);
    // Returns before the old chord is given up, so a request that cannot be translated leaves an
    // earlier registration under this identifier in force.
    if (!c || !keycode) return false;
    const Grab grab{
        .keycode = *keycode, .modifiers = x11ModifierMask(hotKey.modifiers), .onPressed = std::move(onPressed)};
    // The server gives a client a chord it already holds once more without complaint, and a press then runs only
    // one of the two actions: a chord held for another hotkey of ours is taken, as one of another program is.
    // The same hotkey registered again gives up its old chord first.
    unregisterHotKey(hotKey.identifier);
    // Runs after the hotkey's own old chord has left the table, so registering the same chord
    // again under the same identifier does not collide with itself.
    for (const Grab& other : std::as_const(m_grabs)) {
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers) return false;
    }
    const xcb_window_t root = rootOf(c);
    QList<quint16> held;
    bool clash = false;
    for (quint16 lock : lockVariants()) {
        // The checked form lets xcb_request_check wait for the server's verdict on this one grab.
        // The asynchronous modes keep keyboard and pointer events flowing while the grabbed key is
        // down.
        const auto cookie = xcb_grab_key_checked(c, 0, root, grab.modifiers | lock, grab.keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (!error) {
            held.append(lock);
        } else {
            clash = true;
            if (error->error_code != kBadAccess) qCWarning(lcLinuxHost) << "key grab failed:" << error->error_code;
        }
    }
    if (clash) {
        // Half a hotkey (working only with Caps Lock on, say) is worse than a reported failure.
        for (quint16 lock : held)
            xcb_ungrab_key(c, grab.keycode, root, grab.modifiers | lock);
        // The ungrab requests wait in the output buffer and nothing here reads a reply, so they
        // are pushed out explicitly.
        xcb_flush(c);
        return false;
    }
    m_grabs.insert(hotKey.identifier, grab);
    return true;
}

void X11GlobalHotkeys::ungrab(const Grab& grab) const {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return;
    const xcb_window_t root = rootOf(c);
    for (quint16 lock : lockVariants())
        xcb_ungrab_key(c, grab.keycode, root, grab.modifiers | lock);
    xcb_flush(c);
}

void X11GlobalHotkeys::unregisterHotKey(const QUuid& identifier) {
    const auto it = m_grabs.find(identifier);
    if (it == m_grabs.end()) return;
    // Copied because erase() destroys the entry that the iterator points to, and the key code and
    // mask are still needed for the ungrab.
    const Grab grab = *it;
    m_grabs.erase(it);
    ungrab(grab);
}

void X11GlobalHotkeys::unregisterAll() {
    // The table is emptied first; ungrab works from the copies and reads only the lock mask from
    // the object.
    const auto grabs = std::exchange(m_grabs, {});
    for (const Grab& grab : grabs)
        ungrab(grab);
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Control+Alt pressed with Num Lock on Mod2 arrives as 4 + 8 + 16 = 28, and the mask reduces
    // it to 12, the value stored at registration.
    const quint16 chord = press->state & kChordMask;
    std::function<void()> run;
    for (const Grab& grab : std::as_const(m_grabs)) {
        if (grab.keycode == press->detail && grab.modifiers == chord) {
            // The action is copied and run after the loop, so it may register or unregister
            // hotkeys without disturbing the iteration or destroying itself while running.
            run = grab.onPressed;
            break;
        }
    }
    if (!run) return false;
    run();
    // True ends the event's processing here; a press that matches no grab goes on to Qt.
    return true;
}

} // namespace tesra::platform::linux_host
