/*
 * Moves preferences between memory and prefs.json: loading and the start-up appearance lookup
 * share one reader that turns a missing, unreadable or non-object file into an empty optional,
 * while saving serialises the whole struct.
 */
#include "data/prefs/prefs_file.h"

#include "util/files/atomic_write.h"

#include <QFile>

namespace tesra::prefs {
namespace {

std::optional<json::Object> readObject(const QString& path) {
    QFile file(path);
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
    return files::writeFileAtomically(m_path, json::writeUtf8(prefs.toJson()));
}

platform::Appearance bootAppearance(const QString& dataDir) {
    const auto object = readObject(dataDir + QStringLiteral("/prefs.json"));
    if (!object) return platform::Appearance::light;
    const json::Value* stored = object->find(QStringLiteral("appearance"));
    // A missing key and a value of another type, such as a number, both arrive as nullopt, so
    // toString() only runs on a string.
    return platform::appearanceByName(stored && stored->isString() ? std::optional(stored->toString()) : std::nullopt);
}

} // namespace tesra::prefs
