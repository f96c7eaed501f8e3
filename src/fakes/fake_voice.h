/*
 * Answers voice queries from fields a test sets and logs each command as text in `calls`. Commands
 * never change the fields: after start() the state is the same until the test calls set(), which
 * also signals the change.
 */
#pragma once

#include "app/neighbours/voice_control.h"
#include "fakes/fake_voice_pane_model.h"

#include <QStringList>

#include <memory>

namespace tesra::app {

// A controller whose state tests set; commands are recorded. Its Voice pane runs on a fake model.
class FakeVoice final : public VoiceControl {
    Q_OBJECT
public:
    using VoiceControl::VoiceControl;

    VoiceMenuState current;
    bool offer = false;
    bool bundled = false;
    std::optional<qint64> downloadBytes;
    QStringList calls;

    // Both fields are stored before the signal, so listeners see them together. Leaving out
    // `offerNow` withdraws a pending offer.
    void set(VoiceMenuState state, bool offerNow = false) {
        current = state;
        offer = offerNow;
        emit changed();
    }

    [[nodiscard]] VoiceMenuState state() const override { return current; }
    [[nodiscard]] bool offerPending() const override { return offer; }
    [[nodiscard]] bool present() const override { return bundled; }
    [[nodiscard]] std::optional<qint64> modelDownloadBytes() const override { return downloadBytes; }
    [[nodiscard]] std::unique_ptr<ui::settings::VoicePaneModel> paneModel() override {
        // Each call makes a fresh model that the caller owns; it shares no state with this object,
        // so its commands do not show in `calls` here.
        return std::make_unique<ui::settings::FakeVoicePaneModel>();
    }
    QCoro::Task<void> initialize() override {
        calls.append(QStringLiteral("initialize"));
        co_return;
    }
    void dispose() override { calls.append(QStringLiteral("dispose")); }
    void start(bool note) override { calls.append(note ? QStringLiteral("start note") : QStringLiteral("start")); }
    void stop() override { calls.append(QStringLiteral("stop")); }
    void cancel() override { calls.append(QStringLiteral("cancel")); }
    QCoro::Task<void> stopWorker() override {
        calls.append(QStringLiteral("stopWorker"));
        co_return;
    }
    // Accepting or declining leaves `offer` as it was; a test ends the offer through set().
    void acceptOffer() override { calls.append(QStringLiteral("accept")); }
    void declineOffer() override { calls.append(QStringLiteral("decline")); }
};

} // namespace tesra::app
