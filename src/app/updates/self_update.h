#pragma once

#include "app/updates/update_check.h"
#include "platform/host_os.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tesra::platform {
class Installer;
}

namespace tesra::app {

// The update cannot install itself (no checksum to verify it by, or no self-installable release for this
// platform); the download page is the way to it.
class SelfUpdateUnsupported : public std::runtime_error {
public:
    SelfUpdateUnsupported() : std::runtime_error("this update cannot install itself") {}
};

// Downloading, verifying or installing the update failed; the text is for the log, not the user.
class SelfUpdateFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SelfUpdateOptions {
    // Only macOS has a release that installs itself; elsewhere every update goes through the download page.
    platform::HostOs os = platform::kHostOs;
    // Where the private download folder is made.
    QString tempRoot = QDir::tempPath();
    // No byte for this long, before the answer or within its body, fails the download.
    std::chrono::milliseconds stall{30'000};
};

// Downloads an update's disk image into a private folder, checks its SHA-256, installs it over the running
// copy and relaunches: on success `endProcess` ends this process (the status icon goes with it).
class SelfUpdate {
public:
    using Progress = std::function<void(const QString& message)>;

    SelfUpdate(QNetworkAccessManager& network, platform::Installer& installer, std::function<void()> endProcess,
               SelfUpdateOptions options = {});

    // True when installUpdate can install this update and relaunch; otherwise it throws SelfUpdateUnsupported
    // and the update goes through the download page.
    [[nodiscard]] bool installsItself(const UpdateInfo& update) const;

    // Completes only by throwing (SelfUpdateUnsupported, SelfUpdateFailed) unless the process was ended.
    QCoro::Task<void> installUpdate(UpdateInfo update, Progress progress);

    // True when the file's SHA-256 is `expectedHex`, in either letter case. Read off the UI thread.
    [[nodiscard]] static QCoro::Task<bool> verifyInstaller(QString path, QString expectedHex);

private:
    QCoro::Task<void> download(QUrl url, QString path, Progress progress);

    QNetworkAccessManager& m_network;
    platform::Installer& m_installer;
    std::function<void()> m_endProcess;
    SelfUpdateOptions m_options;
};

} // namespace tesra::app
