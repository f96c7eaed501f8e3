/*
 * Works out where the data folder and the log folders lie, and creates the data folder on demand.
 * The path functions build strings from the environment, read again at each call, and touch no
 * folder. The disk changes only through appDataDir and the legacy move it runs first, so an old
 * folder in the home directory can take the target's place before an empty one is made there.
 */
#include "platform/paths/data_dir.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <array>

namespace tesra::platform {
namespace {

Q_LOGGING_CATEGORY(lcDataDir, "tesra.datadir")

// Files only our application writes into its data folder.
constexpr std::array kLegacyMarkers = {"tesras.db", "prefs.json", "config.json"};

// Keeps "not set" apart from "set to nothing"; the users of these values check for the empty
// string themselves.
std::optional<QString> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
}

QString homeOrDot(const std::optional<QString>& home) { return home && !home->isEmpty() ? *home : QStringLiteral("."); }

} // namespace

DataDirEnvironment DataDirEnvironment::current() {
    return {.dataDirOverride = environmentValue("TESRA_DATA_DIR"),
            .home = environmentValue("HOME"),
            .xdgDataHome = environmentValue("XDG_DATA_HOME")};
}

DataDirError::DataDirError(const QString& path)
    : std::runtime_error(QStringLiteral("Could not create the data folder %1.").arg(path).toStdString()), m_path(path) {
}

QString dataPathFor(HostOs os, const DataDirEnvironment& env) {
    if (env.dataDirOverride && !env.dataDirOverride->isEmpty()) return *env.dataDirOverride;
    const QString home = homeOrDot(env.home);
    if (os == HostOs::MacOs) return home + QStringLiteral("/Library/Application Support/tesra");
    // The XDG rules ignore an empty or relative XDG_DATA_HOME.
    const bool xdgUsable = env.xdgDataHome && QDir::isAbsolutePath(*env.xdgDataHome);
    // With HOME=/home/u and XDG_DATA_HOME=data, a relative path, the result is
    // /home/u/.local/share/tesra.
    const QString dataHome = xdgUsable ? *env.xdgDataHome : home + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/tesra");
}

QString appDataPath() { return dataPathFor(kHostOs, DataDirEnvironment::current()); }

QString appSupportPathFor(const QString& dataPath) {
    QString folder = dataPath;
    // Without the trim "/data/tesra/" would give "/data/tesra/-support", a folder inside the data
    // folder, instead of "/data/tesra-support". The size check keeps "/" from shrinking to
    // nothing.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder + QStringLiteral("-support");
}

QString logsPath() { return appDataPath() + QStringLiteral("/logs"); }

QStringList fallbackLogsPaths() {
    QStringList paths;
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it takes the home
    // folder branch too.
    if (QDir::isAbsolutePath(state))
        paths.append(state + QStringLiteral("/tesra"));
    else if (const QString home = QDir::homePath(); !home.isEmpty())
        paths.append(home + QStringLiteral("/.local/state/tesra"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) paths.append(runtime + QStringLiteral("/tesra"));
    return paths;
}

QString failedStartLogsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tesra/logs");
}

bool migrateLegacyHomeDir(const QString& target, const std::optional<QString>& home) {
    if (!home || home->isEmpty()) return false;
    const QString legacy = *home + QStringLiteral("/tesra");
    const QDir legacyDir(legacy);
    if (!QFileInfo(legacy).isDir()) return false;
    // A folder called "tesra" with a .git inside is a checkout of someone's project, not our data.
    if (QFileInfo(legacyDir.filePath(QStringLiteral(".git"))).isDir()) return false;
    // One marker is enough, so a folder holding just prefs.json counts as ours.
    const bool ours = std::ranges::any_of(kLegacyMarkers, [&](const char* name) {
        return QFileInfo::exists(legacyDir.filePath(QString::fromLatin1(name)));
    });
    if (!ours) return false;
    // The rename needs the target's parent to exist: for /home/u/.local/share/tesra that is
    // /home/u/.local/share.
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        qCWarning(lcDataDir) << "legacy move: cannot create" << parent;
        return false;
    }
    // A rename only: a half-finished copy of the database would be worse than leaving it where it was.
    if (!QDir().rename(legacy, target)) {
        qCWarning(lcDataDir) << "legacy move: cannot rename" << legacy << "to" << target;
        return false;
    }
    return true;
}

QDir appDataDir() {
    const QString target = appDataPath();
    if (QFileInfo(target).isDir()) return QDir(target);
    // Must come before mkpath: once the target exists, the early return above skips the move on
    // every later start. The result can be ignored, because the next line looks at the target
    // itself and creates it if the move did not.
    migrateLegacyHomeDir(target, DataDirEnvironment::current().home);
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) throw DataDirError(target);
    return QDir(target);
}

} // namespace tesra::platform
