#pragma once

#include "ui/settings/voice_words.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tesra::ui::settings {

// An input the worker can record from; no id is the system default.
struct VoiceDevice {
    std::optional<qint64> id;
    QString name;
};

// What the Voice pane shows of dictation.
struct VoicePaneState {
    bool enabled = false;
    bool ready = false;
    bool launching = false;
    bool recording = false;
    bool processing = false;
    bool micDenied = false;
    bool pending = false; // a result whose saving failed waits for a retry or a discard
    bool shortcuts = true;
    bool punctuation = true;
    QString message;
    double downloadProgress = 0;
    double level = 0;
    int maxSeconds = 60;
    QList<VoiceDevice> devices;
    std::optional<qint64> device;
    QString text; // the last result, finished and raw
    QString raw;

    // Recording, transcribing or starting the worker.
    [[nodiscard]] bool busy() const { return recording || processing || launching; }
};

// Dictation as the Voice pane drives it (the app's voice controller stands behind it). Writes of the voice
// preferences throw when the file could not be written.
class VoicePaneModel {
public:
    virtual ~VoicePaneModel() = default;

    [[nodiscard]] virtual VoicePaneState state() const = 0;
    // The saved words, read once when the pane builds its fields.
    [[nodiscard]] virtual VoiceWords words() const = 0;
    // Calls `onChange` after every change the pane can show, for as long as `context` lives.
    virtual void watch(QObject* context, std::function<void()> onChange) = 0;

    virtual QCoro::Task<void> setEnabled(bool on) = 0;
    virtual QCoro::Task<void> retrySetup() = 0;
    virtual QCoro::Task<void> openMicrophoneSettings() = 0;
    virtual QCoro::Task<void> setShortcuts(bool on) = 0;
    virtual QCoro::Task<void> setPunctuation(bool on) = 0;
    virtual QCoro::Task<void> setDevice(std::optional<qint64> id) = 0;
    // The words apply from the next recording.
    virtual QCoro::Task<void> saveWords(VoiceWords words) = 0;
    // A test dictation: transcribed and shown, never saved or typed.
    virtual void startTest() = 0;
    virtual void stop() = 0;
    virtual void cancel() = 0;
    virtual QCoro::Task<void> retrySave() = 0;
    virtual QCoro::Task<void> discardPending() = 0;
};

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
        return write(id ? QStringLiteral("device %1").arg(*id) : QStringLiteral("device default"));
    }
    QCoro::Task<void> saveWords(VoiceWords words) override {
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
    QCoro::Task<void> record(const char* call) { return record(QString::fromLatin1(call)); }
    QCoro::Task<void> write(QString call) {
        calls << call;
        if (failWrites) throw std::runtime_error("The voice preferences could not be written.");
        co_return;
    }
    QCoro::Task<void> write(const char* call) { return write(QString::fromLatin1(call)); }

    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};

} // namespace tesra::ui::settings
