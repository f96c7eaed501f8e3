/*
 * Registers the program as link handler in two steps: it writes the desktop entry, then edits the
 * user's mimeapps.list so that the scheme's default names that entry. The list is edited as text
 * by a function that touches no files, and both results go through one helper that skips the write
 * when nothing changed.
 */
#include "platform/linux/url_scheme_entry.h"

#include "platform/linux/autostart_entry.h"
#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tesra::platform::linux_host {
namespace {

constexpr auto kDefaultGroup = QLatin1StringView("[Default Applications]");

// A missing file reads as empty, while one that exists but cannot be opened gives nullopt, so
// callers can tell "nothing yet" from "unknown".
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Writes `contents` unless the file already holds exactly that.
bool writeIfChanged(const QString& path, const QByteArray& contents) {
    // An unreadable file counts as different, so a write is still attempted.
    const std::optional<QByteArray> current = readFile(path);
    if (current && *current == contents) return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    return files::writeFileAtomically(path, contents);
}

bool isGroupHeader(const QString& line) { return line.trimmed().startsWith(u'['); }

} // namespace

QString withDefaultApplication(const QString& mimeapps, const QString& mimeType, const QString& desktopId) {
    QStringList lines = mimeapps.split(u'\n');
    // The final newline leaves an empty last element: "a\n" splits into "a" and "". Dropping it
    // keeps the joins below from adding a blank line on each edit.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString entry = mimeType + u'=' + desktopId;
    const qsizetype group = lines.indexOf(kDefaultGroup);
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines.append(kDefaultGroup);
        lines.append(entry);
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = group + 1;
    while (end < lines.size() && !isGroupHeader(lines[end]))
        ++end;
    for (qsizetype i = group + 1; i < end; ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        // Needs a non-empty key before the sign; spaces around the key are ignored. The first
        // match ends the search.
        if (equals > 0 && lines[i].left(equals).trimmed() == mimeType) {
            // Returns the input itself, not the joined lines, so a file without a final newline
            // also compares equal and is not rewritten.
            if (lines[i] == entry) return mimeapps;
            lines[i] = entry;
            return lines.join(u'\n') + u'\n';
        }
    }
    // After the group's last key, before the blank lines that separate it from the next group.
    qsizetype at = end;
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, `at` goes from 3 to
    // 2. It stops right below the header when the group is empty.
    while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines.insert(at, entry);
    return lines.join(u'\n') + u'\n';
}

UrlSchemeEntry::UrlSchemeEntry(QString applicationsFolder, QString mimeappsPath, QString executable)
    : m_folder(std::move(applicationsFolder)), m_mimeapps(std::move(mimeappsPath)),
      m_executable(std::move(executable)) {}

UrlSchemeEntry UrlSchemeEntry::forUser(const QString& executable) {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications"),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list"),
            executable};
}

QString UrlSchemeEntry::entryPath() const { return m_folder + u'/' + QString::fromLatin1(kFileName); }

QString UrlSchemeEntry::contents() const {
    // arg() fills only numbered places, so %u stays for the desktop to replace with the link. Both
    // values go in with one call, so a "%2" inside the path is not expanded.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tesra\n"
                          "Comment=Clipboard history and personal vault\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "Categories=Utility;\n"
                          "MimeType=%2;\n")
        .arg(quoteExecArgument(m_executable), QString::fromLatin1(kMimeType));
}

bool UrlSchemeEntry::ensure() const {
    // The entry comes first, so the default is not pointed at a desktop file that could not be
    // written.
    if (!writeIfChanged(entryPath(), contents().toUtf8())) return false;
    return ensureDefault();
}

bool UrlSchemeEntry::ensureDefault() const {
    const std::optional<QByteArray> current = readFile(m_mimeapps);
    // Taking an unreadable list for an empty one would replace the user's other defaults with this
    // single entry.
    if (!current) return false;
    const QString updated = withDefaultApplication(QString::fromUtf8(*current), QString::fromLatin1(kMimeType),
                                                   QString::fromLatin1(kFileName));
    return writeIfChanged(m_mimeapps, updated.toUtf8());
}

} // namespace tesra::platform::linux_host
