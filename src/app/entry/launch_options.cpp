/*
 * Turns the command line into a LaunchOptions value and maps gallery surfaces to and from text.
 * One table serves both directions: names and labels are read by index, while a name from the
 * command line is found by searching the rows. Parsing has no error result: unknown words are
 * ignored, and an unknown surface name gives the popup.
 */
#include "app/entry/launch_options.h"

#include <array>

namespace tesra::app {
namespace {

struct SurfaceNames {
    GallerySurface surface;
    const char* name;
    const char* label;
};

constexpr std::array<SurfaceNames, kGallerySurfaceCount> kSurfaces = {{
    {GallerySurface::popup, "popup", "History popup"},
    {GallerySurface::setupNew, "setupNew", "Setup \u00b7 new account"},
    {GallerySurface::setupExisting, "setupExisting", "Setup \u00b7 existing"},
    {GallerySurface::setupChecking, "setupChecking", "Setup \u00b7 checking"},
    {GallerySurface::setupError, "setupError", "Setup \u00b7 offline"},
    {GallerySurface::recovery, "recovery", "Recovery kit"},
    {GallerySurface::lock, "lock", "Lock"},
    {GallerySurface::lockError, "lockError", "Lock \u00b7 wrong pass"},
    {GallerySurface::settings, "settings", "Settings"},
    {GallerySurface::dialogConfirm, "dialogConfirm", "Dialog \u00b7 confirm"},
    {GallerySurface::dialogEdit, "dialogEdit", "Dialog \u00b7 item"},
    {GallerySurface::dialogEditImage, "dialogEditImage", "Dialog \u00b7 item image"},
    {GallerySurface::share, "share", "Dialog \u00b7 share"},
    {GallerySurface::toasts, "toasts", "Toasts"},
    {GallerySurface::components, "components", "Components"},
    {GallerySurface::connect, "connect", "Connect (live data)"},
}};

// Names and labels are looked up by the enumeration's value.
constexpr bool inEnumerationOrder() {
    for (int i = 0; i < kGallerySurfaceCount; ++i) {
        if (int(kSurfaces[size_t(i)].surface) != i) return false;
    }
    return true;
}
// Catches a missing row as well as a swapped one: with 15 rows for 16 surfaces, the last element
// would be zero-filled, so index 15 would hold popup (0) and the build would stop.
static_assert(inEnumerationOrder());

constexpr auto kSurfacePrefix = QLatin1StringView("--surface=");

} // namespace

GallerySurface gallerySurfaceByName(const QString& surfaceName) {
    for (const SurfaceNames& each : kSurfaces) {
        if (surfaceName == QLatin1StringView(each.name)) return each.surface;
    }
    return GallerySurface::popup;
}

QString name(GallerySurface surface) { return QString::fromLatin1(kSurfaces[size_t(surface)].name); }

// Labels need UTF-8 decoding because some contain a middle dot, which Latin-1 would split into two
// characters.
QString label(GallerySurface surface) { return QString::fromUtf8(kSurfaces[size_t(surface)].label); }

bool isAppLink(const QString& text) { return text.startsWith(QLatin1StringView("tesra:"), Qt::CaseInsensitive); }

LaunchOptions readLaunchOptions(const QStringList& arguments) {
    LaunchOptions options;
    options.gallery = arguments.contains(QLatin1StringView("--gallery"));
    // There is no opposite switch, so one "--light" anywhere decides it.
    options.dark = !arguments.contains(QLatin1StringView("--light"));
    options.autostart = arguments.contains(QLatin1StringView("--autostart"));
    options.voiceSettings = arguments.contains(QLatin1StringView("--voice-settings"));
    // The first match ends the search even if its name is unknown: "--surface=nope --surface=lock"
    // gives popup, not lock. The prefix is 10 characters long, so "--surface=lock" leaves "lock".
    for (const QString& word : arguments) {
        if (word.startsWith(kSurfacePrefix)) {
            options.surface = gallerySurfaceByName(word.mid(kSurfacePrefix.size()));
            break;
        }
    }
    // The link is kept whole, scheme included, and stays unset when no word has the prefix.
    for (const QString& word : arguments) {
        if (isAppLink(word)) {
            options.link = word;
            break;
        }
    }
    return options;
}

} // namespace tesra::app
