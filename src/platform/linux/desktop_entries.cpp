/*
 * Indexes the .desktop files below the given folders in three hash tables and matches a window's
 * class and instance against them. Both the tables' keys and the names that find passes on are
 * lower-cased, so lookUp can compare exactly. rescan rebuilds the tables together and restarts the
 * timer by which find decides whether a miss is worth another scan.
 */
#include "platform/linux/desktop_entries.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace tesra::platform::linux_host {
namespace {

constexpr qint64 kRescanAfterMs = 60'000;

struct EntryKeys {
    QString name;
    QString wmClass;
};

// Only the main group's unlocalised Name and StartupWMClass matter here.
EntryKeys readEntry(const QString& path) {
    EntryKeys keys;
    QFile file(path);
    // An unreadable file gives empty keys, and rescan then names the entry by its id.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Later groups, such as desktop actions, can have a Name of their own that would
            // replace the application's.
            if (inMain) break;
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain && line.startsWith(QLatin1String("Name="))) {
            keys.name = line.mid(5).trimmed();
        } else if (inMain && line.startsWith(QLatin1String("StartupWMClass="))) {
            keys.wmClass = line.mid(15).trimmed();
        }
    }
    return keys;
}

} // namespace

DesktopEntries::DesktopEntries(QStringList folders) : m_folders(std::move(folders)) {}

QStringList DesktopEntries::defaultFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

void DesktopEntries::rescan() {
    m_byWmClass.clear();
    m_byId.clear();
    m_byLastSegment.clear();
    for (const QString& folder : m_folders) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The desktop id: the path below the folder, "/" becoming "-", without ".desktop".
            const QString id = path.mid(folder.size() + 1).chopped(8).replace(u'/', u'-');
            // An earlier folder already supplied this id, so its entry hides this one in all three
            // tables.
            if (m_byId.contains(id.toLower())) continue;
            const EntryKeys keys = readEntry(path);
            const DesktopApp app{.id = id, .name = keys.name.isEmpty() ? id : keys.name};
            m_byId.insert(id.toLower(), app);
            if (!keys.wmClass.isEmpty()) m_byWmClass.insert(keys.wmClass.toLower(), app);
            // "org.mozilla.firefox" is also filed under "firefox", for windows whose class is only
            // the short name.
            if (id.contains(u'.')) m_byLastSegment.insert(id.section(u'.', -1).toLower(), app);
        }
    }
    m_scanned.start();
}

std::optional<DesktopApp> DesktopEntries::lookUp(const QStringList& names) const {
    // The table counts before the name: a StartupWMClass equal to the instance beats an id equal
    // to the class. Within one table the class, which find puts first, wins.
    for (const auto* table : {&m_byWmClass, &m_byId, &m_byLastSegment}) {
        for (const QString& name : names) {
            if (const auto it = table->constFind(name); it != table->constEnd()) return *it;
        }
    }
    return std::nullopt;
}

std::optional<DesktopApp> DesktopEntries::find(const QString& instance, const QString& className) {
    QStringList names;
    for (const QString& name : {className, instance}) {
        if (!name.isEmpty()) names.append(name.toLower());
    }
    if (names.isEmpty()) return std::nullopt;
    // The timer is invalid until the first rescan starts it.
    if (!m_scanned.isValid()) rescan();
    if (auto app = lookUp(names)) return app;
    // The scan walks whole folder trees, so windows that match no entry must not set it off on
    // each call.
    if (m_scanned.elapsed() < kRescanAfterMs) return std::nullopt;
    rescan();
    return lookUp(names);
}

} // namespace tesra::platform::linux_host
