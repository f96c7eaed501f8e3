/*
 * Loads and saves the preferences as a JSON object, and reads the appearance alone without
 * building the full preferences. Both reads share one helper that turns any unusable file into
 * none.
 */
#include "data/repo/prefs/prefs_file.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

namespace tesra::repo {
namespace {

Q_LOGGING_CATEGORY(lcPrefs, "tesra.prefs")

std::optional<json::Object> readObject(const QString& path) {
    QFile file(path);
    // A missing file, an unreadable one, broken JSON and a top-level value that is no object all
    // end the same way, as none.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto value = json::tryParse(file.readAll());
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject();
}

} // namespace

std::optional<PrefsRead> PrefsFile::load() const {
    const auto object = readObject(m_path);
    if (!object) return std::nullopt;
    return readPreferences(*object);
}

bool PrefsFile::save(const Preferences& prefs) const {
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // save leaves the old preferences intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPrefs) << "cannot write" << m_path << file.errorString();
        return false;
    }
    file.write(json::writeUtf8(prefs.toJson()));
    // An earlier write error also surfaces here, as commit then returns false.
    if (!file.commit()) {
        qCWarning(lcPrefs) << "cannot write" << m_path << file.errorString();
        return false;
    }
    return true;
}

platform::Appearance bootAppearance(const QString& dataDir) {
    const auto object = readObject(dataDir + QStringLiteral("/prefs.json"));
    if (!object) return platform::Appearance::light;
    const json::Value* stored = object->find(QStringLiteral("appearance"));
    // A missing or non-string entry is passed as none, which leaves the choice to
    // appearanceByName.
    return platform::appearanceByName(stored && stored->isString() ? std::optional(stored->toString()) : std::nullopt);
}

} // namespace tesra::repo
