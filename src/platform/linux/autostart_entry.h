#pragma once

#include <QString>

namespace tesra::platform::linux_host {

// Launch at login as an XDG autostart entry ("tesra.desktop" in the autostart folder), started with
// "--autostart" so the application stays hidden.
class AutostartEntry {
public:
    static constexpr auto kFileName = "tesra.desktop";

    // `folder` is normally $XDG_CONFIG_HOME/autostart; `executable` the program to start.
    AutostartEntry(QString folder, QString executable);

    // Registered when the entry exists and is not hidden or disabled.
    [[nodiscard]] bool isEnabled() const;
    // True when the registration is now as asked. The entry is replaced atomically, so a crash never leaves a
    // half-written one that desktop sessions would skip or misread.
    [[nodiscard]] bool setEnabled(bool enable) const;

    [[nodiscard]] QString filePath() const;
    // The entry's text for this executable.
    [[nodiscard]] QString contents() const;

private:
    QString m_folder;
    QString m_executable;
};

// One argument of a desktop entry's Exec key, quoted when needed, so a path with spaces, quotes, "$" or "%"
// stays one argument and is never expanded.
[[nodiscard]] QString quoteExecArgument(const QString& argument);

// The default autostart folder.
[[nodiscard]] QString defaultAutostartFolder();

} // namespace tesra::platform::linux_host
