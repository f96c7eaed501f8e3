#include "platform/voice/push_to_talk_gesture.h"

namespace tesra::platform {

PushToTalkGesture::PushToTalkGesture(Deps deps) : m_deps(std::move(deps)) {}

PushToTalkGesture::~PushToTalkGesture() = default;

void PushToTalkGesture::send(const QString& event, QVariantMap extra) {
    extra.insert(QStringLiteral("event"), event);
    m_deps.deliver(extra);
}

void PushToTalkGesture::reset() {
    m_timer.reset();
    m_phase = Phase::idle;
}

bool PushToTalkGesture::candidate(bool note) {
    const QString app = m_deps.frontmostApp ? m_deps.frontmostApp() : QString();
    // Checked before the take opens, so the worker never starts recording for a blocked application.
    if (m_deps.blocked && m_deps.blocked(app)) {
        reset();
        send(QStringLiteral("blocked"));
        return false;
    }
    m_note = note;
    send(QStringLiteral("candidate"), {{QStringLiteral("note"), note}, {QStringLiteral("app"), app}});
    return true;
}

void PushToTalkGesture::keyDown(bool controlHeld) {
    switch (m_phase) {
    case Phase::idle:
        if (!candidate(controlHeld)) return;
        m_phase = Phase::undecided;
        m_timer = m_deps.timers.singleShot(kHoldAfter, [this] {
            m_timer.reset();
            m_phase = Phase::held;
            send(QStringLiteral("held"));
        });
        return;
    case Phase::waitingSecondTap:
        m_timer.reset();
        if (!candidate(m_note)) return;
        m_phase = Phase::latching;
        send(QStringLiteral("latched"));
        return;
    case Phase::latched:
        m_phase = Phase::stopping;
        send(QStringLiteral("stop"));
        return;
    case Phase::undecided:
    case Phase::held:
    case Phase::latching:
    case Phase::stopping:
        return; // auto-repeat of a key already down
    }
}

void PushToTalkGesture::keyUp() {
    switch (m_phase) {
    case Phase::undecided:
        m_timer.reset();
        m_phase = Phase::waitingSecondTap;
        send(QStringLiteral("cancel"), {{QStringLiteral("waiting"), true}});
        m_timer = m_deps.timers.singleShot(kSecondTapWithin, [this] { reset(); });
        return;
    case Phase::held:
        reset();
        send(QStringLiteral("stop"));
        return;
    case Phase::latching:
        m_phase = Phase::latched;
        return;
    case Phase::stopping:
        reset();
        return;
    case Phase::idle:
    case Phase::waitingSecondTap:
    case Phase::latched:
        return;
    }
}

void PushToTalkGesture::otherKey(bool escape) {
    if (m_phase == Phase::idle) return;
    if (m_phase == Phase::waitingSecondTap && !escape) {
        reset(); // typing after a short tap: it was no double tap
        return;
    }
    // Another key while undecided is a chord with the key (a shortcut), not dictation.
    if (escape || m_phase == Phase::undecided) {
        reset();
        send(QStringLiteral("cancel"), {{QStringLiteral("waiting"), false}});
    }
}

void PushToTalkGesture::begin(bool note) {
    reset();
    if (!candidate(note)) return;
    m_phase = Phase::latched;
    send(QStringLiteral("latched"));
}

void PushToTalkGesture::complete() {
    // A finishing tap still down keeps its phase, so its release starts nothing.
    if (m_phase != Phase::stopping) reset();
}

} // namespace tesra::platform
