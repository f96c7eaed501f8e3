#pragma once

namespace tesra::prefs {
class PreferenceSettings;
struct Preferences;
} // namespace tesra::prefs

namespace tesra::repo {

// The preference file of a repository that keeps one: `prefs` reads it, `settings` changes it (each setter
// saves the file and sets off what follows: hooks, notifying).
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    [[nodiscard]] virtual const prefs::Preferences& prefs() const = 0;
    [[nodiscard]] virtual prefs::PreferenceSettings& settings() = 0;
};

} // namespace tesra::repo
