/*
 * Feeds argument lists to readLaunchOptions and checks the fields of the LaunchOptions it returns,
 * then takes the gallery's surface names through name() and back. Nothing is launched and the
 * tests share no state, so they can run in any order.
 */
#include "app/entry/launch_options.h"

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

TEST(LaunchOptions, GalleryTakesTheFirstSurfaceAndIsDarkUnlessLight) {
    struct Case {
        QStringList arguments;
        GallerySurface surface;
        bool dark;
    };
    // A surface name that is unknown, empty or in the wrong case falls back to popup and still
    // opens the gallery. With two --surface words the first wins: dialogEditImage, not lock.
    // --light counts before or after --gallery.
    const QList<Case> cases = {
        {{"--gallery"}, GallerySurface::popup, true},
        {{"--gallery", "--surface=settings"}, GallerySurface::settings, true},
        {{"--gallery", "--surface=dialogEditImage", "--surface=lock"}, GallerySurface::dialogEditImage, true},
        {{"--gallery", "--surface=nothing-like-it"}, GallerySurface::popup, true},
        {{"--gallery", "--surface=Settings"}, GallerySurface::popup, true}, // names are exact
        {{"--gallery", "--surface="}, GallerySurface::popup, true},
        {{"--light", "--gallery", "--surface=toasts"}, GallerySurface::toasts, false},
        {{"--gallery", "--surface=components", "--light"}, GallerySurface::components, false},
        {{"--gallery", "--surface=Components"}, GallerySurface::popup, true},
    };
    for (const Case& c : cases) {
        const LaunchOptions options = readLaunchOptions(c.arguments);
        EXPECT_TRUE(options.gallery) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(options.surface, c.surface) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(options.dark, c.dark) << c.arguments.join(u' ').toStdString();
    }
}

TEST(LaunchOptions, DesktopWordsAreExactAndTheFirstAppLinkIsKept) {
    const LaunchOptions plain = readLaunchOptions({});
    EXPECT_FALSE(plain.gallery || plain.autostart || plain.voiceSettings || plain.link);

    const LaunchOptions both = readLaunchOptions({"--autostart", "--voice-settings"});
    EXPECT_TRUE(both.autostart);
    EXPECT_TRUE(both.voiceSettings);

    // Near misses: a value added, one dash short, a capital letter. None may switch an option on.
    const LaunchOptions near = readLaunchOptions({"--autostart=1", "-voice-settings", "--Autostart"});
    EXPECT_FALSE(near.autostart);
    EXPECT_FALSE(near.voiceSettings);

    const LaunchOptions links = readLaunchOptions({"https://tesra.app/x", "TESRA://open?a=b", "tesra://second"});
    EXPECT_EQ(links.link, QStringLiteral("TESRA://open?a=b"));
}

TEST(LaunchOptions, EverySurfaceNameReadsBack) {
    // The loop stops at connect, so a surface declared after it goes untested until this bound
    // moves. Two surfaces sharing a name would fail here, as one name can read back to only one of
    // them.
    for (int i = 0; i <= int(GallerySurface::connect); ++i) {
        const auto surface = GallerySurface(i);
        EXPECT_EQ(gallerySurfaceByName(name(surface)), surface) << i;
    }
}

} // namespace
} // namespace tesra::app
