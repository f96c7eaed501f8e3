#pragma once

#include "platform/process/process_runner.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

#include <functional>

namespace tesra::platform {

// The folders the installer works with. Tests point them into a scratch folder.
struct InstallPaths {
    QString executable; // this process's resolved executable
    QString target = QStringLiteral("/Applications/Tesra.app");
    QString tempDir; // where an update's disk image is mounted

    // "/Applications/.Tesra-installing.app": the copy is made here and renamed into place when complete.
    [[nodiscard]] QString staging() const;
    // "/Applications/.Tesra-previous.app": the old copy waits here until the new one is in place.
    [[nodiscard]] QString previous() const;

    [[nodiscard]] static InstallPaths standard();
};

// Installs the application into Applications, from the running bundle or from an update's disk image, and
// relaunches the installed copy once this process has ended. The macOS tools (ditto, hdiutil, sh, open) run
// through `runner`. Every failure shows only as a false result; the callers word it for the user.
class Installer {
public:
    // `endProcess` ends this process with exit code 0 once the relaunch is on its way.
    Installer(ProcessRunner& runner, InstallPaths paths, std::function<void()> endProcess);

    // Copies the running bundle into place, starts the relaunch and ends the process. False (and the process
    // keeps running) when the executable is in no bundle or the copy failed.
    QCoro::Task<bool> installIntoApplications();

    // Mounts the image read-only, copies its "Tesra.app" into place, and detaches the image again (forced
    // when the plain detach fails). True when the new bundle is in place.
    QCoro::Task<bool> installUpdateFromDiskImage(QString imagePath);

    // Starts a detached shell that waits for `pid` (this process) to end and then opens the installed copy.
    bool relaunchInstalledCopyAfterExit(qint64 pid = QCoreApplication::applicationPid());

    // Opens the target's folder in the file manager, the fallback when installing failed.
    bool revealApplicationsFolder();

    // Copies `sourceBundle` to the target through the staging copy. The old copy is moved aside first and
    // deleted only after the new one is in place, and moved back when that fails, so a failed install never
    // leaves the user without an application.
    QCoro::Task<bool> copyBundle(QString sourceBundle);

private:
    QCoro::Task<void> detach(QString mountPoint);

    ProcessRunner& m_runner;
    InstallPaths m_paths;
    std::function<void()> m_endProcess;
};

} // namespace tesra::platform
