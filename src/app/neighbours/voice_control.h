#pragma once

#include "app/tray/status_menu.h"
#include "ui/settings/voice_pane_model.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>

namespace tesra::app {

// The dictation controller as the shell drives it: its state for the status menu, the offer card, and the
// commands of the menu and of quitting.
class VoiceControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual VoiceMenuState state() const = 0;
    // The worker program is present, voice is off and the offer was never answered.
    [[nodiscard]] virtual bool offerPending() const = 0;
    // The worker program is where the app runs it from (the picker's tour then shows its voice step).
    [[nodiscard]] virtual bool present() const = 0;
    // What turning voice on downloads first: 0 when the build ships the models, none when that is not known.
    [[nodiscard]] virtual std::optional<qint64> modelDownloadBytes() const { return std::nullopt; }
    // What the settings window's Voice pane drives; none means the window has no Voice section.
    [[nodiscard]] virtual std::unique_ptr<ui::settings::VoicePaneModel> paneModel() { return nullptr; }

    // Loads the voice preferences and launches the worker when voice is on.
    virtual QCoro::Task<void> initialize() = 0;
    virtual void dispose() = 0;
    // A dictation, or a voice note with `note`, when ready and idle.
    virtual void start(bool note) = 0;
    virtual void stop() = 0;
    virtual void cancel() = 0;
    // Sends the worker its shutdown line and kills it when it has not exited within 2 s.
    virtual QCoro::Task<void> stopWorker() = 0;
    virtual void acceptOffer() = 0;
    virtual void declineOffer() = 0;

signals:
    void changed();
};

// Until dictation is wired in: no worker program, so never ready and nothing to offer.
class NoVoiceWorker final : public VoiceControl {
    Q_OBJECT
public:
    using VoiceControl::VoiceControl;

    [[nodiscard]] VoiceMenuState state() const override { return {}; }
    [[nodiscard]] bool offerPending() const override { return false; }
    [[nodiscard]] bool present() const override { return false; }
    QCoro::Task<void> initialize() override { co_return; }
    void dispose() override {}
    void start(bool /*note*/) override {}
    void stop() override {}
    void cancel() override {}
    QCoro::Task<void> stopWorker() override { co_return; }
    void acceptOffer() override {}
    void declineOffer() override {}
};

} // namespace tesra::app
