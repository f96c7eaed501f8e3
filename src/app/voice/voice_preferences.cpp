/*
 * Holds the table of push-to-talk keys and converts the voice preferences to and from JSON. `read`
 * starts from the defaults and overwrites only what the text supplies in a usable type, while
 * `encode` writes the full set. Both pass the key id through `voiceKey`, so an id outside the
 * table becomes the default one in either direction.
 */
#include "app/voice/voice_preferences.h"

namespace tesra::app {

const QList<VoiceKey>& voiceKeys() {
    // Row order matters: `voiceKey` falls back to the first row. The list is static, so references
    // to its rows stay valid after the call.
    static const QList<VoiceKey> keys{
        {QStringLiteral("right_alt"), QStringLiteral("Right Alt"), 165},
        {QStringLiteral("right_ctrl"), QStringLiteral("Right Ctrl"), 163},
        {QStringLiteral("caps_lock"), QStringLiteral("Caps Lock"), 20},
        {QStringLiteral("menu"), QStringLiteral("Menu key"), 93},
        {QStringLiteral("insert"), QStringLiteral("Insert"), 45},
        {QStringLiteral("scroll_lock"), QStringLiteral("Scroll Lock"), 145},
        {QStringLiteral("pause"), QStringLiteral("Pause"), 19},
    };
    return keys;
}

const VoiceKey& voiceKey(const QString& id) {
    for (const VoiceKey& key : voiceKeys())
        if (key.id == id) return key;
    return voiceKeys().front();
}

VoicePreferences VoicePreferences::read(const QByteArray& text) {
    VoicePreferences prefs;
    const std::optional<json::Value> parsed = json::tryParse(text);
    if (!parsed || !parsed->isObject()) return prefs;
    const json::Object& o = parsed->toObject();
    // Switches that default to off need a literal true, and those that default to on need a
    // literal false to change. A "punctuation" of "no" or 0 therefore leaves it on.
    prefs.enabled = o.value("enabled") == json::Value(true);
    // A file written before the offer existed counts as answered once voice was ever switched.
    prefs.offered = o.value("offered") == json::Value(true) || o.contains("enabled");
    prefs.punctuation = o.value("punctuation") != json::Value(false);
    prefs.shortcuts = o.value("shortcuts") != json::Value(false);
    prefs.key = voiceKey(o.value("key").stringOr()).id;
    if (const json::Value device = o.value("device"); device.isInt()) prefs.device = device.toInt();
    if (const json::Value name = o.value("device_name"); name.isString()) prefs.deviceName = name.toString();
    if (const json::Value list = o.value("vocabulary"); list.isArray()) {
        for (const json::Value& entry : list.toArray()) {
            // The limit counts entries kept, not entries seen: 3 numbers followed by 500 strings
            // still yield all 500 strings.
            if (prefs.vocabulary.size() == kMaxEntries) break;
            if (entry.isString()) prefs.vocabulary.append(entry.toString());
        }
    }
    if (const json::Value list = o.value("corrections"); list.isArray()) {
        for (const json::Value& entry : list.toArray()) {
            if (prefs.corrections.size() == kMaxEntries) break;
            // Only the outer shape is checked; the rule's own fields are kept as they came.
            if (entry.isObject()) prefs.corrections.append(entry);
        }
    }
    return prefs;
}

QByteArray VoicePreferences::encode() const {
    return json::writeUtf8(json::Object{
        {"version", 1},
        {"enabled", enabled},
        {"offered", offered},
        {"punctuation", punctuation},
        {"shortcuts", shortcuts},
        {"key", voiceKey(key).id},
        {"device", device},
        {"device_name", deviceName},
        {"vocabulary", vocabulary},
        {"corrections", corrections},
    });
}

} // namespace tesra::app
