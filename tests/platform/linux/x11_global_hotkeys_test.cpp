#include "platform/linux/x11_global_hotkeys.h"

#include "platform/hotkeys/key_usage.h"
#include "x11_peers.h"

#include <QUuid>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

constexpr qint64 kK = kKeyboardUsagePage | 14;
constexpr qint64 kJ = kKeyboardUsagePage | 13;
constexpr qint64 kL = kKeyboardUsagePage | 15;
constexpr qint64 kSemicolon = kKeyboardUsagePage | 0x33;
constexpr quint16 kChordMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1;

SystemHotKey chord(qint64 usage) {
    return SystemHotKey{.usage = usage,
                        .modifiers = {HotkeyModifier::control, HotkeyModifier::alt, HotkeyModifier::shift},
                        .identifier = QUuid::createUuid()};
}

// Another X client on the same display that grabs keys on the root window.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // True when the server gave us the grab.
    bool grab(qint64 usage, quint16 modifiers) {
        const auto cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, *x11KeycodeForUsage(usage),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// Turns a lock key on for one scope: locks persist on the server across tests.
class LockOn {
public:
    explicit LockOn(QString key) : m_key(std::move(key)) { m_on = test::xdotool({QStringLiteral("key"), m_key}); }
    ~LockOn() {
        if (m_on) test::xdotool({QStringLiteral("key"), m_key});
    }
    LockOn(const LockOn&) = delete;
    LockOn& operator=(const LockOn&) = delete;

private:
    QString m_key;
    bool m_on = false;
};

TEST(X11GlobalHotkeys, ChordFromAnotherClientFiresWhateverTheLocks) {
    X11GlobalHotkeys hotkeys;
    int pressed = 0;
    ASSERT_TRUE(hotkeys.registerHotKey(chord(kK), [&] { ++pressed; }));

    const QStringList locks[] = {{},
                                 {QStringLiteral("Num_Lock")},
                                 {QStringLiteral("Caps_Lock")},
                                 {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}};
    for (const QStringList& keys : locks) {
        SCOPED_TRACE(keys.join(u'+').toStdString());
        std::vector<std::unique_ptr<LockOn>> on;
        for (const QString& key : keys)
            on.push_back(std::make_unique<LockOn>(key));
        const int before = pressed;
        ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+k")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed == before + 1; }, 5000));
    }
}

TEST(X11GlobalHotkeys, UnregisteringReleasesTheGrab) {
    X11GlobalHotkeys hotkeys;
    const SystemHotKey first = chord(kK);
    const SystemHotKey second = chord(kJ);
    ASSERT_TRUE(hotkeys.registerHotKey(first, [] {}));
    ASSERT_TRUE(hotkeys.registerHotKey(second, [] {}));

    OtherClient other;
    EXPECT_FALSE(other.grab(kK, kChordMask));
    hotkeys.unregisterHotKey(first.identifier);
    EXPECT_TRUE(other.grab(kK, kChordMask));
    EXPECT_FALSE(other.grab(kJ, kChordMask));
    hotkeys.unregisterAll();
    EXPECT_TRUE(other.grab(kJ, kChordMask | XCB_MOD_MASK_LOCK));
}

TEST(X11GlobalHotkeys, ChordHeldByAnotherClientFailsWhole) {
    OtherClient other;
    // Holding only the Caps Lock variant is enough to make the hotkey unreliable.
    ASSERT_TRUE(other.grab(kK, kChordMask | XCB_MOD_MASK_LOCK));

    X11GlobalHotkeys hotkeys;
    EXPECT_FALSE(hotkeys.registerHotKey(chord(kK), [] {}));
    // None of its other variants stays grabbed.
    OtherClient third;
    EXPECT_TRUE(third.grab(kK, kChordMask));

    EXPECT_TRUE(hotkeys.registerHotKey(chord(kJ), [] {}));
    EXPECT_FALSE(hotkeys.registerHotKey(chord(kKeyboardUsagePage | 0x3FF), [] {})) << "a key with no code";
}

// The server would grant this process a chord it already holds: a second hotkey on it is refused instead, and
// presses keep running the first one's action.
TEST(X11GlobalHotkeys, AChordAnotherOfOurHotkeysHoldsIsRefused) {
    // Keys no other test grabs: a grab of another client goes only once the server has seen it disconnect.
    X11GlobalHotkeys hotkeys;
    QStringList ran;
    const SystemHotKey first = chord(kL);
    ASSERT_TRUE(hotkeys.registerHotKey(first, [&] { ran << QStringLiteral("first"); }));
    EXPECT_FALSE(hotkeys.registerHotKey(chord(kL), [&] { ran << QStringLiteral("second"); }));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+l")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 5000));
    EXPECT_EQ(ran, QStringList{QStringLiteral("first")});

    // The same hotkey registered again moves, and its old chord is free for another.
    SystemHotKey moved = first;
    moved.usage = kSemicolon;
    EXPECT_TRUE(hotkeys.registerHotKey(moved, [] {}));
    EXPECT_TRUE(hotkeys.registerHotKey(chord(kL), [] {}));
    OtherClient other;
    EXPECT_FALSE(other.grab(kSemicolon, kChordMask));
    EXPECT_FALSE(other.grab(kL, kChordMask));
}

TEST(X11GlobalHotkeys, UsagesMapToEvdevKeycodes) {
    struct Case {
        int hid;
        int keycode;
    };
    // X key codes of the evdev keymap, as xmodmap -pke prints them.
    for (const Case& c : {Case{4, 38}, Case{29, 52}, Case{30, 10}, Case{39, 19}, Case{44, 65}, Case{58, 67},
                          Case{69, 96}, Case{79, 114}, Case{82, 111}, Case{54, 59}, Case{56, 61}}) {
        SCOPED_TRACE(c.hid);
        EXPECT_EQ(x11KeycodeForUsage(kKeyboardUsagePage | c.hid), c.keycode);
    }
    EXPECT_EQ(x11KeycodeForUsage(0x0C0000 | 4), std::nullopt) << "another usage page";
    EXPECT_EQ(x11ModifierMask({HotkeyModifier::meta, HotkeyModifier::control}), XCB_MOD_MASK_4 | XCB_MOD_MASK_CONTROL);
}

} // namespace
} // namespace tesra::platform::linux_host
