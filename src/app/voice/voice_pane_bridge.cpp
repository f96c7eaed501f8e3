/*
 * Turns the controller's live fields into value snapshots for the settings pane and passes the
 * pane's commands back to it. Reads copy the state, so the pane has to read again after each
 * `changed` signal that `watch` connects it to. Preference edits go the other way: they are
 * written into the controller's `prefs` first, and then `savePreferences` stores the whole set.
 * The controller is held through a QPointer, which turns null when that object is destroyed, so
 * every entry point tests it before use.
 */
#include "app/voice/voice_pane_bridge.h"

#include "app/voice/voice_controller.h"
#include "platform/log/error_guard.h"

namespace tesra::app {

using ui::settings::VoiceDevice;
using ui::settings::VoicePaneState;
using ui::settings::VoiceRule;
using ui::settings::VoiceWords;

VoicePaneBridge::VoicePaneBridge(VoiceController& voice) : m_voice(&voice) {}

// With no controller this returns a default-constructed state, which is what the pane then draws.
VoicePaneState VoicePaneBridge::state() const {
    if (!m_voice) return {};
    const VoiceController& v = *m_voice;
    VoicePaneState s{.enabled = v.enabled(),
                     .ready = v.ready(),
                     .launching = v.launching(),
                     .recording = v.recording(),
                     .processing = v.processing(),
                     .micDenied = v.micDenied(),
                     .pending = v.pendingResult().has_value(),
                     .shortcuts = v.prefs.shortcuts,
                     .punctuation = v.prefs.punctuation,
                     .message = v.message(),
                     .downloadProgress = v.downloadProgress(),
                     .level = v.level(),
                     .maxSeconds = v.maxSeconds(),
                     .downloadBytes = v.modelDownloadBytes(),
                     .device = v.prefs.device,
                     .text = v.text(),
                     .raw = v.raw()};
    for (const json::Value& entry : v.devices()) {
        // A device whose id is not an integer stays in the list under its name, but carries no id.
        const json::Value id = entry.value("id");
        s.devices.append({.id = id.isInt() ? std::optional<qint64>(id.toInt()) : std::nullopt,
                          .name = entry.value("name").stringOr()});
    }
    return s;
}

VoiceWords VoicePaneBridge::words() const {
    if (!m_voice) return {};
    VoiceWords words{.vocabulary = m_voice->prefs.vocabulary};
    // Reading the preferences checks only that each correction is an object, so its fields may be
    // absent or of the wrong type here. Each one falls back on its own; a rule without a usable
    // "enabled" counts as switched on.
    for (const json::Value& rule : m_voice->prefs.corrections)
        words.corrections.append({.heard = rule.value("heard").stringOr(),
                                  .replacement = rule.value("replacement").stringOr(),
                                  .app = rule.value("app").stringOr(),
                                  .enabled = rule.value("enabled").boolOr(true)});
    return words;
}

// `context` bounds the connection: Qt drops it when that object or the controller is destroyed, so
// the callback does not outlive what it captures as long as that belongs to `context`. With no
// controller nothing is connected and `onChange` is never called.
void VoicePaneBridge::watch(QObject* context, std::function<void()> onChange) {
    if (m_voice) QObject::connect(m_voice.data(), &VoiceControl::changed, context, std::move(onChange));
}

QCoro::Task<void> VoicePaneBridge::setEnabled(bool on) {
    if (m_voice) co_await m_voice->setEnabled(on);
}

QCoro::Task<void> VoicePaneBridge::retrySetup() {
    if (m_voice) co_await m_voice->retry();
}

QCoro::Task<void> VoicePaneBridge::openMicrophoneSettings() {
    if (m_voice) co_await m_voice->openMicrophoneSettings();
}

// The preference must be set before the save, because `savePreferences` takes no value and works
// from `prefs`. A failed write throws out of the awaited call to whoever awaits this task.
QCoro::Task<void> VoicePaneBridge::setShortcuts(bool on) {
    if (!m_voice) co_return;
    m_voice->prefs.shortcuts = on;
    co_await m_voice->savePreferences();
}

QCoro::Task<void> VoicePaneBridge::setPunctuation(bool on) {
    if (!m_voice) co_return;
    m_voice->prefs.punctuation = on;
    co_await m_voice->savePreferences();
}

// An empty `id` clears the stored device choice.
QCoro::Task<void> VoicePaneBridge::setDevice(std::optional<qint64> id) {
    if (!m_voice) co_return;
    m_voice->prefs.device = id;
    co_await m_voice->savePreferences();
}

// Replaces both lists as a whole, so rules missing from `words` are dropped. The new rules are
// built in a local array first, and both fields are then assigned with no suspension between them,
// so no other code on this thread sees new vocabulary beside old corrections.
QCoro::Task<void> VoicePaneBridge::saveWords(VoiceWords words) {
    if (!m_voice) co_return;
    json::Array rules;
    rules.reserve(words.corrections.size());
    for (const VoiceRule& rule : words.corrections)
        rules.append(json::Object{
            {"heard", rule.heard}, {"replacement", rule.replacement}, {"app", rule.app}, {"enabled", rule.enabled}});
    m_voice->prefs.vocabulary = std::move(words.vocabulary);
    m_voice->prefs.corrections = std::move(rules);
    co_await m_voice->savePreferences();
}

// Starts a practice take that is not a note. The caller does not wait, so the task goes through
// `guarded` and its result is discarded on purpose.
void VoicePaneBridge::startTest() {
    if (m_voice) (void)platform::guarded(m_voice->startTake(false, true), QStringLiteral("voice test"));
}

void VoicePaneBridge::stop() {
    if (m_voice) m_voice->stop();
}

void VoicePaneBridge::cancel() {
    if (m_voice) m_voice->cancel();
}

QCoro::Task<void> VoicePaneBridge::retrySave() {
    if (m_voice) co_await m_voice->retrySave();
}

QCoro::Task<void> VoicePaneBridge::discardPending() {
    if (m_voice) co_await m_voice->discardPending();
}

} // namespace tesra::app
