/*
 * Checks the hotkey binding from end to end: its stored JSON form, its display text, its
 * comparison and registration, and how it is recorded from key presses. A binding names a physical
 * key by its HID usage and keeps a label only for show. Key events are built by hand with native
 * codes, and the host system is passed as a parameter, so the Linux and macOS rules both run on
 * any machine. The last test covers the key code tables that the recording rests on.
 */
#include "platform/hotkeys/hotkey_binding.h"

#include "platform/hotkeys/key_usage.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <vector>

namespace tesra::platform {
namespace {

// The HID keyboard page, 7, sits in the upper 16 bits and the key's number, 25 for V, in the
// lower: 7 * 65536 + 25 = 458777.
constexpr qint64 kV = 458777;
const HotkeyBinding kCmdShiftV{.shift = true, .win = true, .usage = kV, .label = QStringLiteral("V")};

TEST(HotkeyBindingJson, WritesTheStoredFormAndReadsItBack) {
    // Compares the text itself, so the field order, the flags written out as false and the missing
    // spaces all belong to the stored form.
    EXPECT_EQ(json::write(kCmdShiftV.toJson()),
              QStringLiteral(R"({"ctrl":false,"shift":true,"alt":false,"win":true,"usage":458777,"label":"V"})"));
    EXPECT_EQ(HotkeyBinding::fromJson(json::parse(json::write(kCmdShiftV.toJson()))), kCmdShiftV);
}

TEST(HotkeyBindingJson, ReadsLeniently) {
    struct Case {
        const char* json;
        std::optional<HotkeyBinding> want;
    };
    const HotkeyBinding plainV{.usage = kV, .label = QStringLiteral("V")};
    // Usages are cut towards zero, so 458777.9 gives 458777 and -0.5 gives 0. A flag counts only
    // as a JSON true; "true" and 1 read as false without spoiling the binding. The usage must be a
    // number and the label a string. Values outside 64 bits are refused before conversion, which
    // would be undefined: 9223372036854775808 is 2^63, one more than a qint64 can hold.
    const std::vector<Case> cases = {
        {R"({"usage":458777.9,"label":"V"})", plainV},
        {R"({"ctrl":"true","shift":1,"alt":null,"usage":458777,"label":"V"})", plainV},
        {R"({"label":"V","usage":458777,"win":true})", HotkeyBinding{.win = true, .usage = kV, .label = "V"}},
        {R"({"usage":-0.5,"label":"x"})", HotkeyBinding{.usage = 0, .label = QStringLiteral("x")}},
        {R"({"usage":"458777","label":"V"})", std::nullopt},
        {R"({"usage":458777})", std::nullopt},
        {R"({"usage":458777,"label":86})", std::nullopt},
        {R"({"usage":1e300,"label":"V"})", std::nullopt},
        {R"({"usage":-1e300,"label":"V"})", std::nullopt},
        {R"({"usage":9223372036854775808.0,"label":"V"})", std::nullopt},
        {R"([458777,"V"])", std::nullopt},
        {R"("V")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(HotkeyBinding::fromJson(json::parse(QString::fromLatin1(c.json))), c.want);
    }
}

TEST(HotkeyBinding, ChipsDisplayAndModifiersFollowTheFixedOrder) {
    // Alt comes before Shift on screen, while the stored JSON has Shift first, so neither order
    // can be derived from the other.
    const HotkeyBinding all{.ctrl = true, .shift = true, .alt = true, .win = true, .usage = kV, .label = "V"};
    EXPECT_EQ(all.display(HostOs::MacOs), QStringLiteral("Ctrl + Option + Shift + Cmd + V"));
    EXPECT_EQ(all.display(HostOs::Linux), QStringLiteral("Ctrl + Alt + Shift + Super + V"));
    EXPECT_EQ(all.modifiers(), (QList<HotkeyModifier>{HotkeyModifier::control, HotkeyModifier::alt,
                                                      HotkeyModifier::shift, HotkeyModifier::meta}));
    EXPECT_EQ(kCmdShiftV.chipsOn(HostOs::MacOs),
              (QStringList{QStringLiteral("Shift"), QStringLiteral("Cmd"), QStringLiteral("V")}));
    const HotkeyBinding bare{.usage = 458792, .label = QStringLiteral("ENTER")};
    EXPECT_EQ(bare.display(), QStringLiteral("ENTER"));
    EXPECT_TRUE(bare.modifiers().isEmpty());
}

TEST(HotkeyBinding, ChordIgnoresTheLabelAndEachRegistrationIsNew) {
    // Only the modifiers and the usage make the chord. The label may differ, for example after a
    // change in naming, and the chord is still the same.
    HotkeyBinding relabelled = kCmdShiftV;
    relabelled.label = QStringLiteral("v (old)");
    EXPECT_TRUE(kCmdShiftV.sameChordAs(relabelled));
    HotkeyBinding otherKey = kCmdShiftV;
    otherKey.usage = kV + 1;
    EXPECT_FALSE(kCmdShiftV.sameChordAs(otherKey));
    HotkeyBinding withCtrl = kCmdShiftV;
    withCtrl.ctrl = true;
    EXPECT_FALSE(kCmdShiftV.sameChordAs(withCtrl));

    const SystemHotKey first = kCmdShiftV.toHotKey();
    const SystemHotKey second = kCmdShiftV.toHotKey();
    EXPECT_EQ(first.usage, kV);
    EXPECT_EQ(first.modifiers, kCmdShiftV.modifiers());
    EXPECT_TRUE(first.systemWide);
    // Each conversion draws a fresh random identifier, so two registrations of one chord can be
    // told apart; anyone who wants to unregister has to keep the object that was registered.
    EXPECT_NE(first.identifier, second.identifier);
    EXPECT_EQ(first.identifier.version(), QUuid::Random);
}

TEST(HotkeyBindingRecorder, ModifierOrFnAloneNeverMakesABinding) {
    // The left and right usages of the four modifiers, plus 18 for Fn. The shift flag is set
    // throughout, so it is the key itself that rules the press out, not a lack of modifiers.
    for (qint64 usage : {458976, 458980, 458977, 458981, 458978, 458982, 458979, 458983, 18}) {
        SCOPED_TRACE(usage);
        EXPECT_EQ(HotkeyBinding::fromKeyPress({.usage = usage, .caption = QStringLiteral("Shift"), .shift = true}),
                  std::nullopt);
    }
    EXPECT_EQ(HotkeyBinding::fromKeyPress({.usage = kV, .caption = QString(), .ctrl = true}), std::nullopt);
    EXPECT_EQ(HotkeyBinding::fromKeyPress({.usage = std::nullopt, .caption = QStringLiteral("v"), .ctrl = true}),
              std::nullopt);
    // A key without modifiers is accepted, and its caption is turned into upper case for the
    // label.
    EXPECT_EQ(HotkeyBinding::fromKeyPress({.usage = kV, .caption = QStringLiteral("v")}),
              (HotkeyBinding{.usage = kV, .label = QStringLiteral("V")}));
}

TEST(HotkeyBindingRecorder, ReadsPhysicalKeyCaptionAndModifiersFromAQtKeyEvent) {
    // X11 key codes are the kernel's evdev codes plus 8, and 47 is the evdev code for V.
    constexpr quint32 kX11KeyCodeOfV = 47 + 8;
    const QKeyEvent superV(QEvent::KeyPress, Qt::Key_V, Qt::MetaModifier, kX11KeyCodeOfV, 0, 0, QStringLiteral("v"));
    EXPECT_EQ(HotkeyBinding::fromEvent(superV, HostOs::Linux),
              (HotkeyBinding{.win = true, .usage = kV, .label = QStringLiteral("V")}));

    // The event carries no text, so the label F5 has to come from the key and not from what was
    // typed.
    const QKeyEvent ctrlAltF5(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, 63 + 8, 0, 0);
    EXPECT_EQ(HotkeyBinding::fromEvent(ctrlAltF5, HostOs::Linux),
              (HotkeyBinding{.ctrl = true, .alt = true, .usage = 458814, .label = QStringLiteral("F5")}));

    const QKeyEvent leftShift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 42 + 8, 0, 0);
    EXPECT_EQ(HotkeyBinding::fromEvent(leftShift, HostOs::Linux), std::nullopt);
}

TEST(HotkeyBindingRecorder, OnMacOsReadsTheVirtualKeyAndCommandAsWin) {
    // Qt on macOS reports Command as the Control modifier and Control as Meta.
    const QKeyEvent cmdV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, 0, 0x09, 0, QStringLiteral("v"));
    EXPECT_EQ(HotkeyBinding::fromEvent(cmdV, HostOs::MacOs),
              (HotkeyBinding{.win = true, .usage = kV, .label = QStringLiteral("V")}));
    // The scan code is 0 in these macOS events, so the physical key can only come from the native
    // virtual key: 0x09 for V above, 0x31 for Space here.
    const QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::MetaModifier, 0, 0x31, 0);
    EXPECT_EQ(HotkeyBinding::fromEvent(ctrlSpace, HostOs::MacOs),
              (HotkeyBinding{.ctrl = true, .usage = 458796, .label = QStringLiteral("SPACE")}));
    const QKeyEvent fn(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, 0x3F, 0);
    EXPECT_EQ(HotkeyBinding::fromEvent(fn, HostOs::MacOs), std::nullopt);
    // Right Command arrives looking like a Control press with Control held. It is still a modifier
    // on its own and makes no binding.
    const QKeyEvent rightCommand(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0, 0x36, 0);
    EXPECT_EQ(HotkeyBinding::fromEvent(rightCommand, HostOs::MacOs), std::nullopt);
}

TEST(KeyUsage, EvdevAndHidUsageMapBothWays) {
    EXPECT_EQ(hidUsageForEvdevCode(47), kV);
    EXPECT_EQ(hidUsageForEvdevCode(29), 458976); // Left Control
    EXPECT_EQ(hidUsageForEvdevCode(0), std::nullopt);
    EXPECT_EQ(evdevCodeForHidUsage(18), std::nullopt); // Fn is on no keyboard page
    // Codes without a usage are skipped. The round trip also proves that no two codes share a
    // usage, since the way back could return only one of them.
    for (int code = 0; code < 256; ++code) {
        if (const auto usage = hidUsageForEvdevCode(code)) {
            SCOPED_TRACE(code);
            EXPECT_EQ(evdevCodeForHidUsage(*usage), code);
        }
    }
}

} // namespace
} // namespace tesra::platform
