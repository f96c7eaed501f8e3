#pragma once

#include <QString>

#include <optional>

namespace tesra::platform {

// Where the running application bundle lies. Run from a mounted disk image or from the folder macOS
// translocates quarantined apps to, the app works but does not stay: those earn an offer to install it.
enum class BundleLocation { settled, diskImage, translocated };

// "BundleLocation.diskImage", for diagnostics.
[[nodiscard]] QString toString(BundleLocation location);

[[nodiscard]] BundleLocation bundleLocationFor(const QString& executablePath);

// "/Volumes/<name>" for a path on a mounted volume; absent for other paths and for an empty volume name.
[[nodiscard]] std::optional<QString> volumeRootFor(const QString& path);

// Whether a file can be written at the root of the path's volume (true for a path on no volume). Writes and
// deletes an empty probe file there.
[[nodiscard]] bool volumeWritable(const QString& path);

// The location to offer an install for, or absent when none is due: a settled bundle stays, and a bundle on
// a writable volume was put there on purpose.
[[nodiscard]] std::optional<BundleLocation> applicationsInstallOffer(const QString& executablePath,
                                                                     bool onWritableVolume);

// The offer for this process. Desktops without application bundles get none.
[[nodiscard]] std::optional<BundleLocation> applicationsInstallOfferForThisProcess();

// The enclosing ".app" bundle of an executable in its Contents/MacOS folder; absent outside a bundle.
[[nodiscard]] std::optional<QString> bundleRootFor(const QString& executablePath);

} // namespace tesra::platform
