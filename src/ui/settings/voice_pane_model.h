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
    // The worker records for at most ten minutes a take. The same figure stands before the worker has said so
    // (it says so once ready), so the note does not change under the user when voice turns on.
    static constexpr int kRecordingLimitSeconds = 600;
    int maxSeconds = kRecordingLimitSeconds;
    // What the first setup still downloads: 0 when the build ships the models, none when unknown.
    std::optional<qint64> downloadBytes;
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

} // namespace tesra::ui::settings
