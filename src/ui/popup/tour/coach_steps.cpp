/*
 * Produces the guided tour as plain data: an ordered list of steps, each with a target key, a
 * title, a body and an optional help topic. The function keeps no state, so the result depends on
 * its arguments alone, and the order of the appends is the order of the tour. Two flags add
 * optional steps at fixed places among the permanent ones, so a step's index can shift between
 * calls and shouldn't be used to identify it.
 */
#include "ui/popup/tour/coach_steps.h"

#include "platform/platform_text.h"
#include "ui/popup/header/popup_header.h"
#include "ui/popup/popup_view.h"

namespace tesra::ui {

QList<CoachStep> coachSteps(bool pasteStackOn, bool voicePresent, platform::HostOs os) {
    // Builds one step from literals. Titles and bodies are read as UTF-8 because the text may hold
    // key symbols such as ⌃ and ⇧; target keys are plain ASCII, so Latin-1 is enough. Only the
    // body goes through platformText(), so a chord written in a title would not be adapted to
    // `os`.
    const auto step = [os](const char* target, const char* title, const char* body, std::optional<QString> help) {
        return CoachStep{.target = QString::fromLatin1(target),
                         .title = QString::fromUtf8(title),
                         .body = platform::platformText(QString::fromUtf8(body), os),
                         .helpTopic = std::move(help)};
    };
    // Wraps a topic key in the optional that `step` expects; a step without a help topic passes
    // std::nullopt instead.
    const auto topic = [](const char* key) { return std::optional<QString>(QString::fromLatin1(key)); };
    // The seven steps that are present whatever the flags say. Two neighbouring steps share
    // kFirstRowKey, so a target key does not identify a single step.
    QList<CoachStep> steps{
        step(PopupView::kSearchKey, "Find anything, instantly",
             "Search by keyword or by meaning. Tesra reads text, screenshots and files on-device, so \"that receipt\" "
             "or \"the api key\" just finds it.",
             topic("find.search")),
        step(kSummonKey, "Summon it from anywhere",
             "⌃⇧Q opens this window over whatever you are doing. ⌃⇧Space opens the small picker right at your "
             "cursor.",
             topic("help.shortcuts")),
        step(PopupHeader::kComposeKey, "Add things yourself",
             "Hit + for a quick note, or paste and drop in text, files and screenshots. Everything you copy is "
             "captured here automatically, too.",
             topic("capture.compose")),
        step(PopupView::kFirstRowKey, "Paste it back",
             "Pick a row and press Enter. It lands in the app you came from. ⌃⇧1 to ⌃⇧5 paste your five most recent "
             "copies without opening anything.",
             topic("paste.onSelect")),
        step(PopupView::kFirstRowKey, "Tag and describe for recall",
             "Open any item to edit its tags and description. Tesra auto-tags, but a quick tweak makes it far easier "
             "to find later.",
             topic("keep.tags")),
        step(PopupView::kScopeKey, "Keep what matters",
             "Copies come and go. Keep one and it stays forever, on every device. Select a row and click the gem, "
             "press ⌘K here, or ⌃⇧W from any app. Vault shows only what you kept.",
             topic("keep.vault")),
        step(kSummonKey, "Save and name it",
             "Select text, pick a file in Finder, or copy an image, then press ⌃⇧E. The editor opens so you can name "
             "it, and it goes straight to your vault.",
             topic("capture.annotate")),
    };
    // When on, this becomes the eighth step, right after the seven above and before the settings
    // steps.
    if (pasteStackOn)
        steps.append(step(kSummonKey, "The paste stack",
                          "⌃⌥D queues what you copy. ⌃⌥B pastes the next one out. Copy five things, then paste them "
                          "back in order.",
                          topic("paste.stack")));
    steps.append(step(PopupHeader::kSettingsKey, "Decide what never gets captured",
                      "Settings, Capture: block apps like your password manager, and pause capture from the menu bar "
                      "for an hour or a day. Keys and passwords are held back by default.",
                      topic("capture.blocklist")));
    steps.append(step(PopupHeader::kSettingsKey, "Only you can read it",
                      "Your vault is locked with your passphrase and Tesra never sees it. The recovery kit is the one "
                      "way back if you forget it. Settings, Sync and account, Security.",
                      topic("privacy.recoveryKit")));
    steps.append(step(PopupHeader::kSettingsKey, "Add your phone",
                      "Settings, Sync and account, Add a device. Point your phone's camera at the code, and "
                      "everything you keep shows up there too.",
                      topic("sync.addDevice")));
    // Placed after the settings steps and before the closing one, so the list of shortcuts stays
    // last with or without it.
    if (voicePresent)
        steps.append(step(kSummonKey, "Talk instead of type",
                          "Hold Right Option and speak. The words land in whatever you were typing into, and a copy is "
                          "kept here. Turn it on in Settings, Voice.",
                          std::nullopt));
    steps.append(step(PopupView::kHelpKey, "Every shortcut, one place",
                      "The question mark lists every shortcut and search trick. Settings, General lets you change any "
                      "of them.",
                      topic("help.shortcuts")));
    // The size is 7 + 3 + 1 = 11 with both flags off, 12 with one on and 13 with both.
    return steps;
}

} // namespace tesra::ui
