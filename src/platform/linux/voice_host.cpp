/*
 * Serves the voice channel on X11: it watches the keyboard for the push-to-talk gesture, shows the
 * overlay and types text into the focused window. Calls from the app arrive in `handle`; raw key
 * events go from the notifier through `readKeys` into the gesture, whose events return to the app
 * over the same channel. Watching and typing share one X connection, opened in the constructor and
 * left null outside an X11 session, in which case both report failure. Typing may borrow unused
 * key codes, which a timer or the destructor gives back.
 */
#include "platform/linux/voice_host.h"

#include "platform/apps/app_keys.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/ewmh_windows.h"
#include "platform/linux/voice_overlay.h"
#include "platform/linux/x11_session.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tesra::platform::linux_host {

namespace {

const QString kChannel = QStringLiteral("tesra/voice");
// Counted from the latest `type` call that finds codes borrowed, since starting the timer again
// restarts it.
constexpr std::chrono::milliseconds kRestoreKeysAfter{1000};

constexpr KeySym kModifierKeys[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R,       XK_Alt_L,
                                    XK_Alt_R,   XK_Meta_L,  XK_Meta_R,    XK_Super_L,         XK_Super_R,
                                    XK_Hyper_L, XK_Hyper_R, XK_Caps_Lock, XK_ISO_Level3_Shift};

// The keysym that types `codePoint`: Latin-1 keysyms are the code points themselves, the rest of Unicode
// has its own keysym range.
KeySym keysymOf(char32_t codePoint) {
    // Return and Tab are keys with keysyms of their own, outside both rules below.
    if (codePoint == U'\n') return XK_Return;
    if (codePoint == U'\t') return XK_Tab;
    if ((codePoint >= 0x20 && codePoint < 0x7f) || (codePoint >= 0xa0 && codePoint <= 0xff)) return codePoint;
    // The euro sign, U+20AC, becomes 0x010020AC, while U+00E9 was already returned above as 0xE9.
    return 0x01000000 + codePoint;
}

} // namespace

struct VoiceHost::Display {
    ::Display* x = nullptr;
    // Zero means XInput 2 cannot be used, and `startMonitor` then refuses.
    int xiOpcode = 0;
    bool xtest = false;
    KeyCode rightAlt = 0;
    KeyCode escape = 0;
    KeyCode controls[2] = {};
    // Modifier keys never abandon a gesture: they are half of a chord, not the key that makes it one.
    QSet<KeyCode> modifiers;
    // Spare key codes mapped to characters the layout lacks, until they are given back.
    QList<KeyCode> borrowed;
    ~Display() {
        if (x) XCloseDisplay(x);
    }
};

// The gesture's callbacks capture `this` and look members up when they run, so they may name the
// overlay although it is created after the gesture. The overlay is also the context of the
// delivery timer: an event still queued when it is destroyed is dropped.
VoiceHost::VoiceHost(ChannelRegistry& channels, EwmhWindows& windows)
    : m_channels(channels), m_windows(windows), m_display(std::make_unique<Display>()),
      m_gesture({
          .timers = QtTimerSource::instance(),
          .frontmostApp = [this] { return frontmostName(); },
          .blocked = [this](const QString& name) { return frontmostBlocked(name); },
          .deliver =
              [this](const QVariantMap& event) {
                  // Delivered from the event loop, never inside the host call that caused it.
                  QTimer::singleShot(0, m_overlay.get(),
                                     [this, event] { m_channels.callApp(kChannel, QStringLiteral("event"), event); });
              },
      }),
      m_overlay(std::make_unique<VoiceOverlay>()) {
    m_restoreKeys.setSingleShot(true);
    m_restoreKeys.setInterval(kRestoreKeysAfter);
    QObject::connect(&m_restoreKeys, &QTimer::timeout, [this] { restoreKeys(); });
    if (!isX11Session()) return;
    m_display->x = XOpenDisplay(nullptr);
    if (!m_display->x) return;
    ::Display* x = m_display->x;
    int event = 0, error = 0, major = 0, minor = 0;
    m_display->xtest = XTestQueryExtension(x, &event, &error, &major, &minor);
    int xiMajor = 2, xiMinor = 2;
    // The first call stores the opcode even if the version query then fails, so it is cleared
    // again to keep zero as the one sign of "not available".
    if (!XQueryExtension(x, "XInputExtension", &m_display->xiOpcode, &event, &error) ||
        XIQueryVersion(x, &xiMajor, &xiMinor) != Success)
        m_display->xiOpcode = 0;
    m_display->rightAlt = XKeysymToKeycode(x, XK_Alt_R);
    m_display->escape = XKeysymToKeycode(x, XK_Escape);
    m_display->controls[0] = XKeysymToKeycode(x, XK_Control_L);
    m_display->controls[1] = XKeysymToKeycode(x, XK_Control_R);
    // A keysym the layout lacks gives code 0, which is left out of the set.
    for (const KeySym sym : kModifierKeys)
        if (const KeyCode code = XKeysymToKeycode(x, sym)) m_display->modifiers.insert(code);
}

VoiceHost::~VoiceHost() {
    stopMonitor();
    // The keyboard map belongs to the server and outlives this connection, so codes still borrowed
    // are given back here, before the display closes; the timer will not fire any more.
    if (m_display->x && !m_display->borrowed.isEmpty()) restoreKeys();
}

QWidget* VoiceHost::overlay() const { return m_overlay->isVisible() ? m_overlay.get() : nullptr; }

bool VoiceHost::startMonitor() {
    // Enabling twice keeps the running monitor and still answers true.
    if (m_notifier) return true;
    ::Display* x = m_display->x;
    if (!x || !m_display->xiOpcode || !m_display->rightAlt) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = int(sizeof(bits)), .mask = bits};
    if (XISelectEvents(x, DefaultRootWindow(x), &mask, 1) != Success) return false;
    // The request may sit in Xlib's buffer, and the notifier only waits for incoming data, so it
    // is pushed out here.
    XFlush(x);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(x), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_overlay.get(), [this] { readKeys(); });
    return true;
}

void VoiceHost::stopMonitor() {
    if (!m_notifier) return;
    // The notifier goes first, so no key is read while the rest is taken down. The empty mask
    // below then ends the event selection.
    m_notifier.reset();
    ::Display* x = m_display->x;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = int(sizeof(bits)), .mask = bits};
    XISelectEvents(x, DefaultRootWindow(x), &mask, 1);
    XFlush(x);
    // Once events stop, the release of a held Ctrl or right Alt goes unseen. A flag left set would
    // make the next gesture start as if Ctrl were down, and the gesture itself would wait for a
    // key-up that does not come.
    m_controlDown = false;
    m_gesture.complete();
}

void VoiceHost::readKeys() {
    ::Display* x = m_display->x;
    // Drains the whole queue: one read of the socket can bring in several events, and the notifier
    // does not fire for those already held by Xlib.
    while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        // The event data is fetched only for events of the XInput extension; each successful fetch
        // must be paired with XFreeEventData.
        if (cookie->type != GenericEvent || cookie->extension != m_display->xiOpcode || !XGetEventData(x, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // The fields are copied out now because `raw` points into data that is freed a few lines
        // down.
        const bool press = cookie->evtype == XI_RawKeyPress;
        const auto code = KeyCode(raw->detail);
        const bool repeat = raw->flags & XIKeyRepeat;
        XFreeEventData(x, cookie);
        if (code == m_display->controls[0] || code == m_display->controls[1]) {
            m_controlDown = press;
            // Ctrl is part of the gesture (a voice note), not a chord that cancels it.
            continue;
        }
        // Tested before the modifier set, which holds right Alt too. Auto-repeat is filtered only
        // for other keys, so repeated presses of right Alt do reach `keyDown`.
        if (code == m_display->rightAlt) {
            if (press)
                m_gesture.keyDown(m_controlDown);
            else
                m_gesture.keyUp();
        } else if (press && !repeat && !m_display->modifiers.contains(code)) {
            m_gesture.otherKey(code == m_display->escape);
        }
    }
}

QString VoiceHost::frontmostName() const {
    const std::optional<WindowApp> app = m_windows.frontmost();
    return app ? app->name : QString();
}

// Asks for the frontmost window again because the blocklist key is made from the bundle id as well
// as the name. With no such window, or no key for it, nothing is blocked.
bool VoiceHost::frontmostBlocked(const QString& /*name*/) const {
    if (m_blocklist.isEmpty()) return false;
    const std::optional<WindowApp> app = m_windows.frontmost();
    if (!app) return false;
    const std::optional<QString> key = macAppKey(app->bundleId, app->name);
    return key && m_blocklist.contains(*key);
}

// Reads the server's key bitmap, one bit per key code: code 50 is bit 2 of byte 6. The display
// must be open, which `insert` checks before calling.
bool VoiceHost::modifiersHeld() const {
    ::Display* x = m_display->x;
    char keys[32] = {};
    XQueryKeymap(x, keys);
    for (const KeySym sym : kModifierKeys) {
        if (sym == XK_Caps_Lock) continue; // a key state, not a held key
        const KeyCode code = XKeysymToKeycode(x, sym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
}

// Types through XTest one character at a time, using the layout's own key where plain or Shift
// reaches the character and a borrowed key code otherwise. False means typing was impossible or
// some characters were skipped; the others have been sent by then.
bool VoiceHost::type(const QString& text) {
    ::Display* x = m_display->x;
    if (!x || !m_display->xtest) return false;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(x, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(x, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    // Key codes without any keysym: each character the layout lacks gets one of them for a while.
    QList<KeyCode> spare;
    // The map holds `perCode` keysyms for each code: with minCode 8 and perCode 7, code 10 owns
    // entries 14 to 20. Codes still borrowed from an earlier call carry keysyms, so they are not
    // taken as spare.
    for (int code = maxCode; code >= minCode && map; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spare.append(KeyCode(code));
    }
    if (map) XFree(map);
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    bool typedAll = true;
    for (const char32_t codePoint : text.toUcs4()) {
        const KeySym sym = keysymOf(codePoint);
        KeyCode code = XKeysymToKeycode(x, sym);
        bool shifted = false;
        // For "A" the key's plain level gives "a" and its Shift level "A", so Shift is added. "@"
        // on a German layout needs AltGr, matches neither level and gets a borrowed code.
        if (code != 0 && XkbKeycodeToKeysym(x, code, 0, 0) != sym) {
            shifted = XkbKeycodeToKeysym(x, code, 0, 1) == sym;
            if (!shifted) code = 0; // only on a level Shift alone does not reach
        }
        if (code == 0) {
            // With no spare code left this character is skipped, but the rest of the text is still
            // typed.
            if (spare.isEmpty()) {
                typedAll = false;
                continue;
            }
            code = spare.takeFirst();
            // The same keysym on both levels makes the key give this character with or without
            // Shift.
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(x, code, 2, both, 1);
            // Waits until the server has taken the new mapping before the key is pressed.
            XSync(x, False);
            m_display->borrowed.append(code);
        }
        if (shifted) XTestFakeKeyEvent(x, shift, True, CurrentTime);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(x, shift, False, CurrentTime);
        XSync(x, False);
    }
    // A client reads the changed map only when it handles the change, after the keys were already sent:
    // given back at once, the receiver could still look the key up in the restored map and type nothing.
    if (!m_display->borrowed.isEmpty()) m_restoreKeys.start();
    return typedAll;
}

// Clears both levels, which makes the codes spare again for the next `type`. Needs an open
// display: the timer is started only by `type`, and the destructor checks for itself.
void VoiceHost::restoreKeys() {
    ::Display* x = m_display->x;
    for (const KeyCode code : std::as_const(m_display->borrowed)) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(x, code, 2, none, 1);
    }
    m_display->borrowed.clear();
    XSync(x, False);
}

// Both parameters are taken by value, so they live in the coroutine for as long as it runs. A
// method that matches no branch ends in the ChannelError at the bottom.
QCoro::Task<QVariant> VoiceHost::handle(QString method, QVariant arguments) {
    if (method == u"enable") {
        // Answers whether the monitor is running now, so turning it off gives false, as does a
        // failed start.
        if (arguments.toBool()) co_return startMonitor();
        stopMonitor();
        co_return false;
    }
    if (method == u"blocklist") {
        // Each call replaces the whole list; an empty one lifts all blocks.
        m_blocklist.clear();
        for (const QVariant& key : arguments.toList())
            m_blocklist.insert(key.toString());
        co_return QVariant();
    }
    // No per-application microphone grant on this desktop.
    if (method == u"microphone") co_return QStringLiteral("authorized");
    if (method == u"requestMicrophone") co_return true;
    if (method == u"start") {
        m_gesture.begin(arguments.toMap().value(QStringLiteral("mode")).toString() == u"voice_note");
        co_return QVariant();
    }
    if (method == u"complete") {
        m_gesture.complete();
        co_return QVariant();
    }
    if (method == u"processing") {
        m_overlay->setPhase(VoiceOverlay::Phase::processing);
        co_return QVariant();
    }
    if (method == u"level") {
        m_overlay->setLevel(arguments.toDouble());
        co_return QVariant();
    }
    if (method == u"overlay") {
        const QString phase = arguments.toMap().value(QStringLiteral("phase")).toString();
        // A missing or unknown phase hides the overlay.
        m_overlay->setPhase(phase == u"recording"    ? VoiceOverlay::Phase::recording
                            : phase == u"processing" ? VoiceOverlay::Phase::processing
                                                     : VoiceOverlay::Phase::hidden);
        co_return QVariant();
    }
    if (method == u"insert") {
        if (!m_display->x) co_return QStringLiteral("blocked");
        // A modifier the user still holds would combine with the typed keys and turn text into
        // shortcuts, so nothing is typed and the app is told why. The display check has to come
        // first, as `modifiersHeld` uses the connection.
        if (modifiersHeld()) co_return QStringLiteral("modifiers_held");
        co_return type(arguments.toMap().value(QStringLiteral("text")).toString()) ? QStringLiteral("sent")
                                                                                   : QStringLiteral("failed");
    }
    if (method == u"openMicrophoneSettings") {
        // The desktop's own sound settings, when a known tool is installed.
        const QList<QStringList> tools{{QStringLiteral("pavucontrol")},
                                       {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
                                       {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")}};
        // Starts the first tool found, with the rest of its list as arguments; when none is
        // installed the call does nothing.
        for (const QStringList& tool : tools) {
            const QString program = QStandardPaths::findExecutable(tool.first());
            if (!program.isEmpty()) {
                QProcess::startDetached(program, tool.mid(1));
                break;
            }
        }
        co_return QVariant();
    }
    throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("tesra/voice has no method ") + method);
}

} // namespace tesra::platform::linux_host
