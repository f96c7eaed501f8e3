/*
 * Serves a settings pane from fields a test sets and logs its commands as text in `calls`.
 * Commands pass through record(), which succeeds, or write(), which can be told to fail; the few
 * plain void ones append directly. None of them changes `current` or calls the watchers: a test
 * does that with set(), or with notify() after editing fields.
 */
#pragma once

#include "ui/settings/voice_pane_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>

namespace tesra::ui::settings {

// A model whose state tests and pictures set; commands are recorded, and a write fails while `failWrites`.
class FakeVoicePaneModel final : public VoicePaneModel {
public:
    VoicePaneState current;
    VoiceWords saved;
    QStringList calls;
    bool failWrites = false;

    void set(VoicePaneState state) {
        current = std::move(state);
        notify();
    }
    void notify() {
        // The guarded pointer turns null when its context is destroyed, so a closed pane's
        // callback is skipped. Its entry stays in the list.
        for (const auto& [context, onChange] : m_watchers)
            if (context) onChange();
    }

    [[nodiscard]] VoicePaneState state() const override { return current; }
    [[nodiscard]] VoiceWords words() const override { return saved; }
    void watch(QObject* context, std::function<void()> onChange) override {
        m_watchers.append({context, std::move(onChange)});
    }
    // Each records its call and hands back the recording task, so no temporary lives across a suspension.
    QCoro::Task<void> setEnabled(bool on) override { return record(on ? "enable" : "disable"); }
    QCoro::Task<void> retrySetup() override { return record("retry"); }
    QCoro::Task<void> openMicrophoneSettings() override { return record("microphone settings"); }
    QCoro::Task<void> setShortcuts(bool on) override { return write(on ? "shortcuts on" : "shortcuts off"); }
    QCoro::Task<void> setPunctuation(bool on) override { return write(on ? "punctuation on" : "punctuation off"); }
    QCoro::Task<void> setDevice(std::optional<qint64> id) override {
        // No id means the default device: 3 logs "device 3", none logs "device default".
        return write(id ? QStringLiteral("device %1").arg(*id) : QStringLiteral("device default"));
    }
    QCoro::Task<void> saveWords(VoiceWords words) override {
        // Stored before the write is tried, so words() gives the new words even when `failWrites`
        // makes the task fail.
        saved = std::move(words);
        return write(QStringLiteral("words"));
    }
    void startTest() override { calls << QStringLiteral("test"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void cancel() override { calls << QStringLiteral("cancel"); }
    QCoro::Task<void> retrySave() override { return record("retry save"); }
    QCoro::Task<void> discardPending() override { return record("discard"); }

private:
    QCoro::Task<void> record(QString call) {
        calls << call;
        co_return;
    }
    // Converts the literal first, so the coroutine's frame owns its text.
    QCoro::Task<void> record(const char* call) { return record(QString::fromLatin1(call)); }
    QCoro::Task<void> write(QString call) {
        calls << call;
        // Comes after the log entry, so failed writes are in `calls` too. The exception surfaces
        // when the caller awaits the task.
        if (failWrites) throw std::runtime_error("The voice preferences could not be written.");
        co_return;
    }
    QCoro::Task<void> write(const char* call) { return write(QString::fromLatin1(call)); }

    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};

} // namespace tesra::ui::settings
