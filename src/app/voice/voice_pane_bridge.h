#pragma once

#include "ui/settings/voice_pane_model.h"

#include <QPointer>

namespace tesra::app {

class VoiceController;

// The settings window's Voice pane over the dictation controller: the controller's state as the pane reads it,
// and each of the pane's changes made on the controller's preferences and saved to voice.json. A controller
// that is gone shows as off and takes no commands.
class VoicePaneBridge final : public ui::settings::VoicePaneModel {
public:
    explicit VoicePaneBridge(VoiceController& voice);

    [[nodiscard]] ui::settings::VoicePaneState state() const override;
    [[nodiscard]] ui::settings::VoiceWords words() const override;
    void watch(QObject* context, std::function<void()> onChange) override;

    QCoro::Task<void> setEnabled(bool on) override;
    QCoro::Task<void> retrySetup() override;
    QCoro::Task<void> openMicrophoneSettings() override;
    QCoro::Task<void> setShortcuts(bool on) override;
    QCoro::Task<void> setPunctuation(bool on) override;
    QCoro::Task<void> setDevice(std::optional<qint64> id) override;
    QCoro::Task<void> saveWords(ui::settings::VoiceWords words) override;
    void startTest() override;
    void stop() override;
    void cancel() override;
    QCoro::Task<void> retrySave() override;
    QCoro::Task<void> discardPending() override;

private:
    QPointer<VoiceController> m_voice;
};

} // namespace tesra::app
