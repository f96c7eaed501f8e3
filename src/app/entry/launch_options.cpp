#include "app/entry/launch_options.h"

#include <array>
#include <utility>

namespace tesra::app {
namespace {

constexpr std::array<std::pair<GallerySurface, const char*>, 16> kSurfaces = {{
    {GallerySurface::popup, "popup"},
    {GallerySurface::setupNew, "setupNew"},
    {GallerySurface::setupExisting, "setupExisting"},
    {GallerySurface::setupChecking, "setupChecking"},
    {GallerySurface::setupError, "setupError"},
    {GallerySurface::recovery, "recovery"},
    {GallerySurface::lock, "lock"},
    {GallerySurface::lockError, "lockError"},
    {GallerySurface::settings, "settings"},
    {GallerySurface::dialogConfirm, "dialogConfirm"},
    {GallerySurface::dialogEdit, "dialogEdit"},
    {GallerySurface::dialogEditImage, "dialogEditImage"},
    {GallerySurface::share, "share"},
    {GallerySurface::toasts, "toasts"},
    {GallerySurface::components, "components"},
    {GallerySurface::connect, "connect"},
}};

constexpr auto kSurfacePrefix = QLatin1StringView("--surface=");

} // namespace

GallerySurface gallerySurfaceByName(const QString& surfaceName) {
    for (const auto& [surface, text] : kSurfaces) {
        if (surfaceName == QLatin1StringView(text)) return surface;
    }
    return GallerySurface::popup;
}

QString name(GallerySurface surface) {
    for (const auto& [each, text] : kSurfaces) {
        if (each == surface) return QString::fromLatin1(text);
    }
    return {};
}

bool isAppLink(const QString& text) { return text.startsWith(QLatin1StringView("tesra:"), Qt::CaseInsensitive); }

LaunchOptions readLaunchOptions(const QStringList& arguments) {
    LaunchOptions options;
    options.gallery = arguments.contains(QLatin1StringView("--gallery"));
    options.dark = !arguments.contains(QLatin1StringView("--light"));
    options.autostart = arguments.contains(QLatin1StringView("--autostart"));
    options.voiceSettings = arguments.contains(QLatin1StringView("--voice-settings"));
    for (const QString& word : arguments) {
        if (word.startsWith(kSurfacePrefix)) {
            options.surface = gallerySurfaceByName(word.mid(kSurfacePrefix.size()));
            break;
        }
    }
    for (const QString& word : arguments) {
        if (isAppLink(word)) {
            options.link = word;
            break;
        }
    }
    return options;
}

} // namespace tesra::app
