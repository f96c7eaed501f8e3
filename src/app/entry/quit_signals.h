#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tesra::app {

// Turns SIGTERM (a session's logout, a service manager's stop), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// terminal closed) into `quit` on the event loop, so the process ends the way the tray's Quit ends it: the store
// closes and its write-ahead log is folded back, and the next start does not take the run for a crash.
//
// The handler only writes the signal's number into a socket pair, which is all a signal handler may safely do; the
// event loop reads it and calls `quit`. Each handler is a one-shot: a second signal of the same kind while the quit
// runs ends the process at once, as it would have without this. One per process; destroying it restores the
// handlers in place before.
class QuitSignals final : public QObject {
public:
    explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void drain();

    std::function<void(int)> m_quit;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tesra::app
