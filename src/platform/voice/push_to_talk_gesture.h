#pragma once

#include "util/time/timer_source.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tesra::platform {

// Turns the push-to-talk key's presses into the voice channel's gesture events, whatever observes the
// keyboard: a press opens a take at once ("candidate", so the microphone already records while the gesture
// is decided); held past kHoldAfter it is hold-to-talk ("held", release: "stop"); a short tap waits for a
// second one within kSecondTapWithin ("cancel" with "waiting" true, then "candidate" and "latched"), and the
// next tap finishes ("stop"). Escape, or another key while the gesture is undecided, abandons it.
class PushToTalkGesture {
public:
    static constexpr std::chrono::milliseconds kHoldAfter{250};
    static constexpr std::chrono::milliseconds kSecondTapWithin{350};

    struct Deps {
        TimerSource& timers;
        // The frontmost application's name, "" when unknown.
        std::function<QString()> frontmostApp;
        // True when dictation is not allowed in that application (its copies are not captured either).
        std::function<bool(const QString& app)> blocked;
        // Receives each gesture event, a map with "event" and its keys.
        std::function<void(const QVariantMap& event)> deliver;
    };

    explicit PushToTalkGesture(Deps deps);
    ~PushToTalkGesture();

    void keyDown(bool controlHeld);
    void keyUp();
    // Any other key; `escape` abandons the gesture at any point.
    void otherKey(bool escape);
    // The app asked to begin a gesture as if the key had been pressed: it records hands-free until a tap.
    void begin(bool note);
    // The app ended the take: the next press starts afresh.
    void complete();

private:
    // `latching` and `stopping`: the tap that latched or finishes is still down; its release changes nothing.
    enum class Phase { idle, undecided, held, waitingSecondTap, latching, latched, stopping };
    // False when the frontmost application is blocked ("blocked" was sent instead).
    bool candidate(bool note);
    void send(const QString& event, QVariantMap extra = {});
    void reset();

    Deps m_deps;
    Phase m_phase = Phase::idle;
    bool m_note = false;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace tesra::platform
