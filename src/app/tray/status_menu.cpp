/*
 * Turns a snapshot of the application's state into the tray menu's entries and the tooltip text.
 * The functions keep no state and touch no tray: the same inputs give an equal list, so a caller
 * can rebuild the menu whenever something changes. Entries that make no sense in the current state
 * are left out, while disabled ones are there to be read.
 */
#include "app/tray/status_menu.h"

#include <QStringList>

namespace tesra::app {
namespace {

MenuItem item(const char* key, const QString& label, bool disabled = false) {
    return {.key = QString::fromLatin1(key), .label = label, .disabled = disabled};
}

MenuItem separator() { return {.type = MenuItem::Type::separator, .disabled = true}; }

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// Processing and launching show up only through busy, so going from one to the other leaves the
// key unchanged. A ready controller that is recording gives "true/true/true/false".
QString VoiceMenuState::key() const {
    return QStringList{flag(ready), flag(busy()), flag(recording), flag(pendingResult)}.join(u'/');
}

QList<MenuItem> statusMenu(const StatusMenuInputs& in) {
    QList<MenuItem> menu;
    menu.append(item("show", QStringLiteral("Open history")));
    menu.append(item("voice_settings", QStringLiteral("Voice settings")));
    // A new recording is offered only when nothing is under way and no earlier result is waiting.
    if (in.voice.ready && !in.voice.busy() && !in.voice.pendingResult) {
        menu.append(item("voice_dictate", QStringLiteral("Start dictation")));
        menu.append(item("voice_note", QStringLiteral("Save a voice note")));
    }
    if (in.voice.recording) menu.append(item("voice_stop", QStringLiteral("Stop recording")));
    // Recording counts as busy, so "Stop recording" is followed by this entry, while launching or
    // processing shows this one alone.
    if (in.voice.busy()) menu.append(item("voice_cancel", QStringLiteral("Cancel recording")));
    if (in.paused) {
        menu.append(item("resume", QStringLiteral("Resume capture")));
    } else {
        // Has no key of its own, since opening the submenu is not a command; the entries inside
        // carry the keys.
        menu.append({.label = QStringLiteral("Pause capture"),
                     .type = MenuItem::Type::submenu,
                     .submenu = {item("pause_10", QStringLiteral("For 10 minutes")),
                                 item("pause_60", QStringLiteral("For 1 hour")),
                                 item("pause_inf", QStringLiteral("Until I resume it")), separator(),
                                 item("pause_help", QStringLiteral("About pausing\u2026"))}});
    }
    if (in.pasteStackOn && in.stackCount > 0) {
        menu.append(item("stack_info", QStringLiteral("Paste stack: %1 queued").arg(in.stackCount), true));
        menu.append(item("stack_clear", QStringLiteral("Clear paste stack")));
    }
    // The key is the same in both states and only the label differs, so the click handler has to
    // tell them apart itself.
    menu.append(
        item("connect", in.connected ? QStringLiteral("Sync: connected") : QStringLiteral("Connect to sync\u2026")));
    if (in.availableUpdate) {
        menu.append(item("install_update", QStringLiteral("Install update ") + *in.availableUpdate));
    } else {
        menu.append(item("check_update", QStringLiteral("Check for updates\u2026")));
    }
    if (!in.updateNote.isEmpty()) menu.append(item("update_note", in.updateNote, true));
    menu.append(separator());
    menu.append(item("help", QStringLiteral("Help\u2026")));
    menu.append(item("quit", QStringLiteral("Quit Tesra")));
    return menu;
}

QString trayTooltip(bool paused, bool pasteStackOn, int stackCount) {
    QStringList parts{paused ? QStringLiteral("Tesra: paused") : QStringLiteral("Tesra: capturing")};
    if (pasteStackOn && stackCount > 0) parts.append(QStringLiteral("stack %1").arg(stackCount));
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace tesra::app
