/*
 * Checks what can be told from the path of the running program: whether it sits settled, on a disk
 * image or translocated, which volume and bundle it belongs to, and whether an install offer
 * follows. The two tables feed literal paths and pass the volume's writability in as a flag, so
 * each combination can be tried without mounting anything. The last two tests ask the real system
 * instead.
 */
#include "platform/install/bundle_location.h"

#include "platform/host_os.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesra::platform {
namespace {

TEST(BundleLocation, LocationAndOfferFollowThePath) {
    struct Case {
        const char* path;
        BundleLocation location;
        // The offer expected when the flag passed in is true, and below it the one for false;
        // nullopt stands for no offer.
        std::optional<BundleLocation> offerWritable;
        std::optional<BundleLocation> offerReadOnly;
    };
    const auto disk = BundleLocation::diskImage;
    const auto moved = BundleLocation::translocated;
    // A path under /Volumes is offered an install only when read-only, since an ordinary writable
    // drive is mounted there too. A translocated path gets the offer either way, and translocation
    // wins when a path shows both signs. A bare "/Volumes" names no volume and stays settled.
    const std::vector<Case> cases = {
        {"/Applications/Tesra.app/Contents/MacOS/Tesra", BundleLocation::settled, std::nullopt, std::nullopt},
        {"/Users/a/Downloads/Tesra.app/Contents/MacOS/Tesra", BundleLocation::settled, std::nullopt, std::nullopt},
        {"/Volumes/Tesra/Tesra.app/Contents/MacOS/Tesra", disk, std::nullopt, disk},
        {"/private/var/folders/x/AppTranslocation/1A2B/d/Tesra.app/Contents/MacOS/Tesra", moved, moved, moved},
        {"/Volumes/Tesra/AppTranslocation/Tesra.app/Contents/MacOS/Tesra", moved, moved, moved},
        {"/Volumes", BundleLocation::settled, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(bundleLocationFor(path), c.location);
        EXPECT_EQ(applicationsInstallOffer(path, true), c.offerWritable);
        EXPECT_EQ(applicationsInstallOffer(path, false), c.offerReadOnly);
    }
    EXPECT_EQ(toString(BundleLocation::diskImage), QStringLiteral("BundleLocation.diskImage"));
}

TEST(BundleLocation, VolumeAndBundleRoots) {
    struct Case {
        const char* path;
        std::optional<QString> volume;
        std::optional<QString> bundle;
    };
    // The volume root ends after the first name below /Volumes, so an empty name, as in
    // "/Volumes//x.app", gives none while the bundle is still found. The bundle root is the .app
    // directly before Contents/MacOS: Outer.app is followed by Contents/Helpers, so Inner.app is
    // the answer, and a path in Contents/Resources has none.
    const std::vector<Case> cases = {
        {"/Volumes/Tesra 1.2/Tesra.app/Contents/MacOS/Tesra", QStringLiteral("/Volumes/Tesra 1.2"),
         QStringLiteral("/Volumes/Tesra 1.2/Tesra.app")},
        {"/Volumes/Data", QStringLiteral("/Volumes/Data"), std::nullopt},
        {"/Volumes/", std::nullopt, std::nullopt},
        {"/Volumes//x.app/Contents/MacOS/x", std::nullopt, QStringLiteral("/Volumes//x.app")},
        {"/opt/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner", std::nullopt,
         QStringLiteral("/opt/Outer.app/Contents/Helpers/Inner.app")},
        {"/usr/bin/tesra", std::nullopt, std::nullopt},
        {"/Applications/Tesra.app/Contents/Resources/x", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(volumeRootFor(QString::fromLatin1(c.path)), c.volume);
        EXPECT_EQ(bundleRootFor(QString::fromLatin1(c.path)), c.bundle);
    }
}

TEST(BundleLocation, PathsOnNoVolumeCountAsWritableAndMissingVolumesAsNot) {
    EXPECT_TRUE(volumeWritable(QStringLiteral("/usr/bin/tesra")));
    EXPECT_FALSE(volumeWritable(QStringLiteral("/Volumes/tesra-no-such-volume/Tesra.app/Contents/MacOS/Tesra")));
}

TEST(BundleLocation, ThisDesktopMakesNoOfferWithoutBundles) {
    // The host is a compile-time constant, so on other desktops the body is empty and the test
    // passes without checking anything.
    if constexpr (kHostOs == HostOs::Linux) {
        EXPECT_EQ(applicationsInstallOfferForThisProcess(), std::nullopt);
    }
}

} // namespace
} // namespace tesra::platform
