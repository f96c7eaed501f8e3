/*
 * Rewrites a macOS screen text for other systems in three passes over one string: key chords
 * first, then a table of fixed phrases, then the push-to-talk key's name. On macOS the text comes
 * back unchanged.
 */
#include "platform/platform_text.h"

#include "platform/hotkeys/shortcut_label.h"
#include "platform/voice/voice_key_names.h"

#include <array>
#include <utility>

namespace tesra::platform {

namespace {

// Longest first where one phrase holds another, so a sentence is replaced whole before its words are.
const std::array<std::pair<QStringView, QStringView>, 7> kLinuxWords{{
    {u"macOS asks permission before any app can press keys for you. Tesra uses it to paste the item you pick "
     u"straight into the app you were just in, and to grab your selection when you press the save and annotate "
     u"hotkey.",
     u"Tesra presses keys for you through the X server's XTest extension, which this session does not offer (a "
     u"Wayland session, for one). It is how Tesra pastes the item you pick straight into the app you were just "
     u"in, and grabs your selection when you press the save and annotate hotkey."},
    {u"Tesra needs Accessibility access to paste for you. Grant it in System Settings \u2192 Privacy & Security "
     u"\u2192 Accessibility.",
     u"Tesra can't press keys in this session (the X server's XTest extension is missing), so it can't paste for "
     u"you."},
    {u"in Finder", u"in your file manager"},
    {u"from the menu bar", u"from the tray icon"},
    {u"in menu bar", u"in the system tray"},
    {u"menu bar", u"system tray"},
    {u"ANYWHERE IN WINDOWS", u"ANYWHERE ON THE DESKTOP"},
}};

} // namespace

QString platformText(const QString& macText, HostOs os) {
    if (os == HostOs::MacOs) return macText;
    QString text = platformChords(macText, os);
    // Each row works on what the rows before it left. "from the menu bar" becomes "from the tray
    // icon"; were the plain "menu bar" row to run earlier, the result would be "from the system
    // tray". Matching is exact and case-sensitive, so a screen text reworded without its row keeps
    // the Mac wording, and the long sentences must still match after platformChords has run.
    for (const auto& [mac, ours] : kLinuxWords)
        text.replace(mac.toString(), ours.toString());
    // The push-to-talk key is named by the one helper the voice screens use.
    text.replace(pushToTalkKeyName(HostOs::MacOs), pushToTalkKeyName(os));
    return text;
}

} // namespace tesra::platform
