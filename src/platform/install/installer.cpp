#include "platform/install/installer.h"

#include "platform/install/bundle_location.h"
#include "platform/process/file_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tesra::platform {
namespace {

Q_LOGGING_CATEGORY(lcInstall, "tesra.install")

const QString kDitto = QStringLiteral("/usr/bin/ditto");
const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");
const QString kShell = QStringLiteral("/bin/sh");
const QString kOpen = QStringLiteral("/usr/bin/open");
const QString kBundleInImage = QStringLiteral("Tesra.app");

// `folder`/.<name without .app><suffix>
QString siblingOf(const QString& bundle, const QString& suffix) {
    const QFileInfo info(bundle);
    QString name = info.fileName();
    if (name.endsWith(QStringLiteral(".app"))) name.chop(4);
    return info.path() + QStringLiteral("/.") + name + suffix;
}

// Removes a folder with its contents, or a file or link (never what a link points to); true when nothing is left.
bool removeTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    if (!info.exists() && !info.isSymLink()) return true;
    return QFile::remove(path);
}

void cleanUpStaging(const QString& staging) {
    if (!removeTree(staging)) qCWarning(lcInstall) << "could not remove" << staging;
}

QStringList attachArguments(const QString& mountPoint, const QString& imagePath) {
    return {QStringLiteral("attach"),
            QStringLiteral("-nobrowse"),
            QStringLiteral("-readonly"),
            QStringLiteral("-mountpoint"),
            mountPoint,
            imagePath};
}

QStringList detachArguments(const QString& mountPoint, bool force) {
    return force ? QStringList{QStringLiteral("detach"), QStringLiteral("-force"), mountPoint}
                 : QStringList{QStringLiteral("detach"), mountPoint};
}

bool succeeded(const std::optional<ProcessResult>& result) { return result && result->succeeded(); }

// The file steps run outside the coroutines, which only sequence the tools.

bool clearStaging(const InstallPaths& paths) {
    if (removeTree(paths.staging())) return true;
    qCWarning(lcInstall) << "a stale staging copy stays in the way:" << paths.staging();
    return false;
}

// Old copy aside, new copy in, old copy deleted; the old copy goes back when the new one cannot move in.
bool swapIntoPlace(const InstallPaths& paths) {
    const QString staging = paths.staging();
    const QString previous = paths.previous();
    const bool hadOldCopy = QFileInfo::exists(paths.target);
    if (hadOldCopy && (!removeTree(previous) || !QDir().rename(paths.target, previous))) {
        qCWarning(lcInstall) << "could not move the old copy aside:" << paths.target;
        cleanUpStaging(staging);
        return false;
    }
    if (!QDir().rename(staging, paths.target)) {
        qCWarning(lcInstall) << "could not move the new copy into place:" << paths.target;
        if (hadOldCopy && !QDir().rename(previous, paths.target)) {
            qCCritical(lcInstall) << "could not restore the old copy; it is at" << previous;
        }
        cleanUpStaging(staging);
        return false;
    }
    if (hadOldCopy && !removeTree(previous)) qCWarning(lcInstall) << "could not delete the old copy at" << previous;
    return true;
}

std::optional<QString> makeMountPoint(const QString& tempDir) {
    QTemporaryDir mount(tempDir + QStringLiteral("/tesra-update-mntXXXXXX"));
    if (!mount.isValid()) {
        qCWarning(lcInstall) << "could not create a mount point:" << mount.errorString();
        return std::nullopt;
    }
    // Removed later without recursion: a still-mounted image must never be deleted through its mount point.
    mount.setAutoRemove(false);
    return mount.path();
}

std::optional<QString> bundleInImage(const QString& mountPoint) {
    const QString bundle = mountPoint + u'/' + kBundleInImage;
    if (QFileInfo(bundle).isDir()) return bundle;
    qCWarning(lcInstall) << "the disk image holds no" << kBundleInImage;
    return std::nullopt;
}

void removeMountPoint(const QString& mountPoint) {
    if (!QDir().rmdir(mountPoint)) qCWarning(lcInstall) << "could not remove the mount point" << mountPoint;
}

// The target is ours, but it is still a path inside a shell script: quote it unless it is plainly safe.
QString shellWord(const QString& word) {
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    if (kPlain.match(word).hasMatch()) return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString InstallPaths::staging() const { return siblingOf(target, QStringLiteral("-installing.app")); }

QString InstallPaths::previous() const { return siblingOf(target, QStringLiteral("-previous.app")); }

InstallPaths InstallPaths::standard() {
    return InstallPaths{.executable = QCoreApplication::applicationFilePath(), .tempDir = QDir::tempPath()};
}

Installer::Installer(ProcessRunner& runner, InstallPaths paths, std::function<void()> endProcess)
    : m_runner(runner), m_paths(std::move(paths)), m_endProcess(std::move(endProcess)) {}

QCoro::Task<bool> Installer::copyBundle(QString sourceBundle) {
    if (!clearStaging(m_paths)) co_return false;
    // A named list: GCC 12 cannot keep a braced list alive across the suspension.
    const QStringList arguments = QStringList() << sourceBundle << m_paths.staging();
    if (!succeeded(co_await m_runner.run(kDitto, arguments))) {
        cleanUpStaging(m_paths.staging());
        co_return false;
    }
    co_return swapIntoPlace(m_paths);
}

QCoro::Task<bool> Installer::installIntoApplications() {
    const std::optional<QString> bundle = bundleRootFor(m_paths.executable);
    if (!bundle) co_return false;
    if (!co_await copyBundle(*bundle)) co_return false;
    relaunchInstalledCopyAfterExit();
    if (m_endProcess) m_endProcess();
    co_return true;
}

QCoro::Task<bool> Installer::installUpdateFromDiskImage(QString imagePath) {
    const std::optional<QString> mountPoint = makeMountPoint(m_paths.tempDir);
    if (!mountPoint) co_return false;
    bool installed = false;
    if (succeeded(co_await m_runner.run(kHdiutil, attachArguments(*mountPoint, imagePath)))) {
        const std::optional<QString> bundle = bundleInImage(*mountPoint);
        if (bundle) installed = co_await copyBundle(*bundle);
        co_await detach(*mountPoint);
    }
    removeMountPoint(*mountPoint);
    co_return installed;
}

QCoro::Task<void> Installer::detach(QString mountPoint) {
    // Each await is a statement of its own: gcc 12 lost this coroutine's frame when a co_return followed an await
    // inside the same condition.
    const auto plain = co_await m_runner.run(kHdiutil, detachArguments(mountPoint, false));
    if (succeeded(plain)) co_return;
    co_await m_runner.run(kHdiutil, detachArguments(mountPoint, true));
}

bool Installer::relaunchInstalledCopyAfterExit(qint64 pid) {
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; %2 %3")
                               .arg(pid)
                               .arg(kOpen, shellWord(m_paths.target));
    return m_runner.startDetached(kShell, {QStringLiteral("-c"), script});
}

bool Installer::revealApplicationsFolder() { return revealInFileManager(m_runner, QFileInfo(m_paths.target).path()); }

} // namespace tesra::platform
