#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::app {

// The developer gallery's screens, looked up by name.
enum class GallerySurface {
    popup,
    setupNew,
    setupExisting,
    setupChecking,
    setupError,
    recovery,
    lock,
    lockError,
    settings,
    dialogConfirm,
    dialogEdit,
    dialogEditImage,
    share,
    toasts,
    components,
    connect,
};

inline constexpr int kGallerySurfaceCount = int(GallerySurface::connect) + 1;

// The surface called `name` exactly; the picker for an empty or unknown name.
[[nodiscard]] GallerySurface gallerySurfaceByName(const QString& name);
[[nodiscard]] QString name(GallerySurface surface);
// What the gallery's rail calls the surface.
[[nodiscard]] QString label(GallerySurface surface);

// What the command line asks of this start. Words are matched exactly.
struct LaunchOptions {
    bool gallery = false;                           // "--gallery": the developer gallery instead of the application
    GallerySurface surface = GallerySurface::popup; // from the first "--surface=NAME"
    bool dark = true;                               // the gallery is dark unless "--light" is given
    bool autostart = false;                         // "--autostart": started at login, stay hidden
    bool voiceSettings = false;                     // "--voice-settings": open settings on the Voice pane
    std::optional<QString> link;                    // the first "tesra:" link, as the desktop hands it to a URL handler
};

// `arguments` without the program's own path.
[[nodiscard]] LaunchOptions readLaunchOptions(const QStringList& arguments);

// True for a link of the application's own URL scheme ("tesra:", any case).
[[nodiscard]] bool isAppLink(const QString& text);

} // namespace tesra::app
