#pragma once

#include "data/prefs/analysis_speed.h"
#include "platform/hotkeys/hotkey_binding.h"
#include "platform/window/appearance.h"
#include "platform/window/popup_size.h"
#include "util/json/json_value.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tesra::prefs {

using platform::HotkeyBinding;

// Every user preference with its default: the in-memory form of prefs.json.
struct Preferences {
    platform::PopupSize popupSize = platform::PopupSize::small;
    bool mlEnrich = true;
    bool describeItems = true; // "rich_captions"
    bool describeEverything = true;
    bool describeAllOn = true;
    AnalysisSpeed analysisSpeed = AnalysisSpeed::balanced;
    qint64 modelsPrunedGen = 0;
    std::optional<QString> vectorModel;
    bool aiRecordsConverged = false;
    bool uprightRescanDone = false;
    bool aiOcr = true;
    bool aiImageTags = true;
    bool aiEmbeddings = true;
    bool aiContext = true;
    bool personalRank = true;
    bool multiCombine = false;
    bool snippetsOn = false;
    bool reminders = false;
    bool pasteAtCaret = false;
    bool pasteStackOn = false;
    platform::Appearance appearance = platform::Appearance::light;
    bool launchAtLogin = true;
    bool showTray = true;
    bool pasteOnSelect = true;
    bool promotionSound = false;
    bool vaultAnimation = true;
    bool coachMarksSeen = false;
    bool trayHintShown = false;
    bool keepHintShown = false;
    bool secondVaultNoticeDismissed = false;
    bool addPhoneNudgeShown = false;
    qint64 syncNudgeSnoozedUntil = 0;
    bool demoNudgeDismissed = false;
    bool captureTextOn = true;
    bool captureImagesOn = true;
    bool captureFilesOn = true;
    bool captureRichTextOn = true;
    bool pasteRichText = true;
    bool maskSecrets = true;
    bool clearSecretClip = true;
    int maxItemMb = 100;
    bool autoVault = false;
    std::optional<qint64> retainCount;
    std::optional<qint64> retainDays;
    std::optional<QString> saveDir;
    bool autoBackup = false;
    std::optional<QString> backupDir;
    std::optional<json::Object> backupWrap;
    // Fingerprint of the key backupWrap holds, so a run can tell the keychain's key is that one.
    std::optional<QString> backupKeyFp;
    qint64 lastBackupAt = 0;
    QString lastBackupSummary;
    QString deviceName;
    std::optional<QString> syncedAccount;
    bool mergeOfferDismissed = false;
    QSet<QString> customTags;
    QSet<QString> captureBlocklist;
    HotkeyBinding historyHotkey = defaultHistoryHotkey();
    HotkeyBinding captureHotkey = defaultCaptureHotkey();
    HotkeyBinding promoteHotkey = defaultPromoteHotkey();
    HotkeyBinding miniHotkey = defaultMiniHotkey();
    QList<HotkeyBinding> quickPasteHotkeys = defaultQuickPasteHotkeys();
    HotkeyBinding stackPushHotkey = defaultStackPushHotkey();
    HotkeyBinding stackPopHotkey = defaultStackPopHotkey();

    static HotkeyBinding defaultHistoryHotkey();
    static HotkeyBinding defaultCaptureHotkey();
    static HotkeyBinding defaultPromoteHotkey();
    static HotkeyBinding defaultMiniHotkey();
    static QList<HotkeyBinding> defaultQuickPasteHotkeys();
    static HotkeyBinding defaultStackPushHotkey();
    static HotkeyBinding defaultStackPopHotkey();

    [[nodiscard]] qint64 maxItemBytes() const { return qint64(maxItemMb) * 1'048'576; }
    // The keep hotkey's key chips joined with " + " (the picker's hint text).
    [[nodiscard]] QString keepHotkeyLabel() const { return promoteHotkey.display(); }

    // The whole file: keys in their fixed order, optional ones only when set.
    [[nodiscard]] json::Object toJson() const;

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// What reading prefs.json gives besides the values.
struct PrefsRead {
    Preferences prefs;
    // An upgrade changed values that must reach the file at once.
    bool resave = false;
    // The legacy size of the merge offer, consumed once by the holdback migration.
    qint64 legacyMergeOfferCount = 0;
};

// Reads the decoded file. A key holding a value of the wrong type is skipped on its own (its default stays)
// and the keys after it are still read, so one bad value never costs the user the rest of their settings.
[[nodiscard]] PrefsRead readPreferences(const json::Object& file);

// Trim, lower-case and drop a trailing ".exe": the form app keys take in the capture blocklist.
[[nodiscard]] QString normExe(const QString& appKey);

} // namespace tesra::prefs
