/*
 * Puts texts written for macOS through platformText and compares the result for each host:
 * unchanged for HostOs::MacOs, with Linux places, keys and permission wording for HostOs::Linux.
 * The host is an argument, so both halves run on whichever system builds the tests.
 */
#include "platform/platform_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesra::platform {
namespace {

TEST(PlatformText, MacPlacesAndKeysReadAsWhatLinuxHas) {
    struct Case {
        const char* mac;
        const char* onLinux;
    };
    // One text can need several replacements at once: in the first row Finder becomes "your file
    // manager" and ⌃⇧E becomes Ctrl+Shift+E. The permission rows swap whole sentences, since Linux
    // has no such setting to grant. The last row has nothing to replace and must come back
    // untouched.
    const std::vector<Case> cases = {
        {"Select text, pick a file in Finder, or copy an image, then press ⌃⇧E.",
         "Select text, pick a file in your file manager, or copy an image, then press Ctrl+Shift+E."},
        {"pause capture from the menu bar for an hour", "pause capture from the tray icon for an hour"},
        {"Show icon in menu bar", "Show icon in the system tray"},
        {"It lives in your menu bar.", "It lives in your system tray."},
        {"Hold Right Option and speak.", "Hold Right Alt and speak."},
        {"ANYWHERE IN WINDOWS", "ANYWHERE ON THE DESKTOP"},
        {"macOS asks permission before any app can press keys for you. Tesra uses it to paste the item you pick "
         "straight into the app you were just in, and to grab your selection when you press the save and annotate "
         "hotkey.",
         "Tesra presses keys for you through the X server's XTest extension, which this session does not offer (a "
         "Wayland session, for one). It is how Tesra pastes the item you pick straight into the app you were just "
         "in, and grabs your selection when you press the save and annotate hotkey."},
        {"Tesra needs Accessibility access to paste for you. Grant it in System Settings → Privacy & Security → "
         "Accessibility.",
         "Tesra can't press keys in this session (the X server's XTest extension is missing), so it can't paste for "
         "you."},
        {"nothing of a Mac here", "nothing of a Mac here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        // The literals hold characters outside ASCII, such as ⌃ and →, so they are decoded as
        // UTF-8 before the comparison.
        const QString mac = QString::fromUtf8(c.mac);
        EXPECT_EQ(platformText(mac, HostOs::MacOs), mac) << "the macOS build keeps its texts as written";
        EXPECT_EQ(platformText(mac, HostOs::Linux), QString::fromUtf8(c.onLinux));
    }
}

} // namespace
} // namespace tesra::platform
