#pragma once

#include "app/entry/launch_options.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class QWidget;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra
namespace tesra::crypto {
class SecureKeyStore;
}
namespace tesra::platform {
class HostChannels;
}
namespace tesra::repo {
class GalleryRepo;
class LocalDeskRepo;
class WorkerRepo;
} // namespace tesra::repo
namespace tesra::sync {
class ApiClient;
}

namespace tesra::app {

class GalleryRail;

// What the gallery runs on: time, the host's method channels (the pasteboard), the account API client, the
// keychain, and its folders.
struct GalleryDeps {
    Clock& clock;
    TimerSource& timers;
    platform::HostChannels& host;
    sync::ApiClient& api;
    crypto::SecureKeyStore& keyStore;
    // The live repository's cache file and blob folder.
    QString supportDir;
    // The settings surface's desktop repository: constructed here and never loaded.
    QString desktopDataDir;
    // What the connect card starts with: the hosted account API.
    QString apiBase;
};

// The developer gallery: every screen of the product alone, filled with sample data, in the dark or the light
// set. A rail on the left selects the surface; the connect surface binds a live repository over the account API,
// which the picker surface then shows. Surfaces are made when first selected and kept, so what was typed on one
// survives a visit to another; a change of colour set repaints them in place.
class GalleryApp final : public QObject {
    Q_OBJECT
public:
    GalleryApp(GallerySurface surface, bool dark, GalleryDeps deps);
    ~GalleryApp() override;
    GalleryApp(const GalleryApp&) = delete;
    GalleryApp& operator=(const GalleryApp&) = delete;

    [[nodiscard]] QWidget& window() const;
    [[nodiscard]] GalleryRail& rail() const;
    [[nodiscard]] GallerySurface surface() const { return m_surface; }
    [[nodiscard]] bool dark() const { return m_dark; }
    // What the selected surface shows: its widget, or an empty box while its data are loading.
    [[nodiscard]] QWidget* shown() const;

    void select(GallerySurface surface);
    void flipTheme();

    [[nodiscard]] repo::GalleryRepo& galleryRepo() const;
    // The repository the connect surface bound last; none before the first successful connect.
    [[nodiscard]] repo::WorkerRepo* liveRepo() const { return m_live; }
    // The sample data have been loaded (the dialog surfaces wait for it).
    [[nodiscard]] bool loaded() const { return m_loaded; }

    // Opens a repository on the server with the token and passphrase. On success it becomes the live one (the
    // previous one stops syncing) and the picker shows it; on failure the previous one stays and the answer is
    // the sentence to show.
    QCoro::Task<std::optional<QString>> connect(QString url, QString token, QString passphrase);

private:
    struct Parts;
    [[nodiscard]] QWidget* build(GallerySurface surface);
    [[nodiscard]] QWidget* buildSeeded(GallerySurface surface);
    [[nodiscard]] QWidget* buildPopup();
    [[nodiscard]] QWidget* buildSettings();
    [[nodiscard]] QWidget* buildToasts();
    // Starts the sample data's load the first time a surface needs them; it completes on a later turn of the
    // loop, when the surfaces waiting for it are made again.
    void needData();
    void replace(GallerySurface surface);
    void showState();

    GallerySurface m_surface;
    bool m_dark;
    bool m_loadStarted = false;
    bool m_loaded = false;
    repo::WorkerRepo* m_live = nullptr;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tesra::app
