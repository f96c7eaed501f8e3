#pragma once

#include "data/prefs/preferences.h"

#include <QString>

#include <optional>

namespace tesra::prefs {

// prefs.json in the data directory.
class PrefsFile {
public:
    explicit PrefsFile(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return m_path; }
    // None when the file is missing, unreadable, not JSON or not an object: every default stays.
    [[nodiscard]] std::optional<PrefsRead> load() const;
    // Writes the whole file through a temporary file and a rename, so a crash or a full disk never leaves a
    // truncated file behind. False when the write failed; the values in memory stay in force.
    bool save(const Preferences& prefs) const;

private:
    QString m_path;
};

// The appearance stored in <dataDir>/prefs.json, read before anything else exists (window background at
// start-up); light when there is no file or it cannot be read.
[[nodiscard]] platform::Appearance bootAppearance(const QString& dataDir);

} // namespace tesra::prefs
