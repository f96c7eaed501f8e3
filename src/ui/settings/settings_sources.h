#pragma once

#include <functional>

namespace tesra::ai {
class AiSettings;
}
namespace tesra::backup {
class BackupService;
}
namespace tesra::sync {
class SyncAddress;
}
namespace tesra::repo {
class AccountServices;
class AnalysisProgress;
class LocalStorage;
class PreferenceStore;
class TesraRepo;
} // namespace tesra::repo

namespace tesra::ui::settings {

// What the settings window reads and changes, each through the interface that serves it: the repository's
// screen interface (sync status, the account summary, its change notifications), its preference file, what it
// keeps on this device and how far its analysis got, and the services only a desktop repository has (the
// account side, backups, the AI settings, the sync server's address, the app shell's hotkey hook).
// `of` takes them all from one repository that offers them; nothing here names the desktop repository.
struct SettingsSources {
    repo::TesraRepo& repo;
    repo::PreferenceStore& preferences;
    repo::LocalStorage& storage;
    repo::AnalysisProgress& analysis;
    repo::AccountServices& accounts;
    backup::BackupService& backups;
    ai::AiSettings& ai;
    sync::SyncAddress& syncAddress;
    // After a hotkey changed: the app shell registers them again.
    std::function<void()> hotkeysChanged;

    template <class Repo>
    [[nodiscard]] static SettingsSources of(Repo& repo) {
        return {.repo = repo,
                .preferences = repo,
                .storage = repo,
                .analysis = repo,
                .accounts = repo.accounts(),
                .backups = repo.backups(),
                .ai = repo.ai(),
                .syncAddress = repo.syncAddress(),
                // Read at each change: the shell installs its hook after the window may have been built.
                .hotkeysChanged = [&repo] {
                    if (repo.onHotkeysChanged) repo.onHotkeysChanged();
                }};
    }
};

} // namespace tesra::ui::settings
