#pragma once

#include "platform/host_os.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace tesra::app {

enum class UpdateOutcome { available, upToDate, failed };

// A newer release than the running one, as the manifest describes it for this platform.
struct UpdateInfo {
    QString version;
    QString url;   // where the release is downloaded from
    QString notes; // empty when the manifest has none
    std::optional<QString> sha256;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::failed;
    std::optional<UpdateInfo> info; // only when available
    std::optional<QString> message; // only when failed: one sentence for the user
};

struct UpdateCheckOptions {
    // Whose entry of the manifest's "platforms" is read.
    platform::HostOs os = platform::kHostOs;
    // For the whole request, from sending to the last byte.
    std::chrono::milliseconds limit{8000};
};

// Fetches the release manifest and compares its version for this platform with the running one. It never
// downloads or installs anything, and never fails: every failure is a result with one sentence.
class UpdateCheck {
public:
    explicit UpdateCheck(QNetworkAccessManager& network, UpdateCheckOptions options = {});

    QCoro::Task<UpdateResult> checkForUpdate(QString runningVersion);

    // The update the manifest offers over `runningVersion`, or none when it offers nothing newer.
    [[nodiscard]] std::optional<UpdateInfo> updateFromManifest(const QJsonObject& manifest,
                                                               const QString& runningVersion) const;

    // -1, 0 or 1 by the versions' numeric parts; build metadata and pre-release suffixes are ignored.
    [[nodiscard]] static int compareVersions(const QString& a, const QString& b);
    // The numbers of a version before its first "+" or "-"; a piece that is no number counts as 0.
    [[nodiscard]] static QList<qint64> parts(const QString& version);

    // TESRA_UPDATE_MANIFEST when set (read at every check), else the release host's "/latest.json".
    [[nodiscard]] static QUrl manifestUrl();

private:
    [[nodiscard]] std::optional<QJsonObject> platformEntry(const QJsonObject& manifest) const;

    QNetworkAccessManager& m_network;
    UpdateCheckOptions m_options;
};

// True for the addresses an update may be fetched from or opened at: http and https only.
[[nodiscard]] bool isWebAddress(const QUrl& url);
// True for a loopback host, the only one the manifest may be read from without TLS (local test servers).
[[nodiscard]] bool isLoopbackHost(const QString& host);

} // namespace tesra::app
