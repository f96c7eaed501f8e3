#include "data/prefs/preferences.h"

#include <cmath>
#include <limits>

namespace tesra::repo {
namespace {

HotkeyBinding chord(bool ctrl, bool shift, bool alt, qint64 usage, const char* label) {
    return HotkeyBinding{
        .ctrl = ctrl, .shift = shift, .alt = alt, .win = false, .usage = usage, .label = QString::fromLatin1(label)};
}

// Typed reads of one key: none for absent, null, or a value of another type (which is then skipped).
class Reader {
public:
    explicit Reader(const json::Object& file) : m_file(file) {}

    [[nodiscard]] std::optional<bool> boolean(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isBool()) return std::nullopt;
        return v->toBool();
    }
    [[nodiscard]] std::optional<QString> text(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isString()) return std::nullopt;
        return v->toString();
    }
    // A JSON integer only: 3.0 or 2.5 is a different type for an integer preference.
    [[nodiscard]] std::optional<qint64> integer(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isInt()) return std::nullopt;
        return v->toInt();
    }
    // Any number, truncated toward zero; one beyond the 64-bit range counts as the wrong type.
    [[nodiscard]] std::optional<qint64> truncated(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isNumber()) return std::nullopt;
        if (v->isInt()) return v->toInt();
        const double d = std::trunc(v->toDouble());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return qint64(d);
    }
    [[nodiscard]] std::optional<json::Object> object(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isObject()) return std::nullopt;
        return v->toObject();
    }
    // An element that is not a text is skipped alone: dropping the whole set would empty it at the next save.
    [[nodiscard]] std::optional<QSet<QString>> textSet(const char* key) const {
        const json::Value* v = present(key);
        if (!v || !v->isArray()) return std::nullopt;
        QSet<QString> set;
        for (const json::Value& e : v->toArray()) {
            if (e.isString()) set.insert(e.toString());
        }
        return set;
    }
    [[nodiscard]] const json::Value* present(const char* key) const {
        const json::Value* v = m_file.find(QString::fromLatin1(key));
        return v && !v->isNull() ? v : nullptr;
    }

private:
    const json::Object& m_file;
};

template <typename T>
void take(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The stored binding, unless it is missing, invalid, or still the chord an earlier version shipped as default.
HotkeyBinding upgradedHotkey(const Reader& r, const char* key, const HotkeyBinding& oldDefault,
                             const HotkeyBinding& newDefault) {
    const json::Value* v = r.present(key);
    const auto stored = v ? HotkeyBinding::fromJson(*v) : std::nullopt;
    if (!stored || stored->sameChordAs(oldDefault)) return newDefault;
    return *stored;
}

// Sets have no order of their own; sorting keeps the file stable from save to save.
json::Array sortedArray(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    json::Array array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

} // namespace

HotkeyBinding Preferences::defaultHistoryHotkey() { return chord(true, true, false, 0x70014, "Q"); }
HotkeyBinding Preferences::defaultCaptureHotkey() { return chord(true, true, false, 0x70008, "E"); }
HotkeyBinding Preferences::defaultPromoteHotkey() { return chord(true, true, false, 0x7001A, "W"); }
HotkeyBinding Preferences::defaultMiniHotkey() { return chord(true, true, false, 0x7002C, "Space"); }
HotkeyBinding Preferences::defaultStackPushHotkey() { return chord(true, false, true, 0x70007, "D"); }
HotkeyBinding Preferences::defaultStackPopHotkey() { return chord(true, false, true, 0x70005, "B"); }

QList<HotkeyBinding> Preferences::defaultQuickPasteHotkeys() {
    QList<HotkeyBinding> keys;
    for (int i = 0; i < 5; ++i)
        keys.append(chord(true, true, false, 0x7001E + i, QByteArray::number(i + 1).constData()));
    return keys;
}

json::Object Preferences::toJson() const {
    json::Object o;
    o.set("popup_size", platform::name(popupSize));
    o.set("ml_enrich", mlEnrich);
    o.set("rich_captions", describeItems);
    o.set("describe_everything", describeEverything);
    o.set("describe_all_on", describeAllOn);
    o.set("analysis_speed", ai::name(analysisSpeed));
    o.set("models_pruned_gen", modelsPrunedGen);
    if (vectorModel) o.set("vector_model", *vectorModel);
    o.set("ai_records_converged", aiRecordsConverged);
    o.set("upright_rescan_done", uprightRescanDone);
    o.set("ai_ocr", aiOcr);
    o.set("ai_image_tags", aiImageTags);
    o.set("ai_embeddings", aiEmbeddings);
    o.set("ai_context", aiContext);
    o.set("personal_rank", personalRank);
    o.set("feature_multi_combine", multiCombine);
    o.set("feature_snippets", snippetsOn);
    o.set("feature_reminders", reminders);
    o.set("feature_paste_at_caret", pasteAtCaret);
    o.set("feature_paste_stack", pasteStackOn);
    o.set("appearance", platform::name(appearance));
    o.set("launch_at_login", launchAtLogin);
    o.set("show_tray", showTray);
    o.set("paste_on_select2", pasteOnSelect);
    o.set("promotion_sound", promotionSound);
    o.set("vault_animation", vaultAnimation);
    o.set("coach_seen", coachMarksSeen);
    o.set("tray_hint_shown", trayHintShown);
    o.set("keep_hint_shown", keepHintShown);
    o.set("second_vault_notice_dismissed", secondVaultNoticeDismissed);
    o.set("add_phone_nudge_shown", addPhoneNudgeShown);
    o.set("sync_nudge_snoozed_until", syncNudgeSnoozedUntil);
    o.set("demo_nudge_dismissed", demoNudgeDismissed);
    o.set("capture_text", captureTextOn);
    o.set("capture_images", captureImagesOn);
    o.set("capture_files", captureFilesOn);
    o.set("capture_rich_text", captureRichTextOn);
    o.set("paste_rich_text", pasteRichText);
    o.set("mask_secrets", maskSecrets);
    o.set("clear_secret_clip", clearSecretClip);
    o.set("max_item_mb", maxItemMb);
    o.set("auto_vault", autoVault);
    if (retainCount) o.set("retain_count", *retainCount);
    if (retainDays) o.set("retain_days", *retainDays);
    if (saveDir) o.set("save_dir", *saveDir);
    o.set("auto_backup", autoBackup);
    if (backupDir) o.set("backup_dir", *backupDir);
    if (backupWrap) o.set("backup_wrap", *backupWrap);
    if (backupKeyFp) o.set("backup_key_fp", *backupKeyFp);
    if (lastBackupAt > 0) o.set("last_backup_at", lastBackupAt);
    if (!lastBackupSummary.isEmpty()) o.set("last_backup_summary", lastBackupSummary);
    o.set("device_name", deviceName);
    if (syncedAccount) o.set("synced_account", *syncedAccount);
    if (mergeOfferDismissed) o.set("merge_offer_dismissed", true);
    o.set("custom_tags", sortedArray(customTags));
    o.set("capture_blocklist", sortedArray(captureBlocklist));
    o.set("hk_history", historyHotkey.toJson());
    o.set("hk_capture", captureHotkey.toJson());
    o.set("hk_promote", promoteHotkey.toJson());
    o.set("hk_mini", miniHotkey.toJson());
    json::Array quick;
    for (const HotkeyBinding& b : quickPasteHotkeys)
        quick.append(b.toJson());
    o.set("hk_quick_paste", quick);
    o.set("hk_stack_push", stackPushHotkey.toJson());
    o.set("hk_stack_pop", stackPopHotkey.toJson());
    return o;
}

PrefsRead readPreferences(const json::Object& file) {
    const Reader r(file);
    PrefsRead out;
    Preferences& p = out.prefs;
    p.popupSize = platform::popupSizeByName(r.text("popup_size"));
    take(p.mlEnrich, r.boolean("ml_enrich"));
    take(p.describeItems, r.boolean("rich_captions"));
    take(p.describeEverything, r.boolean("describe_everything"));
    // Earlier versions shipped captions off; every install is moved to describing everything once.
    p.describeAllOn = r.boolean("describe_all_on").value_or(false);
    if (!p.describeAllOn) {
        p.describeItems = p.describeEverything = p.describeAllOn = true;
        out.resave = true;
    }
    p.analysisSpeed = ai::analysisSpeedByName(r.text("analysis_speed"));
    take(p.modelsPrunedGen, r.integer("models_pruned_gen"));
    p.vectorModel = r.text("vector_model");
    take(p.aiRecordsConverged, r.boolean("ai_records_converged"));
    take(p.uprightRescanDone, r.boolean("upright_rescan_done"));
    take(p.aiOcr, r.boolean("ai_ocr"));
    take(p.aiImageTags, r.boolean("ai_image_tags"));
    take(p.aiEmbeddings, r.boolean("ai_embeddings"));
    take(p.aiContext, r.boolean("ai_context"));
    take(p.personalRank, r.boolean("personal_rank"));
    take(p.multiCombine, r.boolean("feature_multi_combine"));
    take(p.snippetsOn, r.boolean("feature_snippets"));
    take(p.reminders, r.boolean("feature_reminders"));
    take(p.pasteAtCaret, r.boolean("feature_paste_at_caret"));
    take(p.pasteStackOn, r.boolean("feature_paste_stack"));
    p.appearance = platform::appearanceByName(r.text("appearance"));
    take(p.launchAtLogin, r.boolean("launch_at_login"));
    take(p.showTray, r.boolean("show_tray"));
    take(p.pasteOnSelect, r.boolean("paste_on_select2"));
    if (const auto sound = r.boolean("promotion_sound")) {
        p.promotionSound = *sound;
    } else if (!r.present("promotion_sound")) {
        take(p.promotionSound, r.boolean("sound_on_capture"));
    }
    take(p.vaultAnimation, r.boolean("vault_animation"));
    take(p.coachMarksSeen, r.boolean("coach_seen"));
    take(p.trayHintShown, r.boolean("tray_hint_shown"));
    take(p.keepHintShown, r.boolean("keep_hint_shown"));
    take(p.secondVaultNoticeDismissed, r.boolean("second_vault_notice_dismissed"));
    take(p.addPhoneNudgeShown, r.boolean("add_phone_nudge_shown"));
    take(p.syncNudgeSnoozedUntil, r.truncated("sync_nudge_snoozed_until"));
    take(p.demoNudgeDismissed, r.boolean("demo_nudge_dismissed"));
    take(p.captureTextOn, r.boolean("capture_text"));
    take(p.captureImagesOn, r.boolean("capture_images"));
    take(p.captureFilesOn, r.boolean("capture_files"));
    take(p.captureRichTextOn, r.boolean("capture_rich_text"));
    take(p.pasteRichText, r.boolean("paste_rich_text"));
    take(p.maskSecrets, r.boolean("mask_secrets"));
    take(p.clearSecretClip, r.boolean("clear_secret_clip"));
    if (const auto mb = r.truncated("max_item_mb")) p.maxItemMb = int(std::clamp<qint64>(*mb, 1, 100));
    take(p.autoVault, r.boolean("auto_vault"));
    p.retainCount = r.truncated("retain_count");
    p.retainDays = r.truncated("retain_days");
    p.saveDir = trimmedNonEmpty(r.text("save_dir"));
    take(p.autoBackup, r.boolean("auto_backup"));
    p.backupDir = trimmedNonEmpty(r.text("backup_dir"));
    p.backupWrap = r.object("backup_wrap");
    p.backupKeyFp = r.text("backup_key_fp");
    take(p.lastBackupAt, r.truncated("last_backup_at"));
    take(p.lastBackupSummary, r.text("last_backup_summary"));
    take(p.deviceName, r.text("device_name"));
    p.syncedAccount = r.text("synced_account");
    take(p.mergeOfferDismissed, r.boolean("merge_offer_dismissed"));
    take(out.legacyMergeOfferCount, r.truncated("merge_offer_count"));
    take(p.customTags, r.textSet("custom_tags"));
    take(p.captureBlocklist, r.textSet("capture_blocklist"));

    p.historyHotkey =
        upgradedHotkey(r, "hk_history", chord(true, true, false, 458777, "V"), Preferences::defaultHistoryHotkey());
    p.captureHotkey =
        upgradedHotkey(r, "hk_capture", chord(true, false, true, 458758, "C"), Preferences::defaultCaptureHotkey());
    p.promoteHotkey =
        upgradedHotkey(r, "hk_promote", chord(true, false, true, 458771, "P"), Preferences::defaultPromoteHotkey());
    if (const json::Value* quick = r.present("hk_quick_paste"); quick && quick->isArray()) {
        const json::Array& entries = quick->toArray();
        for (int i = 0; i < 5 && i < entries.size(); ++i) {
            if (const auto b = HotkeyBinding::fromJson(entries[i])) p.quickPasteHotkeys[i] = *b;
        }
    }
    p.stackPushHotkey = upgradedHotkey(r, "hk_stack_push", chord(true, true, false, 458759, "D"),
                                       Preferences::defaultStackPushHotkey());
    p.stackPopHotkey =
        upgradedHotkey(r, "hk_stack_pop", chord(true, true, false, 458757, "B"), Preferences::defaultStackPopHotkey());
    if (const json::Value* mini = r.present("hk_mini")) {
        if (const auto b = HotkeyBinding::fromJson(*mini)) p.miniHotkey = *b;
    }
    return out;
}

QString normExe(const QString& appKey) {
    QString key = appKey.trimmed().toLower();
    if (key.endsWith(QLatin1String(".exe"))) key.chop(4);
    return key;
}

} // namespace tesra::repo
