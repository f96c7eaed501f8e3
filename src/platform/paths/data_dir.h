#pragma once

#include "platform/host_os.h"

#include <QDir>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tesra::platform {

// The environment the data folder's location depends on. Absent means "not set".
struct DataDirEnvironment {
    std::optional<QString> dataDirOverride; // TESRA_DATA_DIR
    std::optional<QString> home;            // HOME
    std::optional<QString> xdgDataHome;     // XDG_DATA_HOME

    [[nodiscard]] static DataDirEnvironment current();
};

// The data folder could not be created; the repository's load fails with it.
class DataDirError : public std::runtime_error {
public:
    explicit DataDirError(const QString& path);
    [[nodiscard]] const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Where the data folder lies for `os`: a non-empty TESRA_DATA_DIR verbatim (a trailing slash is kept), else
// "Library/Application Support/tesra" in the home folder on macOS and "tesra" in the XDG data home on Linux.
// A missing home folder reads as ".", so the folder then lies under the working folder.
[[nodiscard]] QString dataPathFor(HostOs os, const DataDirEnvironment& env);

// The data folder of this process. Creates nothing: early readers (the appearance, the voice settings) must
// not bring an empty folder into being.
[[nodiscard]] QString appDataPath();

// The data folder of this process, created (after the one-time legacy move) when it does not exist yet.
// Throws DataDirError when it cannot be created.
[[nodiscard]] QDir appDataDir();

// The application support folder of the developer gallery's live repository: a folder of its own beside the data
// folder (its name with "-support" added), so the gallery's cache never mixes with the desktop's files. Creates
// nothing.
[[nodiscard]] QString appSupportPathFor(const QString& dataPath);

// The folder of the application log inside the data folder. Creates nothing.
[[nodiscard]] QString logsPath();
// Where the log goes when its folder in the data folder cannot be written (a full or read-only disk): "tesra" in
// the user's state folder ($XDG_STATE_HOME, else ~/.local/state), then in the runtime folder ($XDG_RUNTIME_DIR,
// in memory on most systems) when that is set. Creates nothing.
[[nodiscard]] QStringList fallbackLogsPaths();

// Where a start whose data folder could not be opened logs why: outside that folder, which such a start leaves
// as it found it ("tesra/logs" in the XDG cache home). Creates nothing.
[[nodiscard]] QString failedStartLogsPath();

// Moves an older data folder "tesra" that lay directly in the home folder to `target`, by a rename only, and
// only when it looks like ours (holds one of our files and is not someone's git checkout). Returns whether it
// moved; every failure leaves the old folder where it was.
bool migrateLegacyHomeDir(const QString& target, const std::optional<QString>& home);

} // namespace tesra::platform
