#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <optional>

namespace tesra::platform::linux_host {

// An installed application as its desktop entry names it: the desktop id ("org.mozilla.firefox" for
// org.mozilla.firefox.desktop) and its Name.
struct DesktopApp {
    QString id;
    QString name;
    friend bool operator==(const DesktopApp&, const DesktopApp&) = default;
};

// Finds the desktop entry of a window's WM_CLASS, the way docks and task bars do: an entry whose
// StartupWMClass is the class or instance, else one whose id (or the id's last dotted segment) is.
class DesktopEntries {
public:
    // `folders` are "applications" folders, the first one winning for an id present in several.
    explicit DesktopEntries(QStringList folders = defaultFolders());

    // Case-insensitive; the index is read at first use and again on a miss at most once a minute, so an
    // application installed while we run is found soon after.
    [[nodiscard]] std::optional<DesktopApp> find(const QString& instance, const QString& className);

    [[nodiscard]] static QStringList defaultFolders();

private:
    void rescan();
    [[nodiscard]] std::optional<DesktopApp> lookUp(const QStringList& names) const;

    QStringList m_folders;
    QHash<QString, DesktopApp> m_byWmClass;
    QHash<QString, DesktopApp> m_byId;
    QHash<QString, DesktopApp> m_byLastSegment;
    QElapsedTimer m_scanned;
};

} // namespace tesra::platform::linux_host
