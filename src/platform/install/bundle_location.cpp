#include "platform/install/bundle_location.h"

#include "platform/host_os.h"

#include <QCoreApplication>
#include <QFile>

namespace tesra::platform {
namespace {
const QString kVolumes = QStringLiteral("/Volumes/");
} // namespace

QString toString(BundleLocation location) {
    switch (location) {
    case BundleLocation::settled:
        return QStringLiteral("BundleLocation.settled");
    case BundleLocation::diskImage:
        return QStringLiteral("BundleLocation.diskImage");
    case BundleLocation::translocated:
        return QStringLiteral("BundleLocation.translocated");
    }
    return {};
}

BundleLocation bundleLocationFor(const QString& executablePath) {
    if (executablePath.contains(QStringLiteral("/AppTranslocation/"))) return BundleLocation::translocated;
    if (executablePath.startsWith(kVolumes)) return BundleLocation::diskImage;
    return BundleLocation::settled;
}

std::optional<QString> volumeRootFor(const QString& path) {
    if (!path.startsWith(kVolumes)) return std::nullopt;
    const QString rest = path.mid(kVolumes.size());
    const QString name = rest.section(u'/', 0, 0);
    if (name.isEmpty()) return std::nullopt;
    return kVolumes + name;
}

bool volumeWritable(const QString& path) {
    const std::optional<QString> root = volumeRootFor(path);
    if (!root) return true;
    QFile probe(*root + QStringLiteral("/.tesra-write-probe"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    probe.close();
    return probe.remove();
}

std::optional<BundleLocation> applicationsInstallOffer(const QString& executablePath, bool onWritableVolume) {
    const BundleLocation location = bundleLocationFor(executablePath);
    if (location == BundleLocation::settled) return std::nullopt;
    if (location == BundleLocation::diskImage && onWritableVolume) return std::nullopt;
    return location;
}

std::optional<BundleLocation> applicationsInstallOfferForThisProcess() {
    if constexpr (kHostOs != HostOs::MacOs) return std::nullopt;
    const QString executable = QCoreApplication::applicationFilePath();
    return applicationsInstallOffer(executable, volumeWritable(executable));
}

std::optional<QString> bundleRootFor(const QString& executablePath) {
    static const QString kMarker = QStringLiteral(".app/Contents/MacOS/");
    const qsizetype at = executablePath.lastIndexOf(kMarker);
    if (at < 0) return std::nullopt;
    return executablePath.left(at + 4);
}

} // namespace tesra::platform
