#pragma once

#include "app/neighbours/voice_control.h"
#include "app/voice/line_reader.h"
#include "app/voice/voice_preferences.h"
#include "util/json/json_value.h"

#include <QDateTime>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>

namespace tesra {
class Clock;
namespace repo {
class LocalDeskRepo;
}
namespace platform {
class HostChannels;
}
} // namespace tesra

namespace tesra::app {

// The app side of dictation: runs the worker program as a child (one generation per launch, so lines and
// exits of an older worker change nothing), speaks its line protocol, turns the host's push-to-talk
// gestures on "tesra/voice" into takes, and saves finished dictations. `changed` fires on every change a
// screen can see.
class VoiceController final : public VoiceControl {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLine = 262'144;
    static constexpr auto kChannel = "tesra/voice";

    VoiceController(repo::LocalDeskRepo& repo, platform::HostChannels& host, const Clock& clock,
                    QObject* parent = nullptr);
    ~VoiceController() override;

    // `TESRA_VOICE_WORKER` when set and not empty, else the worker beside this program ("voice/tesra-voice").
    [[nodiscard]] static QString workerPath();
    [[nodiscard]] static bool bundled();

    // VoiceControl
    [[nodiscard]] VoiceMenuState state() const override;
    [[nodiscard]] bool offerPending() const override;
    [[nodiscard]] bool present() const override;
    [[nodiscard]] std::unique_ptr<ui::settings::VoicePaneModel> paneModel() override;
    QCoro::Task<void> initialize() override;
    void dispose() override;
    void start(bool note) override;
    void stop() override;
    void cancel() override;
    QCoro::Task<void> stopWorker() override;
    void acceptOffer() override;
    void declineOffer() override;

    QCoro::Task<void> setEnabled(bool value);
    QCoro::Task<void> retry();
    QCoro::Task<void> startTake(bool note, bool practice);
    QCoro::Task<void> stopTake();
    QCoro::Task<void> cancelTake(bool preserveGesture);
    QCoro::Task<void> retrySave();
    QCoro::Task<void> discardPending();
    // Writes voice.json atomically; throws when the write fails (the previous file stays). The write is
    // synchronous (a small file), so writes can never land out of order.
    QCoro::Task<void> savePreferences();
    QCoro::Task<void> openMicrophoneSettings();

    // Settings the pane edits; each is saved by savePreferences.
    VoicePreferences prefs;

    [[nodiscard]] bool enabled() const { return prefs.enabled; }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool launching() const { return m_launching; }
    [[nodiscard]] bool recording() const { return m_recording; }
    [[nodiscard]] bool processing() const { return m_processing; }
    [[nodiscard]] bool micDenied() const { return m_micDenied; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const QString& raw() const { return m_raw; }
    [[nodiscard]] double downloadProgress() const { return m_downloadProgress; }
    [[nodiscard]] double seconds() const { return m_seconds; }
    [[nodiscard]] double level() const { return m_level; }
    [[nodiscard]] int maxSeconds() const { return m_maxSeconds; }
    [[nodiscard]] std::optional<qint64> modelDownloadBytes() const override { return m_downloadBytes; }
    [[nodiscard]] const json::Array& devices() const { return m_devices; }
    [[nodiscard]] const std::optional<json::Object>& pendingResult() const { return m_pendingResult; }
    [[nodiscard]] const std::optional<QString>& takeId() const { return m_takeId; }
    [[nodiscard]] bool workerRunning() const { return m_process != nullptr; }

private:
    QCoro::Task<void> launch();
    QCoro::Task<bool> microphoneAllowed();
    void readOutput(int generation);
    QCoro::Task<void> workerEvent(json::Object event, int generation);
    QCoro::Task<void> workerExited(int generation);
    QCoro::Task<void> stopWorkerProcess();
    QCoro::Task<void> gesture(QVariantMap event);
    QCoro::Task<void> finish(QString message);
    QCoro::Task<void> overlay(QString phase);
    QCoro::Task<void> recordingOverlay();
    QCoro::Task<void> accept(json::Object result, bool retry);
    QCoro::Task<void> readPreferences();
    QCoro::Task<std::optional<QVariant>> call(QString method, QVariant arguments = {});
    void send(const json::Object& operation);
    void syncBlocklist();
    void resolveDevice();
    void measureDownload();
    void changed();
    void clearTake();
    // Runs a step whose caller does not wait; a failure is logged, never thrown into the event loop.
    void detach(QCoro::Task<void> task);

    repo::LocalDeskRepo& m_repo;
    platform::HostChannels& m_host;
    const Clock& m_clock;

    std::unique_ptr<QProcess> m_process;
    LineReader m_reader{kMaxLine};
    bool m_disposed = false;
    bool m_launching = false;
    bool m_ready = false;
    bool m_recording = false;
    bool m_processing = false;
    bool m_helloOk = false;
    int m_generation = 0;
    std::optional<QString> m_takeId;
    bool m_note = false;
    QString m_sourceApp;
    bool m_gestureActive = false;
    bool m_latched = false;
    bool m_audioStarted = false;
    bool m_preserveGesture = false;
    bool m_practiceNext = false;
    bool m_practiceTake = false;
    std::optional<QDateTime> m_capturedAt;
    QString m_message = QStringLiteral("Voice is off");
    QString m_text;
    QString m_raw;
    double m_downloadProgress = 0;
    double m_seconds = 0;
    double m_level = 0;
    int m_maxSeconds = ui::settings::VoicePaneState::kRecordingLimitSeconds;
    std::optional<qint64> m_downloadBytes;
    json::Array m_devices;
    std::optional<json::Object> m_pendingResult;
    QString m_blocklistKey;
    bool m_micDenied = false;
    QMetaObject::Connection m_repoChanges;
};

} // namespace tesra::app
