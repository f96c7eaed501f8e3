#include "data/prefs/preferences.h"

#include "util/meta/member_count.h"

#include <array>
#include <cmath>
#include <limits>

namespace tesra::prefs {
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

namespace {

// One key of prefs.json: how it is written from the preferences and read back into them. A key read from a value
// of another type is skipped and keeps its default.
struct PrefKey {
    const char* key;
    void (*write)(const Preferences& p, json::Object& o, const char* key);
    void (*read)(const Reader& r, const char* key, PrefsRead& out);
};

template <bool Preferences::*Member>
PrefKey flag(const char* key) {
    return PrefKey{key, [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.*Member); },
                   [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.*Member, r.boolean(k)); }};
}

// A whole number: `Whole` reads a JSON integer only, else any number truncated toward zero.
enum class Whole { integerOnly, truncated };

template <qint64 Preferences::*Member, Whole kWhole>
PrefKey number(const char* key) {
    return PrefKey{key, [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.*Member); },
                   [](const Reader& r, const char* k, PrefsRead& out) {
                       take(out.prefs.*Member, kWhole == Whole::integerOnly ? r.integer(k) : r.truncated(k));
                   }};
}

// The writer of an optional key: the key is left out while unset.
template <auto Member>
void writeIfSet(const Preferences& p, json::Object& o, const char* k) {
    if (p.*Member) o.set(k, *(p.*Member));
}

// Written only when set; anything but a number reads as unset.
template <std::optional<qint64> Preferences::*Member>
PrefKey optionalNumber(const char* key) {
    return PrefKey{key, &writeIfSet<Member>,
                   [](const Reader& r, const char* k, PrefsRead& out) { out.prefs.*Member = r.truncated(k); }};
}

// Written only when set; anything but a text reads as unset.
template <std::optional<QString> Preferences::*Member>
PrefKey optionalText(const char* key) {
    return PrefKey{key, &writeIfSet<Member>,
                   [](const Reader& r, const char* k, PrefsRead& out) { out.prefs.*Member = r.text(k); }};
}

// A folder: written only when set; blank or anything but a text reads as unset, and spaces around it are dropped.
template <std::optional<QString> Preferences::*Member>
PrefKey folder(const char* key) {
    return PrefKey{key, &writeIfSet<Member>, [](const Reader& r, const char* k, PrefsRead& out) {
                       out.prefs.*Member = trimmedNonEmpty(r.text(k));
                   }};
}

template <QSet<QString> Preferences::*Member>
PrefKey textSet(const char* key) {
    return PrefKey{key, [](const Preferences& p, json::Object& o, const char* k) { o.set(k, sortedArray(p.*Member)); },
                   [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.*Member, r.textSet(k)); }};
}

// A hotkey whose stored chord is replaced by the new default while it is still the one an earlier version shipped.
template <HotkeyBinding Preferences::*Member, HotkeyBinding (*kDefault)(), HotkeyBinding (*kOldDefault)()>
PrefKey hotkey(const char* key) {
    return PrefKey{key, [](const Preferences& p, json::Object& o, const char* k) { o.set(k, (p.*Member).toJson()); },
                   [](const Reader& r, const char* k, PrefsRead& out) {
                       out.prefs.*Member = upgradedHotkey(r, k, kOldDefault(), kDefault());
                   }};
}

HotkeyBinding oldHistoryHotkey() { return chord(true, true, false, 458777, "V"); }
HotkeyBinding oldCaptureHotkey() { return chord(true, false, true, 458758, "C"); }
HotkeyBinding oldPromoteHotkey() { return chord(true, false, true, 458771, "P"); }
HotkeyBinding oldStackPushHotkey() { return chord(true, true, false, 458759, "D"); }
HotkeyBinding oldStackPopHotkey() { return chord(true, true, false, 458757, "B"); }

// One key per member: a preference added without its key fails to compile here rather than being lost at the
// next start.
constexpr int kPreferenceCount = meta::memberCount<Preferences>();
static_assert(kPreferenceCount == 63, "a new preference needs its key in prefKeys()");

// Every key of prefs.json, in the order the file is written. Each is read independently of the others, except that
// "describe_all_on" reads after the two caption switches it may turn on.
const std::array<PrefKey, kPreferenceCount>& prefKeys() {
    static const std::array<PrefKey, kPreferenceCount> keys{{
        {"popup_size",
         [](const Preferences& p, json::Object& o, const char* k) { o.set(k, platform::name(p.popupSize)); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             out.prefs.popupSize = platform::popupSizeByName(r.text(k));
         }},
        flag<&Preferences::mlEnrich>("ml_enrich"),
        flag<&Preferences::describeItems>("rich_captions"),
        flag<&Preferences::describeEverything>("describe_everything"),
        {"describe_all_on", [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.describeAllOn); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             // Earlier versions shipped captions off; every install is moved to describing everything once.
             Preferences& p = out.prefs;
             p.describeAllOn = r.boolean(k).value_or(false);
             if (!p.describeAllOn) {
                 p.describeItems = p.describeEverything = p.describeAllOn = true;
                 out.resave = true;
             }
         }},
        {"analysis_speed",
         [](const Preferences& p, json::Object& o, const char* k) { o.set(k, name(p.analysisSpeed)); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             out.prefs.analysisSpeed = analysisSpeedByName(r.text(k));
         }},
        number<&Preferences::modelsPrunedGen, Whole::integerOnly>("models_pruned_gen"),
        optionalText<&Preferences::vectorModel>("vector_model"),
        flag<&Preferences::aiRecordsConverged>("ai_records_converged"),
        flag<&Preferences::uprightRescanDone>("upright_rescan_done"),
        flag<&Preferences::aiOcr>("ai_ocr"),
        flag<&Preferences::aiImageTags>("ai_image_tags"),
        flag<&Preferences::aiEmbeddings>("ai_embeddings"),
        flag<&Preferences::aiContext>("ai_context"),
        flag<&Preferences::personalRank>("personal_rank"),
        flag<&Preferences::multiCombine>("feature_multi_combine"),
        flag<&Preferences::snippetsOn>("feature_snippets"),
        flag<&Preferences::reminders>("feature_reminders"),
        flag<&Preferences::pasteAtCaret>("feature_paste_at_caret"),
        flag<&Preferences::pasteStackOn>("feature_paste_stack"),
        {"appearance",
         [](const Preferences& p, json::Object& o, const char* k) { o.set(k, platform::name(p.appearance)); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             out.prefs.appearance = platform::appearanceByName(r.text(k));
         }},
        flag<&Preferences::launchAtLogin>("launch_at_login"),
        flag<&Preferences::showTray>("show_tray"),
        flag<&Preferences::pasteOnSelect>("paste_on_select2"),
        {"promotion_sound", [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.promotionSound); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             // Earlier versions kept this switch under "sound_on_capture"; a file from then keeps its choice.
             if (const auto sound = r.boolean(k)) {
                 out.prefs.promotionSound = *sound;
             } else if (!r.present(k)) {
                 take(out.prefs.promotionSound, r.boolean("sound_on_capture"));
             }
         }},
        flag<&Preferences::vaultAnimation>("vault_animation"),
        flag<&Preferences::coachMarksSeen>("coach_seen"),
        flag<&Preferences::trayHintShown>("tray_hint_shown"),
        flag<&Preferences::keepHintShown>("keep_hint_shown"),
        flag<&Preferences::secondVaultNoticeDismissed>("second_vault_notice_dismissed"),
        flag<&Preferences::addPhoneNudgeShown>("add_phone_nudge_shown"),
        number<&Preferences::syncNudgeSnoozedUntil, Whole::truncated>("sync_nudge_snoozed_until"),
        flag<&Preferences::demoNudgeDismissed>("demo_nudge_dismissed"),
        flag<&Preferences::captureTextOn>("capture_text"),
        flag<&Preferences::captureImagesOn>("capture_images"),
        flag<&Preferences::captureFilesOn>("capture_files"),
        flag<&Preferences::captureRichTextOn>("capture_rich_text"),
        flag<&Preferences::pasteRichText>("paste_rich_text"),
        flag<&Preferences::maskSecrets>("mask_secrets"),
        flag<&Preferences::clearSecretClip>("clear_secret_clip"),
        {"max_item_mb", [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.maxItemMb); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             if (const auto mb = r.truncated(k)) out.prefs.maxItemMb = int(std::clamp<qint64>(*mb, 1, 100));
         }},
        flag<&Preferences::autoVault>("auto_vault"),
        optionalNumber<&Preferences::retainCount>("retain_count"),
        optionalNumber<&Preferences::retainDays>("retain_days"),
        folder<&Preferences::saveDir>("save_dir"),
        flag<&Preferences::autoBackup>("auto_backup"),
        folder<&Preferences::backupDir>("backup_dir"),
        {"backup_wrap",
         [](const Preferences& p, json::Object& o, const char* k) {
             if (p.backupWrap) o.set(k, *p.backupWrap);
         },
         [](const Reader& r, const char* k, PrefsRead& out) { out.prefs.backupWrap = r.object(k); }},
        optionalText<&Preferences::backupKeyFp>("backup_key_fp"),
        {"last_backup_at",
         [](const Preferences& p, json::Object& o, const char* k) {
             if (p.lastBackupAt > 0) o.set(k, p.lastBackupAt);
         },
         [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.lastBackupAt, r.truncated(k)); }},
        {"last_backup_summary",
         [](const Preferences& p, json::Object& o, const char* k) {
             if (!p.lastBackupSummary.isEmpty()) o.set(k, p.lastBackupSummary);
         },
         [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.lastBackupSummary, r.text(k)); }},
        {"device_name", [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.deviceName); },
         [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.deviceName, r.text(k)); }},
        optionalText<&Preferences::syncedAccount>("synced_account"),
        {"merge_offer_dismissed",
         [](const Preferences& p, json::Object& o, const char* k) {
             if (p.mergeOfferDismissed) o.set(k, true);
         },
         [](const Reader& r, const char* k, PrefsRead& out) { take(out.prefs.mergeOfferDismissed, r.boolean(k)); }},
        textSet<&Preferences::customTags>("custom_tags"),
        textSet<&Preferences::captureBlocklist>("capture_blocklist"),
        hotkey<&Preferences::historyHotkey, &Preferences::defaultHistoryHotkey, &oldHistoryHotkey>("hk_history"),
        hotkey<&Preferences::captureHotkey, &Preferences::defaultCaptureHotkey, &oldCaptureHotkey>("hk_capture"),
        hotkey<&Preferences::promoteHotkey, &Preferences::defaultPromoteHotkey, &oldPromoteHotkey>("hk_promote"),
        {"hk_mini", [](const Preferences& p, json::Object& o, const char* k) { o.set(k, p.miniHotkey.toJson()); },
         [](const Reader& r, const char* k, PrefsRead& out) {
             if (const json::Value* mini = r.present(k)) {
                 if (const auto b = HotkeyBinding::fromJson(*mini)) out.prefs.miniHotkey = *b;
             }
         }},
        {"hk_quick_paste",
         [](const Preferences& p, json::Object& o, const char* k) {
             json::Array quick;
             for (const HotkeyBinding& b : p.quickPasteHotkeys)
                 quick.append(b.toJson());
             o.set(k, quick);
         },
         [](const Reader& r, const char* k, PrefsRead& out) {
             // Each of the five keys on its own: one that does not read keeps its default.
             if (const json::Value* quick = r.present(k); quick && quick->isArray()) {
                 const json::Array& entries = quick->toArray();
                 for (int i = 0; i < 5 && i < entries.size(); ++i) {
                     if (const auto b = HotkeyBinding::fromJson(entries[i])) out.prefs.quickPasteHotkeys[i] = *b;
                 }
             }
         }},
        hotkey<&Preferences::stackPushHotkey, &Preferences::defaultStackPushHotkey, &oldStackPushHotkey>(
            "hk_stack_push"),
        hotkey<&Preferences::stackPopHotkey, &Preferences::defaultStackPopHotkey, &oldStackPopHotkey>("hk_stack_pop"),
    }};
    return keys;
}

} // namespace

json::Object Preferences::toJson() const {
    json::Object o;
    for (const PrefKey& key : prefKeys())
        key.write(*this, o, key.key);
    return o;
}

PrefsRead readPreferences(const json::Object& file) {
    const Reader r(file);
    PrefsRead out;
    for (const PrefKey& key : prefKeys())
        key.read(r, key.key, out);
    take(out.legacyMergeOfferCount, r.truncated("merge_offer_count"));
    return out;
}

QString normExe(const QString& appKey) {
    QString key = appKey.trimmed().toLower();
    if (key.endsWith(QLatin1String(".exe"))) key.chop(4);
    return key;
}

} // namespace tesra::prefs
