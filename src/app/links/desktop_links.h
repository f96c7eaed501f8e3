#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tesra::app {

// Links of the application's own scheme ("tesra:") that reach it: the one it was started with and those a
// later start hands over. They go to one handler, which the application state installs; a link that comes
// before the handler waits for it (only the latest one is kept).
class DesktopLinks {
public:
    using Handler = std::function<void(const QString& link)>;

    // Starts the intake once: delivers the link the application was started with, if any.
    void init(const std::optional<QString>& launchLink);
    // Routes one incoming link; a link of another scheme is dropped.
    void dispatch(const QString& link);
    // Installs the handler (or none) and hands it a waiting link at once.
    void onLink(Handler handler);

    [[nodiscard]] const std::optional<QString>& pending() const { return m_pending; }

private:
    bool m_started = false;
    Handler m_handler;
    std::optional<QString> m_pending;
};

} // namespace tesra::app
