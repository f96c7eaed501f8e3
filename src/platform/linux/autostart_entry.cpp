/*
 * Turns launch at login on and off by writing or deleting one desktop entry file. Enabling builds
 * the whole text anew, with the executable path escaped for the Exec key. The enabled state is not
 * kept in memory but read from the file at each query, so edits by other programs count.
 */
#include "platform/linux/autostart_entry.h"

#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace tesra::platform::linux_host {

QString quoteExecArgument(const QString& argument) {
    // Reserved characters of the Exec key force quoting; inside quotes ", `, $ and \ take a backslash. A
    // literal % is always doubled (field codes). Last, the desktop-entry string escape doubles every backslash.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped;
    // An empty argument needs quotes too, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (QChar c : argument) {
        if (kReserved.contains(c)) quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') escaped += u'\\';
        if (c == u'%') escaped += u'%';
        escaped += c;
    }
    if (quote) escaped = u'"' + escaped + u'"';
    // Must come after the loop, as it also doubles the backslashes added there: a$b becomes "a\$b"
    // with its quotes, then "a\\$b"; one literal backslash ends as four.
    return escaped.replace(u'\\', QStringLiteral("\\\\"));
}

QString defaultAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

AutostartEntry::AutostartEntry(QString folder, QString executable)
    : m_folder(std::move(folder)), m_executable(std::move(executable)) {}

QString AutostartEntry::filePath() const { return m_folder + u'/' + QString::fromLatin1(kFileName); }

QString AutostartEntry::contents() const {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tesra\n"
                          "Comment=Clipboard history and personal vault\n"
                          "Exec=%1 --autostart\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoteExecArgument(m_executable));
}

bool AutostartEntry::isEnabled() const {
    if (!QFile::exists(filePath())) return false;
    QSettings entry(filePath(), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    // A missing key reads as an empty string and matches neither value, so an entry without these
    // flags counts as enabled.
    const auto no = [&](const QString& key, const QString& value) {
        return entry.value(key).toString().compare(value, Qt::CaseInsensitive) == 0;
    };
    return !no(QStringLiteral("Hidden"), QStringLiteral("true")) &&
           !no(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("false"));
}

bool AutostartEntry::setEnabled(bool enable) const {
    // An entry that is already absent counts as success.
    if (!enable) return !QFile::exists(filePath()) || QFile::remove(filePath());
    if (!QDir().mkpath(m_folder)) return false;
    // Replaces the existing text entirely, so a Hidden=true set earlier is gone.
    return files::writeFileAtomically(filePath(), contents().toUtf8());
}

} // namespace tesra::platform::linux_host
