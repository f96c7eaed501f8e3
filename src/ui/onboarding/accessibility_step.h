#pragma once

#include "platform/host_os.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

namespace tesra {
class TimerSource;
}

namespace tesra::platform {
class HostChannels;
}

namespace tesra::ui {

class AccessibilityGrantWatcher;
class ActionButton;

// The first step of onboarding: asks for the permission to press keys for the user (pasting into the
// application the user came from). It moves on by itself when the permission is there at start or is granted
// while it polls, and the user can always move on. On Linux the host either can inject keys or cannot, and no
// system page grants it, so the step moves on at start whatever the answer.
class AccessibilityStep final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        platform::HostChannels* host = nullptr; // the input and activation channels
        platform::HostOs os = platform::kHostOs;
        TimerSource* timers = nullptr;
        std::function<QCoro::Task<void>(bool onTop)> setAlwaysOnTop;
        std::function<void()> onNext; // the flow shows its next step
    };

    explicit AccessibilityStep(Options options, QWidget* parent = nullptr);
    ~AccessibilityStep() override;

    // Run once when the flow starts on this step: moves on when the permission is already there.
    QCoro::Task<void> routeAtStart();
    // The flow closed: polling stops and late answers change nothing.
    void close();
    [[nodiscard]] bool settingsOpened() const { return m_opened; }
    [[nodiscard]] const AccessibilityGrantWatcher& watcher() const { return *m_watcher; }

protected:
    bool event(QEvent* event) override;

private:
    QCoro::Task<void> openSettings();
    void skip();
    QCoro::Task<void> granted();
    void next();
    void refresh();
    void refreshNote();

    Options m_options;
    bool m_open = true;
    bool m_busy = false;
    bool m_opened = false;
    AccessibilityGrantWatcher* m_watcher;
    ActionButton* m_openButton;
    ActionButton* m_skipButton;
    QLabel* m_note;
};

} // namespace tesra::ui
