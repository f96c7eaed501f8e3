/*
 * Types a paste or copy chord into the window with the focus by faking key events through XTest.
 * The constructor opens the display and probes the extension once, and send() relies on that
 * result. From there send() can wait for the user's own keys to come up, releases those that do
 * not, and then taps the chord. The wait is a coroutine sleep, so the event loop keeps running
 * between polls.
 */
#include "platform/linux/key_chord_injector.h"

#include "platform/channel/host_channels.h"
#include "platform/linux/x11_session.h"

#include <QCoroTimer>
#include <QList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tesra::platform::linux_host {
namespace {

constexpr KeySym kModifierKeys[] = {XK_Shift_L, XK_Shift_R, XK_Control_L,       XK_Control_R, XK_Alt_L,
                                    XK_Alt_R,   XK_Meta_L,  XK_Meta_R,          XK_Super_L,   XK_Super_R,
                                    XK_Hyper_L, XK_Hyper_R, XK_ISO_Level3_Shift};
constexpr std::chrono::milliseconds kPollEvery{15};

} // namespace

struct KeyChordInjector::Connection {
    ::Display* x = nullptr;
    bool xtest = false;
    ~Connection() {
        if (x) XCloseDisplay(x);
    }
};

KeyChordInjector::KeyChordInjector() : m_display(std::make_unique<Connection>()) {
    if (!isX11Session()) return;
    m_display->x = XOpenDisplay(nullptr);
    if (!m_display->x) return;
    int event = 0, error = 0, major = 0, minor = 0;
    m_display->xtest = XTestQueryExtension(m_display->x, &event, &error, &major, &minor);
}

KeyChordInjector::~KeyChordInjector() = default;

bool KeyChordInjector::available() const { return m_display->x && m_display->xtest; }

// The server fills 256 bits, one per keycode, lowest bit first: keycode 37 is bit 5 of byte 4.
// Needs an open display, which send() has checked before it calls this.
QList<unsigned> KeyChordInjector::heldKeys(bool* grabbing) const {
    char keys[32] = {};
    XQueryKeymap(m_display->x, keys);
    QList<unsigned> modifiers;
    // A symbol the keyboard has no key for gives keycode 0. Real keycodes start at 8, so such
    // entries match nothing held.
    for (KeySym sym : kModifierKeys)
        modifiers.append(XKeysymToKeycode(m_display->x, sym));
    QList<unsigned> held;
    if (grabbing) *grabbing = false;
    for (unsigned code = 0; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8)))) continue;
        held.append(code);
        if (grabbing && !modifiers.contains(code)) *grabbing = true;
    }
    return held;
}

// Releases mirror the presses, so the key goes down and up while its modifiers are held: Ctrl,
// Shift and V go down in that order, then V, Shift and Ctrl come up.
void KeyChordInjector::tap(KeyChord chord) const {
    ::Display* x = m_display->x;
    const KeySym sym = chord.key == KeyChord::Key::insert ? XK_Insert : chord.key == KeyChord::Key::c ? XK_c : XK_v;
    QList<KeyCode> keys;
    if (chord.control) keys.append(XKeysymToKeycode(x, XK_Control_L));
    if (chord.shift) keys.append(XKeysymToKeycode(x, XK_Shift_L));
    keys.append(XKeysymToKeycode(x, sym));
    for (KeyCode code : keys)
        XTestFakeKeyEvent(x, code, True, CurrentTime);
    for (auto code = keys.crbegin(); code != keys.crend(); ++code)
        XTestFakeKeyEvent(x, *code, False, CurrentTime);
    // Xlib buffers the fake events until a flush. Releases queued by send() come before the chord
    // in the same stream, so the server handles them first.
    XFlush(x);
}

void KeyChordInjector::requireAvailable() const {
    if (!isX11Session()) throwNotAvailable(QStringLiteral("Synthesised input"));
    if (!available()) {
        throw ChannelError(QStringLiteral("unavailable"), QStringLiteral("The X server offers no XTest extension"));
    }
}

QCoro::Task<void> KeyChordInjector::send(KeyChord chord, bool chordSafe) {
    requireAvailable();
    if (chordSafe) {
        // The hotkey's own key counts too: while it is down the server keeps the keyboard grabbed for us, and
        // a chord sent then comes back to this process instead of the window with the focus. Letting go of it
        // in the injected sequence ends that grab.
        for (auto waited = std::chrono::milliseconds{0};; waited += kPollEvery) {
            bool grabbing = false;
            // heldKeys() must run first, since it sets `grabbing` for the last test. With 15 ms
            // polls, a lone held Shift ends the wait after 20 sleeps, a held letter after 200.
            if (heldKeys(&grabbing).isEmpty() || waited >= kKeyWait || (!grabbing && waited >= kModifierWait)) break;
            co_await QCoro::sleepFor(kPollEvery);
        }
        for (unsigned code : heldKeys())
            XTestFakeKeyEvent(m_display->x, code, False, CurrentTime);
    }
    tap(chord);
}

} // namespace tesra::platform::linux_host
