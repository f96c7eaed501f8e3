#pragma once

#include <QString>

namespace tesra::platform::linux_host {

// Makes this program the handler of "tesra:" links for the user: a desktop entry in the user's applications
// folder that takes the link as its argument, and the "x-scheme-handler/tesra" default in mimeapps.list. Both
// files are rewritten atomically and only when they differ, and mimeapps.list keeps everything else it holds.
class UrlSchemeEntry {
public:
    static constexpr auto kFileName = "tesra.desktop";
    static constexpr auto kMimeType = "x-scheme-handler/tesra";

    // `applicationsFolder` is normally $XDG_DATA_HOME/applications, `mimeappsPath` $XDG_CONFIG_HOME/mimeapps.list.
    UrlSchemeEntry(QString applicationsFolder, QString mimeappsPath, QString executable);

    // True when both files now say what they should.
    bool ensure() const;

    [[nodiscard]] QString entryPath() const;
    [[nodiscard]] QString contents() const;

    [[nodiscard]] static UrlSchemeEntry forUser(const QString& executable);

private:
    bool ensureDefault() const;

    QString m_folder;
    QString m_mimeapps;
    QString m_executable;
};

// `mimeapps` with `mimeType` set to `desktopId` in its [Default Applications] group: the key's line is
// replaced, or added at the end of the group, or the group is added; every other line stays as it was.
[[nodiscard]] QString withDefaultApplication(const QString& mimeapps, const QString& mimeType,
                                             const QString& desktopId);

} // namespace tesra::platform::linux_host
