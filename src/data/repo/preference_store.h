#pragma once

namespace tesra::repo {

class PreferenceSettings;
struct Preferences;

// The preference file of a repository that keeps one: `prefs` reads it, `settings` changes it (each setter
// saves the file and sets off what follows: hooks, notifying).
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    [[nodiscard]] virtual const Preferences& prefs() const = 0;
    [[nodiscard]] virtual PreferenceSettings& settings() = 0;
};

} // namespace tesra::repo
