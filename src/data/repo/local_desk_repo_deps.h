#pragma once

#include "data/account/account_endpoints.h"
#include "data/account/devices/device_id_source.h"
#include "data/ai/kestle_locator.h"
#include "data/repo/blobs/blob_upkeep.h"

#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::platform {
class AppLog;
class HostChannels;
} // namespace tesra::platform

namespace tesra::sync {
class SessionRefresher;
}

namespace tesra::repo {

class ToolkitClipboard;

// What the desktop repository is built from: where its files live and how it reaches the clock, timers,
// the host and the services of the neighbouring subsystems.
struct LocalDeskRepoDeps {
    QString dataDir;
    platform::HostChannels* host = nullptr;
    Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    account::DeviceIdSource* deviceIds = nullptr; // none: the install's id in the keychain store below
    // The machine's host name, for the device label.
    std::function<QString()> hostName;
    // COMPUTERNAME, when set (even if empty).
    std::function<std::optional<QString>()> computerName;
    // The application's version, when the platform knows it.
    std::function<std::optional<QString>()> appVersion;
    // Unset: the vault's own blob envelopes.
    BlobOpener openBlob;
    // Unset: the repository makes its own.
    QNetworkAccessManager* network = nullptr;
    // The keychain slots of the sync binding and the backups; unset: the platform's keychain, made once.
    crypto::SecureKeyStore* keyStore = nullptr;
    // Where to look for the AI sidecar; none: next to the running application.
    std::optional<ai::KestleLocator> kestle;
    // Unset: the application's own clipboard through Qt.
    ToolkitClipboard* toolkit = nullptr;
    // Unset: the process's log.
    platform::AppLog* log = nullptr;
    // Refreshes access tokens of accounts signed in through the authentication service; none: through the
    // authentication service of `endpoints`.
    sync::SessionRefresher* refresher = nullptr;
    // The hosted account API and authentication service; none: the build's, with the environment's overrides.
    std::optional<account::AccountEndpoints> endpoints;
};

} // namespace tesra::repo
